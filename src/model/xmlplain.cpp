/*
 * Reads an XML document held in memory in two passes. check() walks the text without altering it
 * and accepts only a restricted, well-formed form of XML, so a refused document can still go to
 * expat as it came. On the way it records where the root's tags and comments begin and end, and
 * which attribute values need decoding. read() then follows those records, decodes and
 * null-terminates strings inside the text itself, and hands the events to a Sink, asking after
 * them whether to stop. Its scans mostly have no bounds checks and rely on what check()
 * established, so whatever one pass accepts the other must handle.
 */
#include "model/xmlplain.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml {

namespace {

// The four blanks of XML's own grammar; std::isspace would also take vertical tab and form feed,
// which XML does not allow.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// 1 for bytes that may start an ASCII name, 2 for those that may only
// continue one.
constexpr std::array<unsigned char, 256> kNameBytes = [] {
  // Bytes from 0x80 on stay 0, so a name ends at its first non-ASCII letter and the tag is then
  // refused, though XML allows such names. The null stays 0 too, which ends the unbounded name
  // scans.
  std::array<unsigned char, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = 1;
  table['_'] = table[':'] = 1;
  for (int c = '0'; c <= '9'; ++c) table[c] = 2;
  table['.'] = table['-'] = 2;
  return table;
}();

bool isNameStart(char c) { return kNameBytes[static_cast<unsigned char>(c)] == 1; }

bool isNameChar(char c) { return kNameBytes[static_cast<unsigned char>(c)] != 0; }

// Bytes that text and attribute values carry as they stand: printable ASCII
// but for the markup characters and the quotes.
constexpr std::array<bool, 256> kOrdinary = [] {
  // ']' is left out so that checkText can look for "]]>". 0x7F counts as ordinary, since XML
  // permits it. The vector compare in skipOrdinary must agree with this table for every byte
  // value.
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = true;
  for (char c : {'"', '\'', '&', '<', '>', ']'}) table[static_cast<unsigned char>(c)] = false;
  return table;
}();

// Bytes that ask for decoding in an attribute value or in text.
constexpr std::array<bool, 256> kDecoded = [] {
  std::array<bool, 256> table{};
  for (char c : {'&', '\t', '\n', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool ordinary(char c) { return kOrdinary[static_cast<unsigned char>(c)]; }

// The first byte from i on that is not ordinary. The string's terminating
// null is not, so the scan needs no bounds check.
std::size_t skipOrdinary(const std::string& text, std::size_t i) {
  const char* const t = text.data();
#if defined(__SSE2__)
  // Sixteen bytes at a time while they lie within the text: long path data
  // is most of what generated documents hold.
  const std::size_t n = text.size();
  while (i < n && n - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    // A signed compare: bytes from 0x80 on count as below 0x20.
    __m128i other = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    for (const char c : {'"', '\'', '&', '<', '>', ']'}) other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    // Bit k of the mask stands for byte i + k, so the lowest set bit is the first hit: a mask of
    // 0x0028 has bits 3 and 5 set, and i + 3 is returned.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(other));
    if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
    i += 16;
  }
#endif
  // Each byte is read only after the one before it proved ordinary, so the scan cannot step over
  // the terminating null. This needs i to be at most the text's size; a result equal to the size
  // means the text ran out.
  for (;;) {
    if (!ordinary(t[i])) return i;
    if (!ordinary(t[i + 1])) return i + 1;
    if (!ordinary(t[i + 2])) return i + 2;
    if (!ordinary(t[i + 3])) return i + 3;
    i += 4;
  }
}

// Control characters, surrogates, U+FFFE and U+FFFF are not XML characters even when written as
// references, so "&#0;" is refused.
bool isXmlChar(std::uint32_t v) {
  return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
         (v >= 0x10000 && v <= 0x10FFFF);
}

// i must not exceed the text's size: the subtraction is unsigned and would wrap round to a huge
// length.
bool startsWith(const std::string& text, std::size_t i, std::string_view prefix) {
  return text.size() - i >= prefix.size() && std::memcmp(text.data() + i, prefix.data(), prefix.size()) == 0;
}

// The code point of a checked reference at p ('&'), and where it ends.
std::uint32_t referenceValue(const char* p, const char** after) {
  // The digit loop looks for ';' without a bound and takes each byte for a digit, which holds only
  // because checkReference has passed the same bytes. "&#x41;" gives 4, then 4 * 16 + 1 = 65.
  if (p[1] == '#') {
    const bool hex = p[2] == 'x';
    const char* q = p + (hex ? 3 : 2);
    std::uint32_t v = 0;
    for (; *q != ';'; ++q) {
      const char c = *q;
      const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    *after = q + 1;
    return v;
  }
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  for (const auto& [name, c] : kNamed)
    if (std::memcmp(p + 1, name.data(), name.size()) == 0) {
      *after = p + 1 + name.size();
      return static_cast<unsigned char>(c);
    }
  *after = p + 1;  // not reached for checked text
  return '&';
}

// Writes v as one to four bytes and returns the position after them; the caller provides the room.
// U+20AC takes the three-byte branch and gives 0xE2 0x82 0xAC.
char* putUtf8(std::uint32_t v, char* out) {
  if (v < 0x80) {
    *out++ = static_cast<char>(v);
  } else if (v < 0x800) {
    *out++ = static_cast<char>(0xC0 | (v >> 6));
    *out++ = static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (v >> 12));
    *out++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (v & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (v >> 18));
    *out++ = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (v & 0x3F));
  }
  return out;
}

// Decodes checked text in [p, end) in place, as expat reports it: references
// replaced, line ends made "\n" (in attribute values, every line end, tab
// and line feed a blank). Returns the end of the decoded text; it never
// grows, since no reference is shorter than its UTF-8 form.
char* decode(char* p, char* end, bool attribute) {
  // Moves p to the next byte that may need decoding, or to end. The vector loop loads only while
  // sixteen bytes remain, and the byte loop finishes the rest.
  auto plain = [&] {
#if defined(__SSE2__)
    // Sixteen bytes at a time: path data broken over lines is decoded for
    // its line feeds, and long runs lie between them.
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
      for (const char c : {'\t', '\n', '\r'}) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask) {
        p += std::countr_zero(mask);
        return;
      }
      p += 16;
    }
#endif
    while (p < end && !kDecoded[static_cast<unsigned char>(*p)]) ++p;
  };
  // Nothing is written before the first byte to decode. For "a&amp;b" out starts at 1, '&' is
  // written there, "b" moves from 6 to 2, and the returned end is 3.
  plain();
  char* out = p;
  while (p < end) {
    const char c = *p;
    if (c == '&') {
      const char* after = nullptr;
      const std::uint32_t v = referenceValue(p, &after);
      // The replacement is not looked at again: "&#10;" in an attribute value stays a line feed
      // where a literal one becomes a blank, and "&amp;lt;" yields "&lt;", not '<'.
      out = putUtf8(v, out);
      p += after - p;
    } else if (c == '\r') {
      *out++ = attribute ? ' ' : '\n';
      // A carriage return and line feed together are one line end, so both are consumed for the
      // one byte written.
      p += p + 1 < end && p[1] == '\n' ? 2 : 1;
    } else if (attribute && (c == '\n' || c == '\t')) {
      *out++ = ' ';
      ++p;
    } else {
      *out++ = *p++;
    }
    // The run up to the next byte to decode moves as a whole (and stays
    // where it is while nothing has shrunk).
    char* const run = p;
    plain();
    // The two ranges overlap when the run is longer than the bytes saved so far, hence memmove.
    if (out != run) std::memmove(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
  }
  return out;
}

}  // namespace

// Moves i past the longest run of name characters, or leaves it alone when no name starts there.
// What follows the name is not judged here; callers must test it.
bool PlainDocument::name(std::size_t& i) {
  // The string's terminating null ends every name.
  const char* const t = text_.data();
  if (!isNameStart(t[i])) return false;
  ++i;
  while (isNameChar(t[i])) ++i;
  return true;
}

// One UTF-8 sequence at i, as expat accepts it: no overlong forms, no
// surrogates, nothing above U+10FFFF, and not U+FFFE or U+FFFF.
bool PlainDocument::checkUtf8(std::size_t& i) {
  const std::size_t n = text_.size();
  // Positions past the end read as 0, which is no continuation byte, so a sequence cut off by the
  // end of the text fails the tail tests.
  const auto b = [&](std::size_t k) { return i + k < n ? static_cast<unsigned char>(text_[i + k]) : 0; };
  const auto tail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) {
    if (!tail(b(1))) return false;
    i += 2;
    return true;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char c1 = b(1), c2 = b(2);
    if (!tail(c1) || !tail(c2)) return false;
    // The lead byte narrows the second: after 0xE0 a byte below 0xA0 would encode less than
    // U+0800, after 0xED one from 0xA0 on a surrogate, and 0xEF 0xBF 0xBE is U+FFFE.
    if (c == 0xE0 && c1 < 0xA0) return false;
    if (c == 0xED && c1 >= 0xA0) return false;
    if (c == 0xEF && c1 == 0xBF && c2 >= 0xBE) return false;
    i += 3;
    return true;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char c1 = b(1);
    if (!tail(c1) || !tail(b(2)) || !tail(b(3))) return false;
    // 0xF0 0x8F would still lie below U+10000, and 0xF4 0x90 already starts at U+110000.
    if (c == 0xF0 && c1 < 0x90) return false;
    if (c == 0xF4 && c1 >= 0x90) return false;
    i += 4;
    return true;
  }
  return false;
}

