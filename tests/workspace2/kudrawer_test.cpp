/*
 * Draws small rectangle glyphs and inspects the resulting pixels, for painting through KuDrawer
 * and for turning a glyph into a picture. Packages are built in memory with the shared fixtures,
 * so expected edges follow from the rectangle's coordinates and the transform. A drawer is given
 * its painter, parameters, transform and glyph before drawGlyph paints. The picture tests use
 * renderGlyphImage, which fills a shape and reports success, and flattenGlyphToImage, which
 * changes the glyph itself and is checked by drawing before and after.
 */
#include "workspace2/kudrawer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>

#include "glyphfixtures.h"
#include "workspace2/kurenderparameters.h"

namespace { namespace KESTREL_UNITY_ID {

using fixtures::addGlyph;
using fixtures::addShape;
using fixtures::makePackage;
using fixtures::rectangleShape;

namespace {

// Draws the glyph at one pixel per unit (y up, origin at the image's
// bottom-left corner) into a transparent 40 x 40 image.
QImage draw(ku::Package& package, ku::Glyph* glyph, KuRenderParameters& parameters) {
  QImage image(40, 40, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels, so without the fill the ink and alpha checks would read
  // leftovers.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  KuDrawer drawer;
  drawer.painter = &painter;
  drawer.parameters = &parameters;
  // Maps y to 40 - y, turning glyph coordinates into image rows: the unit point (10, 10) lands at
  // (10, 30).
  drawer.transform = QTransform(1, 0, 0, -1, 0, 40);
  drawer.setGlyph(&package, glyph);
  drawer.drawGlyph();
  return image;
}

}  // namespace

TEST(KuRenderParameters, PresetsOverwriteOnlyWhatTheyName) {
  KuRenderParameters p;
  EXPECT_FALSE(p.showNodes || p.vectorOnly || p.recolour);
  EXPECT_TRUE(p.showGrid);
  EXPECT_EQ(p.fillBrush.style(), Qt::NoBrush);

  // Every flag is moved away from its initial value, so a preset that reset one by accident would
  // show up below.
  p.showNodes = p.vectorOnly = p.recolour = true;
  p.showGrid = false;
  p.setDefaults();
  EXPECT_EQ(p.outlinePen.color(), QColor(Qt::gray));
  // Width 0 makes a cosmetic pen in Qt, which stays one pixel wide at any scale.
  EXPECT_EQ(p.outlinePen.widthF(), 0.0);
  EXPECT_TRUE(p.outlinePen.isCosmetic());
  EXPECT_EQ(p.fillBrush, QBrush(Qt::black, Qt::SolidPattern));
  EXPECT_TRUE(p.showNodes && p.vectorOnly && p.recolour);
  EXPECT_FALSE(p.showGrid);

  p.setText();
  EXPECT_EQ(p.outlinePen.style(), Qt::NoPen);
  EXPECT_EQ(p.fillBrush, QBrush(Qt::black, Qt::SolidPattern));
  // Unlike setDefaults, the text preset does switch these two flags off, while recolour and the
  // grid keep the values set above.
  EXPECT_FALSE(p.showNodes || p.vectorOnly);
  EXPECT_TRUE(p.recolour);
  EXPECT_FALSE(p.showGrid);
}

TEST(KuDrawer, RecolourTakesOnlyPlainBlackPartsWithoutAVisibleStroke) {
  struct Case {
    const char* name;
    ku::Color fill;
    double strokeWidth;  // 0: no pen of its own
    bool recolour;
    QColor centre;
  };
  const Case cases[] = {
      {"black drawn red", ku::Color(0, 0, 0, 1), 0, true, Qt::red},
      {"blue kept blue", ku::Color(0, 0, 1, 1), 0, true, Qt::blue},
      {"a visible 2-unit stroke keeps it black", ku::Color(0, 0, 0, 1), 2, true, Qt::black},
      {"recolour off", ku::Color(0, 0, 0, 1), 0, false, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::Package package = makePackage();
    ku::Glyph* glyph = addGlyph(package, "A");
    ku::Shape shape = rectangleShape(10, 10, 30, 30, c.fill);
    // The pen's size is a point whose length gives the stroke width, so (2, 0) is a stroke 2 units
    // wide.
    if (c.strokeWidth > 0) shape.pen = ku::Brush(ku::Brush::Solid, ku::Point(c.strokeWidth, 0), ku::Color(0, 0, 0, 1));
    addShape(glyph, shape);
    KuRenderParameters parameters;
    // The preset must come first: it sets the fill brush to black and would undo the red one
    // assigned below.
    parameters.setText();
    parameters.recolour = c.recolour;
    parameters.fillBrush = QBrush(Qt::red);
    const QImage image = draw(package, glyph, parameters);
    EXPECT_EQ(image.pixelColor(20, 20), c.centre);
    // The text preset's outline pen is no pen: a recoloured part gets no stroke.
    EXPECT_EQ(image.pixelColor(9, 20).alpha(), c.strokeWidth > 0 ? 255 : 0);
  }
}

TEST(KuDrawer, ComponentOnlyGlyphDrawsItsComponentsAndNothingWithoutItsInputs) {
  ku::Package package = makePackage();
  ku::Glyph* base = addGlyph(package, "base");
  addShape(base, rectangleShape(0, 0, 10, 10));
  ku::Glyph* glyph = addGlyph(package, "composite");
  glyph->components.emplace_back("base", ku::Matrix::translation(20, 20));
  KuRenderParameters parameters;
  parameters.setText();
  // The 10-unit square moves to 20..30 on both axes. Flipping y as 40 - y gives rows 10 to 19,
  // while the columns stay 20 to 29.
  const fixtures::InkBox ink = fixtures::inkBox(draw(package, glyph, parameters));
  EXPECT_EQ(ink.x0, 20);
  EXPECT_EQ(ink.x1, 29);
  EXPECT_EQ(ink.y0, 10);
  EXPECT_EQ(ink.y1, 19);

  // Two draws follow onto one blank image, each with an input withheld: first the parameters, then
  // the package. Neither may leave a mark.
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  KuDrawer drawer;
  drawer.painter = &painter;
  drawer.setGlyph(&package, glyph);  // no parameters
  drawer.drawGlyph();
  drawer.parameters = &parameters;
  drawer.setGlyph(nullptr, glyph);
  drawer.drawGlyph();
  // Ends painting before the pixels are read back.
  painter.end();
  EXPECT_TRUE(fixtures::inkBox(image).empty());
}

TEST(RenderGlyphImage, PictureCoversTheScaledBoxPlusOne) {
  ku::Package package = makePackage(1000);
  ku::Glyph* glyph = addGlyph(package, "A");
  addShape(glyph, rectangleShape(0, 0, 10.4, 20.9, ku::Color(1, 0, 0, 1)));
  ku::Shape shape;
  shape.name = "kept";
  ASSERT_TRUE(renderGlyphImage(shape, &package, glyph, 1000));  // one pixel per unit
  // Each side is the whole part of the box plus one: 10.4 gives 11 and 20.9 gives 21.
  EXPECT_EQ(shape.picture.width(), 11);
  EXPECT_EQ(shape.picture.height(), 21);
  EXPECT_EQ(shape.picture.bitsPerPixel(), 32);
  // Rendering into an existing shape replaces its picture and matrix but keeps its name.
  EXPECT_EQ(shape.name, "kept");
  // Places the picture back over the outline: row 0 maps to y 20.9, the top of the box, and rows
  // then run downwards.
  EXPECT_EQ(shape.matrix, ku::Matrix(1, 0, 0, -1, 0, 20.9));
  // Red, green, blue, alpha, not premultiplied.
  const ku::Color inside = shape.picture.getPixel(5, 10);
  EXPECT_EQ(inside, ku::Color(1, 0, 0, 1));
  // A partly covered edge pixel keeps its full colour beside its alpha.
  const std::uint8_t* edge = shape.picture.data() + 10 * shape.picture.rowBytes() + 10 * 4;
  // Column 10 is covered only from 10 to 10.4, so its alpha is partial. Premultiplied storage
  // would have lowered the red byte along with it.
  EXPECT_EQ(edge[0], 255);
  EXPECT_GT(edge[3], 0);
  EXPECT_LT(edge[3], 255);
}

TEST(RenderGlyphImage, NoPictureForNothingToDraw) {
  ku::Package package = makePackage();
  ku::Glyph* space = addGlyph(package, "space");
  ku::Glyph* base = addGlyph(package, "base");
  addShape(base, rectangleShape(0, 0, 100, 100));
  ku::Glyph* composite = addGlyph(package, "composite");
  composite->components.emplace_back("base", ku::Matrix());
  // The composite counts as nothing to draw here although KuDrawer would paint its component. The
  // cast gives the list one element type, which a bare nullptr would prevent.
  for (ku::Glyph* glyph : {space, composite, static_cast<ku::Glyph*>(nullptr)}) {
    ku::Shape shape;
    EXPECT_FALSE(renderGlyphImage(shape, &package, glyph, 100));
    EXPECT_TRUE(shape.picture.isEmpty());
    EXPECT_TRUE(shape.matrix.isIdentity());
  }
  ku::Shape shape;
  // The base glyph has an outline, so only the null package can be the reason for refusal.
  EXPECT_FALSE(renderGlyphImage(shape, nullptr, base, 100));
}

TEST(FlattenGlyphToImage, OnlyABodyLayerIsReplaced) {
  ku::Package package = makePackage();
  ku::Glyph* colour = addGlyph(package, "colour");
  addShape(colour, rectangleShape(0, 0, 500, 500), "Colour");
  // The shape sits in a layer named "Colour", so flattening finds no body layer and must leave the
  // outline as it is.
  flattenGlyphToImage(&package, colour, 40);
  ASSERT_EQ(colour->findKumoData()->layers().size(), 1u);
  EXPECT_EQ(colour->findKumoData()->layers().front().shapes.size(), 1u);
  EXPECT_TRUE(colour->findKumoData()->layers().front().shapes.front().picture.isEmpty());

  // With a "Body" layer its shapes become one picture, drawn where the
  // outlines were.
  ku::Glyph* glyph = addGlyph(package, "A");
  addShape(glyph, rectangleShape(100, 100, 500, 700));
  addShape(glyph, rectangleShape(600, 100, 700, 200));
  KuRenderParameters parameters;
  parameters.setText();
  auto drawScaled = [&](ku::Glyph* g) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KuDrawer drawer;
    drawer.painter = &painter;
    drawer.parameters = &parameters;
    // At 0.04 pixel per unit with the baseline at row 35, the first rectangle covers x 4 to 20 and
    // y 7 to 31.
    drawer.transform = QTransform(0.04, 0, 0, -0.04, 0, 35);
    drawer.setGlyph(&package, g);
    drawer.drawGlyph();
    return fixtures::inkBox(image, 127);
  };
  // Must be measured before flattening, which discards the contours this drawing depends on.
  const fixtures::InkBox before = drawScaled(glyph);
  flattenGlyphToImage(&package, glyph, 40);
  const ku::Layer* body = glyph->findKumoData()->findLayer("Body");
  ASSERT_EQ(body->shapes.size(), 1u);
  EXPECT_FALSE(body->shapes.front().picture.isEmpty());
  EXPECT_TRUE(body->shapes.front().contours.empty());
  const fixtures::InkBox after = drawScaled(glyph);
  // The picture is resampled when drawn, so each edge may shift by a pixel against the outline.
  EXPECT_NEAR(after.x0, before.x0, 1);
  EXPECT_NEAR(after.x1, before.x1, 1);
  EXPECT_NEAR(after.y0, before.y0, 1);
  EXPECT_NEAR(after.y1, before.y1, 1);
}

}}  // namespace KESTREL_UNITY_ID
