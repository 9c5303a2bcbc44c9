#pragma once

// Builders for small CFF data: INDEXes, DICT operands, Type 2 numbers and
// a whole table laid out from its parts, with every offset computed. Shared
// by the PostScript and OpenType suites.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cff_fixture {

inline std::string bigEndian(uint32_t value, unsigned bytes) {
  std::string s;
  for (int shift = static_cast<int>(bytes - 1) * 8; shift >= 0; shift -= 8) s += static_cast<char>((value >> shift) & 0xFF);
  return s;
}

// An INDEX with raw file offsets (the first normally 1).
inline std::string rawIndex(unsigned count, unsigned offSize, const std::vector<uint32_t>& offsets,
                            const std::string& data) {
  std::string s = bigEndian(count, 2);
  if (count == 0) return s;
  s += static_cast<char>(offSize);
  for (uint32_t o : offsets) s += bigEndian(o, offSize);
  return s + data;
}

inline std::string index(const std::vector<std::string>& elements) {
  if (elements.empty()) return bigEndian(0, 2);
  std::vector<uint32_t> offsets{1};
  std::string data;
  for (const std::string& e : elements) {
    data += e;
    offsets.push_back(static_cast<uint32_t>(data.size() + 1));
  }
  unsigned size = offsets.back() < 0x100 ? 1 : offsets.back() < 0x10000 ? 2 : offsets.back() < 0x1000000 ? 3 : 4;
  return rawIndex(static_cast<unsigned>(elements.size()), size, offsets, data);
}

// DICT operands: a 5-byte integer (fixed size, so offsets can be patched
// without moving anything) and a real.
inline std::string di(int32_t v) { return "\x1d" + bigEndian(static_cast<uint32_t>(v), 4); }
inline std::string dr(const std::string& text) {
  std::string nibbles;
  for (char c : text) nibbles += c == '.' ? 'a' : c == '-' ? 'e' : c;
  nibbles += 'f';
  if (nibbles.size() % 2) nibbles += 'f';
  std::string s = "\x1e";
  for (std::size_t k = 0; k < nibbles.size(); k += 2)
    s += static_cast<char>(std::stoi(nibbles.substr(k, 2), nullptr, 16));
  return s;
}
inline std::string op(int code) {
  return code >= 1000 ? std::string{'\x0c', static_cast<char>(code - 1000)} : std::string(1, static_cast<char>(code));
}
inline std::string dict(std::initializer_list<int32_t> operands, int code) {
  std::string s;
  for (int32_t v : operands) s += di(v);
  return s + op(code);
}

// A Type 2 number.
inline std::string n(int v) {
  if (v >= -107 && v <= 107) return std::string(1, static_cast<char>(v + 139));
  if (v >= 108 && v <= 1131) {
    v -= 108;
    return {static_cast<char>(247 + v / 256), static_cast<char>(v % 256)};
  }
  if (v >= -1131 && v <= -108) {
    v = -v - 108;
    return {static_cast<char>(251 + v / 256), static_cast<char>(v % 256)};
  }
  return "\x1c" + bigEndian(static_cast<uint16_t>(v), 2);
}
inline std::string ns(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += n(v);
  return s;
}

// Type 2 operators.
namespace t2 {
inline const std::string hstem = op(1), vstem = op(3), vmoveto = op(4), rlineto = op(5), hlineto = op(6),
                         vlineto = op(7), rrcurveto = op(8), closepath = op(9), callsubr = op(10),
                         ret = op(11), endchar = op(14), hstemhm = op(18), hintmask = op(19),
                         rmoveto = op(21), hmoveto = op(22), rcurveline = op(24), rlinecurve = op(25),
                         vvcurveto = op(26), hhcurveto = op(27), callgsubr = op(29), vhcurveto = op(30),
                         hvcurveto = op(31), sub = op(1011), divOp = op(1012), exch = op(1028),
                         indexOp = op(1029), roll = op(1030), ifelse = op(1022), flex1 = op(1037);
}

