// Converted fonts draw what their sources draw: FreeType renders the same
// characters from source and output (kestrel-dev ft-compare: unhinted, 64
// ppem, same glyph by cmap, no glyph differing by more than 1 % of its ink
// or moved by more than a unit), and TrueType passed through the .ttf road
// twice keeps its glyf, loca and hmtx bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::filesystem::path kHere = std::filesystem::path(__FILE__).parent_path();
const std::string kFixture = (kHere / "drawing_fixture.py").string();
const std::string kPassCheck = (kHere / "glyf_pass_check.py").string();
const std::string kSvgToOtf = (kHere.parent_path() / "web" / "svg_font_to_otf.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Debian fonts the tests need: skipped where missing, except on CI.
// Converts `source` to `extension` and renders both; an SVG font is first
// rebuilt as an OpenType font from its glyph paths, an EOT source compared
// as the sfnt it holds. Returns ft-compare's report, empty when nothing
// differs.
std::string renderDifferences(std::string source, const std::string& extension, const std::string& options) {
  TempFile decoded("source.ttf");
  if (source.ends_with(".eot")) {
    auto [status, text] = run(kDev + " eot-sfnt " + quote(source) + " " + quote(decoded.path()) + " 2>&1");
    if (status != 0) return "the EOT source cannot be decoded: " + text;
  }
  const std::string reference = source.ends_with(".eot") ? decoded.path() : source;
  TempFile out("drawn." + extension);
  auto [status, text] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
  if (status != 0) return "conversion failed: " + text;
  std::string rendered = out.path();
  TempFile rebuilt("drawn-svg.otf");
  if (extension == "svg") {
    std::tie(status, text) =
        run("/usr/bin/python3 " + quote(kSvgToOtf) + " " + quote(out.path()) + " " + quote(rebuilt.path()) + " 2>&1");
    if (status != 0) return "the SVG font cannot be rebuilt: " + text;
    rendered = rebuilt.path();
  }
  std::tie(status, text) =
      run(kDev + " ft-compare " + options + " " + quote(reference) + " " + quote(rendered) + " 2>&1");
  return status == 0 ? std::string() : text;
}

TEST(Drawing, OverlapsMirrorsAndMovedBoxesDrawAlikeInEveryOutput) {
  TempFile fixture("drawing.ttf");
  auto [status, text] = run("/usr/bin/python3 " + quote(kFixture) + " " + quote(fixture.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  for (const char* extension : {"ttf", "otf", "pfb", "svg", "woff"}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(renderDifferences(fixture.path(), extension, ""), "");
  }
  // The .ttf road keeps the points, boxes and side bearings; a second pass
  // changes nothing.
  TempFile first("first.ttf"), second("second.ttf");
  ASSERT_EQ(run(kDev + " convert " + quote(fixture.path()) + " " + quote(first.path())).first, 0);
  ASSERT_EQ(run(kDev + " convert " + quote(first.path()) + " " + quote(second.path())).first, 0);
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kPassCheck) + " " + quote(fixture.path()) + " " +
                               quote(first.path()) + " " + quote(second.path()) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

struct RenderCase {
  const char* name;
  const char* font;
  const char* extension;
  const char* options;  // ft-compare options
};

class RenderedAlike : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderedAlike, NoGlyphDiffers) {
  const RenderCase& c = GetParam();
  if (!std::filesystem::exists(c.font)) KESTREL_MISSING(c.font);
  EXPECT_EQ(renderDifferences(c.font, c.extension, c.options), "");
}

// Type 1 output names glyphs by the glyph list; characters whose names the
// list gives to another character (dcroat, for one) are compared by the
// glyphs they reach elsewhere.
constexpr const char* kNotoSansCharacters =
    "--skip-unmapped --skip 0111,0394,02C9";

const RenderCase kRenderCases[] = {
    {"NotoSansTtf", fonts::kNotoSans, "ttf", ""},
    {"NotoSansOtf", fonts::kNotoSans, "otf", ""},
    {"NotoSansPfb", fonts::kNotoSans, "pfb", kNotoSansCharacters},
    {"NotoSansSvg", fonts::kNotoSans, "svg", "--skip 0000"},
    {"AmiriQuranColoredTtf", fonts::kAmiriQuranColored, "ttf", ""},
    {"AmiriQuranColoredOtf", fonts::kAmiriQuranColored, "otf", ""},
    {"AmiriQuranColoredPfb", fonts::kAmiriQuranColored, "pfb", ""},
    {"AmiriQuranColoredSvg", fonts::kAmiriQuranColored, "svg", ""},
    {"FrankRuehlTtf", fonts::kFrankRuehlMedium, "ttf", ""},
    {"FrankRuehlOtf", fonts::kFrankRuehlMedium, "otf", ""},
    {"FrankRuehlPfb", fonts::kFrankRuehlMedium, "pfb", "--skip-unmapped"},
    {"KarlaItalicTtf", fonts::kKarlaVariableItalic, "ttf", ""},
    {"KarlaItalicOtf", fonts::kKarlaVariableItalic, "otf", ""},
    {"GlyphiconsEotTtf", fonts::kGlyphiconsEot, "ttf", ""},
    {"GlyphiconsEotOtf", fonts::kGlyphiconsEot, "otf", ""},
};

INSTANTIATE_TEST_SUITE_P(Fonts, RenderedAlike, testing::ValuesIn(kRenderCases),
                         [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

struct PassCase {
  const char* name;
  const char* font;
  bool sourceChanges;  // the first pass writes a default instance
  bool everyRun = true;  // else under KESTREL_LONG_TESTS=1 only: a sibling of the same make runs
};

class TrueTypeTwice : public testing::TestWithParam<PassCase> {};

TEST_P(TrueTypeTwice, KeepsGlyfLocaAndHmtx) {
  const PassCase& c = GetParam();
  if (!std::filesystem::exists(c.font)) KESTREL_MISSING(c.font);
#if KESTREL_ASAN
  if (c.font == std::string(fonts::kZenHei) || c.font == std::string(fonts::kNotoColorEmoji))
    GTEST_SKIP() << "large font: run in the release build";
#endif
  TempFile first("first.ttf"), second("second.ttf");
  auto [status, text] = run(kDev + " convert " + quote(c.font) + " " + quote(first.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(kDev + " convert " + quote(first.path()) + " " + quote(second.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kPassCheck) + " " + quote(c.font) + " " +
                               quote(first.path()) + " " + quote(second.path()) +
                               (c.sourceChanges ? " --changed-source" : "") + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

// The TrueType fonts the tests use (the colour-bitmap font and the CJK
// collection only in the release build). By default one font of each make
// and kind: the other DejaVu, Liberation and Noto faces run under
// KESTREL_LONG_TESTS=1.
const PassCase kPassCases[] = {
    {"DejaVuSans", fonts::kDejaVuSans, false},
    {"DejaVuSansExtraLight", fonts::kDejaVuSansExtraLight, false, false},
    {"DejaVuSansMono", fonts::kDejaVuSansMono, false, false},
    {"DejaVuSerif", fonts::kDejaVuSerif, false, false},
    {"DejaVuSerifBold", fonts::kDejaVuSerifBold, false, false},
    {"LiberationSans", fonts::kLiberationSans, false},
    {"LiberationSansNarrowBold", fonts::kLiberationSansNarrowBold, false, false},
    {"LiberationMonoBold", fonts::kLiberationMonoBold, false, false},
    {"Lato", fonts::kLato, false},
    {"Amiri", fonts::kAmiri, false},
    {"AmiriQuranColored", fonts::kAmiriQuranColored, true},  // colour glyphs get new outlines
    {"NotoSans", fonts::kNotoSans, false, false},
    {"NotoSansDevanagari", fonts::kNotoSansDevanagari, false},
    {"NotoSansNKo", fonts::kNotoSansNKo, false, false},
    {"NotoNastaliqUrdu", fonts::kNotoNastaliqUrdu, false, false},
    {"KarlaItalic", fonts::kKarlaVariableItalic, true},
    {"KarlaTamilInclined", fonts::kKarlaTamilInclined, false},
    {"InterVariable", fonts::kInterVariable, true},
    {"FontAwesome", fonts::kFontAwesome, false},
    {"Glyphicons", fonts::kGlyphicons, false},
    {"FrankRuehl", fonts::kFrankRuehlMedium, false},
    {"ZenHei", fonts::kZenHei, false},
    {"NotoColorEmoji", fonts::kNotoColorEmoji, false},
};

INSTANTIATE_TEST_SUITE_P(Fonts, TrueTypeTwice,
                         testing::ValuesIn(testsupport::longOrSome(kPassCases, [](const PassCase& c) { return c.everyRun; })),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID
