/*
 * Checks the helpers that effects share when they turn a source font into a new one: refusing
 * fonts without a usable em, making and naming the result, setting its weight, appending glyphs
 * and widening the safe box. The tests build on an in-memory package that has a style with names
 * and an em size but no glyphs, and a test adds the glyphs or metrics it needs. Each test builds
 * its own package, so no state passes between them.
 */
#include "effectcore/effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/node.h"
#include "model/style.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

ku::Package plainPackage(double unitsPerEm) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.unitsPerEm = unitsPerEm;
  style->names.family = "Sample Sans";
  style->names.style = "Regular";
  style->names.fullName = "Sample Sans";
  style->names.postScriptName = "SampleSans-Regular";
  style->names.legacyFamily = "Sample Sans";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  return ku::Package(style.get(), font.get());
}

TEST(Effect, UnusableUnitsPerEmAreRefused) {
  const struct {
    double upm;
    bool usable;
  } cases[] = {{1000, true}, {2048, true}, {0, false}, {-1, false},
               {std::numeric_limits<double>::quiet_NaN(), false}, {INFINITY, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upm);
    // An empty string from unusableFont means the font can be used, so emptiness is compared with
    // the flag directly. NaN and infinity are in the table because a plain test for zero or less
    // would let both through.
    EXPECT_EQ(effects::unusableFont(plainPackage(c.upm)).empty(), c.usable);
  }
}

TEST(Effect, TransformedFontIsNamedAgainWithItsWord) {
  ku::Package source = plainPackage(1000);
  ku::Package result = effects::makeResultPackage(source, Target(*source.style));
  // The result must own a separate style and font, or naming it below would rename the source as
  // well.
  EXPECT_NE(result.style.get(), source.style.get());
  EXPECT_NE(result.font.get(), source.font.get());
  effects::nameTransformedFont(*result.style, "Blur");
  EXPECT_EQ(result.style->names.other, "Blur");
  EXPECT_EQ(result.style->names.style, "Blur");
  EXPECT_EQ(result.style->names.fullName, "Sample Sans Blur");
  // The word replaces "Regular" rather than following it: after a space in the full name, after a
  // hyphen in the PostScript name.
  EXPECT_EQ(result.style->names.postScriptName, "SampleSans-Blur");
  // The source keeps its names.
  EXPECT_EQ(source.style->names.fullName, "Sample Sans");
}

TEST(Effect, WeightRule) {
  ku::Package source = plainPackage(1000);
  Target target(*source.style);
  const struct {
    double step;
    double weight;
    // With a base weight of 400, step 20 gives 20 * 5 + 400 = 500, which is bold, and step 10
    // gives 450, which is not.
    bool bold;
  } cases[] = {{20, 500, true}, {10, 450, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Work on a copy, so that one case's weight and bold flag don't carry over into the next.
    ku::Style style = *source.style;
    effects::applyWeight(style, c.step * 5 + effects::baseWeight(target));
    EXPECT_EQ(style.metrics.weightClass, c.weight);
    EXPECT_EQ(style.flags.bold, c.bold);
  }
  Target unknown = target;
  // A weight of 0 counts as unset: the base then comes from the weight name, and a name that isn't
  // recognised gives 400.
  unknown.weight = 0;
  unknown.weightName = "Light";
  EXPECT_EQ(effects::baseWeight(unknown), 300);
  unknown.weightName = "Whatever";
  EXPECT_EQ(effects::baseWeight(unknown), 400);
}

TEST(Effect, AppendedGlyphsLeaveTheirInstructionsBehind) {
  // A glyph an effect leaves as it was (here a composite) keeps its points,
  // but not the instructions that call its old font's programs.
  ku::Package result = plainPackage(1000);
  auto* g = new ku::Glyph;
  g->name = "Aacute";
  g->components.emplace_back("A", ku::Matrix());
  ku::TrueTypeData* tt = g->trueTypeData();
  tt->points.resize(3);
  tt->endPtsOfContours = {2};
  tt->instructions = {0xB0, 0x01, 0x2B};  // PUSHB 1, CALL
  tt->deviceWidths[12] = 7;
  effects::appendGlyph(*result.font, g);
  // The first glyph in an empty font gets index 0.
  EXPECT_EQ(g->index, 0);
  const ku::TrueTypeData* kept = std::as_const(*g).findTrueTypeData();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->instructions.empty());
  EXPECT_TRUE(kept->deviceWidths.empty());
  EXPECT_EQ(kept->points.size(), 3u);
}

TEST(Effect, SafeBoxWidensToHoldTheFont) {
  const struct {
    const char* what;
    double safeTop, safeBottom;
    double y0, y1;  // the font's box
    // Both results are distances from the baseline, so a box reaching down to -200.2 needs a
    // bottom of 201, and a top of 900.4 needs 901.
    double top, bottom;
  } cases[] = {
      {"a taller and deeper font widens both", 900, 200, -300, 1200, 1200, 300},
      {"a smaller one narrows nothing", 900, 200, -100, 800, 900, 200},
      {"fractions round outwards", 900, 200, -200.2, 900.4, 901, 201},
      {"no safe box starts from ascender and descender", 0, 0, -100, 700, 750, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Package package = plainPackage(1000);
    ku::Style::Metrics& m = package.style->metrics;
    m.ascender = 750;
    m.descender = -250;
    m.safeTop = c.safeTop;
    m.safeBottom = c.safeBottom;
    auto* g = new ku::Glyph;
    g->name = "tall";
    ku::Contour box;
    box.nodes = {ku::Node(ku::Node::Move, 0, c.y0), ku::Node(ku::Node::Line, 100, c.y0),
                 ku::Node(ku::Node::Line, 100, c.y1), ku::Node(ku::Node::Line, 0, c.y1)};
    g->kumoData()->addContour(box);
    // The glyph has to be in the font before widenSafeBox runs, since its outline is what gives
    // the font's box.
    effects::appendGlyph(*package.font, g);
    effects::widenSafeBox(package);
    EXPECT_EQ(m.safeTop, c.top);
    EXPECT_EQ(m.safeBottom, c.bottom);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
