#include "effectcore/outlineeffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
using ku::Point;

ku::Package packageWith(double unitsPerEm) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.unitsPerEm = unitsPerEm;
  style->names.family = "Sample";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  return ku::Package(style.get(), font.get());
}

ku::Contour polygon(const std::vector<Point>& points) {
  ku::Contour c;
  for (std::size_t i = 0; i < points.size(); ++i) c.nodes.emplace_back(i ? Node::Line : Node::Move, points[i]);
  return c;
}

ku::Contour square(double side, double x = 0, double y = 0) {
  return polygon({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
}

ku::Glyph glyphWith(const ku::Contour& contour, double advance = 500) {
  ku::Glyph g;
  g.name = "test";
  g.advance = {advance, 0};
  g.kumoData()->addContour(contour);
  return g;
}

const ku::Contour& firstContour(ku::Glyph& g) { return g.bodyLayer()->shapes.front().contours.front(); }

std::vector<Point> onCurvePoints(const ku::Contour& c) {
  std::vector<Point> points;
  for (const Node& n : c.nodes)
    if (!n.isControl()) points.push_back(n.point);
  return points;
}

bool near(const Point& a, const Point& b, double tolerance = 0.05) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

bool hasPoint(const std::vector<Point>& points, const Point& p, double tolerance = 0.05) {
  for (const Point& q : points)
    if (near(p, q, tolerance)) return true;
  return false;
}

TEST(OutlineEffects, RoundCutsEachCornerByTheRadius) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(square(100));
  effects::processGlyph(package, &g, effects::kRound, false, 20);
  const ku::Contour& c = firstContour(g);
  // Four corner cubics: from 20 before each corner to 20 after it, the
  // handles 20 * 0.55197 long along the sides.
  const std::vector<Point> on = onCurvePoints(c);
  for (const Point& p : {Point(0, 20), Point(0, 80), Point(20, 100), Point(80, 100), Point(100, 80), Point(100, 20),
                         Point(80, 0), Point(20, 0)})
    EXPECT_TRUE(hasPoint(on, p, 0.6)) << p.x << "," << p.y;
  int cubicPairs = 0;
  for (std::size_t i = 1; i + 1 < c.nodes.size(); ++i) {
    if (c.nodes[i].kind != Node::Cubic || c.nodes[i + 1].kind != Node::Cubic) continue;
    ++cubicPairs;
    const double handle = (c.nodes[i].point - c.nodes[i - 1].point).length();
    EXPECT_NEAR(handle, 20 * 0.55197, 0.5);
  }
  EXPECT_EQ(cubicPairs, 4);
  // One copy of each corner's replacement, also of the first junction's.
  EXPECT_EQ(c.nodes.size(), 1u + 4 * (1 + 3));
}

TEST(OutlineEffects, RoundShrinksWhereHalfASideLimitsTheCut) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(square(30));
  effects::processGlyph(package, &g, effects::kRound, false, 40);
  const std::vector<Point> on = onCurvePoints(firstContour(g));
  // The cut stops at half the side (15 units) and the handles shrink in
  // proportion: 40 * 15/40 * 0.55197.
  EXPECT_TRUE(hasPoint(on, {0, 15}, 0.6));
  EXPECT_TRUE(hasPoint(on, {15, 30}, 0.6));
  const ku::Contour& c = firstContour(g);
  for (std::size_t i = 1; i + 1 < c.nodes.size(); ++i) {
    if (c.nodes[i].kind == Node::Cubic && c.nodes[i - 1].kind != Node::Cubic) {
      EXPECT_NEAR((c.nodes[i].point - c.nodes[i - 1].point).length(), 15 * 0.55197, 0.5);
    }
  }
}

