/*
 * Builds Type 1 font programs in memory from editable pieces of PostScript text and binary
 * charstrings. The charstring builder returns bytes that go into the subroutine and glyph lists,
 * and the program text wraps them with their lengths. The private text is then encrypted as a
 * whole, so charstrings built with the default arguments end up encrypted twice. The output forms
 * share the same clear text, cipher and trailer and differ only in how these are framed.
 */
#pragma once

// Small Type 1 programs built in the tests: charstrings from numbers and
// operators, and the whole program as PFB, PFA or text with a binary part.
// Shared by the PostScript and OpenType suites.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "postscript/charstring.h"
#include "postscript/type1/t1crypt.h"

namespace t1_fixture {

// A charstring from numbers and operators: an operator is written as
// op(n) (1000 + x for 12 x); everything else is a number.
struct Op {
  int id;
};
using Item = std::variant<double, Op>;

// The lenIV zero bytes go in front before encryption. A negative lenIV adds none and returns the
// bytes plain, while 0 still encrypts. A value other than 4 needs a matching /lenIV entry in the
// private dictionary, whose default text has none.
inline std::vector<uint8_t> charstring(const std::vector<Item>& items, int lenIV = 4) {
  ps::Charstring cs;
  for (int i = 0; i < lenIV; ++i) cs.putByte(0);
  for (const Item& item : items) {
    // The cast drops any fraction, so 10.7 is stored as 10.
    if (const Op* op = std::get_if<Op>(&item)) cs.putOperator(op->id);
    else cs.putInteger(static_cast<int32_t>(std::get<double>(item)));
  }
  return lenIV < 0 ? cs.bytes : t1::encrypt(cs.bytes, t1::kCharstringKey);
}
inline std::vector<uint8_t> charstring(std::initializer_list<Item> items, int lenIV = 4) {
  return charstring(std::vector<Item>(items), lenIV);
}

namespace ops {
constexpr Op hsbw{13}, rmoveto{21}, rlineto{5}, rrcurveto{8}, closepath{9}, endchar{14}, hstem{1}, vstem{3},
    callsubr{10}, ret{11}, callothersubr{1016}, pop{1017}, setcurrentpoint{1033}, seac{1006}, hmoveto{22};
}  // namespace ops
using namespace ops;

struct Program {
  // The text pieces are joined without separators, so a replacement must keep its final line feed.
  std::string fontInfo = "/FullName (Test Regular) readonly def\n/FamilyName (Test) readonly def\n"
                         "/Weight (Regular) readonly def\n/Notice (Notice text) readonly def\n"
                         "/UnderlinePosition -100 def\n/UnderlineThickness 50 def\n";
  std::string fontDict = "/FontName /Test-Regular def\n/FontType 1 def\n/PaintType 0 def\n/Encoding StandardEncoding def\n"
                         "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -200 1000 800} readonly def\n";
  std::string privateDict = "/BlueValues [-15 0 700 715] def\n";
  // Inserted as they are, so they must already be encrypted; the position is the subroutine
  // number.
  std::vector<std::vector<uint8_t>> subrs;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> glyphs;
  // Text in place of the CharStrings count.
  std::string charStringsCount;

  std::string clear() const {
    return "%!PS-AdobeFont-1.0: Test-Regular 001.000\n12 dict begin\n/FontInfo 9 dict dup begin\n" + fontInfo +
           "end readonly def\n" + fontDict + "currentdict end\ncurrentfile eexec\n";
  }
  std::string privatePart() const {
    std::string p = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                    "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n" +
                    privateDict;
    p += "/Subrs " + std::to_string(subrs.size()) + " array\n";
    for (std::size_t i = 0; i < subrs.size(); ++i)
      p += "dup " + std::to_string(i) + " " + std::to_string(subrs[i].size()) + " RD " +
           std::string(subrs[i].begin(), subrs[i].end()) + " NP\n";
    // A given count replaces only the announced number; the glyph entries below are all written
    // even if it disagrees.
    p += "ND\n2 index /CharStrings " + (charStringsCount.empty() ? std::to_string(glyphs.size()) : charStringsCount) +
         " dict dup begin\n";
    for (const auto& [name, bytes] : glyphs)
      p += "/" + name + " " + std::to_string(bytes.size()) + " RD " + std::string(bytes.begin(), bytes.end()) + " ND\n";
    p += "end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n";
    return p;
  }
  std::string encrypted() const {
    // Four lead bytes come before the text. The first encrypts to 0x11 ^ (55665 >> 8) = 0xC8,
    // which is no hex digit, so the part reads as binary.
    std::string plain = "\x11\x22\x33\x44" + privatePart();
    auto cipher = t1::encrypt(std::vector<uint8_t>(plain.begin(), plain.end()), t1::kEexecKey);
    return std::string(cipher.begin(), cipher.end());
  }
  static std::string trailer() { return std::string(8, '\n') + "cleartomark\n"; }

  std::string textWithBinary() const { return clear() + encrypted() + trailer(); }
  std::string pfa() const {
    static const char* digits = "0123456789abcdef";
    std::string hex, cipher = encrypted();
    for (std::size_t i = 0; i < cipher.size(); ++i) {
      // Without the unsigned cast, a signed char such as 0xC8 would give a negative index.
      hex += digits[uint8_t(cipher[i]) >> 4];
      hex += digits[uint8_t(cipher[i]) & 15];
      if (i % 32 == 31) hex += '\n';
    }
    return clear() + hex + "\n" + trailer();
  }
  std::string pfb() const {
    auto segment = [](int type, const std::string& data) {
      std::string s = {char(0x80), char(type)};
      // The length is little-endian: 300 bytes give 2C 01 00 00.
      for (int k = 0; k < 4; ++k) s += char((data.size() >> (8 * k)) & 0xFF);
      return s + data;
    };
    // The closing 80 03 marker carries no length.
    return segment(1, clear()) + segment(2, encrypted()) + segment(1, trailer()) + "\x80\x03";
  }
};

}  // namespace t1_fixture