// Accepts character references and the five predefined entities; any other entity name would need
// a declaration. The scan runs on j, so i moves past the ';' only on success.
bool PlainDocument::checkReference(std::size_t& i) {
  const std::size_t n = text_.size();
  std::size_t j = i + 1;
  if (j < n && text_[j] == '#') {
    ++j;
    const bool hex = j < n && text_[j] == 'x';
    if (hex) ++j;
    std::uint32_t v = 0;
    int digits = 0;
    for (; j < n; ++j, ++digits) {
      const char c = text_[j];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        d = (c | 0x20) - 'a' + 10;
      else
        break;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      // Testing after each digit also rules out overflow: the largest value carried on, 0x10FFFF,
      // times 16 plus 15 is 0x10FFFFFF, which fits in 32 bits.
      if (v > 0x10FFFF) return false;
    }
    if (digits == 0 || j >= n || text_[j] != ';' || !isXmlChar(v)) return false;
    i = j + 1;
    return true;
  }
  for (std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
    if (startsWith(text_, j, entity)) {
      i = j + entity.size();
      return true;
    }
  return false;
}

// i enters just after the opening quote and leaves just after the matching one; the other kind of
// quote is ordinary content. valueDecoded_ is only raised here, so the caller must clear it before
// each value. UTF-8 sequences do not raise it, as their bytes are delivered unchanged.
bool PlainDocument::checkValue(std::size_t& i, char quote) {
  const std::size_t n = text_.size();
  for (;;) {
    i = skipOrdinary(text_, i);
    if (i >= n) return false;
    const char c = text_[i];
    if (c == quote) {
      ++i;
      return true;
    }
    if (c == '&') {
      valueDecoded_ = true;
      if (!checkReference(i)) return false;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      if (!checkUtf8(i)) return false;
    } else if (c == '"' || c == '\'' || c == '>' || c == ']') {
      ++i;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      valueDecoded_ = true;
      ++i;
    } else {
      return false;  // '<' or a control character
    }
  }
}

// Stops at the next '<' or at the end of the text, and both count as success, so the caller must
// tell them apart.
bool PlainDocument::checkText(std::size_t& i) {
  const std::size_t n = text_.size();
  for (;;) {
    i = skipOrdinary(text_, i);
    if (i >= n) return true;
    const char c = text_[i];
    if (c == '<') return true;
    if (c == '&') {
      if (!checkReference(i)) return false;
    } else if (c == ']') {
      // XML forbids "]]>" in character data; a ']' that does not begin it is plain text.
      if (startsWith(text_, i, "]]>")) return false;
      ++i;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      if (!checkUtf8(i)) return false;
    } else if (c == '"' || c == '\'' || c == '>' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else {
      return false;
    }
  }
}

bool PlainDocument::checkComment(std::size_t& i) {
  const std::size_t n = text_.size();
  std::size_t j = i + 4;
  for (;;) {
    if (j >= n) return false;
    const char c = text_[j];
    if (c == '-') {
      // XML allows "--" only as part of the closing "-->", so a comment holding "--x" or ending in
      // "--->" is refused.
      if (j + 1 < n && text_[j + 1] == '-') {
        if (j + 2 < n && text_[j + 2] == '>') {
          i = j + 3;
          return true;
        }
        return false;
      }
      ++j;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      if (!checkUtf8(j)) return false;
    } else if (static_cast<unsigned char>(c) < 0x20 && !isSpace(c)) {
      return false;
    } else {
      ++j;
    }
  }
}

// Takes version, encoding and standalone in the one order XML allows, the last two optional. Each
// of those needs a blank before it: without one, spaced is false, the part is not tried, and the
// test for "?>" fails on it.
bool PlainDocument::checkDeclaration(std::size_t& i) {
  const std::size_t n = text_.size();
  std::size_t j = i + 5;
  auto space = [&] {
    const std::size_t from = j;
    while (j < n && isSpace(text_[j])) ++j;
    return j > from;
  };
  // key Eq 'value', the value into `value`.
  auto pseudo = [&](std::string_view key, std::string_view& value) {
    if (!startsWith(text_, j, key)) return false;
    j += key.size();
    space();
    if (j >= n || text_[j] != '=') return false;
    ++j;
    space();
    if (j >= n || (text_[j] != '"' && text_[j] != '\'')) return false;
    const char quote = text_[j++];
    const std::size_t from = j;
    while (j < n && text_[j] != quote) {
      const char c = text_[j];
      if (!isNameChar(c)) return false;
      ++j;
    }
    if (j >= n) return false;
    value = std::string_view(text_).substr(from, j - from);
    ++j;
    return true;
  };
  std::string_view value;
  if (!space() || !pseudo("version", value) || value != "1.0") return false;
  bool spaced = space();
  if (spaced && startsWith(text_, j, "encoding")) {
    if (!pseudo("encoding", value) || value.size() != 5) return false;
    // Setting bit 0x20 folds capitals, so "UTF-8" and "utf-8" both pass: 'U' is 0x55 and becomes
    // 0x75. The '8' already has that bit. The size test above keeps the indexes in range.
    for (std::size_t k = 0; k < 5; ++k)
      if ((value[k] | (k == 3 ? 0 : 0x20)) != "utf-8"[k]) return false;
    spaced = space();
  }
  if (spaced && startsWith(text_, j, "standalone")) {
    if (!pseudo("standalone", value) || (value != "yes" && value != "no")) return false;
    standalone_ = value == "yes";
    space();
  }
  if (!startsWith(text_, j, "?>")) return false;
  i = j + 2;
  return true;
}

// Accepts a name with an optional external identifier, whose literals are checked and then passed
// over; externalSubset_ records that one was named.
bool PlainDocument::checkDoctype(std::size_t& i) {
  const std::size_t n = text_.size();
  std::size_t j = i + 9;
  auto space = [&] {
    const std::size_t from = j;
    while (j < n && isSpace(text_[j])) ++j;
    return j > from;
  };
  // A quoted literal of printable ASCII; public identifiers keep to their
  // own character set.
  auto literal = [&](bool publicId) {
    if (j >= n || (text_[j] != '"' && text_[j] != '\'')) return false;
    const char quote = text_[j++];
    for (; j < n && text_[j] != quote; ++j) {
      const char c = text_[j];
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
      const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      // strchr would also find the terminating null of its list, but c cannot be 0 here, since
      // control characters have already been refused.
      if (publicId && !alphanumeric && !std::strchr(" -'()+,./:=?;!*#@$_%", c))
        return false;
      if (!publicId && (c == '#' || c == '<' || c == '&')) return false;
    }
    if (j >= n) return false;
    ++j;
    return true;
  };
  if (!space() || !name(j)) return false;
  bool spaced = space();
  if (spaced && (startsWith(text_, j, "PUBLIC") || startsWith(text_, j, "SYSTEM"))) {
    const bool isPublic = text_[j] == 'P';
    j += 6;
    if (!space()) return false;
    if (isPublic && (!literal(true) || !space())) return false;
    if (!literal(false)) return false;
    externalSubset_ = true;
    space();
  }
  // A '[' at this point opens an internal subset, whose declarations could add entities and
  // default attribute values.
  if (j >= n || text_[j] != '>') return false;  // an internal subset too
  i = j + 1;
  return true;
}

// i goes from the '<' to just past the '>', and empty tells whether the tag closed with "/>". mark
// must be the index this tag has, or is about to get, in marks_, because the entries added to
// decoded_ are built from it.
bool PlainDocument::checkStartTag(std::size_t& i, bool& empty, std::uint32_t mark) {
  const std::size_t n = text_.size();
  ++i;
  if (!name(i)) return false;
  attributeNames_.clear();
  for (;;) {
    const std::size_t from = i;
    while (i < n && isSpace(text_[i])) ++i;
    if (i >= n) return false;
    const char c = text_[i];
    if (c == '>') {
      ++i;
      empty = false;
      break;
    }
    if (c == '/') {
      if (i + 1 >= n || text_[i + 1] != '>') return false;
      i += 2;
      empty = true;
      break;
    }
    if (i == from) return false;  // attributes are separated by blanks
    attributeNames_.push_back(static_cast<std::uint32_t>(i));
    if (!name(i)) return false;
    attributeNames_.push_back(static_cast<std::uint32_t>(i));
    while (i < n && isSpace(text_[i])) ++i;
    if (i >= n || text_[i] != '=') return false;
    ++i;
    while (i < n && isSpace(text_[i])) ++i;
    if (i >= n || (text_[i] != '"' && text_[i] != '\'')) return false;
    const char quote = text_[i++];
    valueDecoded_ = false;
    if (!checkValue(i, quote)) return false;
    if (valueDecoded_) {
      const std::size_t index = attributeNames_.size() / 2 - 1;
      if (index >= 64) return false;
      // Mark and attribute index share one number, and the numbers ascend as tags are met, so
      // read() can match them with a single cursor. Attribute 2 of mark 3 gives 3 * 64 + 2 = 194;
      // an index of 64 would run into the next mark's numbers.
      decoded_.push_back(std::uint64_t(mark) * 64 + index);
    }
  }
  // An attribute given twice is an error; expat also tells it for long
  // lists, which are left to it.
  const std::size_t count = attributeNames_.size() / 2;
  if (count > 64) return false;
  // Each pair is compared, which the limit above keeps to at most 64 * 63 / 2 = 2016 compares.
  // Lengths are compared first, so memcmp sees only names of equal size.
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t b = a + 1; b < count; ++b) {
      const std::uint32_t la = attributeNames_[2 * a + 1] - attributeNames_[2 * a];
      const std::uint32_t lb = attributeNames_[2 * b + 1] - attributeNames_[2 * b];
      if (la == lb && std::memcmp(text_.data() + attributeNames_[2 * a], text_.data() + attributeNames_[2 * b], la) == 0)
        return false;
    }
  return true;
}

// Needs at least one entry on open_, which the loop in check() ensures by running only while the
// list is not empty.
bool PlainDocument::checkEndTag(std::size_t& i) {
  const std::size_t n = text_.size();
  std::size_t j = i + 2;
  const std::size_t from = j;
  if (!name(j)) return false;
  const std::size_t length = j - from;
  while (j < n && isSpace(text_[j])) ++j;
  if (j >= n || text_[j] != '>') return false;
  // The name must be the open element's, whole.
  const std::uint32_t open = open_.back();
  open_.pop_back();
  // Equal bytes are not enough: with <path2> open, </path> agrees on all four of its letters, and
  // only the '2' that follows in the start tag shows that the names differ.
  if (open + length > n || std::memcmp(text_.data() + open, text_.data() + from, length) != 0 ||
      (open + length < n && isNameChar(text_[open + length])))
    return false;
  i = j + 1;
  return true;
}

// Outside the root only blanks, comments and, before it, one document type pass, and there must be
// exactly one root. open_ holds the offsets of the open elements' names in the text, innermost
// last.
bool PlainDocument::check() {
  const std::size_t n = text_.size();
  // Offsets are stored in 32 bits, so a longer text is refused rather than its offsets cut short.
  if (n >= 0xFFFFFFF0u) return false;
  marks_.clear();
  decoded_.clear();
  open_.clear();
  std::size_t i = 0;
  if (startsWith(text_, 0, "\xEF\xBB\xBF")) i = 3;
  // The blank after "<?xml" tells the declaration from a processing instruction such as
  // "<?xml-stylesheet", which is refused further down because '?' starts no name.
  if (startsWith(text_, i, "<?xml") && i + 5 < n && isSpace(text_[i + 5]) && !checkDeclaration(i)) return false;
  bool doctype = false, root = false;
  for (;;) {
    while (i < n && isSpace(text_[i])) ++i;
    if (i >= n) break;
    if (text_[i] != '<') return false;
    if (startsWith(text_, i, "<!--")) {
      if (!checkComment(i)) return false;
      continue;
    }
    if (startsWith(text_, i, "<!DOCTYPE")) {
      if (doctype || root || !checkDoctype(i)) return false;
      doctype = true;
      continue;
    }
    if (root || i + 1 >= n || !isNameStart(text_[i + 1])) return false;
    root = true;
    // The root element and everything in it.
    bool empty = false;
    // The root's mark goes in before its tag is checked and gets its end afterwards. Later tags
    // are checked first and pushed at the bottom of the loop, which is why they are passed
    // marks_.size() as their coming index.
    marks_.push_back({static_cast<std::uint32_t>(i), 0});
    open_.push_back(static_cast<std::uint32_t>(i + 1));
    if (!checkStartTag(i, empty, 0)) return false;
    marks_.back().end = static_cast<std::uint32_t>(i);
    if (empty) open_.pop_back();
    while (!open_.empty()) {
      // Running out of text here means that an element is still open.
      if (!checkText(i) || i + 1 >= n) return false;
      const std::size_t begin = i;
      const char c = text_[i + 1];
      if (c == '/') {
        if (!checkEndTag(i)) return false;
      } else if (c == '!') {
        if (!startsWith(text_, i, "<!--") || !checkComment(i)) return false;
      } else if (isNameStart(c)) {
        open_.push_back(static_cast<std::uint32_t>(i + 1));
        if (!checkStartTag(i, empty, static_cast<std::uint32_t>(marks_.size()))) return false;
        if (empty) open_.pop_back();
      } else {
        return false;  // processing instructions and anything else
      }
      // Comments inside the root get marks too, so that whatever lies between two marks is
      // character data and read() can skip the comment itself.
      marks_.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i)});
    }
  }
  checked_ = root;
  return root;
}

