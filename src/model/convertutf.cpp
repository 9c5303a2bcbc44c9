/*
 * Converts text between UTF-8, UTF-16 and UTF-32 by turning the source into one char32_t at a time
 * and handing it to an append function for the target encoding. One loop per source encoding,
 * combined with one append function per target, yields the public conversions. Output is added to
 * what the string already holds, and after an error it keeps everything converted before the
 * failing position. The mode decides only what happens to values that are no scalar values;
 * malformed or cut-off UTF-8 stops the conversion in both modes.
 */
#include "model/convertutf.h"

namespace ku {

namespace {

constexpr char32_t kHighFirst = 0xD800;
constexpr char32_t kHighLast = 0xDBFF;
constexpr char32_t kLowFirst = 0xDC00;
constexpr char32_t kLowLast = 0xDFFF;

// One range test is enough because the low surrogates start right after the last high one.
bool isSurrogate(char32_t c) { return c >= kHighFirst && c <= kLowLast; }
bool isHigh(char32_t c) { return c >= kHighFirst && c <= kHighLast; }
bool isLow(char32_t c) { return c >= kLowFirst && c <= kLowLast; }

enum class Decode { ok, truncated, illegal };

// Decodes one UTF-8 sequence at in[pos]. Checks the structure only: lead byte,
// continuation bytes, shortest form. Values that are no scalar values (encoded
// surrogates, up to 0x1FFFFF from four-byte forms) are returned as decoded.
Decode decodeUtf8(std::string_view in, std::size_t pos, char32_t& value, std::size_t& length) {
  // Plain char may be signed, so without the cast bytes from 0x80 up could turn negative and fail
  // the range tests below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[pos + i]); };
  const unsigned char lead = byte(0);
  unsigned char low = 0x80;  // bounds of the second byte (they exclude overlong forms)
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    value = lead;
    length = 1;
    return Decode::ok;
  } else if (lead < 0xC2) {  // continuation byte, or an overlong two-byte lead
    return Decode::illegal;
  } else if (lead < 0xE0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead < 0xF0) {
    length = 3;
    value = lead & 0x0Fu;
    // E0 9F BF would decode to 0x7FF, which fits in two bytes, so the second byte must start at
    // A0.
    if (lead == 0xE0) low = 0xA0;
  } else if (lead < 0xF8) {
    length = 4;
    value = lead & 0x07u;
    // F0 8F BF BF would decode to 0xFFFF, which fits in three bytes, so the second byte must start
    // at 90.
    if (lead == 0xF0) low = 0x90;
  } else {  // five- and six-byte forms and 0xFE, 0xFF
    return Decode::illegal;
  }
  const std::size_t available = in.size() - pos;
  for (std::size_t i = 1; i < length; ++i) {
    // Reached only when all bytes present so far fit: E2 82 at the end of the input is truncated,
    // while E2 41 is illegal. By now value and length are already written, so they mean something
    // only when the result is ok.
    if (i >= available) return Decode::truncated;
    const unsigned char b = byte(i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return Decode::illegal;
    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3Fu);
  }
  return Decode::ok;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The subtraction leaves 20 bits, ten for each unit: 0x1F600 becomes 0xF600, giving D83D and
    // DE00. A value above 0x10FFFF would push the first unit out of the high surrogate range, so
    // it must be ruled out before the call.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(kHighFirst + (c >> 10)));
    out.push_back(static_cast<char16_t>(kLowFirst + (c & 0x3FF)));
  }
}

void appendUtf32(std::u32string& out, char32_t c) { out.push_back(c); }

// A decoded or given value that is no scalar value: an error when strict,
// the replacement character when lenient.
bool checkScalar(char32_t& c, ConversionMode mode) {
  if (!isSurrogate(c) && c <= kMaxCodePoint) return true;
  if (mode == ConversionMode::strict) return false;
  c = kReplacementCharacter;
  return true;
}

// On an error pos is the start of the sequence that was not converted, so after sourceExhausted a
// caller can resume there once more input has arrived.
ConversionResult finish(ConversionResult r, std::size_t pos, std::size_t* consumed) {
  if (consumed) *consumed = pos;
  return r;
}

