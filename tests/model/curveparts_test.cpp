#include "model/curves/curveparts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Curve;
using ku::Point;

TEST(CurveParts, SegmentFollowsTheCurve) {
  const Curve c(Point(0, 0), Point(100, 300), Point(400, -200), Point(500, 100));
  EXPECT_EQ(ku::curveSegment(c, 0.0, 1.0), c);
  EXPECT_EQ(ku::curvePoint(c, 0.0), c.p0);
  EXPECT_EQ(ku::curvePoint(c, 1.0), c.p3);
  const double spans[][2] = {{0.0, 0.5}, {0.25, 0.8}, {0.9, 0.3}};
  for (const auto& span : spans) {
    const Curve s = ku::curveSegment(c, span[0], span[1]);
    for (double u : {0.0, 0.3, 0.5, 1.0}) {
      const Point expected = ku::curvePoint(c, span[0] + u * (span[1] - span[0]));
      EXPECT_LT((ku::curvePoint(s, u) - expected).length(), 1e-9) << span[0] << ' ' << u;
    }
  }
}

TEST(CurveParts, DirectionIsTheUnitTangent) {
  const Curve c(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0));
  EXPECT_EQ(ku::curveDirection(c, 0.0), Point(0, 1));
  EXPECT_EQ(ku::curveDirection(c, 1.0), Point(0, -1));
  EXPECT_EQ(ku::curveDirection(c, 0.5), Point(1, 0));
  // A control on its end point leaves no tangent there.
  EXPECT_EQ(ku::curveDirection(Curve(Point(0, 0), Point(0, 0), Point(5, 5), Point(9, 0)), 0.0),
            Point(0, 0));
}

TEST(CurveParts, FitTestMeasuresTheRaisedQuadratic) {
  const Point q0(0, 0), q1(50, 100), q2(100, 0);
  const Curve exact(q0, (q0 + 2.0 * q1) / 3.0, (q2 + 2.0 * q1) / 3.0, q2);
  EXPECT_TRUE(ku::quadraticFits(exact, 0.0, 1.0, q0, q1, q2, 0.0));
  // End points count in full, inner controls by three quarters.
  EXPECT_TRUE(ku::quadraticFits(exact, 0.0, 1.0, q0 + Point(0, 1.4), q1, q2, 2.0));
  EXPECT_FALSE(ku::quadraticFits(exact, 0.0, 1.0, q0 + Point(0, 1.5), q1, q2, 2.0));
  Curve moved = exact;
  moved.p1 += Point(0, 1.8);  // 0.75 * 1.8 = 1.35, squared 1.82
  EXPECT_TRUE(ku::quadraticFits(moved, 0.0, 1.0, q0, q1, q2, 2.0));
  moved.p1 += Point(0, 0.2);  // 0.75 * 2.0 = 1.5, squared 2.25
  EXPECT_FALSE(ku::quadraticFits(moved, 0.0, 1.0, q0, q1, q2, 2.0));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
