#include "model/encoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace { namespace KESTREL_UNITY_ID {

namespace {

struct EncodingCase {
  const char* label;
  std::function<std::string(int)> name;
  std::function<int(const std::string&)> code;
  int rows;
};

const EncodingCase kEncodings[] = {
    {"Standard", ku::StandardEncoding::getName, ku::StandardEncoding::getCode, 149},
    {"1252", ku::Encoding1252::getName, ku::Encoding1252::getCode, 223},
    {"MacRoman", ku::EncodingMacRoman::getName, ku::EncodingMacRoman::getCode, 255},
    {"PFM", ku::EncodingPFM::getName, ku::EncodingPFM::getCode, 228},
};

}  // namespace

// Every mapped code's name leads back to the code, so no two rows share a
// name, and each table has its full number of rows.
TEST(Encoding, NamesAndCodesRoundTrip) {
  for (const EncodingCase& e : kEncodings) {
    SCOPED_TRACE(e.label);
    int rows = 0;
    for (int c = 0; c <= 255; ++c) {
      std::string n = e.name(c);
      if (n.empty()) continue;
      ++rows;
      EXPECT_EQ(e.code(n), c) << n;
    }
    EXPECT_EQ(rows, e.rows);
    EXPECT_EQ(e.name(-1), "");
    EXPECT_EQ(e.name(256), "");
    EXPECT_EQ(e.code(""), -1);
    EXPECT_EQ(e.code("notaglyphname"), -1);
    EXPECT_EQ(e.code(std::string("A\0", 2)), -1);
  }
}

TEST(Encoding, StandardEncodingCodes) {
  EXPECT_EQ(ku::StandardEncoding::getCode("OE"), 234);
  EXPECT_EQ(ku::StandardEncoding::getCode("oe"), 250);
  EXPECT_EQ(ku::StandardEncoding::getCode("oE"), -1);  // case-sensitive
  EXPECT_EQ(ku::StandardEncoding::getName(176), "");
  EXPECT_EQ(ku::StandardEncoding::getName(39), "quoteright");
  EXPECT_EQ(ku::StandardEncoding::getName(96), "quoteleft");
  EXPECT_EQ(ku::StandardEncoding::getName(169), "quotesingle");
  EXPECT_EQ(ku::StandardEncoding::getCode("germandbls"), 251);
  EXPECT_EQ(ku::StandardEncoding::getCode("Euro"), -1);
}

TEST(Encoding, WindowsMacAndPfmSpecialCodes) {
  struct Case {
    std::function<std::string(int)> name;
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {ku::Encoding1252::getName, 1, "NULL"},
      {ku::Encoding1252::getName, 13, "CR"},
      {ku::Encoding1252::getName, 39, "quotesingle"},
      {ku::Encoding1252::getName, 96, "grave"},
      {ku::Encoding1252::getName, 128, "Euro"},
      {ku::Encoding1252::getName, 129, ""},
      {ku::Encoding1252::getName, 160, "uni00A0"},
      {ku::Encoding1252::getName, 173, "uni00AD"},
      {ku::Encoding1252::getName, 0, ""},
      {ku::EncodingMacRoman::getName, 0, ""},
      {ku::EncodingMacRoman::getName, 1, "Eth"},
      {ku::EncodingMacRoman::getName, 28, "minus"},
      {ku::EncodingMacRoman::getName, 127, "DEL"},
      {ku::EncodingMacRoman::getName, 0x80, "Adieresis"},
      {ku::EncodingMacRoman::getName, 0xCA, "uni00A0"},
      {ku::EncodingMacRoman::getName, 0xDB, "Euro"},
      {ku::EncodingMacRoman::getName, 0xF0, "apple"},
      {ku::EncodingMacRoman::getName, 0xFF, "caron"},
      {ku::EncodingPFM::getName, 45, "minus"},
      {ku::EncodingPFM::getName, 173, "hyphen"},
      {ku::EncodingPFM::getName, 10, "hungarumlaut"},
      {ku::EncodingPFM::getName, 13, "dotlessi"},
      {ku::EncodingPFM::getName, 31, "zcaron"},
      {ku::EncodingPFM::getName, 1, ""},
      {ku::EncodingPFM::getName, 128, ""},
      {ku::EncodingPFM::getName, 142, ""},
      {ku::EncodingPFM::getName, 160, ""},
      {ku::EncodingPFM::getName, 138, "Scaron"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.name(c.code), c.expected);
  }
  EXPECT_EQ(ku::Encoding1252::getCode("Zcaron"), 142);
  EXPECT_EQ(ku::EncodingPFM::getCode("Zcaron"), 30);
  EXPECT_EQ(ku::EncodingPFM::getCode("hyphen"), 173);
}

}}  // namespace KESTREL_UNITY_ID
