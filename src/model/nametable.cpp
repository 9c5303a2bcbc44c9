#include "model/nametable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace ku {

namespace {

constexpr char kHeader[] = "%%MARWICK NAMETABLE";
constexpr std::size_t kIndexSize = 0x10000;
constexpr std::size_t kReserve = 6000;

// White space as the C locale has it, whatever the process locale.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "<code> <name>" in [p, end): the code in C notation (decimal, 0x hex,
// leading-0 octal, optional sign), white space, then a token of non-blank
// bytes; the rest of the line is ignored. A null byte ends the line, as it
// ends a C string. False for anything that does not give both fields.
bool parseEntry(const char* p, const char* end, NametableRecord& record) {
  while (p != end && *p && isBlank(*p)) ++p;
  if (p == end || !*p) return false;
  long long code = 0;
  const char* after = nullptr;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexValue(p[2]) >= 0) {
    // The shipped list's form: a few hexadecimal digits.
    const char* q = p + 2;
    int digits = 0;
    for (int v; q != end && digits < 8 && (v = hexValue(*q)) >= 0; ++q, ++digits) code = code * 16 + v;
    if (q == end || hexValue(*q) < 0) after = q;
  }
  if (!after) {
    // Every other form as strtoll reads it; it stops at the line feed or
    // at the null that follows the text.
    char* stop = nullptr;
    errno = 0;
    code = std::strtoll(p, &stop, 0);
    if (stop == p || errno == ERANGE) return false;
    after = stop;
  }
  if (code < 0 || code > std::numeric_limits<std::int32_t>::max()) return false;
  if (after >= end || !isBlank(*after)) return false;
  p = after;
  while (p != end && *p && isBlank(*p)) ++p;
  const char* start = p;
  while (p != end && *p && !isBlank(*p)) ++p;
  bool alias = false;
  if (start != p && *start == '!') {
    alias = true;
    ++start;
  }
  // A name cut to the length limit would be a different name: drop the line.
  const auto length = static_cast<std::size_t>(p - start);
  if (length == 0 || length > Nametable::kMaxName) return false;
  record.name.assign(start, length);
  record.code = static_cast<std::int32_t>(code);
  record.alias = alias;
  return true;
}

bool nameLess(const NametableRecord& a, const NametableRecord& b) { return a.name < b.name; }

}  // namespace

Nametable::Nametable() = default;

void Nametable::clear() {
  codes_.clear();
  records_.clear();
}