TEST(OutlineEffects, GentleOrShortJunctionsStay) {
  const ku::Package package = packageWith(1000);
  // A 4-degree bend and a junction with a 5-unit side, for each corner kind.
  const struct {
    const char* name;
    ku::Contour contour;
    Point kept;
  } shapes[] = {
      {"gentle bend", polygon({{0, 0}, {200, 0}, {400, 400 * std::tan(4 * M_PI / 180) / 2}, {400, 300}, {0, 300}}),
       {200, 0}},
      {"short side", polygon({{0, 0}, {200, 0}, {200, 5}, {400, 5}, {400, 300}, {0, 300}}), {200, 0}},
  };
  for (int kind : {effects::kSmooth, effects::kRound, effects::kSharp}) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(std::string(s.name) + " kind " + std::to_string(kind));
      ku::Glyph g = glyphWith(s.contour);
      effects::processGlyph(package, &g, kind, false, kind == effects::kSmooth ? 0.6 : 20);
      EXPECT_TRUE(hasPoint(onCurvePoints(firstContour(g)), s.kept, 1e-6));
    }
  }
}

TEST(OutlineEffects, SharpMakesSpikesWithAFlatTip) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(square(100));
  effects::processGlyph(package, &g, effects::kSharp, false, 20);
  const ku::Contour& c = firstContour(g);
  // Per corner: cubic, the 4-unit flat, cubic.
  int flats = 0;
  for (std::size_t i = 1; i < c.nodes.size(); ++i) {
    if (c.nodes[i].kind != Node::Line || c.nodes[i - 1].kind != Node::Line) continue;
    const double length = (c.nodes[i].point - c.nodes[i - 1].point).length();
    if (std::fabs(length - 4) > 1e-6) continue;
    ++flats;
    // The tip lies no further from the cut chord's midpoint than twice the
    // distance from there to the square's corner.
    const Point tip = (c.nodes[i].point + c.nodes[i - 1].point) * 0.5;
    double best = 1e9;
    for (const Point& corner : {Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0)})
      best = std::min(best, (tip - corner).length());
    EXPECT_LT(best, 2 * std::hypot(10, 10) + 1e-6);
  }
  EXPECT_EQ(flats, 4);
}

TEST(OutlineEffects, SmoothJoinsSegmentMidpoints) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(square(100));
  effects::processGlyph(package, &g, effects::kSmooth, false, effects::parameterValue(effects::kSmooth, 1, 1000));
  const ku::Contour& c = firstContour(g);
  const std::vector<Point> on = onCurvePoints(c);
  for (const Point& p : {Point(0, 50), Point(50, 100), Point(100, 50), Point(50, 0)}) EXPECT_TRUE(hasPoint(on, p, 1e-6));
  // Four cubics and the repeated start point; no corner is left.
  EXPECT_EQ(c.nodes.size(), 1u + 4 * 3);
  EXPECT_FALSE(hasPoint(on, {0, 0}, 1));
}

TEST(OutlineEffects, AffineKindsFollowTheirFormulas) {
  const struct {
    int kind;
    double value;
    double upm;
    Point topRight;  // where (100, 1000) goes
    double advance;  // of 500
  } cases[] = {
      {effects::kWidth, 100, 2048, {100, 1000}, 500},
      {effects::kWidth, 200, 1000, {200, 1000}, 1000},
      {effects::kTracking, 100, 1000, {150, 1000}, 600},
      {effects::kSlant, 12, 1000, {100 + 1000 * std::tan(12 * M_PI / 180), 1000}, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.value));
    const ku::Package package = packageWith(c.upm);
    ku::Glyph g = glyphWith(polygon({{0, 0}, {0, 1000}, {100, 1000}, {100, 0}}));
    effects::processGlyph(package, &g, c.kind, false, effects::parameterValue(c.kind, c.value, c.upm));
    const ku::Shape& shape = g.bodyLayer()->shapes.front();
    EXPECT_TRUE(near(shape.contours.front().nodes[2].point.transformed(shape.matrix), c.topRight, 1e-9));
    EXPECT_NEAR(g.advance.x, c.advance, 1e-9);
  }
}

