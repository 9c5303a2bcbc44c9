/*
 * Exercises effects::overlayFonts, which stacks several fonts into one, and the small functions
 * that settle raster size, blur and the warning. Most tests build packages in memory with the
 * fixtures, wrap them through layer() and send the list through build(); the numeric test calls
 * the rules directly. A Result converts to true on success, and otherwise its refusal carries the
 * reason, so success is asserted before package is dereferenced.
 */
#include "effectcore/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effectfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace effectfixtures;

namespace {

effects::OverlayLayer layer(const ku::Package& p, QColor colour = QColor(255, 0, 0)) {
  effects::OverlayLayer l{effects::Source(p)};
  l.color = colour;
  return l;
}

effects::Result build(const std::vector<effects::OverlayLayer>& layers) { return effects::overlayFonts(layers, 300); }

}  // namespace

TEST(Overlay, OneLayerTakesItsColourWherePlain) {
  ku::Package base = makeFont(1000);
  addGlyph(base, "A", 'A', 600, {square(0, 0, 500, 700)});
  // B gets a green fill of its own while A stays as the fixture made it: the layer's blue must
  // reach A and leave B alone.
  ku::Glyph* coloured = addGlyph(base, "B", 'B', 600, {square(0, 0, 500, 700)});
  ku::Shape& own = coloured->findKumoData()->bodyLayer().shapes.front();
  own.body.color = ku::Color(0, 1, 0, 1);
  addGlyph(base, "space", ' ', 250);
  const effects::Result result = build({layer(base, QColor(0, 0, 255, 128))});
  ASSERT_TRUE(result) << result.refusal;
  const ku::Package& out = *result.package;
  ASSERT_EQ(out.font->glyphs.size(), 3u);
  const ku::Shape* a = bodyShape(out.font->findGlyph("A"));
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->body.color.blue, 1, 1e-9);
  EXPECT_NEAR(a->body.color.alpha, 128 / 255.0, 1e-6);
  // Turned to run clockwise.
  EXPECT_LT(a->area(), 0);
  EXPECT_EQ(bodyShape(out.font->findGlyph("B"))->body.color, ku::Color(0, 1, 0, 1));
  // A glyph without outlines still passes through and keeps its advance.
  EXPECT_EQ(out.font->findGlyph("space")->advance.x, 250);
  EXPECT_EQ(out.style->names.other, "Layers");
  EXPECT_NE(out.style->names.postScriptName.find("Layers"), std::string::npos);
}

TEST(Overlay, BaseDecidesTheGlyphsAndUpperRowsAlign) {
  // The upper glyph is 500 wide and scaled by 0.5, so it takes 250 of the base's 600. Right
  // alignment shifts it by 600 - 250 = 350, centring by half of that, 175, and an align value of 0
  // acts like left.
  struct Case {
    int align;
    double shift;
  } cases[] = {{effects::kAlignLeft, 0}, {effects::kAlignRight, 600 - 250}, {effects::kAlignCenter, 175}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    ku::Package top = makeFont(1000, "Sans Light"), base = makeFont(1000, "Sans Bold");
    addGlyph(base, "A", 'A', 600, {square(0, 0, 500, 700)});
    addGlyph(base, "onlyBase", 0, 600, {square(0, 0, 10, 10)});
    addGlyph(top, "A", 'A', 500, {square(0, 0, 400, 700)});
    addGlyph(top, "onlyTop", 0, 600, {square(0, 0, 10, 10)});
    effects::OverlayLayer upper = layer(top);
    upper.scale = 0.5;
    upper.align = c.align;
    // The list runs from top to bottom. Its last entry is the base, whose glyph set decides the
    // result, so onlyTop disappears and onlyBase stays.
    const effects::Result result = build({upper, layer(base)});
    ASSERT_TRUE(result) << result.refusal;
    const ku::Package& out = *result.package;
    EXPECT_EQ(out.font->findGlyph("onlyTop"), nullptr);
    ASSERT_NE(out.font->findGlyph("onlyBase"), nullptr);
    const ku::Layer* body = out.font->findGlyph("A")->findKumoData()->findLayer("Body");
    ASSERT_EQ(body->shapes.size(), 2u);
    // The upper row is added last, so it is drawn on top.
    const ku::Shape& shape = body->shapes.back();
    EXPECT_EQ(shape.matrix, ku::Matrix(0.5, 0, 0, 0.5, c.shift, 0));
    // The family starts with the base's name and gains just the word of the upper name that it
    // lacks.
    EXPECT_EQ(out.style->names.family, "Sans Bold Light");
  }
}

