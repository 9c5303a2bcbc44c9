/*
 * Checks the conversion of contours into lists of line, quadratic and cubic pieces and back, plus
 * the clean-up and measuring done on those pieces in between. A smoothSegment's count is its
 * number of points: 2 for a line, 3 for a quadratic, 4 for a cubic and 0 for an empty one. Its end
 * point is therefore p1, p2 or p3 depending on count, which code reading a segment has to take
 * into account.
 */
#include "effectcore/smoothsegment.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/contour.h"
#include "model/curve.h"
#include "model/node.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using effects::SegmentList;
using effects::smoothSegment;
using ku::Node;
using ku::Point;

ku::Contour contourOf(const std::vector<Node>& nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes = nodes;
  return c;
}

TEST(SmoothSegment, ContourToSegmentsCases) {
  const std::vector<Node> square = {{Node::Move, 0, 0}, {Node::Line, 100, 0}, {Node::Line, 100, 100},
                                    {Node::Line, 0, 100}};
  std::vector<Node> repeated = square;
  repeated.push_back({Node::Line, 0, 0});
  // A closed contour gets a final piece back to its start unless the last node already lies there,
  // so both squares give four lines and no zero-length one. Open contours get none, hence three.
  // Controls left over at the end of a closed contour use the first point as their end, which
  // gives the {2, 4} row.
  const struct {
    const char* name;
    std::vector<Node> nodes;
    bool open;
    std::vector<int> counts;
  } cases[] = {
      {"square, closing line added", square, false, {2, 2, 2, 2}},
      {"square repeating its first point", repeated, false, {2, 2, 2, 2}},
      {"open contour", square, true, {2, 2, 2}},
      {"TrueType run on off off on", {{Node::Move, 0, 0}, {Node::Off, 50, 100}, {Node::Off, 150, 100},
                                       {Node::Line, 200, 0}}, true, {3, 3}},
      {"cubic", {{Node::Move, 0, 0}, {Node::Cubic, 0, 50}, {Node::Cubic, 50, 100}, {Node::Line, 100, 100}},
       true, {4}},
      {"pending controls close as a curve", {{Node::Move, 0, 0}, {Node::Line, 100, 0}, {Node::Cubic, 100, 100},
                                             {Node::Cubic, 0, 100}}, false, {2, 4}},
      {"empty", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentList list;
    effects::contourToSegments(list, contourOf(c.nodes, c.open));
    std::vector<int> counts;
    for (const smoothSegment& s : list) counts.push_back(s.count);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST(SmoothSegment, QuadraticRunRoundTripsWithoutImpliedPoint) {
  const std::vector<Node> nodes = {{Node::Move, 0, 0}, {Node::Off, 50, 100}, {Node::Off, 150, 100},
                                   {Node::Line, 200, 0}};
  SegmentList list;
  effects::contourToSegments(list, contourOf(nodes, true));
  ASSERT_EQ(list.size(), 2u);
  // Two off-curve nodes in a row imply an on-curve point halfway: (50 + 150) / 2 = 100 at height
  // 100. It ends the first piece and starts the second.
  EXPECT_EQ(list[0].p2, Point(100, 100));
  EXPECT_EQ(list[1].p0, Point(100, 100));
  ku::Contour back(true);
  effects::segmentsToContour(list, back);
  // Four nodes, not five: the implied point is recognised and left out again, so converting there
  // and back does not make the contour grow.
  ASSERT_EQ(back.nodes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.nodes[i].kind, nodes[i].kind) << i;
    EXPECT_EQ(back.nodes[i].point, nodes[i].point) << i;
  }
}

TEST(SmoothSegment, CleanRemovesShortPiecesAndStraightensFlatOnes) {
  // A 4.9-unit line between two long lines: removed, neighbours meet at its
  // chord's midpoint. One of 5 stays.
  for (double shortLength : {4.9, 5.0}) {
    // The limit is strict: 4.9 is removed, 5.0 is kept. On removal the neighbours meet at 100 +
    // 4.9 / 2 = 102.45, so the outline stays joined.
    SCOPED_TRACE(shortLength);
    SegmentList list = {smoothSegment({0, 0}, {100, 0}), smoothSegment({100, 0}, {100 + shortLength, 0}),
                        smoothSegment({100 + shortLength, 0}, {100 + shortLength, 100})};
    effects::cleanSegments(list);
    if (shortLength < 5) {
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[0].p1, Point(100 + shortLength / 2, 0));
      EXPECT_EQ(list[1].p0, Point(100 + shortLength / 2, 0));
    } else {
      EXPECT_EQ(list.size(), 3u);
    }
  }
  // A cubic whose controls lie near its chord becomes a line; a bowed one stays.
  SegmentList curves = {smoothSegment({0, 0}, {30, 0.05}, {70, 0}, {100, 0}),
                        smoothSegment({100, 0}, {100, 60}, {160, 100}, {200, 100})};
  effects::cleanSegments(curves);
  ASSERT_EQ(curves.size(), 2u);
  // The first control is just 0.05 off the chord. Once the piece is a line its end moves from p3
  // to p1.
  EXPECT_EQ(curves[0].count, 2);
  EXPECT_EQ(curves[0].p1, Point(100, 0));
  EXPECT_EQ(curves[1].count, 4);
}

TEST(SmoothSegment, GeometryOfPieces) {
  const smoothSegment cubic({0, 0}, {0, 100}, {100, 100}, {100, 100});
  // The second control equals the end: the tangent line runs from the first control.
  EXPECT_EQ(cubic.l1(), QLineF(0, 100, 100, 100));
  const smoothSegment line({0, 0}, {100, 0});
  // time() projects the point onto the line and clamps the result to 0..1, so the distance of 10
  // to the side has no effect and points beyond either end give 1 or 0.
  EXPECT_DOUBLE_EQ(line.time({150, 10}), 1.0);
  EXPECT_DOUBLE_EQ(line.time({-50, 10}), 0.0);
  EXPECT_DOUBLE_EQ(line.time({25, 10}), 0.25);
  // Both arguments of seg() are positions on the piece, not a start and a length: 0.25 to 0.5 ends
  // at x = 50.
  EXPECT_EQ(line.seg(0.25, 0.5).p1, Point(50, 0));
  // A quadratic is cut as the cubic it equals.
  const smoothSegment quad({0, 0}, {50, 100}, {100, 0});
  const smoothSegment half = quad.seg(0, 0.5);
  EXPECT_EQ(half.count, 4);
  // At t = 0.5 the curve is at ((0 + 2 * 50 + 100) / 4, (0 + 2 * 100 + 0) / 4) = (50, 50).
  EXPECT_NEAR(half.p3.x, 50, 1e-9);
  EXPECT_NEAR(half.p3.y, 50, 1e-9);
  // len() adds up the control polygon, about 223.6 here. length() follows the curve and so falls
  // between the chord, 100, and that sum.
  EXPECT_NEAR(quad.len(), 2 * std::hypot(50, 100), 1e-9);
  EXPECT_GT(quad.length(), 100);
  EXPECT_LT(quad.length(), quad.len());
  // Cutting an empty segment yields another empty one.
  EXPECT_EQ(smoothSegment().seg(0, 1).count, 0);
}

TEST(SmoothSegment, MixedListWritesNodesOfEachKind) {
  const SegmentList list = {smoothSegment({0, 0}, {100, 0}), smoothSegment({100, 0}, {150, 50}, {100, 100}),
                            smoothSegment({100, 100}, {60, 120}, {20, 120}, {0, 0})};
  ku::Contour c;
  effects::segmentsToContour(list, c);
  // Control points are written as Off or Cubic nodes, and each piece ends in a Line node, curves
  // included. The last node repeats the starting point instead of being dropped.
  const std::vector<Node::Kind> kinds = {Node::Move, Node::Line, Node::Off, Node::Line,
                                         Node::Cubic, Node::Cubic, Node::Line};
  ASSERT_EQ(c.nodes.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(c.nodes[i].kind, kinds[i]) << i;
    EXPECT_FALSE(c.nodes[i].smooth);
  }
  EXPECT_EQ(c.nodes.back().point, c.nodes.front().point);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