TEST(OutlineEffects, ComponentPlacementsFollowAffineKinds) {
  const ku::Package package = packageWith(1000);
  ku::Glyph composite;
  composite.components.emplace_back("acute", ku::Matrix(1, 0, 0, 1, 100, 500));
  effects::processGlyph(package, &composite, effects::kWidth, false, 2.0);
  EXPECT_EQ(composite.components.front().matrix, ku::Matrix(1, 0, 0, 1, 200, 500));
  effects::processGlyph(package, &composite, effects::kSlant, false, 45);
  EXPECT_NEAR(composite.components.front().matrix.e, 700, 1e-9);
}

TEST(OutlineEffects, WeightGrowsAndSqueezesBackToTheAscender) {
  const ku::Package package = packageWith(1000);
  // The ascender (truncated) is the height the grown band is squeezed back
  // to; where it is not positive the em stands in for it.
  const struct {
    double ascender;
    double height;
  } cases[] = {{750, 750}, {750.9, 750}, {1, 1}, {0, 1000}, {-200, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ascender);
    package.style->metrics.ascender = c.ascender;
    ku::Glyph g = glyphWith(square(400, 100, 0));
    g.bodyLayer()->hintCommands.emplace_back(1, 2);
    effects::processGlyph(package, &g, effects::kWeight, false, 40);
    const ku::Rect box = g.bodyLayer()->boundingBox(true);
    // Stroked 20 units on each side, then scaled by H/(H + 40) vertically
    // and by (1 + H/(H + 40))/2 horizontally from the left edge.
    const double v = c.height / (c.height + 40);
    const double a = (1 + v) / 2;
    EXPECT_NEAR(box.y0, 0, 0.01);
    EXPECT_NEAR(box.y1, 440 * v, 0.01);
    EXPECT_NEAR(box.x0, a * 80 + (1 - a) * 100, 0.01);
    EXPECT_NEAR(box.x1, a * 520 + (1 - a) * 100, 0.01);
    // Grown, not hollowed: the area is the grown square's (miter corners)
    // under the squeeze.
    double area = 0;
    for (const ku::Shape& s : g.bodyLayer()->shapes)
      for (const ku::Contour& c : s.contours) area += c.area() / 2 * s.matrix.a * s.matrix.d;
    EXPECT_NEAR(std::fabs(area), 440.0 * 440 * a * v, 440.0 * 440 * 0.01);
    EXPECT_TRUE(g.bodyLayer()->hintCommands.empty());
  }
}

