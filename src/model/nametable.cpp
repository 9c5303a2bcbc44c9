#include "model/nametable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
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

// The lines of a text followed by a null byte. A line longer than kMaxLine
// bytes is cut there and ends the reading, as a fixed line buffer would.
class Lines {
public:
  Lines(const char* at, const char* end) : at_(at), end_(end) {}

  bool next(const char*& first, const char*& last) {
    if (ended()) return false;
    const void* const feed = std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_));
    const char* lineEnd = feed ? static_cast<const char*>(feed) : end_;
    first = at_;
    at_ = feed ? lineEnd + 1 : end_;
    if (static_cast<std::size_t>(lineEnd - first) > Nametable::kMaxLine) {
      lineEnd = first + Nametable::kMaxLine;
      tooLong_ = true;
    }
    last = lineEnd;
    return true;
  }
  bool ended() const { return tooLong_ || at_ == end_; }
  const char* at() const { return at_; }

private:
  const char* at_;
  const char* end_;
  bool tooLong_ = false;
};

// The rest of a stream, `size` bytes with a null byte after them. A stream
// that tells its length is read in one piece, into room that is not
// cleared first.
std::unique_ptr<char[]> readRest(std::istream& in, std::size_t& size) {
  std::size_t room = 16384;
  const std::istream::pos_type start = in.tellg();
  if (start != std::istream::pos_type(-1)) {
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    if (end != std::istream::pos_type(-1) && end >= start) room = static_cast<std::size_t>(end - start) + 1;
    in.clear();
    in.seekg(start);
  }
  std::unique_ptr<char[]> text(new char[room]);
  size = 0;
  while (in) {
    if (size + 1 == room) {
      if (in.peek() == std::char_traits<char>::eof()) break;
      std::unique_ptr<char[]> larger(new char[2 * room]);
      std::memcpy(larger.get(), text.get(), size);
      text = std::move(larger);
      room *= 2;
    }
    in.read(text.get() + size, static_cast<std::streamsize>(room - 1 - size));
    size += static_cast<std::size_t>(in.gcount());
  }
  text[size] = '\0';
  return text;
}

// Entries are cut and sorted one table at a time; tables are rarely
// settled at all, so one lock serves them all.
std::mutex& settleLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Nametable::Nametable() = default;

Nametable::Nametable(const Nametable& other) {
  other.settle();
  codes_ = other.codes_;
  records_ = other.records_;
  byName_ = other.byName_;
}

Nametable::Nametable(Nametable&& other) noexcept
    : codes_(std::move(other.codes_)),
      records_(std::move(other.records_)),
      byName_(std::move(other.byName_)),
      text_(std::move(other.text_)),
      textAt_(other.textAt_),
      textEnd_(other.textEnd_),
      settled_(other.settled_.load(std::memory_order_acquire)) {
  other.clear();
}

Nametable& Nametable::operator=(const Nametable& other) {
  if (&other == this) return *this;
  other.settle();
  clear();
  codes_ = other.codes_;
  records_ = other.records_;
  byName_ = other.byName_;
  return *this;
}

Nametable& Nametable::operator=(Nametable&& other) noexcept {
  if (&other == this) return *this;
  codes_ = std::move(other.codes_);
  records_ = std::move(other.records_);
  byName_ = std::move(other.byName_);
  text_ = std::move(other.text_);
  textAt_ = other.textAt_;
  textEnd_ = other.textEnd_;
  settled_.store(other.settled_.load(std::memory_order_acquire), std::memory_order_release);
  other.clear();
  return *this;
}

Nametable::~Nametable() = default;

void Nametable::clear() {
  codes_.clear();
  records_.clear();
  byName_.clear();
  text_.reset();
  textAt_ = textEnd_ = 0;
  settled_.store(true, std::memory_order_release);
}

bool Nametable::load(std::istream& in) {
  clear();
  if (!in.good()) return false;
  std::size_t size = 0;
  std::unique_ptr<char[]> text = readRest(in, size);
  Lines lines(text.get(), text.get() + size);
  const char *first = nullptr, *last = nullptr;
  if (!lines.next(first, last)) return false;
  if (static_cast<std::size_t>(last - first) < sizeof kHeader - 1 ||
      std::memcmp(first, kHeader, sizeof kHeader - 1) != 0)
    return false;
  // A header alone (or cut for its length) gives an empty table at once.
  if (lines.ended()) return true;
  textAt_ = static_cast<std::size_t>(lines.at() - text.get());
  textEnd_ = size;
  text_ = std::move(text);
  settled_.store(false, std::memory_order_release);
  return true;
}

void Nametable::settleNow() const {
  std::lock_guard<std::mutex> lock(settleLock());
  if (settled_.load(std::memory_order_relaxed)) return;
  parse();
  settled_.store(true, std::memory_order_release);
}

void Nametable::parse() const {
  Lines lines(text_.get() + textAt_, text_.get() + textEnd_);
  const char *first = nullptr, *last = nullptr;
  records_.reserve(kReserve);
  NametableRecord record;
  while (lines.next(first, last)) {
    if (first != last && *first == '%') continue;
    if (parseEntry(first, last, record)) records_.push_back(std::move(record));
  }
  text_.reset();
  textAt_ = textEnd_ = 0;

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

  // Names are looked up far more often than the table is made (a Type 1
  // writer asks for every glyph's name): a hashed index answers with one
  // comparison where a search of the sorted names made a dozen. Of names
  // listed twice, the first in sorted order answers, as the search found it.
  std::size_t slots = 64;
  while (slots < 2 * records_.size()) slots *= 2;
  byName_.assign(slots, 0);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::string& name = records_[i].name;
    for (std::size_t at = nameSlot(name);; at = (at + 1) & (slots - 1)) {
      if (byName_[at] == 0) {
        byName_[at] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (records_[byName_[at] - 1].name == name) break;
    }
  }
}

std::size_t Nametable::nameSlot(const std::string& name) const {
  return std::hash<std::string_view>{}(name) & (byName_.size() - 1);
}

std::int32_t Nametable::getUnicode(const std::string& name) const {
  settle();
  if (records_.empty()) return -1;
  for (std::size_t at = nameSlot(name);; at = (at + 1) & (byName_.size() - 1)) {
    const std::uint32_t position = byName_[at];
    if (position == 0) return -1;
    if (records_[position - 1].name == name) return records_[position - 1].code;
  }
}

std::string Nametable::getName(std::int32_t code) const {
  if (code < 0) return std::string();
  char buf[16];
  if (code >= static_cast<std::int32_t>(kIndexSize)) {
    std::snprintf(buf, sizeof buf, "u%X", static_cast<unsigned>(code));
    return buf;
  }
  settle();
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), code,
                                   [](const CodeEntry& e, std::int32_t c) { return e.code < c; });
  if (it != codes_.end() && it->code == code) return records_[static_cast<std::size_t>(it->position - 1)].name;
  std::snprintf(buf, sizeof buf, "uni%.4X", static_cast<unsigned>(code));
  return buf;
}

Nametable& Nametable::global() {
  // Never destroyed: freeing its thousands of names one by one as the
  // process ends would only cost time.
  static Nametable* const table = new Nametable;
  return *table;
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