bool Nametable::load(std::istream& in) {
  clear();
  if (!in.good()) return false;
  // Lines are cut in a small buffer that the stream refills: a line
  // longer than kMaxLine bytes is cut there and ends the reading, as a
  // fixed line buffer would. A null byte always follows the text read.
  constexpr std::size_t kChunk = 16384;
  static_assert(kChunk > kMaxLine + 1);
  std::string buffer(kChunk + 1, '\0');
  char* const data = buffer.data();
  std::size_t have = 0, at = 0;
  bool ended = false, tooLong = false;
  auto nextLine = [&](const char*& first, const char*& last) {
    if (tooLong) return false;
    for (;;) {
      const char* const p = data + at;
      const std::size_t left = have - at;
      const void* const feed = std::memchr(p, '\n', left);
      if (feed || ended || left > kMaxLine) {
        if (!feed && left == 0) return false;
        const char* lineEnd = feed ? static_cast<const char*>(feed) : p + left;
        first = p;
        at = feed ? static_cast<std::size_t>(lineEnd + 1 - data) : have;
        if (static_cast<std::size_t>(lineEnd - first) > kMaxLine) {
          lineEnd = first + kMaxLine;
          tooLong = true;
        }
        last = lineEnd;
        return true;
      }
      // The start of a line stays; the rest of the buffer is read anew.
      std::memmove(data, p, left);
      have = left;
      at = 0;
      in.read(data + have, static_cast<std::streamsize>(kChunk - have));
      have += static_cast<std::size_t>(in.gcount());
      data[have] = '\0';
      if (!in) ended = true;
    }
  };
  const char *first = nullptr, *last = nullptr;
  if (!nextLine(first, last)) return false;
  if (static_cast<std::size_t>(last - first) < sizeof kHeader - 1 ||
      std::memcmp(first, kHeader, sizeof kHeader - 1) != 0)
    return false;

  records_.reserve(kReserve);
  NametableRecord record;
  while (nextLine(first, last)) {
    if (first != last && *first == '%') continue;
    if (parseEntry(first, last, record)) records_.push_back(std::move(record));
  }

  // Sorted through small keys: std::sort's steps depend only on what the
  // comparisons answer, so the order is the one sorting the records would
  // give, with cheap moves and most comparisons settled by a name's first
  // eight bytes (zero-padded, compared as the string compares them).
  struct Key {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Key> keys(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::string& name = records_[i].name;
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k)
      prefix = (prefix << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    keys[i] = {prefix, static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return nameLess(records_[a.index], records_[b.index]);
  });
  // The records move into that order in place, one cycle of the
  // permutation at a time (a visited key's index is marked spent).
  constexpr std::uint32_t kSpent = ~std::uint32_t(0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].index == kSpent || keys[i].index == i) continue;
    NametableRecord held = std::move(records_[i]);
    std::size_t to = i;
    for (;;) {
      const std::size_t from = keys[to].index;
      keys[to].index = kSpent;
      if (from == i) {
        records_[to] = std::move(held);
        break;
      }
      records_[to] = std::move(records_[from]);
      to = from;
    }
  }
  // Positions are 1-based; among primary names of one code the one sorting
  // last wins.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const NametableRecord& r = records_[i];
    if (!r.alias && r.code < static_cast<std::int32_t>(kIndexSize))
      codes_.push_back({r.code, static_cast<std::int32_t>(i + 1)});
  }
  // By code, and within a code by position: the last of each run wins.
  std::sort(codes_.begin(), codes_.end(), [](const CodeEntry& a, const CodeEntry& b) {
    return a.code != b.code ? a.code < b.code : a.position < b.position;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    if (kept > 0 && codes_[kept - 1].code == codes_[i].code)
      codes_[kept - 1] = codes_[i];
    else
      codes_[kept++] = codes_[i];
  }
  codes_.resize(kept);
  return true;
}

std::int32_t Nametable::getUnicode(const std::string& name) const {
  if (records_.empty()) return -1;
  NametableRecord key;
  key.name = name;
  auto it = std::lower_bound(records_.begin(), records_.end(), key, nameLess);
  if (it == records_.end() || it->name != name) return -1;
  return it->code;
}

std::string Nametable::getName(std::int32_t code) const {
  if (code < 0) return std::string();
  char buf[16];
  if (code >= static_cast<std::int32_t>(kIndexSize)) {
    std::snprintf(buf, sizeof buf, "u%X", static_cast<unsigned>(code));
    return buf;
  }
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), code,
                                   [](const CodeEntry& e, std::int32_t c) { return e.code < c; });
  if (it != codes_.end() && it->code == code) return records_[static_cast<std::size_t>(it->position - 1)].name;
  std::snprintf(buf, sizeof buf, "uni%.4X", static_cast<unsigned>(code));
  return buf;
}

Nametable& Nametable::global() {
  static Nametable table;
  return table;
}

std::string unicodeGlyphName(std::int32_t code) { return Nametable::global().getName(code); }

bool isCidGlyphName(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "cid") != 0) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int32_t codePointOfUniName(const std::string& name) {
  std::size_t digits;
  if (name.size() == 7 && name.compare(0, 3, "uni") == 0)
    digits = 4;
  else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
    digits = name.size() - 1;
  else
    return -1;
  std::int32_t code = 0;
  for (std::size_t i = name.size() - digits; i < name.size(); ++i) {
    const char c = name[i];
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else
      return -1;  // lower-case digits are not part of the form
    code = code * 16 + value;
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  return code;
}

std::int32_t codePointOfGlyphName(const Nametable& table, const std::string& name) {
  std::int32_t code = table.getUnicode(name);
  return code != -1 ? code : codePointOfUniName(name);
}

}  // namespace ku
