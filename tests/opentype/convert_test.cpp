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
  const char* const fonts[] = {
      fonts::kDejaVuSans,               // > 5000 glyphs: post 3.0
      fonts::kDejaVuSansMono,           // no kern table
      fonts::kLiberationSans,
      fonts::kLato,               // post 3.0 source
  };
  for (const char* font : fonts) {
    SCOPED_TRACE(font);
    TempFile out("converted.ttf");
    auto [status, text] = run(kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text, "");  // nothing on the log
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
  for (const char* font : {testsupport::fonts::kKarlaVariableItalic,
                           testsupport::fonts::kInterVariable}) {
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

}  // namespace
