/*
 * Tests the projective distortion of glyphs, from the box around a sample glyph to a whole
 * converted font. A QTransform comes either from tiltTransform, by an angle, or from
 * cornersTransform, by four dragged corners, and is then applied by transformGlyph to one glyph or
 * by perspectiveFont to a copy of the font. Outlines have to be flattened first, with shape
 * matrices and components worked into the nodes, because a projective map cannot be stored in an
 * affine ku::Matrix.
 */
#include "effectcore/perspective.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effectfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace effectfixtures;

namespace {

ku::Package fontWithM() {
  ku::Package p = makeFont(1000);
  addGlyph(p, "m", 'm', 500, {square(0, 0, 450, 500)});
  addGlyph(p, "H", 'H', 700, {square(50, 0, 650, 700)});
  return p;
}

}  // namespace

TEST(Perspective, BoxAroundTheGlyph) {
  // The corners run bottom left, top left, top right, bottom right. Here the box reaches 25 units
  // past the advance on both sides and is one em high, from -250 to 750.
  const QPolygonF box = effects::perspectiveBox(500, 1000);
  ASSERT_EQ(box.size(), 4);
  EXPECT_EQ(box[0], QPointF(-25, -250));
  EXPECT_EQ(box[1], QPointF(-25, 750));
  EXPECT_EQ(box[2], QPointF(525, 750));
  EXPECT_EQ(box[3], QPointF(525, -250));
  ku::Package p = fontWithM();
  // The sample glyph is m, although the font also holds H.
  EXPECT_EQ(effects::perspectiveGlyph(p)->name, "m");
}

TEST(Perspective, TiltKeepsTheOriginOnTheBaseline) {
  const QPolygonF box = effects::perspectiveBox(500, 1000);
  QTransform t;
  for (double degrees : {20.0, -35.0, 80.0, 5.0}) {
    SCOPED_TRACE(degrees);
    // The previous result is fed back in, so the angles build on one another and the origin has to
    // stay on the baseline after every step, not just the first.
    t = effects::tiltTransform(t, box, 1000, degrees);
    EXPECT_NEAR(t.map(QPointF(0, 0)).y(), 0, 1e-9);
    EXPECT_EQ(t.type(), QTransform::TxProject);
  }
}

TEST(Perspective, CornersGiveTheMapOfTheBox) {
  const QPolygonF box = effects::perspectiveBox(500, 1000);
  QPolygonF corners = box;
  corners[2] = QPointF(600, 800);
  QTransform t;
  ASSERT_TRUE(effects::cornersTransform(box, corners, t));
  // Corners are paired by index: box[2], (525, 750), has to land on (600, 800) while the other
  // three stay put.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(t.map(box[i]).x(), corners[i].x(), 1e-6);
    EXPECT_NEAR(t.map(box[i]).y(), corners[i].y(), 1e-6);
  }
  QPolygonF folded = box;
  // Three corners now share the point (525, 750), a shape no invertible map can produce from the
  // box, so the call reports false.
  folded[0] = folded[1] = folded[2];
  EXPECT_FALSE(effects::cornersTransform(box, folded, t));
}

TEST(Perspective, GlyphPointsAreMappedAndHintsDropped) {
  ku::Package p = fontWithM();
  ku::Glyph* g = p.font->findGlyph("H");
  ku::Layer& body = g->findKumoData()->bodyLayer();
  // The shape matrix moves H by 10, so its first node (50, 0) counts as (60, 0) before the tilt.
  // Afterwards the matrix must be identity, or the shift would be applied twice.
  body.shapes.front().matrix = ku::Matrix(1, 0, 0, 1, 10, 0);
  body.hintCommands.push_back({});
  const QTransform t = effects::tiltTransform(QTransform(), effects::perspectiveBox(500, 1000), 1000, 30);
  ku::Glyph copy(*g);
  effects::transformGlyph(copy, t);
  const ku::Layer& mapped = copy.findKumoData()->bodyLayer();
  EXPECT_TRUE(mapped.hintCommands.empty());
  EXPECT_TRUE(mapped.shapes.front().matrix.isIdentity());
  const ku::Node& first = mapped.shapes.front().contours.front().nodes.front();
  const QPointF expected = t.map(QPointF(60, 0));
  EXPECT_NEAR(first.point.x, expected.x(), 1e-9);
  EXPECT_NEAR(first.point.y, expected.y(), 1e-9);
  // The advance is left alone even though the outline moves.
  EXPECT_EQ(copy.advance.x, 700);
  // The source glyph is untouched.
  EXPECT_EQ(body.shapes.front().contours.front().nodes.front().point, ku::Point(50, 0));
}

TEST(Perspective, FontResultAndRefusals) {
  ku::Package p = fontWithM();
  ku::Glyph* composite = addGlyph(p, "HH", 0, 1400);
  // The second H sits 700 to the right, so its first node is at 50 + 700 = 750 before the map.
  // Mapping H first and shifting it afterwards would give another point.
  composite->components = {{"H", ku::Matrix()}, {"H", ku::Matrix(1, 0, 0, 1, 700, 0)}};
  const QPolygonF box = effects::perspectiveBox(500, 1000);
  const QTransform tilt = effects::tiltTransform(QTransform(), box, 1000, 20);
  const effects::Result result = effects::perspectiveFont(effects::Source(p), tilt);
  ASSERT_TRUE(result) << result.refusal;
  const ku::Package& out = *result.package;
  ASSERT_EQ(out.font->glyphs.size(), 3u);
  EXPECT_EQ(out.style->names.other, "Perspective");
  EXPECT_NE(out.style->names.fullName.find("Perspective"), std::string::npos);
  // Components are drawn out before the map: both copies of H move apart.
  const ku::Glyph* hh = out.font->findGlyph("HH");
  EXPECT_TRUE(hh->components.empty());
  const ku::Layer* body = hh->findKumoData()->findLayer("Body");
  ASSERT_EQ(body->shapes.size(), 2u);
  EXPECT_TRUE(body->shapes.back().matrix.isIdentity());
  const ku::Point far = body->shapes.back().contours.front().nodes.front().point;
  const QPointF expected = tilt.map(QPointF(750, 0));
  EXPECT_NEAR(far.x, expected.x(), 1e-9);

  // The sixth argument, m23, makes the divisor 1 + m23 * y. With -1 / 300 it reaches zero at y =
  // 300, inside the glyphs; with -1 / 700.5 it is still about 0.0007 at the top of H, y = 700. The
  // last row sends x = 650 to 65 million.
  struct Case {
    const char* what;
    QTransform transform;
  } cases[] = {
      // The horizon runs through the glyphs: y = 300 maps to infinity.
      {"horizon inside", QTransform(1, 0, 0, 0, 1, -1.0 / 300, 0, 0, 1)},
      {"divisor near zero over the box", QTransform(1, 0, 0, 0, 1, -1.0 / 700.5, 0, 0, 1)},
      {"not a number", QTransform(std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1)},
      {"nodes sent beyond reach", QTransform(1e5, 0, 0, 0, 1e5, 0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const effects::Result refused = effects::perspectiveFont(effects::Source(p), c.transform);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.refusal.empty());
  }
}

}}  // namespace KESTREL_UNITY_ID
