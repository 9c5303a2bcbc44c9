/*
 * Checks how several fonts are merged into one package. Rows are listed from top to bottom; the
 * last is the base, which wins over the rows above it and sets the units per em that they are
 * scaled to. Each test builds small packages in memory, merges them, and reads either the merged
 * package or the refusal text. Covered are clashes of names and code points, scaling, composites,
 * the glyph limit, refused input and the hue marked on each glyph.
 */
#include "effectcore/merge.h"

#include <gtest/gtest.h>

#include <limits>

#include "../testsupport.h"
#include "effectfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace effectfixtures;

namespace {

effects::Source row(const ku::Package& p) { return effects::Source(p); }

}  // namespace

TEST(Merge, LowerRowWinsAndLaterFontsAreScaled) {
  // The base has 1000 units per em, so this font's glyphs are scaled by 1000 / 2048: an advance of
  // 1024 becomes 500 and a height of 2048 becomes 1000.
  ku::Package top = makeFont(2048, "Sans Pro", "Bold", 700);
  top.style->flags.bold = true;
  ku::Package base = makeFont(1000, "Pro Serif");
  addGlyph(base, "A", 'A', 600, {square(0, 0, 500, 700)});
  addGlyph(top, "A", 'A', 2048, {square(0, 0, 2048, 2048)});
  // Same code point under another name: kept out.
  addGlyph(top, "A.alt", 'A', 1000);
  addGlyph(top, "B", 'B', 1024, {square(0, 0, 1024, 2048)});
  ku::Glyph* composite = addGlyph(top, "C", 'C', 2048);
  // Only the offset may be scaled, from (512, 1024) to (250, 500). B's outline is scaled already,
  // so shrinking the matrix's own scale as well would apply the factor twice.
  composite->components = {{"B", ku::Matrix(1, 0, 0, 1, 512, 1024)}};
  addGlyph(top, "", 0, 100, {square(0, 0, 1, 1)});    // no name, no code: never merged
  addGlyph(top, "", 'D', 100, {square(0, 0, 1, 1)});  // no name, free code: merged

  const effects::Result result = effects::mergeFonts({row(top), row(base)});
  // An assertion rather than an expectation, because the package is dereferenced next.
  ASSERT_TRUE(result) << result.refusal;
  const ku::Package& out = *result.package;
  ku::Font& font = *out.font;
  // The four are A from the base and B, C and the nameless D from the top row.
  ASSERT_EQ(font.glyphs.size(), 4u);
  // 600 is the base's own advance; the top row's A would have come out at 1000.
  EXPECT_EQ(font.findGlyph("A")->advance.x, 600);
  EXPECT_EQ(font.findGlyph("A.alt"), nullptr);
  const ku::Glyph* b = font.findGlyph("B");
  EXPECT_EQ(b->advance.x, 500);
  EXPECT_EQ(b->boundingBox(ku::GlyphSet(), ku::Matrix(), false), ku::Rect(0, 0, 500, 1000));
  // The component's offset follows the scale; its own scale stays.
  EXPECT_EQ(font.findGlyph("C")->components.front().matrix, ku::Matrix(1, 0, 0, 1, 250, 500));
  EXPECT_NE(font.findGlyphByUnicode('D'), nullptr);
  // The hue of the row: top row 0 of 2 is 0, the base 180.
  EXPECT_EQ(font.findGlyph("A")->mark, 180);
  EXPECT_EQ(b->mark, 0);
  EXPECT_EQ(result.made, 4u);

  const ku::Style& style = *out.style;
  // The base's family comes first, then the words of the top row's "Sans Pro" that are not there
  // yet, so "Pro" is not repeated.
  EXPECT_EQ(style.names.family, "Pro Serif Sans");
  EXPECT_EQ(style.names.other, "Merged");
  EXPECT_EQ(style.names.weight, "Regular");
  EXPECT_EQ(style.names.width, "Normal");
  EXPECT_EQ(style.names.slope, "Plain");
  EXPECT_FALSE(style.flags.bold);
  EXPECT_FALSE(style.flags.italic);
  EXPECT_EQ(style.metrics.unitsPerEm, 1000);
  EXPECT_NE(style.names.postScriptName.find("Merged"), std::string::npos);
  // The sources are untouched.
  EXPECT_EQ(top.font->findGlyph("B")->advance.x, 1024);
}

