#pragma once

// Builds MWF files byte by byte for the reader's tests: numbers in the
// charstring coding, little-endian fixed values, record framing.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace mwffixture {

inline std::string num(std::int64_t v) {
  std::string s;
  if (v >= -107 && v <= 107) {
    s += char(v + 139);
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    s += char(v / 256 + 247);
    s += char(v % 256);
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    s += char(v / 256 + 251);
    s += char(v % 256);
  } else {
    const auto u = std::uint32_t(std::int32_t(v));
    s += char(0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) s += char((u >> shift) & 0xFF);
  }
  return s;
}

inline std::string nums(std::initializer_list<std::int64_t> values) {
  std::string s;
  for (std::int64_t v : values) s += num(v);
  return s;
}

inline std::string str(const std::string& text) { return num(std::int64_t(text.size())) + text; }

inline std::string le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string le16(std::int64_t v) { return le(std::uint64_t(v), 2); }
inline std::string le32(std::int64_t v) { return le(std::uint64_t(v), 4); }
inline std::string dbl(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  return le(bits, 8);
}

inline std::string rec(std::uint32_t key, const std::string& body = {}) {
  if (body.size() > 0xFFFF) return le16(key | 0x8000) + le16(body.size() & 0xFFFF) + le16(body.size() >> 16) + body;
  return le16(key) + le16(std::int64_t(body.size())) + body;
}

inline std::string header(int version = 3) { return std::string("\x1AKVZ10", 6) + char(version) + '\0' + le32(12); }

// Glyph body items.
inline std::string signature() { return std::string("\x01\x09\x07\x01", 4); }
inline std::string nameItem(const std::string& name) { return "\x01" + str(name); }
inline std::string advanceItem(std::initializer_list<std::int64_t> perMaster) {
  std::string s = "\x02";
  for (std::int64_t v : perMaster) s += num(v) + num(0);
  return s;
}
// An outline item: masters, then nodes given as ready bytes.
inline std::string outlineItem(int masters, int nodes, const std::string& nodeBytes) {
  return "\x08" + num(masters) + num(0) + num(nodes) + nodeBytes;
}
inline std::string glyph(const std::string& name, const std::string& items = {}) {
  return rec(2001, signature() + nameItem(name) + items + "\x07");
}

// A whole file: the font information records, the masters section (when
// given), glyph records and anything after them.
struct File {
  std::string info;
  std::string metrics;
  std::string body;
  int version = 3;

  std::string bytes() const {
    std::string s = header(version) + rec(4) + rec(257) + info + rec(513);
    if (!metrics.empty()) s += rec(271) + metrics + rec(527);
    return s + body + rec(5);
  }
};

}  // namespace mwffixture