TEST(OutlineEffects, WeightSqueezesFromTheOutlinesLeftEdge) {
  // The squeeze keeps the outline's left edge where it was, the edge of
  // the drawn curves: a node there, or a curve bulging past its nodes.
  // Stroke 40, so the grown edge lies 20 further left before the squeeze
  // (to the ascender, 750).
  const ku::Package package = packageWith(1000);
  const double a = (1 + 750.0 / 790) / 2;
  const struct {
    const char* what;
    std::vector<Node> nodes;
    double edge;
  } cases[] = {
      {"a node", {{Node::Move, 100, 0}, {Node::Line, 300, 0}, {Node::Line, 300, 200}, {Node::Line, 100, 200}}, 100},
      // Quadratic from (300, 200) through control (-100, 100) to (300, 0):
      // leftmost at x = 100 halfway.
      {"a quadratic's bulge",
       {{Node::Move, 300, 0}, {Node::Line, 300, 200}, {Node::Off, -100, 100}, {Node::Line, 300, 0}},
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Contour contour;
    contour.nodes = c.nodes;
    ku::Glyph g = glyphWith(contour);
    effects::processGlyph(package, &g, effects::kWeight, false, 40);
    const ku::Rect box = g.bodyLayer()->boundingBox(true);
    EXPECT_NEAR(box.x0, a * (c.edge - 20) + (1 - a) * c.edge, 0.5);
  }
}

// Counter-clockwise, of four cubic quarters.
ku::Contour circle(double cx, double cy, double r) {
  const double k = 0.5523 * r;
  ku::Contour c;
  c.nodes.emplace_back(Node::Move, Point(cx + r, cy));
  const Point quarters[4][3] = {{{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}},
                                {{cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}},
                                {{cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}},
                                {{cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}}};
  for (const auto& q : quarters) {
    c.nodes.emplace_back(Node::Cubic, q[0]);
    c.nodes.emplace_back(Node::Cubic, q[1]);
    c.nodes.emplace_back(Node::Line, q[2]);
  }
  c.nodes.pop_back();  // the closing point is the start
  return c;
}

TEST(OutlineEffects, WeightGrowsHolesAndOverlapsAlike) {
  // Stroke 40 (20 on each side) on 1000 units, before the squeeze; miter
  // corners keep every grown square square. Clockwise contours add (as the
  // TrueType readers give them), counter-clockwise ones cut holes.
  auto reversed = [](ku::Contour c) {
    c.reverse();
    return c;
  };
  struct Case {
    const char* what;
    std::vector<ku::Contour> contours;
    double area;
    std::size_t count;
  };
  const Case cases[] = {
      {"a lone square", {square(400)}, 440.0 * 440, 1},
      {"a hole wider than the stroke shrinks", {square(400), reversed(square(200, 100, 100))},
       440.0 * 440 - 160.0 * 160, 2},
      {"a hole narrower than the stroke closes", {square(400), reversed(square(30, 100, 100))}, 440.0 * 440, 1},
      {"overlapping squares grow as their union", {square(200), square(200, 100, 100)},
       2 * 240.0 * 240 - 140.0 * 140, 1},
      {"a round hole narrower than the stroke closes", {square(400), circle(200, 200, 15)}, 440.0 * 440, 1},
      {"an island in a hole joins the ring across a narrow gap",
       {square(400), reversed(square(300, 50, 50)), square(250, 75, 75)}, 440.0 * 440, 1},
  };
  const ku::Package package = packageWith(1000);
  const double v = 750.0 / 790;  // back to the ascender
  const double squeeze = (1 + v) / 2 * v;
  double turn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Glyph g;
    for (const ku::Contour& contour : c.contours) g.kumoData()->addContour(contour);
    effects::processGlyph(package, &g, effects::kWeight, false, 40);
    const ku::Shape& shape = g.bodyLayer()->shapes.front();
    double area = 0, largest = 0;
    for (const ku::Contour& contour : shape.contours) {
      area += contour.area() / 2 * shape.matrix.a * shape.matrix.d;
      if (std::fabs(contour.area()) > std::fabs(largest)) largest = contour.area();
    }
    EXPECT_NEAR(std::fabs(area), c.area * squeeze, 1);
    EXPECT_EQ(shape.contours.size(), c.count);
    // Merged or left as it was, a grown outline turns one way.
    if (turn == 0) turn = largest;
    EXPECT_GT(largest * turn, 0);
  }
}

TEST(OutlineEffects, WeightGrowsCountersWhoseCornersAreTighterThanTheStroke) {
  // Inter's 25A2 (a rounded square ring; 2 816 units per em) at Weight 50:
  // the counter shrinks by 70.4 units, more than its corners' radius, and
  // was left ungrown when the overlap removal refused the slivers the
  // corners' offsets made.
  auto contour = [](const std::vector<Node>& nodes) {
    ku::Contour c;
    c.nodes = nodes;
    return c;
  };
  ku::Glyph g;
  g.name = "uni25A2";
  g.advance = {2576, 0};
  g.kumoData()->addContour(contour({{Node::Move, 584, 0},       {Node::Off, 428, 0},     {Node::Off, 264, 164},
                                    {Node::Line, 264, 320},     {Node::Line, 264, 1728}, {Node::Off, 264, 1884},
                                    {Node::Off, 428, 2048},     {Node::Line, 584, 2048}, {Node::Line, 1992, 2048},
                                    {Node::Off, 2148, 2048},    {Node::Off, 2312, 1884}, {Node::Line, 2312, 1728},
                                    {Node::Line, 2312, 320},    {Node::Off, 2312, 164},  {Node::Off, 2148, 0},
                                    {Node::Line, 1992, 0}}));
  g.kumoData()->addContour(contour({{Node::Move, 584, 220},     {Node::Line, 1992, 220}, {Node::Off, 2056, 220},
                                    {Node::Off, 2092, 256},     {Node::Line, 2092, 320}, {Node::Line, 2092, 1728},
                                    {Node::Off, 2092, 1792},    {Node::Off, 2056, 1828}, {Node::Line, 1992, 1828},
                                    {Node::Line, 584, 1828},    {Node::Off, 520, 1828},  {Node::Off, 484, 1792},
                                    {Node::Line, 484, 1728},    {Node::Line, 484, 320},  {Node::Off, 484, 256},
                                    {Node::Off, 520, 220}}));
  const ku::Package package = packageWith(2816);
  package.style->metrics.ascender = 2728;
  const double p = effects::parameterValue(effects::kWeight, 50, 2816);
  const effects::GlyphOutcome outcome = effects::processGlyph(package, &g, effects::kWeight, false, p);
  EXPECT_FALSE(outcome.refused) << outcome.reason;
  const ku::Shape& shape = g.bodyLayer()->shapes.front();
  ASSERT_EQ(shape.contours.size(), 2u);
  // The counter: 1 608 units square less 70.4 on each side (its corners
  // sharpen), under the squeeze back to the ascender.
  const double v = 2728 / (2728 + p);
  const double squeeze = (1 + v) / 2 * v;
  double counter = 1e18;
  for (const ku::Contour& c : shape.contours)
    counter = std::min(counter, std::fabs(c.area() / 2 * shape.matrix.a * shape.matrix.d));
  EXPECT_NEAR(counter, (1608 - p) * (1608 - p) * squeeze, 1608.0 * 1608 * 0.002);
}

