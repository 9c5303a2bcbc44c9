#include "effectcore/blureffect.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <limits>
#include <string>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/shape.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Node;

ku::Package packageWith(double unitsPerEm) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.unitsPerEm = unitsPerEm;
  style->names.family = "Sample Sans";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  font->path = "sample.otf";
  return ku::Package(style.get(), font.get());
}

ku::Contour box(double x0, double y0, double x1, double y1) {
  ku::Contour c;
  c.nodes = {{Node::Move, x0, y0}, {Node::Line, x0, y1}, {Node::Line, x1, y1}, {Node::Line, x1, y0}};
  return c;
}

ku::Glyph* addGlyph(ku::Package& package, const std::string& name, const ku::Contour* contour,
                    std::uint32_t code = 0) {
  auto* g = new ku::Glyph;
  g->name = name;
  g->advance = {600, 0};
  if (code) g->addUnicode(code);
  if (contour) g->kumoData()->addContour(*contour);
  package.font->glyphs.push_back(g);
  package.font->rebuildGlyphMaps();
  return g;
}

ku::Rect bodyBox(ku::Glyph& g) {
  const ku::Layer* body = g.bodyLayer();
  return body ? body->boundingBox(true) : ku::Rect();
}

double bodyArea(ku::Glyph& g) {
  double area = 0;
  if (const ku::Layer* body = g.bodyLayer())
    for (const ku::Shape& s : body->shapes)
      for (const ku::Contour& c : s.contours) area += c.area() / 2;
  return std::fabs(area);
}

TEST(BlurEffect, RasterizeMapsTheBoxInsideTheMargin) {
  ku::Package package = packageWith(1000);
  const ku::Contour square = box(100, 0, 600, 500);
  ku::Glyph* g = addGlyph(package, "square", &square);
  ku::Matrix m;
  const QImage image = effects::rasterizeGlyph(package, g, m, 150, 40, nullptr);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
  EXPECT_EQ(image.width(), 75 + 2 + 80);
  EXPECT_EQ(image.height(), 75 + 2 + 80);
  EXPECT_DOUBLE_EQ(m.a, 0.15);
  EXPECT_DOUBLE_EQ(m.e, 40 - 15);
  EXPECT_DOUBLE_EQ(m.f, 40);
  EXPECT_EQ(image.pixelColor(41, 41).alpha(), 255);
  EXPECT_EQ(image.pixelColor(30, 30).alpha(), 0);

  ku::Glyph* empty = addGlyph(package, "space", nullptr);
  EXPECT_TRUE(effects::rasterizeGlyph(package, empty, m, 150, 40, nullptr).isNull());
  const ku::Contour stray = box(0, 0, 100, 1e7);
  ku::Glyph* huge = addGlyph(package, "stray", &stray);
  bool tooLarge = false;
  EXPECT_TRUE(effects::rasterizeGlyph(package, huge, m, 150, 40, nullptr, &tooLarge).isNull());
  EXPECT_TRUE(tooLarge);
}

TEST(BlurEffect, TraceKeepsIdentityAndMapsBackToFontUnits) {
  ku::Package package = packageWith(1000);
  const ku::Contour square = box(100, 0, 600, 500);
  ku::Glyph* g = addGlyph(package, "square", &square, 0x25A0);
  // A light colour traces like black: kept pixels become opaque black.
  const QColor light(250, 250, 200);
  for (const QColor* colour : {static_cast<const QColor*>(nullptr), &light}) {
    SCOPED_TRACE(colour ? "light" : "own brush");
    ku::Matrix m;
    QImage image = effects::rasterizeGlyph(package, g, m, 150, 40, colour);
    ku::Glyph* traced = effects::traceGlyphImage(g, image, 128, m);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->name, "square");
    EXPECT_EQ(traced->unicodes, g->unicodes);
    EXPECT_EQ(traced->advance, g->advance);
    const ku::Rect b = bodyBox(*traced);
    EXPECT_NEAR(b.x0, 100, 7);
    EXPECT_NEAR(b.x1, 600, 7);
    EXPECT_NEAR(b.y0, 0, 7);
    EXPECT_NEAR(b.y1, 500, 7);
    traced->remove();
  }
  QImage none;
  ku::Glyph* blank = effects::traceGlyphImage(g, none, 128, ku::Matrix());
  EXPECT_EQ(blank->bodyLayer(), nullptr);
  blank->remove();
  EXPECT_EQ(effects::traceGlyphImage(nullptr, none, 128, ku::Matrix()), nullptr);
}

TEST(BlurEffect, BrightnessThinsAndRadiusZeroKeepsTheShape) {
  ku::Package package = packageWith(1000);
  const ku::Contour bar = box(100, 0, 300, 700);
  ku::Glyph* g = addGlyph(package, "bar", &bar);
  ku::Glyph* sharp = effects::blurGlyph(package, g, 128, 0);
  EXPECT_NEAR(bodyArea(*sharp), 200.0 * 700, 200.0 * 700 * 0.05);
  ku::Glyph* dark = effects::blurGlyph(package, g, 60, 5);
  ku::Glyph* bright = effects::blurGlyph(package, g, 200, 5);
  EXPECT_GT(bodyArea(*dark), bodyArea(*bright));
  for (ku::Glyph* made : {sharp, dark, bright}) made->remove();
}

TEST(BlurEffect, CompositeWithoutOutlineIsCopied) {
  ku::Package package = packageWith(1000);
  const ku::Contour bar = box(100, 0, 300, 700);
  addGlyph(package, "bar", &bar);
  ku::Glyph* composite = addGlyph(package, "twobars", nullptr);
  composite->components.emplace_back("bar", ku::Matrix());
  composite->components.emplace_back("bar", ku::Matrix(1, 0, 0, 1, 300, 0));
  ku::Glyph* copy = effects::blurGlyph(package, composite, 128, 5);
  EXPECT_EQ(copy->components, composite->components);
  copy->remove();
}

TEST(BlurEffect, FontEntryNamesRefusesAndKeepsRefusedGlyphs) {
  ku::Package package = packageWith(1000);
  const ku::Contour bar = box(100, 0, 300, 700);
  const ku::Contour stray = box(0, 0, 100, 1e7);
  addGlyph(package, "bar", &bar, 'l');
  addGlyph(package, "stray", &stray, 'x');
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double radius;
    int brightness;
    bool made;
  } cases[] = {{5, 128, true}, {0, 10, true}, {10.5, 128, false}, {-1, 128, false}, {nan, 128, false},
               {5, 9, false},  {5, 251, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.brightness));
    testsupport::LogCapture log;
    const effects::Result result = effects::applyBlurEffect(effects::Source(package), c.radius, c.brightness);
    ASSERT_EQ(bool(result), c.made) << result.refusal;
    if (!c.made) continue;
    EXPECT_EQ(result.package->style->names.fullName, "Sample Sans Blur");
    ASSERT_EQ(result.package->font->glyphs.size(), 2u);
    EXPECT_EQ(result.refused, 1u);
    ku::Glyph* kept = result.package->font->glyphs.back();
    EXPECT_EQ(kept->name, "stray");
    EXPECT_EQ(kept->unicodes, std::vector<std::uint32_t>{'x'});
    EXPECT_EQ(kept->advance.x, 600);
    EXPECT_EQ(kept->bodyLayer(), nullptr);
    EXPECT_TRUE(kept->flags["no_autohinting"]);
    EXPECT_NE(log.text().find("1 glyph(s) of sample.otf: stray"), std::string::npos) << log.text();
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
