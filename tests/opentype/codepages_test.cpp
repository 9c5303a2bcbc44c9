#include "opentype/tables/codepages.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(CodePages, TablesAndBitNames) {
  EXPECT_EQ(ot::codePageTable(28), nullptr);
  EXPECT_EQ(ot::codePageTable(-1), nullptr);
  const struct {
    int index;
    const char* name;  // null: the table has no code-page bit
  } cases[] = {{0, "1252 Latin 1"},
               {8, "1258 Windows Vietnamese"},
               {9, "Macintosh Character Set (US Roman)"},
               {10, nullptr},  // KOI8-R
               {12, "437 US"},
               {22, "863 MS-DOS Canadian French"},
               {25, "869 IBM Greek"},
               {26, nullptr},  // EBCDIC 875
               {27, nullptr},  // Symbol
               {28, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const char* name = ot::codePageName(c.index);
    if (c.name)
      EXPECT_STREQ(name, c.name);
    else
      EXPECT_EQ(name, nullptr);
  }
  EXPECT_STREQ(ot::codePageBitName(61), "708 Arabic; ASMO 708");
  EXPECT_EQ(ot::codePageBitName(9), nullptr);
}

TEST(CodePages, MappingsIncludingTheDeliberateDifferences) {
  const struct {
    int index, byte, code;
  } cases[] = {
      {0, 0x41, 0x41},    {0, 0x80, 0x20AC},  {0, 0x02, -1},      {0, 0x8E, 0x8E},
      {0, 0x9E, 0x9E},    {1, 0x8A, 0x0160},  {1, 0x83, 0x83},    {2, 0xC0, 0x0410},
      {3, 0xAA, 0xF8F9},  {3, 0xFF, 0xF8FB},  {5, 0x80, 0x80},    {5, 0xA4, 0xA4},
      {5, 0xCA, 0x05BA},  {5, 0xD4, 0xF888},  {5, 0xDF, 0xF893},  {5, 0xFF, 0xF896},
      {6, 0x8A, 0x8A},    {6, 0xC0, 0xF898},  {7, 0xA5, 0xF8FD},  {9, 0xBD, 0x2126},
      {9, 0x8E, 0x00E9},  {10, 0xC1, 0x0430}, {11, 0xA1, 0x0104}, {12, 0x80, 0x00C7},
      {13, 0xC1, 0x41},   {19, 0xD5, 0xF8BB}, {19, 0xF2, 0xF8BD}, {24, 0x80, 0x0410},
      {25, 0x87, 0x87},   {26, 0x41, 0x0391}, {27, 0x41, 0xF041}, {27, 0xFF, 0xF0FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.byte));
    EXPECT_EQ(ot::codePageToUnicode(ot::codePageTable(c.index), c.byte), c.code);
  }
  EXPECT_EQ(ot::codePageToUnicode(nullptr, 0x41), -1);
  EXPECT_EQ(ot::codePageToUnicode(ot::codePageTable(0), 256), -1);

  const int* macRoman = ot::codePageTable(ot::kMacRomanCodePage);
  EXPECT_EQ(ot::codePageFromUnicode(macRoman, 0x00E9), 0x8E);
  EXPECT_EQ(ot::codePageFromUnicode(macRoman, 0x03A9), 0xFFFF);
  EXPECT_EQ(ot::codePageFromUnicode(nullptr, 0x41), 0xFFFF);
  // Every byte has a code point except 0x02 and 0x03 of 1252.
  for (int index = 0; index < ot::kCodePageCount; ++index) {
    int unmapped = 0;
    for (int byte = 0; byte < 256; ++byte)
      if (ot::codePageToUnicode(ot::codePageTable(index), byte) < 0) ++unmapped;
    EXPECT_EQ(unmapped, index == 0 ? 2 : 0) << index;
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
