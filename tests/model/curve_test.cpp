#include "model/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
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

TEST(Curve, FlattenKeepsSteppedPointsInOrderAndAlwaysTheLast) {
  // The exact box relies on this: flatten gives only points stepPoints
  // gives (bit for bit, in order, none equal to the start), always the last
  // of them that differs from the start, and never more than the step cap.
  const Curve cases[] = {
      Curve(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0)),
      Curve(Point(0, 0), Point(10, 0), Point(20, 0), Point(30, 0)),          // one straight run
      Curve(Point(0, 0), Point(100, 0), Point(-50, 0), Point(20, 0)),        // out and back on a line
      Curve(Point(5, 5), Point(60, 90), Point(-40, 90), Point(5, 5)),        // a loop back to its start
      Curve(Point(0, 0), Point(0.5, 0.5), Point(1, 0.5), Point(1, 0)),       // too short to step
      Curve(Point(0, 0), Point(0.5, 0.5), Point(0.5, 0.2), Point(0, 0)),     // too short, ends at its start
      Curve(Point(0.1, 0.7), Point(1.3, 2.9), Point(3.1, 2.3), Point(4.7, 0.3)),
      Curve(Point(1e6 / 7, 1e6 / 3), Point(2e6 / 7, 1e6), Point(3e6 / 7, -1e6), Point(1e6, 1e6 / 9)),
      Curve(Point(0, 0), Point(std::nan(""), 3), Point(40, 40), Point(80, 0)),
  };
  const Point guard(-12345.5, 678.25);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    for (const int cap : {-3, 1, 2, 8, 40, 1000}) {
      SCOPED_TRACE(testing::Message() << "curve " << k << " cap " << cap);
      const Curve& c = cases[k];
      const int room = std::min(std::max(cap, 1), Curve::kMaxSteps);
      std::vector<Point> stepped(room + 1, guard), flat(room + 1, guard);
      const int n = c.stepPoints(stepped.data(), cap);
      const int m = c.flatten(flat.data(), cap);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, room);
      ASSERT_LE(m, room);
      EXPECT_EQ(stepped[room], guard);
      EXPECT_EQ(flat[room], guard);
      Curve::Step withSteps[Curve::kMaxSteps];
      ASSERT_EQ(c.flattenWithSteps(withSteps, cap), m);
      auto same = [](const Point& a, const Point& b) {
        return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0;
      };
      int at = 0;
      for (int i = 0; i < m; ++i) {
        while (at < n && !(same(stepped[at], flat[i]) && !(stepped[at] == c.p0))) ++at;
        ASSERT_LT(at, n) << "flattened point " << i << " is not a later stepped point";
        EXPECT_TRUE(same(Point(withSteps[i].x, withSteps[i].y), flat[i]));
        EXPECT_EQ(withSteps[i].step, at + 1);
        ++at;
      }
      int last = n - 1;
      while (last >= 0 && stepped[last] == c.p0) --last;
      if (last < 0)
        EXPECT_EQ(m, 0);
      else
        ASSERT_TRUE(m > 0 && same(flat[m - 1], stepped[last]));
      // Stepped points lie on the curve, at equal parameter steps.
      for (int i = 0; i < n && std::isfinite(stepped[i].x); ++i) {
        const Point on = c.point(double(i + 1) / n);
        const double size = 1.0 + std::fabs(on.x) + std::fabs(on.y);
        EXPECT_NEAR(stepped[i].x, on.x, 1e-9 * size);
        EXPECT_NEAR(stepped[i].y, on.y, 1e-9 * size);
      }
    }
  }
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
