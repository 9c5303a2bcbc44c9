#include "model/convertutf.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace KESTREL_UNITY_ID {

using ku::ConversionMode;
using ku::ConversionResult;

namespace {

struct Utf8Case {
  const char* label;
  std::string in;
  ConversionResult strictResult;
  ConversionResult lenientResult;
  std::u32string lenientOut;
  std::size_t lenientConsumed;
};

}  // namespace

TEST(ConvertUtf, Utf8ToUtf32EdgeCases) {
  const auto ok = ConversionResult::ok;
  const auto illegal = ConversionResult::sourceIllegal;
  const auto exhausted = ConversionResult::sourceExhausted;
  const Utf8Case cases[] = {
      {"ascii", "Ab", ok, ok, U"Ab", 2},
      {"two bytes", "caf\xC3\xA9", ok, ok, U"caf\u00E9", 5},
      {"four bytes", "\xF0\x9F\x98\x80!", ok, ok, U"\U0001F600!", 5},
      {"largest", "\xF4\x8F\xBF\xBF", ok, ok, U"\U0010FFFF", 4},
      {"overlong slash", "a\xC0\xAF", illegal, illegal, U"a", 1},
      {"overlong three", "\xE0\x80\xAF", illegal, illegal, U"", 0},
      {"overlong four", "\xF0\x80\x80\xAF", illegal, illegal, U"", 0},
      {"stray continuation", "a\x80z", illegal, illegal, U"a", 1},
      {"missing continuation", "\xE2\x41\x42", illegal, illegal, U"", 0},
      {"five-byte form", "\xF8\x88\x80\x80\x80", illegal, illegal, U"", 0},
      {"byte FE", "\xFE", illegal, illegal, U"", 0},
      {"truncated at end", "A\xE2\x82", exhausted, exhausted, U"A", 1},
      {"truncated lead only", "AB\xF0", exhausted, exhausted, U"AB", 2},
      {"encoded surrogate", "x\xED\xA0\x80y", illegal, ok, U"x\uFFFDy", 5},
      {"above U+10FFFF", "\xF4\x90\x80\x80", illegal, ok, U"\uFFFD", 4},
      {"lead F5", "\xF5\x80\x80\x80z", illegal, ok, U"\uFFFDz", 5},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::u32string out;
    std::size_t consumed = 99;
    EXPECT_EQ(ku::utf8ToUtf32(c.in, out, ConversionMode::strict), c.strictResult);
    out.clear();
    EXPECT_EQ(ku::utf8ToUtf32(c.in, out, ConversionMode::lenient, &consumed), c.lenientResult);
    EXPECT_EQ(out, c.lenientOut);
    EXPECT_EQ(consumed, c.lenientConsumed);
  }
}

TEST(ConvertUtf, Utf8ToUtf16MakesPairsAndKeepsWhatCameBefore) {
  std::u16string out = u"<";
  EXPECT_EQ(ku::utf8ToUtf16("\xF0\x9F\x98\x80\xC3\xA9", out, ConversionMode::strict),
            ConversionResult::ok);
  EXPECT_EQ(out, std::u16string(u"<\xD83D\xDE00\u00E9"));

  out.clear();
  std::size_t consumed = 0;
  EXPECT_EQ(ku::utf8ToUtf16("ok\xED\xBF\xBF", out, ConversionMode::strict, &consumed),
            ConversionResult::sourceIllegal);
  EXPECT_EQ(out, u"ok");
  EXPECT_EQ(consumed, 2u);
}

TEST(ConvertUtf, Utf16Surrogates) {
  const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
  const char16_t loneLow[] = {u'a', 0xDC00, u'b', 0};
  const char16_t highThenLetter[] = {0xD800, u'A', 0};
  const char16_t trailingHigh[] = {u'a', 0xDBFF, 0};

  std::string out;
  EXPECT_EQ(ku::utf16ToUtf8(pair, out, ConversionMode::strict), ConversionResult::ok);
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80");

  std::size_t consumed = 0;
  out.clear();
  EXPECT_EQ(ku::utf16ToUtf8(loneLow, out, ConversionMode::strict, &consumed),
            ConversionResult::sourceIllegal);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(consumed, 1u);
  out.clear();
  EXPECT_EQ(ku::utf16ToUtf8(loneLow, out, ConversionMode::lenient), ConversionResult::ok);
  EXPECT_EQ(out, "a\xED\xB0\x80" "b");  // its own three-byte sequence

  out.clear();
  EXPECT_EQ(ku::utf16ToUtf8(highThenLetter, out, ConversionMode::strict),
            ConversionResult::sourceIllegal);
  out.clear();
  EXPECT_EQ(ku::utf16ToUtf8(highThenLetter, out, ConversionMode::lenient), ConversionResult::ok);
  EXPECT_EQ(out, "\xED\xA0\x80" "A");

  for (ConversionMode mode : {ConversionMode::strict, ConversionMode::lenient}) {
    out.clear();
    EXPECT_EQ(ku::utf16ToUtf8(trailingHigh, out, mode, &consumed),
              ConversionResult::sourceExhausted);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(consumed, 1u);
  }

  std::u32string wide;
  EXPECT_EQ(ku::utf16ToUtf32(pair, wide, ConversionMode::strict), ConversionResult::ok);
  EXPECT_EQ(wide, U"a\U0001F600");
  wide.clear();
  EXPECT_EQ(ku::utf16ToUtf32(loneLow, wide, ConversionMode::lenient), ConversionResult::ok);
  EXPECT_EQ(wide, std::u32string({U'a', 0xDC00, U'b'}));
}

