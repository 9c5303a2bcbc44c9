#include "model/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace { namespace KESTREL_UNITY_ID {

using ku::Curve;
using ku::Point;
using ku::Vector;

TEST(Curve, StraightCurveCollapsesToItsEnd) {
  const Curve c(Point(0, 0), Point(10, 0), Point(20, 0), Point(30, 0));
  Curve::Step out[Curve::kMaxSteps];
  ASSERT_EQ(c.flattenWithSteps(out, 40), 1);
  EXPECT_NEAR(out[0].x, 30, 1e-9);
  EXPECT_EQ(out[0].y, 0);
  EXPECT_EQ(out[0].step, 13);  // S = 300: 0.75 * sqrt(300) rounds to 13
}

TEST(Curve, TinyCurveIsOneStep) {
  Point out[Curve::kMaxSteps];
  ASSERT_EQ(Curve(Point(0, 0), Point(0.5, 0.5), Point(1, 0.5), Point(1, 0)).flatten(out, 40), 1);
  EXPECT_EQ(out[0], Point(1, 0));
  EXPECT_EQ(Curve(Point(0, 0), Point(0.5, 0.5), Point(0.5, 0.2), Point(0, 0)).flatten(out, 40), 0);
}

TEST(Curve, StepCapLimitsTheSteps) {
  const Curve c(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0));  // S = 30000
  Curve::Step out[Curve::kMaxSteps];
  ASSERT_EQ(c.flattenWithSteps(out, 8), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i].step, i + 1);
  EXPECT_EQ(c.flattenWithSteps(out, 1000), 40);
  // Every point lies on the curve: the midpoint of this arch is (50, 75).
  EXPECT_NEAR(out[19].x, 50, 1e-9);
  EXPECT_NEAR(out[19].y, 75, 1e-9);
}

TEST(Curve, FlatLengthAndTime) {
  EXPECT_TRUE(Curve(Point(0, 0), Point(10, 0), Point(20, 0), Point(30, 0)).flat(0.01));
  EXPECT_FALSE(Curve(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0)).flat(0.01));

  const Curve straight(Point(0, 0), Point(10, 0), Point(20, 0), Point(30, 0));
  EXPECT_NEAR(straight.length(3), 30, 1e-9);
  // A quarter circle approximation has length close to pi/2 * r.
  const double k = 0.5522847498 * 100;
  const Curve arc(Point(100, 0), Point(100, k), Point(k, 100), Point(0, 100));
  EXPECT_NEAR(arc.length(20), std::numbers::pi * 50, 0.1);

  const Curve arch(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0));
  EXPECT_NEAR(arch.time(Point(50, 80)), 0.5, 1e-9);
  EXPECT_EQ(Curve().time(Point(1, 1)), 0.0);
}

TEST(Vector, AngleDirectionAndTime) {
  EXPECT_DOUBLE_EQ(Vector(Point(0, 0), Point(0, -1)).angle(), 3 * std::numbers::pi / 2);
  EXPECT_EQ(Vector(Point(3, 3), Point(3, 3)).angle(), 0.0);
  EXPECT_EQ(Vector(Point(1, 1), Point(1, 1)).direction(), Point(0, 0));
  EXPECT_EQ(Vector(Point(0, 0), Point(10, 0)).time(Point(2.5, 4)), 0.25);
  EXPECT_EQ(Vector(Point(0, 0), Point(10, 0)).time(Point(-5, 0)), 0.0);
  EXPECT_EQ(Vector(Point(0, 0), Point(10, 0)).time(Point(50, 0)), 1.0);
  const Vector centred(Point(5, 5), 10, std::numbers::pi / 2);
  EXPECT_NEAR(centred.start.y, 0, 1e-12);
  EXPECT_NEAR(centred.end.y, 10, 1e-12);
  EXPECT_EQ(centred.middle(), Point(5, 5));
}

TEST(Vector, IntersectsLinesNotSegments) {
  Point hit(-1, -1);
  EXPECT_FALSE(Vector(Point(0, 0), Point(1, 1)).intersect(Vector(Point(0, 1), Point(1, 2)), hit));
  EXPECT_EQ(hit, Point(-1, -1));
  ASSERT_TRUE(Vector(Point(0, 0), Point(1, 1)).intersect(Vector(Point(10, 0), Point(9, 1)), hit));
  EXPECT_DOUBLE_EQ(hit.x, 5);
  EXPECT_DOUBLE_EQ(hit.y, 5);
}

}}  // namespace KESTREL_UNITY_ID
