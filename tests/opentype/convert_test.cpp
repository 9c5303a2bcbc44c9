// End-to-end conversions through kestrel-dev, checked with ots-sanitize,
// FreeType, HarfBuzz and fontTools (writer_compare.py beside this file).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCompare = (std::filesystem::path(__FILE__).parent_path() / "writer_compare.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

TEST(Convert, RealTrueTypeFontsKeepTheirData) {
  // FontForge's timestamp table is the one table these fonts lose.
  const std::string fontForgeStamp = "OpenType export: tables of the source not written: 'FFTM'\n";
  const struct {
    const char* font;
    std::string log;
  } sources[] = {
      {fonts::kDejaVuSans, fontForgeStamp},      // > 5000 glyphs: post 3.0
      {fonts::kDejaVuSansMono, fontForgeStamp},  // no kern table
      {fonts::kLiberationSans, fontForgeStamp},
      {fonts::kLato, ""},  // post 3.0 source
  };
  for (const auto& [font, log] : sources) {
    SCOPED_TRACE(font);
    TempFile out("converted.ttf");
    auto [status, text] = run(kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text, log);  // nothing else on the log
    sfnt_fixture::expectFontLoads(out.path(), font);
    auto [cmpStatus, cmpText] = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(font) + " " +
                                    quote(out.path()) + " 2>/dev/null");
    EXPECT_EQ(cmpStatus, 0) << cmpText;
  }
}

TEST(Convert, FailureExitsNonZeroAndLeavesNoFile) {
  TempFile out("converted.otf");
  TempFile bad("x.ttf");
  bad.write("not a font");
  auto [badStatus, badText] = run(kDev + " convert " + quote(bad.path()) + " " + quote(out.path()) + " 2>&1");
  EXPECT_NE(badStatus, 0);
  EXPECT_NE(badText.find("cannot read"), std::string::npos) << badText;
  EXPECT_FALSE(std::filesystem::exists(out.path()));
}

// A variable source gives a valid static font of its default instance.
TEST(Convert, VariableFontsBecomeTheirDefaultInstance) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "static_instance_check.py").string();
  for (const char* font : {"/usr/share/fonts/truetype/karla-variable/Karla-Italic[wght].ttf",
                           "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"}) {
    for (const char* extension : {"ttf", "otf"}) {
      SCOPED_TRACE(std::string(font) + " -> " + extension);
      TempFile out(std::string("static.") + extension);
      auto [status, text] = run(kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      EXPECT_NE(text.find("Variable font: written as its default instance"), std::string::npos) << text;
      auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
      auto [checkStatus, checkText] =
          run("/usr/bin/python3 " + quote(check) + " " + quote(font) + " " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(checkStatus, 0) << checkText;
    }
  }
}

// Fonts whose conversion once lost tables, rights, line spacing or names:
// every table of the source is written or named in the log, fsType and the
// line-spacing bits of fsSelection stay, and every name a layout feature
// refers to exists. One test per font and format, so that they run side by
// side (the CJK face has 65 000 glyphs).
struct KeptCase {
  const char* name;
  const char* font;
  const char* extension;
};

class SourceKept : public testing::TestWithParam<KeptCase> {};

TEST_P(SourceKept, TablesRightsAndNames) {
  const KeptCase& c = GetParam();
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "source_kept_check.py").string();
  TempFile out(std::string("converted.") + c.extension);
  TempFile log("convert.log");
  auto [status, text] =
      run(kDev + " convert --face 0 " + quote(c.font) + " " + quote(out.path()) + " 2>" + quote(log.path()));
  ASSERT_EQ(status, 0) << testsupport::readFile(log.path());
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  EXPECT_EQ(otsText.find("maxp"), std::string::npos) << otsText;
  auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(check) + " " + quote(c.font) + " 0 " +
                                      quote(out.path()) + " " + quote(log.path()) + " 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkText << "\nlog:\n" << testsupport::readFile(log.path());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, SourceKept,
    testing::Values(KeptCase{"DejaVuSerifTtf", fonts::kDejaVuSerif, "ttf"},
                    KeptCase{"DejaVuSerifOtf", fonts::kDejaVuSerif, "otf"},
                    KeptCase{"NotoSansCjkTtf", fonts::kNotoSansCjk, "ttf"},
                    KeptCase{"NotoSansCjkOtf", fonts::kNotoSansCjk, "otf"},
                    KeptCase{"NotoColorEmojiTtf", fonts::kNotoColorEmoji, "ttf"},
                    KeptCase{"NotoColorEmojiOtf", fonts::kNotoColorEmoji, "otf"},
                    KeptCase{"LmRomanTtf", fonts::kLmRoman, "ttf"},
                    KeptCase{"LmRomanOtf", fonts::kLmRoman, "otf"},
                    KeptCase{"AmiriTtf", fonts::kAmiri, "ttf"},
                    KeptCase{"AmiriOtf", fonts::kAmiri, "otf"}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// Fonts that cannot be read say why in words, and the driver names the
// error's condition with its number.
TEST(Convert, RefusalsSayWhy) {
  // An 'OTTO' font whose outlines are CFF2 only.
  const std::string cff2 = sfnt_fixture::makeSfnt(
      {{"CFF2", std::string(8, '\0')}, {"head", sfnt_fixture::headBytes()}, {"maxp", testsupport::u32({0x5000}) + testsupport::u16({1})},
       {"cmap", testsupport::u16({0, 0})}, {"name", testsupport::u16({0, 0, 6})}},
      0x4F54544F);
  TempFile variable("variable.otf");
  variable.write(cff2);
  const struct {
    std::string path;
    const char* words;
    const char* condition;
  } cases[] = {
      {variable.path(), "CFF2 outlines (variable PostScript font) cannot be read", "(error 18: "},
      {fonts::kTerminusBitmaps, "no outlines: bitmap-only font", "(error 20: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempFile out("refused.ttf");
    auto [status, text] = run(kDev + " convert " + quote(c.path) + " " + quote(out.path()) + " 2>&1");
    EXPECT_NE(status, 0);
    const std::size_t words = text.find(c.words);
    const std::size_t code = text.find("Error (OT exception): ");
    EXPECT_NE(words, std::string::npos) << text;
    EXPECT_LT(words, code) << text;  // the words come before the numbered line
    EXPECT_NE(text.find(c.condition), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out.path()));
  }
}

}  // namespace