// Walks the marks in order and passes pointers into the text instead of copies. As this rewrites
// the text, checked_ is cleared first, and a second call does nothing until check() has succeeded
// again. The attribute array is reused for the next start tag.
void PlainDocument::read(Sink& sink) {
  if (!checked_) return;
  checked_ = false;
  char* const t = text_.data();
  std::vector<const char*> attributes;
  std::uint32_t previous = 0;
  int depth = 0;
  std::size_t nextDecoded = 0;
  for (std::size_t index = 0; index < marks_.size(); ++index) {
    const Mark& m = marks_[index];
    // Before the first mark lies the prolog; depth is still 0 there, so it is not delivered as
    // text. A comment splits character data: "a<!--x-->b" arrives as "a" and "b".
    if (depth > 0 && m.begin > previous) {
      char* const end = decode(t + previous, t + m.begin, false);
      sink.text(t + previous, static_cast<int>(end - (t + previous)));
      if (sink.stopped()) return;
    }
    previous = m.end;
    const char kind = t[m.begin + 1];
    if (kind == '!') continue;
    if (kind == '/') {
      // The byte after the name is a blank or the '>', neither needed any more, so a null can take
      // its place.
      char* p = t + m.begin + 2;
      const char* name = p;
      while (isNameChar(*p)) ++p;
      *p = '\0';
      --depth;
      sink.end(name);
      if (sink.stopped()) return;
      continue;
    }
    // Must be read before the name is terminated, since in "<a/>" the null overwrites the '/'. A
    // '/' at the end of an attribute value is not mistaken for it, as the closing quote follows.
    const bool empty = t[m.end - 2] == '/';
    char* p = t + m.begin + 1;
    const char* name = p;
    while (isNameChar(*p)) ++p;
    const bool more = isSpace(*p);
    *p++ = '\0';
    attributes.clear();
    if (more) {
      for (;;) {
        while (isSpace(*p)) ++p;
        if (*p == '/' || *p == '>') break;
        char* const key = p;
        while (isNameChar(*p)) ++p;
        // Only remembered for now: the byte here may be the '=' that the next loop looks for, so
        // the null goes in later.
        char* const keyEnd = p;
        while (*p != '=') ++p;
        ++p;
        while (isSpace(*p)) ++p;
        const char quote = *p++;
        char* const value = p;
        // The closing quote must be found before decoding, because a decoded "&quot;" would look
        // like the end of the value.
        char* const close = static_cast<char*>(std::memchr(p, quote, t + m.end - p));
        // Only values the check found references or line ends in are
        // decoded; the others end at their quote.
        const std::uint64_t slot = std::uint64_t(index) * 64 + attributes.size() / 2;
        const bool decoded = nextDecoded < decoded_.size() && decoded_[nextDecoded] == slot;
        if (decoded) ++nextDecoded;
        *(decoded ? decode(value, close, true) : close) = '\0';
        *keyEnd = '\0';
        attributes.push_back(key);
        attributes.push_back(value);
        p = close + 1;
      }
    }
    attributes.push_back(nullptr);
    ++depth;
    sink.start(name, attributes.data());
    // As with expat, an empty element ends even when its start stopped the
    // parse.
    if (empty) {
      --depth;
      sink.end(name);
    }
    if (sink.stopped()) return;
  }
}

}  // namespace xml
