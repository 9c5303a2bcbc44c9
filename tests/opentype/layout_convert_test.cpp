// GSUB and GDEF written from the layout model (convert --no-raw-layout) on
// real fonts: the output loads everywhere, HarfBuzz substitutes the same
// glyphs as in the source, and GDEF keeps every glyph class
// (layout_compare.py beside this file).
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
const std::string kCompare = (std::filesystem::path(__FILE__).parent_path() / "layout_compare.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

TEST(LayoutConvert, GsubAndGdefFromTheModelShapeLikeTheSource) {
  struct Case {
    const char* font;
    const char* output;
    const char* without;  // features the comparison leaves out
  };
  const Case cases[] = {
      {fonts::kTexGyreTermes, "layout.otf", ""},
      {fonts::kLinLibertine, "layout.otf", ""},  // frac is chained contextual
      {fonts::kDejaVuSans, "layout.ttf", ""},
      {fonts::kAmiri, "layout.ttf", ""},  // Arabic chained contexts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TempFile out(c.output);
    auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(c.font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [cmpStatus, cmpText] = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(c.font) + " " +
                                    quote(out.path()) + c.without + " 2>&1");
    EXPECT_EQ(cmpStatus, 0) << cmpText;
  }
}

// Lookup kinds the model does not hold yet are named in the log and left
// out, never written half.
TEST(LayoutConvert, UnsupportedLookupsAreLoggedAndLeftOut) {
  TempFile out("amiri.ttf");
  auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(fonts::kAmiri) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("GSUB lookup"), std::string::npos) << text;  // contextual GSUB is written now
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [ttxStatus, ttxText] = run("/usr/bin/python3 -m fontTools.ttx -q -t GSUB -t GDEF -o - " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(ttxStatus, 0) << ttxText;
  EXPECT_NE(ttxText.find("<LigatureSubst"), std::string::npos);
  EXPECT_NE(ttxText.find("<ChainContextSubst"), std::string::npos);
}

}  // namespace

namespace {

std::string shapeIds(const std::string& font, const std::string& text) {
  auto [status, out] = run("hb-shape --no-glyph-names " + quote(font) + " " + quote(text) + " 2>&1");
  EXPECT_EQ(status, 0) << out;
  return out;
}

}  // namespace

// Kerning in GPOS (written from the model) and kerning from a 'kern' table
// (which .otf output carries as a 'kern' feature) position like the source.
TEST(LayoutConvert, KerningPositionsLikeTheSource) {
  struct Case {
    const char* font;
    const char* extraArgs;
  };
  const Case cases[] = {
      {fonts::kTexGyreTermes, "--no-raw-layout"},
      {fonts::kNimbusSans, "--no-raw-layout"},
      {fonts::kDejaVuSerifBold, ""},
  };
  const std::string sample = "AVATAR Type WAVE To. Yo, LT Wa P. Fly";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TempFile out("kerned.otf");
    auto [status, text] =
        run(kDev + " convert " + c.extraArgs + " " + quote(c.font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    EXPECT_EQ(shapeIds(out.path(), sample), shapeIds(c.font, sample));
  }
}
