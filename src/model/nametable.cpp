#include "model/nametable.h"

#include <algorithm>
#include <cctype>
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

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads one line of at most kMaxLine bytes. A longer line is cut and marks the
// end of reading (tooLong), as a fixed line buffer would.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
  tooLong = false;
  if (!std::getline(in, line)) return false;
  if (line.size() > Nametable::kMaxLine) {
    line.resize(Nametable::kMaxLine);
    tooLong = true;
  }
  return true;
}

// "<code> <name>": the code in C notation (decimal, 0x hex, leading-0 octal,
// optional sign), white space, then a token of non-blank bytes; the rest of
// the line is ignored. False for anything that does not give both fields.
bool parseEntry(const std::string& line, NametableRecord& record) {
  const char* p = line.c_str();
  while (*p && isBlank(*p)) ++p;
  if (!*p) return false;
  char* end = nullptr;
  errno = 0;
  long long code = std::strtoll(p, &end, 0);
  if (end == p || errno == ERANGE) return false;
  if (code < 0 || code > std::numeric_limits<std::int32_t>::max()) return false;
  if (!isBlank(*end)) return false;
  p = end;
  while (*p && isBlank(*p)) ++p;
  const char* start = p;
  while (*p && !isBlank(*p)) ++p;
  std::string token(start, p);
  bool alias = false;
  if (!token.empty() && token[0] == '!') {
    alias = true;
    token.erase(0, 1);
  }
  // A name cut to the length limit would be a different name: drop the line.
  if (token.empty() || token.size() > Nametable::kMaxName) return false;
  record.name = std::move(token);
  record.code = static_cast<std::int32_t>(code);
  record.alias = alias;
  return true;
}

bool nameLess(const NametableRecord& a, const NametableRecord& b) { return a.name < b.name; }

}  // namespace

Nametable::Nametable() : index_(kIndexSize, 0) {}

void Nametable::clear() {
  std::fill(index_.begin(), index_.end(), 0);
  records_.clear();
}

bool Nametable::load(std::istream& in) {
  clear();
  if (!in.good()) return false;
  std::string line;
  bool tooLong = false;
  if (!readLine(in, line, tooLong)) return false;
  if (line.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;

  records_.reserve(kReserve);
  while (!tooLong && readLine(in, line, tooLong)) {
    if (!line.empty() && line[0] == '%') continue;
    NametableRecord record;
    if (parseEntry(line, record)) records_.push_back(std::move(record));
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
  std::vector<NametableRecord> sorted;
  sorted.reserve(records_.size());
  for (const Key& k : keys) sorted.push_back(std::move(records_[k.index]));
  records_ = std::move(sorted);
  // Positions are 1-based so that 0 can mean "no name"; among primary names of
  // one code the one sorting last wins.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const NametableRecord& r = records_[i];
    if (!r.alias && r.code < static_cast<std::int32_t>(kIndexSize))
      index_[static_cast<std::size_t>(r.code)] = static_cast<std::int32_t>(i + 1);
  }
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
  if (!records_.empty()) {
    std::int32_t pos = index_[static_cast<std::size_t>(code)];
    if (pos > 0) return records_[static_cast<std::size_t>(pos - 1)].name;
  }
  std::snprintf(buf, sizeof buf, "uni%.4X", static_cast<unsigned>(code));
  return buf;
}

Nametable& Nametable::global() {
  static Nametable table;
  return table;
}

std::string unicodeGlyphName(std::int32_t code) { return Nametable::global().getName(code); }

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