TEST(OutlineEffects, OutlineLeavesABandAroundTheOldOutline) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(square(400));
  effects::processGlyph(package, &g, effects::kOutline, false, 40);
  const ku::Layer& body = *g.bodyLayer();
  double area = 0;
  for (const ku::Contour& c : body.shapes.front().contours) area += c.area() / 2;
  // A band 40 wide centred on the square: 440^2 - 360^2.
  EXPECT_NEAR(std::fabs(area), 440.0 * 440 - 360.0 * 360, 1);
  EXPECT_EQ(body.shapes.front().contours.size(), 2u);
}

TEST(OutlineEffects, OutlineMergesTheStrokesCrossingJoins) {
  // Lato glyphs (2 000 units per em) outlined at 30. Each stroke becomes
  // one ring: an outer and an inner contour turning opposite ways, the band
  // between them about the outline's length (fontTools' perimeter) times 60.
  const struct {
    const char* what;
    std::vector<Node> nodes;
    double length;
    double within;  // of the band's area
  } cases[] = {
      // slash: where a curve meets a line at a slight angle the stroker
      // closes the inner side through the corner, a needle whose sides,
      // crossed by the other side's, the union used to refuse, keeping all
      // of the stroke's overlaps.
      {"slash",
       {{Node::Move, 239, -21}, {Node::Off, 226, -56}, {Node::Off, 171, -90}, {Node::Line, 142, -90},
        {Node::Line, 67, -90}, {Node::Line, 668, 1407}, {Node::Off, 680, 1439}, {Node::Off, 729, 1473},
        {Node::Line, 761, 1473}, {Node::Line, 837, 1473}},
       3622, 0.02},
      // quoteleft: the inner side crosses itself at each sharp corner,
      // leaving pieces a fraction of a unit long between the crossings (a
      // needle's foot, a curve twisting between two crossings) whose side
      // samples fall into the wrong region; the union used to lose the
      // counter's boundary there and refuse the glyph.
      {"quoteleft",
       {{Node::Move, 170, 950}, {Node::Off, 128, 1021}, {Node::Off, 98, 1178}, {Node::Off, 122, 1332},
        {Node::Off, 198, 1473}, {Node::Line, 261, 1529}, {Node::Line, 315, 1495}, {Node::Off, 330, 1485},
        {Node::Off, 327, 1456}, {Node::Line, 319, 1448}, {Node::Off, 293, 1416}, {Node::Off, 256, 1324},
        {Node::Off, 246, 1219}, {Node::Off, 266, 1107}, {Node::Line, 297, 1055}, {Node::Off, 310, 1034},
        {Node::Off, 299, 1001}, {Node::Line, 280, 993}},
       1365, 0.05},
  };
  const ku::Package package = packageWith(2000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Contour contour;
    contour.nodes = c.nodes;
    ku::Glyph g = glyphWith(contour);
    const effects::GlyphOutcome outcome = effects::processGlyph(package, &g, effects::kOutline, false, 60);
    EXPECT_FALSE(outcome.refused) << outcome.reason;
    const ku::Shape& shape = g.bodyLayer()->shapes.front();
    ASSERT_EQ(shape.contours.size(), 2u);
    EXPECT_LT(shape.contours[0].area() * shape.contours[1].area(), 0);
    const double ring = std::fabs(shape.contours[0].area() + shape.contours[1].area()) / 2;
    EXPECT_NEAR(ring, c.length * 60, c.length * 60 * c.within);
  }
}

