#include "model/curves/curveparts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

// The least tolerance under which both halves pass, found with the general
// test alone: the first double at which it answers yes.
double leastPassingTolerance(const Curve& c, const Point& a, const Point& mid, const Point& b) {
  auto passes = [&](double tolerance) {
    return ku::quadraticFits(c, 0.0, 0.5, c.p0, a, mid, tolerance) && ku::quadraticFits(c, 0.5, 1.0, mid, b, c.p3, tolerance);
  };
  std::uint64_t low = 0, high = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max());
  if (!passes(std::bit_cast<double>(high))) return std::numeric_limits<double>::infinity();
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (passes(std::bit_cast<double>(middle)))
      high = middle;
    else
      low = middle + 1;
  }
  return std::bit_cast<double>(low);
}

TEST(CurveParts, HalvesAnswerAsTheGeneralTestToTheLastBit) {
  // Fractional points (as scaled components give) and points far from the
  // origin, where every rounding of the cut shows in the distances.
  struct Case {
    Curve c;
    Point a, b;
  };
  const Case cases[] = {
      {Curve(Point(0, 0), Point(40, 80), Point(90, 70), Point(120, 0)), Point(30, 60), Point(95, 50)},
      {Curve(Point(0.1, 0.7), Point(13.3, 41.9), Point(77.7, 42.1), Point(101.3, -0.3)), Point(10.1, 31.3), Point(83.9, 31.7)},
      {Curve(Point(-3.3e4, 1.7e4), Point(-3.29e4 + 0.1, 1.71e4), Point(-3.27e4, 1.7e4 + 0.3), Point(-3.26e4 - 0.7, 1.69e4)),
       Point(-3.2925e4, 1.7075e4), Point(-3.2675e4 + 0.1, 1.7e4 + 0.2)},
      {Curve(Point(1.0 / 3, 2.0 / 3), Point(5.0 / 7, 11.0 / 3), Point(13.0 / 9, 4.0 / 7), Point(17.0 / 3, 1.0 / 11)),
       Point(0.6, 2.8), Point(2.1, 0.5)},
      {Curve(Point(0, 0), Point(0, 0), Point(0, 0), Point(0, 0)), Point(0, 0), Point(0, 0)},
      {Curve(Point(-0.0, 5), Point(-0.0, 9), Point(4, -0.0), Point(8, -0.0)), Point(-0.0, 8), Point(3, -0.0)},
  };
  for (const Case& k : cases) {
    const Point mid = (k.a + k.b) / 2.0;
    const double least = leastPassingTolerance(k.c, k.a, mid, k.b);
    ASSERT_TRUE(std::isfinite(least));
    EXPECT_TRUE(ku::halvesFit(k.c, k.a, mid, k.b, least)) << k.c.p1.x;
    if (least > 0.0) {
      EXPECT_FALSE(ku::halvesFit(k.c, k.a, mid, k.b, std::nextafter(least, 0.0))) << k.c.p1.x;
    }
    EXPECT_FALSE(ku::halvesFit(k.c, k.a + Point(0, 1), mid, k.b, 0.0));
  }
}

TEST(CurveParts, HalvesOfAnInfiniteCurveAnswerAsTheGeneralTest) {
  const double inf = std::numeric_limits<double>::infinity();
  const Point a(1, 1), b(2, 1), mid(1.5, 1);
  for (const Curve& c : {Curve(Point(0, 0), Point(inf, 1), Point(2, 1), Point(3, 0)),
                         Curve(Point(0, 0), Point(1, 1), Point(2, -inf), Point(3, 0))}) {
    for (double tolerance : {1.0, inf}) {
      const bool general = ku::quadraticFits(c, 0.0, 0.5, c.p0, a, mid, tolerance) &&
                           ku::quadraticFits(c, 0.5, 1.0, mid, b, c.p3, tolerance);
      EXPECT_EQ(ku::halvesFit(c, a, mid, b, tolerance), general);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