template <class Out, class Append>
ConversionResult fromUtf8(std::string_view in, Out& out, ConversionMode mode,
                          std::size_t* consumed, Append append) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t c = 0;
    std::size_t length = 0;
    switch (decodeUtf8(in, pos, c, length)) {
      case Decode::truncated:
        return finish(ConversionResult::sourceExhausted, pos, consumed);
      case Decode::illegal:
        return finish(ConversionResult::sourceIllegal, pos, consumed);
      case Decode::ok:
        break;
    }
    // A lenient replacement stands for the whole sequence, since pos still advances by the decoded
    // length: ED A0 80 yields one replacement character, not three.
    if (!checkScalar(c, mode)) return finish(ConversionResult::sourceIllegal, pos, consumed);
    append(out, c);
    pos += length;
  }
  return finish(ConversionResult::ok, pos, consumed);
}

template <class Out, class Append>
ConversionResult fromUtf16(std::u16string_view in, Out& out, ConversionMode mode,
                           std::size_t* consumed, Append append) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t c = in[pos];
    std::size_t length = 1;
    if (isHigh(c)) {
      // Tested before the mode matters: a high surrogate in last place may still get its partner
      // from further input, so lenient conversion stops here too.
      if (pos + 1 >= in.size()) return finish(ConversionResult::sourceExhausted, pos, consumed);
      const char32_t next = in[pos + 1];
      if (isLow(next)) {
        // Inverse of the split in appendUtf16: D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
        c = ((c - kHighFirst) << 10) + (next - kLowFirst) + 0x10000;
        length = 2;
      } else if (mode == ConversionMode::strict) {
        return finish(ConversionResult::sourceIllegal, pos, consumed);
      }
    } else if (isLow(c) && mode == ConversionMode::strict) {
      return finish(ConversionResult::sourceIllegal, pos, consumed);
    }
    // In lenient mode an unpaired surrogate arrives here unchanged with length 1, so the unit
    // after it is examined on its own.
    append(out, c);
    pos += length;
  }
  return finish(ConversionResult::ok, pos, consumed);
}

// Each element is a complete value, so this loop has no sourceExhausted result.
template <class Out, class Append>
ConversionResult fromUtf32(std::u32string_view in, Out& out, ConversionMode mode,
                           std::size_t* consumed, Append append) {
  std::size_t pos = 0;
  for (; pos < in.size(); ++pos) {
    char32_t c = in[pos];
    if (!checkScalar(c, mode)) return finish(ConversionResult::sourceIllegal, pos, consumed);
    append(out, c);
  }
  return finish(ConversionResult::ok, pos, consumed);
}

}  // namespace

ConversionResult utf8ToUtf16(std::string_view in, std::u16string& out, ConversionMode mode,
                             std::size_t* consumed) {
  return fromUtf8(in, out, mode, consumed, appendUtf16);
}

ConversionResult utf8ToUtf32(std::string_view in, std::u32string& out, ConversionMode mode,
                             std::size_t* consumed) {
  return fromUtf8(in, out, mode, consumed, appendUtf32);
}

ConversionResult utf16ToUtf8(std::u16string_view in, std::string& out, ConversionMode mode,
                             std::size_t* consumed) {
  return fromUtf16(in, out, mode, consumed, appendUtf8);
}

ConversionResult utf16ToUtf32(std::u16string_view in, std::u32string& out, ConversionMode mode,
                              std::size_t* consumed) {
  return fromUtf16(in, out, mode, consumed, appendUtf32);
}

ConversionResult utf32ToUtf8(std::u32string_view in, std::string& out, ConversionMode mode,
                             std::size_t* consumed) {
  return fromUtf32(in, out, mode, consumed, appendUtf8);
}

ConversionResult utf32ToUtf16(std::u32string_view in, std::u16string& out, ConversionMode mode,
                              std::size_t* consumed) {
  return fromUtf32(in, out, mode, consumed, appendUtf16);
}

// Zero is unambiguous as the failure result, because a decoded sequence has at least one byte,
// even for a NUL character. Bytes after the first sequence are not looked at.
std::size_t firstUtf8Sequence(std::string_view text, ConversionMode mode) {
  if (text.empty()) return 0;
  char32_t c = 0;
  std::size_t length = 0;
  if (decodeUtf8(text, 0, c, length) != Decode::ok) return 0;
  if (!checkScalar(c, mode)) return 0;
  return length;
}

// Empty text is legal, and a sequence cut off at the end is not. The check runs a full conversion,
// so it allocates a temporary UTF-32 copy that grows with the text.
bool isLegalUtf8(std::string_view text) {
  std::u32string ignored;
  return utf8ToUtf32(text, ignored, ConversionMode::strict) == ConversionResult::ok;
}

}  // namespace ku