TEST(ConvertUtf, Utf32ValuesThatAreNoCharacters) {
  for (char32_t bad : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
    SCOPED_TRACE(static_cast<unsigned>(bad));
    const std::u32string in = {U'a', bad, U'b'};
    std::string out8;
    std::u16string out16;
    std::size_t consumed = 0;
    EXPECT_EQ(ku::utf32ToUtf8(in, out8, ConversionMode::strict, &consumed),
              ConversionResult::sourceIllegal);
    EXPECT_EQ(out8, "a");
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(ku::utf32ToUtf16(in, out16, ConversionMode::strict), ConversionResult::sourceIllegal);
    out8.clear();
    out16.clear();
    EXPECT_EQ(ku::utf32ToUtf8(in, out8, ConversionMode::lenient), ConversionResult::ok);
    EXPECT_EQ(out8, "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ku::utf32ToUtf16(in, out16, ConversionMode::lenient), ConversionResult::ok);
    EXPECT_EQ(out16, u"a\uFFFDb");
  }
}

// Every scalar value survives UTF-32 -> UTF-8 -> UTF-32 and via UTF-16.
TEST(ConvertUtf, AllScalarValuesRoundTrip) {
  std::u32string all;
  for (char32_t c = 0; c <= ku::kMaxCodePoint; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  std::string utf8;
  std::u16string utf16;
  ASSERT_EQ(ku::utf32ToUtf8(all, utf8, ConversionMode::strict), ConversionResult::ok);
  ASSERT_EQ(ku::utf32ToUtf16(all, utf16, ConversionMode::strict), ConversionResult::ok);
  EXPECT_TRUE(ku::isLegalUtf8(utf8));
  std::u32string back8, back16;
  std::u16string via8;
  EXPECT_EQ(ku::utf8ToUtf32(utf8, back8, ConversionMode::strict), ConversionResult::ok);
  EXPECT_EQ(ku::utf16ToUtf32(utf16, back16, ConversionMode::strict), ConversionResult::ok);
  EXPECT_EQ(ku::utf8ToUtf16(utf8, via8, ConversionMode::strict), ConversionResult::ok);
  EXPECT_TRUE(back8 == all);
  EXPECT_TRUE(back16 == all);
  EXPECT_TRUE(via8 == utf16);
}

TEST(ConvertUtf, FirstSequenceAndLegality) {
  EXPECT_EQ(ku::firstUtf8Sequence("", ConversionMode::lenient), 0u);
  EXPECT_EQ(ku::firstUtf8Sequence("A\x80", ConversionMode::strict), 1u);
  EXPECT_EQ(ku::firstUtf8Sequence("\xC3\xA9xyz", ConversionMode::strict), 2u);
  EXPECT_EQ(ku::firstUtf8Sequence("\x80" "A", ConversionMode::lenient), 0u);
  EXPECT_EQ(ku::firstUtf8Sequence("\xC3", ConversionMode::lenient), 0u);
  EXPECT_EQ(ku::firstUtf8Sequence("\xED\xA0\x80", ConversionMode::lenient), 3u);
  EXPECT_EQ(ku::firstUtf8Sequence("\xED\xA0\x80", ConversionMode::strict), 0u);

  EXPECT_TRUE(ku::isLegalUtf8(""));
  EXPECT_TRUE(ku::isLegalUtf8("Voix ambigu\xC3\xAB"));
  EXPECT_FALSE(ku::isLegalUtf8("Latin-1 \xE9t\xE9"));
  EXPECT_FALSE(ku::isLegalUtf8("\xED\xA0\x80"));
}

}}  // namespace KESTREL_UNITY_ID