TEST(OutlineEffects, DistortIsSeededPerGlyphAndKeepsFirstPoints) {
  const ku::Package package = packageWith(1000);
  auto run = [&](std::uint64_t seed) {
    ku::Glyph g = glyphWith(square(400));
    effects::processGlyph(package, &g, effects::kDistort, false, 20, seed);
    return firstContour(g);
  };
  const ku::Contour a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_NE(a.nodes, c.nodes);
  EXPECT_EQ(a.nodes.front().point, Point(0, 0));
  // 400-unit sides cut into 20 pieces each.
  EXPECT_EQ(a.nodes.size(), 1u + 4 * 20);
  for (const Node& n : a.nodes) {
    EXPECT_LE(std::fabs(n.point.x - std::round(n.point.x / 20) * 20), 20.0);
  }
  ku::Glyph empty;
  effects::processGlyph(package, &empty, effects::kDistort, false, 20, 1);
  EXPECT_TRUE(empty.flags["no_autohinting"]);
}

TEST(OutlineEffects, DistortKeepsAContourThatWouldExceedTheNodeBudget) {
  const ku::Package package = packageWith(1000);
  ku::Glyph g = glyphWith(polygon({{0, 0}, {0, 1e7}, {100, 1e7}, {100, 0}}));
  const ku::Contour before = firstContour(g);
  const effects::GlyphOutcome outcome = effects::processGlyph(package, &g, effects::kDistort, false, 1, 3);
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(firstContour(g).nodes, before.nodes);
}

TEST(OutlineEffects, FontEntryRefusesAndNames) {
  ku::Package package = packageWith(1000);
  package.style->names.family = "Sample Sans";
  package.style->names.weight = "Regular";
  package.font->glyphs.push_back(new ku::Glyph(glyphWith(square(400))));
  package.font->glyphs.push_back(nullptr);
  const struct {
    int kind;
    double value;
    bool made;
    const char* full;
  } cases[] = {
      {effects::kRound, 50, true, "Sample Sans Round"},
      {effects::kSlant, 12, true, "Sample Sans Oblique"},
      {effects::kWeight, 20, true, "Sample Sans Medium"},  // 20 * 5 + 400
      {effects::kWidth, 201, false, nullptr},
      {effects::kSlant, -21, false, nullptr},
      {effects::kSlant, 0, false, nullptr},  // upright: no italic copy
      {effects::kTracking, NAN, false, nullptr},
      {effects::kDistort, 0, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.value));
    const effects::Result result = effects::applyOutlineEffect(effects::Source(package), c.kind, c.value, 1);
    ASSERT_EQ(bool(result), c.made) << result.refusal;
    if (!c.made) continue;
    EXPECT_EQ(result.made, 1u);
    EXPECT_EQ(result.package->font->glyphs.size(), 1u);
    EXPECT_EQ(result.package->style->names.fullName, c.full);
  }
  package.style->metrics.unitsPerEm = 0;
  EXPECT_FALSE(effects::applyOutlineEffect(effects::Source(package), effects::kRound, 50, 1));
  // The source keeps its glyph.
  EXPECT_EQ(firstContour(*package.font->glyphs.front()).nodes.size(), 4u);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
