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

// Mark, cursive and contextual lookups written from the model: marks sit
// where the source puts them, Indic and Arabic shaping is unchanged.
TEST(LayoutConvert, AttachmentLayoutShapesLikeTheSource) {
  const char* const texts[] = {
      "\u00e9 \u00f1 \u01d8 \u1e17",                         // precomposed, decomposed by the shaper where needed
      "e\u0301 n\u0303 u\u0308\u030c a\u0323\u0302",         // combining marks, stacked
      "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0939\u093f\u0928\u094d\u0926\u0940",  // Devanagari
      "\u0645\u0631\u062d\u0628\u0627",                     // Arabic
      "\u07d2\u07de\u07cf \u07ca\u07f2",                     // N'Ko
  };
  const char* const cases[] = {fonts::kDejaVuSans, fonts::kNotoSans, fonts::kNotoSansDevanagari, fonts::kNotoSansNKo,
                               fonts::kTexGyrePagella};
  std::string textArgs;
  for (const char* text : texts) textArgs += std::string(" --text ") + quote(text);
  for (const char* font : cases) {
    SCOPED_TRACE(font);
    TempFile out(std::string(font).ends_with(".otf") ? "marks.otf" : "marks.ttf");
    auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("cannot be written yet"), std::string::npos) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [cmpStatus, cmpText] =
        run("/usr/bin/python3 " + quote(kCompare) + " " + quote(font) + " " + quote(out.path()) + textArgs + " 2>&1");
    EXPECT_EQ(cmpStatus, 0) << cmpText;
  }
}

// Cursive attachment and deep contexts: either the layout round-trips with
// the same shaping or a table is left out with a log line; never a table
// the sanitizer refuses.
TEST(LayoutConvert, NastaliqShapesLikeTheSourceOrNamesWhatItLeftOut) {
  TempFile out("nastaliq.ttf");
  auto [status, text] =
      run(kDev + " convert --no-raw-layout " + quote(fonts::kNotoNastaliqUrdu) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  const bool leftOut = text.find("left out") != std::string::npos;
  if (!leftOut) {
    auto [cmpStatus, cmpText] = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(fonts::kNotoNastaliqUrdu) +
                                    " " + quote(out.path()) + " --text " + quote("\u0627\u0631\u062f\u0648 \u0646\u0633\u062a\u0639\u0644\u06cc\u0642") +
                                    " 2>&1");
    EXPECT_EQ(cmpStatus, 0) << cmpText;
  }
}
