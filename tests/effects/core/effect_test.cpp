/*
 * Checks the steps shared around an effect: judging whether a font's units per em can be worked
 * with, making a separate result package, renaming its style and setting its weight. The tests
 * start from the same small in-memory package, to which no glyphs are added, so no font file is
 * needed. The naming and weight helpers write into the style they are given, so they are handed
 * one other than the source's.
 */
#include "effects/core/effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/font.h"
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
    // An empty answer means the font is usable, so emptiness is compared with the flag directly.
    EXPECT_EQ(effects::unusableFont(plainPackage(c.upm)).empty(), c.usable);
  }
}

TEST(Effect, TransformedFontIsNamedAgainWithItsWord) {
  ku::Package source = plainPackage(1000);
  ku::Package result = effects::makeResultPackage(source, Target(*source.style));
  EXPECT_NE(result.style.get(), source.style.get());
  EXPECT_NE(result.font.get(), source.font.get());
  effects::nameTransformedFont(*result.style, "Blur");
  EXPECT_EQ(result.style->names.other, "Blur");
  EXPECT_EQ(result.style->names.style, "Blur");
  EXPECT_EQ(result.style->names.fullName, "Sample Sans Blur");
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
    bool bold;
  } cases[] = {{20, 500, true}, {10, 450, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    ku::Style style = *source.style;
    // The base weight is 400 here: a step of 20 gives 20 * 5 + 400 = 500, which is bold, while 10
    // gives 450, which is not.
    effects::applyWeight(style, c.step * 5 + effects::baseWeight(target));
    EXPECT_EQ(style.metrics.weightClass, c.weight);
    EXPECT_EQ(style.flags.bold, c.bold);
  }
  // With weight 0 the name decides: "Light" gives 300, and an unrecognised name falls back to 400.
  Target unknown = target;
  unknown.weight = 0;
  unknown.weightName = "Light";
  EXPECT_EQ(effects::baseWeight(unknown), 300);
  unknown.weightName = "Whatever";
  EXPECT_EQ(effects::baseWeight(unknown), 400);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