TEST(Merge, CompositeOverAnotherFontsBaseIsDrawnOut) {
  ku::Package top = makeFont(1000), base = makeFont(1000);
  addGlyph(base, "acutecomb", 0x301, 0, {square(0, 0, 10, 10)});
  // The two accents differ so that the bounding box tells which was used. This one, moved 200 to
  // the right, covers 200 to 300 by 600 to 700 and raises the box to 700; the base's would stay
  // inside the "a", at 500.
  addGlyph(top, "acutecomb", 0x301, 0, {square(0, 600, 100, 700)});
  addGlyph(top, "a", 'a', 500, {square(0, 0, 400, 500)});
  ku::Glyph* aacute = addGlyph(top, "aacute", 0xE1, 500);
  aacute->components = {{"a", ku::Matrix()}, {"acutecomb", ku::Matrix(1, 0, 0, 1, 200, 0)}};
  ku::Glyph* own = addGlyph(top, "aa", 0, 1000);
  own->components = {{"a", ku::Matrix()}, {"a", ku::Matrix(1, 0, 0, 1, 500, 0)}};

  const effects::Result result = effects::mergeFonts({row(top), row(base)});
  ASSERT_TRUE(result) << result.refusal;
  const ku::Package& out = *result.package;
  const ku::Glyph* merged = out.font->findGlyph("aacute");
  // The merged font holds the base's acutecomb, so a component kept by name would pick up the
  // wrong accent.
  EXPECT_TRUE(merged->components.empty());
  // Its own accent, not the base font's.
  EXPECT_EQ(merged->boundingBox(ku::GlyphSet(), ku::Matrix(), false), ku::Rect(0, 0, 400, 700));
  // A composite whose bases all came with it stays a composite.
  EXPECT_EQ(out.font->findGlyph("aa")->components.size(), 2u);
  
}

TEST(Merge, StopsAtTheGlyphLimit) {
  ku::Package base = makeFont(1000), top = makeFont(1000);
  for (std::size_t i = 0; i < effects::kMaxMergedGlyphs - 2; ++i) {
    auto* g = new ku::Glyph;
    // The names are all different, and the top row's start with "t", so no glyph is dropped as a
    // duplicate and the limit alone decides.
    g->name = "b" + std::to_string(i);
    base.font->glyphs.push_back(g);
  }
  // Two places are free, so two of these five fit and three are refused.
  for (int i = 0; i < 5; ++i) addGlyph(top, "t" + std::to_string(i), 0, 100);
  testsupport::LogCapture log;
  const effects::Result result = effects::mergeFonts({row(top), row(base)});
  // Reaching the limit is not a refusal: the merge succeeds and counts what it left out.
  ASSERT_TRUE(result) << result.refusal;
  const ku::Package& out = *result.package;
  EXPECT_EQ(out.font->glyphs.size(), effects::kMaxMergedGlyphs);
  EXPECT_EQ(result.refused, 3u);
  EXPECT_NE(log.text().find("3 glyphs were left out"), std::string::npos);
}

TEST(Merge, Refusals) {
  struct Case {
    const char* what;
    double unitsPerEm;
    bool glyphs;
  } cases[] = {
      {"units per em 0", 0, true},
      {"units per em NaN", std::numeric_limits<double>::quiet_NaN(), true},
      {"nothing to merge", 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad value is in the top row, where it divides the base's units to give the scale; 1000 /
    // 0 would be infinite.
    ku::Package top = makeFont(c.unitsPerEm), base = makeFont(1000);
    // The units cases get a glyph so that they cannot be refused merely for having nothing to
    // merge.
    if (c.glyphs) addGlyph(top, "a", 'a', 100);
    const effects::Result result = effects::mergeFonts({row(top), row(base)});
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.refusal.empty());
  }
  EXPECT_FALSE(effects::mergeFonts({}));
}

TEST(Merge, RowsMayBringTheirOwnHues) {
  ku::Package top = makeFont(1000), base = makeFont(1000);
  addGlyph(top, "a", 'a', 100);
  addGlyph(base, "b", 'b', 100);
  // Hues go by row position and replace the evenly spread ones, which would be 0 and 180 here.
  const effects::Result result = effects::mergeFonts({row(top), row(base)}, {200, 17});
  ASSERT_TRUE(result) << result.refusal;
  EXPECT_EQ(result.package->font->findGlyph("a")->mark, 200);
  EXPECT_EQ(result.package->font->findGlyph("b")->mark, 17);
  // One hue per row, or nothing.
  EXPECT_FALSE(effects::mergeFonts({row(top), row(base)}, {200}));
}

}}  // namespace KESTREL_UNITY_ID
