#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"
#include "outline/overlaps.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;

namespace {

ku::Contour polygon(const std::vector<ku::Point>& pts, bool open = false) {
  ku::Contour c(open);
  for (std::size_t i = 0; i < pts.size(); ++i) c.nodes.emplace_back(i ? ku::Node::Line : ku::Node::Move, pts[i]);
  return c;
}

ku::Contour square(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Node kinds and points of a shape, one contour per line.
std::string dump(const ku::Shape& s) {
  std::string out;
  for (const ku::Contour& c : s.contours) {
    out += c.open ? "open:" : "closed:";
    for (const ku::Node& n : c.nodes) {
      out += " " + std::to_string(static_cast<int>(n.kind)) + "(" + std::to_string(static_cast<int>(n.point.x)) +
             "," + std::to_string(static_cast<int>(n.point.y)) + ")";
    }
    out += "\n";
  }
  return out;
}

double shapeArea(const ku::Shape& s) {
  Engine e;
  return pathtest::area(buildPathFromShape(e, s, false, false));
}

// How many times the shape's outline covers each point (|winding|).
struct Cover {
  Pt at;
  int times;
};

void expectCover(const ku::Shape& shape, const std::vector<Cover>& points) {
  Engine e;
  const ApuPath* path = buildPathFromShape(e, shape, false, false);
  for (const Cover& p : points) {
    SCOPED_TRACE(std::to_string(p.at.x) + ", " + std::to_string(p.at.y));
    EXPECT_EQ(std::abs(pathWinding(path, p.at.x, p.at.y)), p.times) << dump(shape);
  }
}

}  // namespace

TEST(RemoveOverlaps, Shapes) {
  struct Case {
    const char* name;
    std::vector<ku::Contour> contours;
    bool noClosed;  // the return value
    bool changed;
    std::size_t contoursAfter;
    double areaAfter;  // twice the signed area, interior on the right negative
  };
  const Case cases[] = {
      {"one square keeps its nodes", {square(0, 0, 10, 10)}, false, false, 1, 200},
      {"only open contours", {polygon({{0, 0}, {5, 5}, {9, 0}}, true)}, true, false, 1, 0},
      {"a closed and an open contour", {square(0, 0, 10, 10), polygon({{0, 0}, {5, 5}}, true)}, false, true, 1, -200},
      {"two overlapping squares", {square(0, 0, 20, 20), square(10, 10, 30, 30)}, false, true, 1, -1400},
      {"nested squares drawn the same way", {square(0, 0, 30, 30), square(10, 10, 20, 20)}, false, true, 1, -1800},
      {"a triangle whose corner touches the square's edge",
       {square(0, 0, 10, 10), polygon({{5, 10}, {8, 15}, {2, 15}})}, false, false, 2, 230},
      {"a hole drawn the other way", {square(0, 0, 30, 30), polygon({{10, 10}, {10, 20}, {20, 20}, {20, 10}})},
       false, false, 2, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::Shape shape;
    shape.contours = c.contours;
    const std::string before = dump(shape);
    OverlapReport report;
    EXPECT_EQ(removeOverlaps(shape, &report), c.noClosed);
    EXPECT_EQ(report.changed, c.changed);
    EXPECT_EQ(report.status, kPathOk);
    EXPECT_EQ(shape.contours.size(), c.contoursAfter) << dump(shape);
    if (!c.changed) {
      EXPECT_EQ(dump(shape), before);
    }
    EXPECT_NEAR(shapeArea(shape), c.areaAfter, 1e-9) << dump(shape);
  }
}

TEST(RemoveOverlaps, OverlappingSquaresGiveOneOutlineOfLines) {
  ku::Shape shape;
  shape.contours = {square(0, 0, 2, 2), square(1, 1, 3, 3)};
  removeOverlaps(shape);
  ASSERT_EQ(shape.contours.size(), 1u);
  const ku::Contour& c = shape.contours[0];
  EXPECT_FALSE(c.open);
  // A move and seven lines; the eighth segment closes the contour.
  ASSERT_EQ(c.nodes.size(), 8u) << dump(shape);
  EXPECT_EQ(c.nodes[0].kind, ku::Node::Move);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(c.nodes[i].kind, ku::Node::Line);
}

TEST(RemoveOverlaps, ShapeWithoutOverlapsKeepsQuadratics) {
  // Two separate quadratic contours: nothing crosses, so the shape keeps its
  // nodes, start points and directions exactly.
  ku::Shape shape;
  ku::Contour q;
  q.nodes = {{ku::Node::Move, 0, 0}, {ku::Node::Off, 0, 10}, {ku::Node::Line, 10, 10}, {ku::Node::Off, 10, 0}};
  shape.contours = {q, square(20, 0, 30, 10)};
  const std::string before = dump(shape);
  OverlapReport report;
  removeOverlaps(shape, &report);
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(dump(shape), before);
}

TEST(BuildPathFromShape, QuadraticsAndTransform) {
  ku::Shape shape;
  ku::Contour q;
  // A closed contour ending on an off-curve point closes through it; three
  // off-curve points in a row imply on-curve midpoints.
  q.nodes = {{ku::Node::Move, 0, 0},  {ku::Node::Off, 0, 10}, {ku::Node::Off, 10, 10},
             {ku::Node::Off, 20, 10}, {ku::Node::Line, 20, 0}, {ku::Node::Off, 10, -10}};
  shape.contours = {q};
  Engine e;
  ApuPath* p = buildPathFromShape(e, shape, false, false);
  ASSERT_TRUE(p);
  std::vector<Pt> ends;
  for (const ApuSegment* s = p->first->first; s; s = s->next) ends.push_back(s->p);
  EXPECT_EQ(ends, (std::vector<Pt>{{0, 0}, {5, 10}, {15, 10}, {20, 0}, {0, 0}}));
  // The last cubic runs through the control (10, -10): its controls are
  // two thirds of the way to it.
  const ApuSegment* last = p->first->last;
  EXPECT_NEAR(last->c1.x, 20 + 2.0 / 3 * (10 - 20), 1e-12);
  EXPECT_NEAR(last->c1.y, -20.0 / 3, 1e-12);

  shape.matrix = ku::Matrix(2, 0, 0, 2, 100, 0);
  Engine f;
  ApuPath* moved = buildPathFromShape(f, shape, false, true);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->first->first->p, (Pt{100, 0}));
  Engine g;
  EXPECT_EQ(buildPathFromShape(g, shape, false, false)->first->first->p, (Pt{0, 0}));
}

TEST(WritePathToShape, NullPathLeavesTheShape) {
  ku::Shape shape;
  shape.contours = {square(0, 0, 1, 1)};
  Engine e;
  writePathToShape(e, shape, nullptr);
  EXPECT_EQ(shape.contours.size(), 1u);
  EXPECT_FALSE(shape.contours[0].nodes[1].smooth);
}

// Reduced from the outline effect on a ring as thick as the stroke: the
// inner edge of the outer contour's band and the outer edge of the inner
// one's leave the top of the ring together, run about a fifth of a unit
// apart and cross at a shallow angle; between their ends lies a strip of
// unfilled area an eighth of a unit wide, open to the sliver before the
// crossing. The merged outline keeps that strip as a hole.
TEST(RemoveOverlaps, EdgesRunningSideBySideFromOneVertex) {
  // A curve closed by lines down to y = 600 and back below its start.
  auto overBase = [](Pt p0, Pt c1, Pt c2, Pt p3) {
    ku::Contour c;
    c.nodes = {{ku::Node::Move, p0.x, p0.y}, {ku::Node::Cubic, c1.x, c1.y}, {ku::Node::Cubic, c2.x, c2.y},
               {ku::Node::Line, p3.x, p3.y}, {ku::Node::Line, p3.x, 600},    {ku::Node::Line, p0.x, 600}};
    return c;
  };
  const ku::Contour a = overBase({199, 669}, {181.8842, 669}, {163.6231, 665.0926}, {148.8232, 658.7929});
  const ku::Contour b = overBase({148.9546, 658.8307}, {165.0008, 665.6573}, {180.6166, 669}, {199, 669});
  ku::Shape shape;
  shape.contours = {a, b, polygon({{140, 590}, {140, 680}, {210, 680}, {210, 590}})};
  // The plain search alone misses the crossing and is refused, the shape
  // left as it was; by default the careful pass follows.
  ku::Shape plain = shape;
  OverlapReport report;
  removeOverlaps(plain, &report, 0, CrossingSearch::kPlain);
  EXPECT_EQ(report.status, kPathCheckFailed);
  EXPECT_EQ(dump(plain), dump(shape));
  removeOverlaps(shape, &report);
  ASSERT_EQ(report.status, kPathOk) << report.reason;
  EXPECT_TRUE(report.changed);
  // The frame, less the strip and the sliver's end (7.76 square units).
  EXPECT_EQ(shape.contours.size(), 2u) << dump(shape);
  EXPECT_NEAR(shapeArea(shape), -2 * (6300 - 7.76), 0.1) << dump(shape);
  expectCover(shape, {{{148.9, 630}, 0}, {{173.07, 666.37}, 1}, {{175, 620}, 1}, {{145, 620}, 1}, {{175, 675}, 1}});
}

// Reduced from the weight effect on a serif's corner: the stroke's side
// runs out to a mitre tip and straight back along itself, then loops
// below that line and crosses it. The check's sample beside the loop lies
// a ten-thousandth of a unit from the line, whose crossing the grid moves:
// the strict check refuses the merged outline there, the lenient one
// passes that sample over.
TEST(RemoveOverlaps, CheckSampleLyingOnAnotherEdge) {
  ku::Contour c;
  c.nodes = {{ku::Node::Move, -35, 73.11003},
             {ku::Node::Line, 47.959207, 79.836452},
             {ku::Node::Line, 47.473213, 79.79466},
             {ku::Node::Cubic, 47.064438, 79.757499},
             {ku::Node::Cubic, 46.832549, 79.64715},
             {ku::Node::Line, 46.834764, 79.642233},
             {ku::Node::Cubic, 46.838554, 79.633816},
             {ku::Node::Cubic, 47.528367, 79.934364},
             {ku::Node::Line, 49.191221, 81.43992},
             {ku::Node::Line, 49.191221, 60},
             {ku::Node::Line, -35, 60}};
  ku::Shape input;
  input.contours = {c};
  for (const CrossingSearch search : {CrossingSearch::kPlain, CrossingSearch::kCareful}) {
    ku::Shape shape = input;
    OverlapReport report;
    removeOverlaps(shape, &report, 0, search);
    EXPECT_EQ(report.status, kPathCheckFailed);
    EXPECT_EQ(dump(shape), dump(input));
  }
  for (const CrossingSearch search : {CrossingSearch::kCarefulLenient, CrossingSearch::kPlainThenCareful}) {
    ku::Shape shape = input;
    OverlapReport report;
    removeOverlaps(shape, &report, 0, search);
    ASSERT_EQ(report.status, kPathOk) << report.reason;
    ASSERT_TRUE(report.changed);
    // Under the line, in the loop, above the line, beyond the tip.
    expectCover(shape, {{{0, 70}, 1},
                        {{46.99, 79.7}, 1},
                        {{47.3, 79.77}, 1},
                        {{46.88, 79.66}, 1},
                        {{48.5, 80.5}, 1},
                        {{47, 79.85}, 0},
                        {{30, 80}, 0},
                        {{48, 80.6}, 0}});
  }
}

// Reduced from the outline effect on a ring accent: a curve runs past its
// end and the next one starts back over it, so they cross a few thousandths
// of a unit before that end. The piece between the crossing and the end is
// shorter than the snapping distance: its two ends, and the loop the next
// curve makes there, share one vertex whose pieces end at two points. The
// trace judged the turn there from the wrong point and circled; the careful
// pass drops such loops and traces again.
TEST(RemoveOverlaps, LoopShorterThanTheSnappingDistance) {
  ku::Contour c;
  c.nodes = {{ku::Node::Move, 190, 69},
             {ku::Node::Cubic, 160.279894, 91.265036},
             {ku::Node::Cubic, 162.748, 92.118208},
             {ku::Node::Line, 162.801882, 92.13384},
             {ku::Node::Cubic, 162.825361, 92.140651},
             {ku::Node::Cubic, 165.213858, 92.706281},
             {ku::Node::Line, 165.15276, 92.694937},
             {ku::Node::Cubic, 165.039119, 92.67384},
             {ku::Node::Cubic, 167.205845, 92.969608},
             {ku::Node::Line, 166.961948, 92.94784}};
  ku::Shape input;
  input.contours = {c};
  ku::Shape plain = input;
  OverlapReport report;
  removeOverlaps(plain, &report, 0, CrossingSearch::kPlain);
  EXPECT_EQ(report.status, kPathTraceTooLong);
  ku::Shape shape = input;
  removeOverlaps(shape, &report, 0, CrossingSearch::kCareful);
  ASSERT_EQ(report.status, kPathOk) << report.reason;
  ASSERT_TRUE(report.changed);
  ASSERT_EQ(shape.contours.size(), 1u) << dump(shape);
  EXPECT_NEAR(std::fabs(shapeArea(shape)), std::fabs(shapeArea(input)), 0.01);
  expectCover(shape, {{{175, 82}, 1}, {{185, 73}, 1}, {{165.1, 92.5}, 1}, {{175, 86}, 0}, {{180, 76}, 0}});
}

// Reduced from the weight effect on a w with an accent: the grown outline
// ends a stem's serif in a needle a fraction of a unit long, traced as a
// contour of its own that meets the outline at its vertices. The turns
// there said the outline lay inside the needle, so the outline's second
// trace was kept beside the first and the lobe under it covered twice;
// the lenient pass places contours by their boxes.
TEST(RemoveOverlaps, NeedleContourHoldsNoOutline) {
  ku::Contour c;
  c.nodes = {{ku::Node::Move, 378.522876, 483.750522},  {ku::Node::Cubic, 51.993362, 355.917983},
             {ku::Node::Cubic, 42.439776, 378.317859},  {ku::Node::Line, 36.803169, 386.879794},
             {ku::Node::Cubic, 34.548984, 390.303873},  {ku::Node::Cubic, 33.383979, 391.279027},
             {ku::Node::Line, 33.135898, 391.454661},   {ku::Node::Cubic, 33.401766, 391.31519},
             {ku::Node::Cubic, 34.040823, 391.401543},  {ku::Node::Line, 31.328236, 391.595299},
             {ku::Node::Line, 281.5, 395.328154},       {ku::Node::Line, 205.685773, 391.537443}};
  ku::Shape input;
  input.contours = {c, polygon({{275.466991, 468.5}, {416.754858, 468.5}})};
  ku::Shape careful = input;
  OverlapReport report;
  removeOverlaps(careful, &report, 0, CrossingSearch::kCareful);
  EXPECT_EQ(report.status, kPathCheckFailed);
  for (const CrossingSearch search : {CrossingSearch::kCarefulLenient, CrossingSearch::kPlainThenCareful}) {
    ku::Shape shape = input;
    removeOverlaps(shape, &report, 0, search);
    ASSERT_EQ(report.status, kPathOk) << report.reason;
    expectCover(shape, {{{60, 390}, 1},
                        {{34, 391.2}, 1},
                        {{200, 410}, 1},
                        {{350, 470}, 1},
                        {{300, 440}, 0},
                        {{200, 380}, 0},
                        {{100, 420}, 0},
                        {{400, 480}, 0}});
  }
}

}}  // namespace KESTREL_UNITY_ID
