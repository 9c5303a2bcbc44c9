// Every PostScript-flavoured font of the URW base 35 set converted to
// TrueType outlines: the output must pass ots-sanitize, load in FreeType
// and shape in HarfBuzz, and fontTools must find the same glyphs and
// advances with every glyph's outline box within 2 units of the source
// (the spline tolerance plus rounding to integers). By default one face of
// each kind of design runs (serif, sans, mono, geometric, script, symbols,
// dingbats); KESTREL_LONG_TESTS=1 runs all 35.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

namespace fs = std::filesystem;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCompare = (fs::path(__FILE__).parent_path() / "outline_compare.py").string();
using testsupport::fonts::kUrwFolder;

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> urwFonts() {
  std::vector<std::string> fonts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kUrwFolder, error))
    if (entry.path().extension() == ".otf") fonts.push_back(entry.path().filename().string());
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

// One face of each kind: bold italic serif, sans, monospace, geometric
// oblique, script, the symbol font and the dingbats (both with their own
// encodings).
bool oneOfItsKind(const std::string& file) {
  for (const char* face : {"C059-BdIta.otf", "NimbusSans-Regular.otf", "NimbusMonoPS-Regular.otf",
                           "URWGothic-DemiOblique.otf", "Z003-MediumItalic.otf", "StandardSymbolsPS.otf",
                           "D050000L.otf"})
    if (file == face) return true;
  return false;
}

class CffToTrueType : public testing::TestWithParam<std::string> {};

TEST_P(CffToTrueType, KeepsGlyphsAdvancesAndBoxes) {
  const std::string source = std::string(kUrwFolder) + "/" + GetParam();
  TempFile out("converted.ttf");
  auto [status, text] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  sfnt_fixture::expectFontLoads(out.path(), source);
  auto [cmpStatus, cmpText] =
      run("/usr/bin/python3 " + quote(kCompare) + " " + quote(source) + " " + quote(out.path()) + " 2 2>&1");
  EXPECT_EQ(cmpStatus, 0) << cmpText;
}

INSTANTIATE_TEST_SUITE_P(Urw, CffToTrueType, testing::ValuesIn(testsupport::longOrSome(urwFonts(), oneOfItsKind)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(CffToTrueType, AllThirtyFiveFontsAreInstalled) { EXPECT_EQ(urwFonts().size(), 35u); }

}  // namespace

}}  // namespace KESTREL_UNITY_ID