TEST(Overlay, RasterSizeBlurAndWarningRules) {
  // The result is half the argument with a ceiling of 48: 80 gives 40, while 96 and 300 both give
  // 48. An argument of 0 yields 48 as well, not 0.
  EXPECT_EQ(effects::overlayPixelsPerEm(300), 48);
  EXPECT_EQ(effects::overlayPixelsPerEm(80), 40);
  EXPECT_EQ(effects::overlayPixelsPerEm(96), 48);
  EXPECT_EQ(effects::overlayPixelsPerEm(0), 48);
  EXPECT_EQ(effects::overlayBlur(2.5), 3);
  EXPECT_EQ(effects::overlayBlur(5), 5);
  // Not a number becomes 0 here, whereas overlayFonts refuses a layer with such a blur; see the
  // Refusals test.
  EXPECT_EQ(effects::overlayBlur(std::nan("")), 0);

  ku::Package one = makeFont(1000), two = makeFont(1000);
  for (int i = 0; i < 2000; ++i) {
    one.font->glyphs.push_back(new ku::Glyph);
    two.font->glyphs.push_back(new ku::Glyph);
  }
  // With 2000 glyphs in both fonts and blur set on the first layer alone, 100 stays quiet and 101
  // warns, which pins the threshold between them.
  struct Case {
    double blur;
    bool warn;
  } cases[] = {{100, false}, {101, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blur);
    effects::OverlayLayer a = layer(one), b = layer(two);
    a.blur = c.blur;
    EXPECT_EQ(effects::overlayWantsWarning({a, b}), c.warn);
  }
}

TEST(Overlay, Refusals) {
  // Each row spoils one value and keeps the others usable, so a refusal can be traced to that
  // value.
  struct Case {
    const char* what;
    double blur;
    double scale;
    double unitsPerEm;
  } cases[] = {
      {"negative blur", -5, 1, 1000},
      {"blur not a number", std::nan(""), 1, 1000},
      {"blur far too wide", 1e9, 1, 1000},
      {"blur just above 64 pixels", 134, 1, 1000},
      {"scale 0", 0, 0, 1000},
      {"units per em 0", 0, 1, 0},
      {"units per em infinite", 0, 1, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Package p = makeFont(c.unitsPerEm);
    addGlyph(p, "A", 'A', 600, {square(0, 0, 500, 700)});
    effects::OverlayLayer l = layer(p);
    l.blur = c.blur;
    l.scale = c.scale;
    const effects::Result result = build({l});
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.refusal.empty());
  }
  EXPECT_FALSE(build({}));
}

TEST(Overlay, PicturesAboveTheMemoryBoundAreRefused) {
  // 300 glyphs of a box 10^4 em across, each picture capped at 4096 pixels a
  // side: about 19 GiB.
  ku::Package p = makeFont(1000);
  // At 4 bytes a pixel, 4096 x 4096 pixels take 64 MiB, and 300 such pictures take 19200 MiB, or
  // 18.75 GiB.
  for (int i = 0; i < 300; ++i)
    addGlyph(p, "g" + std::to_string(i), 0, 600, {square(0, 0, 1e7, 1e7)});
  effects::OverlayLayer l = layer(p);
  l.blur = 10;
  const effects::Result result = build({l});
  EXPECT_FALSE(result);
  // Looking for the unit ties the refusal to the memory size, so a failure for another reason does
  // not pass.
  EXPECT_NE(result.refusal.find("MiB"), std::string::npos);
}

}}  // namespace KESTREL_UNITY_ID