// One Private DICT (its keys, without Subrs) and its local subroutines.
struct Private {
  std::string dict;
  std::vector<std::string> subrs;
};

// A whole table: header, Name, Top DICT, String and Global Subr INDEXes,
// then charset, encoding, FDSelect, CharStrings, FDArray, and each Private
// DICT followed by its Subrs INDEX. A CID-keyed table gets ROS, FDArray
// and FDSelect; each Private becomes one font DICT.
struct Table {
  std::string topKeys;  // extra Top DICT keys
  std::vector<std::string> strings;
  std::vector<std::string> globalSubrs;
  std::vector<std::string> charStrings;
  std::string charset;   // custom charset bytes; empty: predefined ISOAdobe
  std::string encoding;  // custom encoding bytes; empty: none
  std::vector<Private> privates;
  bool cid = false;
  std::string fdSelect;  // FDSelect bytes (CID-keyed only)
  bool withCharStrings = true;
  std::string rawCharStrings;  // replaces the CharStrings INDEX when set

  std::string build() const {
    std::string nameIndex = index({"Test"});
    auto top = [&](const std::vector<uint32_t>& o) {
      std::string t;
      if (cid) t += dict({391, 392, 0}, 1030);
      t += topKeys;
      t += dict({static_cast<int32_t>(o[0])}, 15);
      if (!encoding.empty()) t += dict({static_cast<int32_t>(o[1])}, 16);
      if (withCharStrings) t += dict({static_cast<int32_t>(o[2])}, 17);
      if (cid) t += dict({static_cast<int32_t>(o[3])}, 1036) + dict({static_cast<int32_t>(o[4])}, 1037);
      else if (!privates.empty()) t += dict({static_cast<int32_t>(o[5]), static_cast<int32_t>(o[6])}, 18);
      return t;
    };
    auto privateBytes = [](const Private& p) {
      return p.subrs.empty() ? p.dict : p.dict + dict({static_cast<int32_t>((p.dict + di(0) + op(19)).size())}, 19);
    };
    std::vector<uint32_t> o(7, 0);
    uint32_t topSize = static_cast<uint32_t>(index({top(o)}).size());
    std::string head = std::string("\x01\x00\x04\x04", 4) + nameIndex;
    std::string strs = index(strings), gsubrs = index(globalSubrs), cs = rawCharStrings.empty() ? index(charStrings) : rawCharStrings;
    uint32_t at = static_cast<uint32_t>(head.size()) + topSize + static_cast<uint32_t>(strs.size() + gsubrs.size());
    o[0] = charset.empty() ? 0 : at;
    at += static_cast<uint32_t>(charset.size());
    o[1] = at;
    at += static_cast<uint32_t>(encoding.size());
    o[4] = at;
    at += static_cast<uint32_t>(fdSelect.size());
    o[2] = at;
    at += static_cast<uint32_t>(cs.size());
    // Private DICTs follow the FDArray; font DICTs point at them.
    std::vector<uint32_t> privateAt;
    std::string fdArray;
    uint32_t fdArraySize = 0;
    if (cid) {
      std::vector<std::string> fds(privates.size(), dict({0, 0}, 18));
      fdArraySize = static_cast<uint32_t>(index(fds).size());
    }
    o[3] = at;
    uint32_t p = at + fdArraySize;
    std::string tail;
    std::vector<std::string> fds;
    for (const Private& pr : privates) {
      std::string bytes = privateBytes(pr);
      fds.push_back(dict({static_cast<int32_t>(bytes.size()), static_cast<int32_t>(p)}, 18));
      if (privateAt.empty()) {
        o[5] = static_cast<uint32_t>(bytes.size());
        o[6] = p;
      }
      privateAt.push_back(p);
      tail += bytes + (pr.subrs.empty() ? std::string() : index(pr.subrs));
      p = at + fdArraySize + static_cast<uint32_t>(tail.size());
    }
    if (cid) fdArray = index(fds);
    return head + index({top(o)}) + strs + gsubrs + charset + encoding + fdSelect + cs + fdArray + tail;
  }
};

}  // namespace cff_fixture
