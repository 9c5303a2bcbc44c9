#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "outline/geometry.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;

TEST(NormaliseSegment, Cases) {
  struct Case {
    const char* name;
    Bez in;
    bool line;  // becomes the line form
  };
  const Case cases[] = {
      {"controls 0.0005 off the chord", {{0, 0}, {3, 0.0005}, {7, -0.0005}, {10, 0}}, true},
      {"one control 0.002 off", {{0, 0}, {3, 0.002}, {7, 0}, {10, 0}}, false},
      {"controls on the chord's line beyond its ends", {{0, 0}, {-5, 0}, {15, 0}, {10, 0}}, true},
      {"controls on the start", {{0, 0}, {0, 0}, {0, 0}, {10, 5}}, true},
      {"chord form", {{0, 0}, {0, 0}, {10, 5}, {10, 5}}, true},
      {"controls swapped onto the ends", {{0, 0}, {10, 5}, {0, 0}, {10, 5}}, true},
      {"a real curve", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},
      {"a closed loop", {{0, 0}, {0, 10}, {10, 10}, {0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bez q = c.in;
    normaliseSegment(q);
    EXPECT_EQ(q.c1 == q.p3 && q.c2 == q.p3, c.line);
    if (!c.line) {
      EXPECT_EQ(q.c1, c.in.c1);
      EXPECT_EQ(q.c2, c.in.c2);
    }
  }
}

TEST(NeedsSplit, CuspAndLoopAndPlainCurves) {
  const Bez cusp{{0, 0}, {100, 100}, {0, 100}, {100, 0}};
  EXPECT_TRUE(needsSplit(cusp));
  EXPECT_DOUBLE_EQ(minSpeedParameter(cusp), 0.5);
  const Bez loop{{0, 0}, {150, 100}, {-50, 100}, {100, 0}};
  EXPECT_TRUE(needsSplit(loop));
  const double t = minSpeedParameter(loop);
  EXPECT_GT(t, 0);
  EXPECT_LT(t, 1);
  EXPECT_FALSE(needsSplit({{0, 0}, {0, 50}, {50, 100}, {100, 100}}));
  EXPECT_FALSE(needsSplit({{0, 0}, {0, 0.0001}, {50, 100}, {100, 100}}));
  // Constant speed: no critical point of the squared speed.
  EXPECT_DOUBLE_EQ(minSpeedParameter({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0.5);
}

TEST(LoopMiddle, CurvesThatCrossThemselvesOrNot) {
  struct Case {
    const char* name;
    Bez q;
    bool loops;
  };
  const Case cases[] = {
      {"a symmetric loop", {{0, 0}, {150, 100}, {-50, 100}, {100, 0}}, true},
      // A stroker's loop at a sharp inner join, under a unit across, that
      // needsSplit lets through.
      {"a small loop at a join",
       {{358.61971386327264, 1062.4668575944336},
        {359.75690245630432, 1063.530679181463},
        {358.85508024920125, 1062.8865204621038},
        {359.41640786500011, 1063.1671842700032}},
       true},
      {"an arch", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},
      {"an S-curve", {{0, 0}, {10, 10}, {0, 10}, {10, 20}}, false},
      {"a cusp", {{0, 0}, {100, 100}, {0, 100}, {100, 0}}, false},
      {"a curve that turns back without closing its loop",
       {{315.5666458381337, -216.65918004651735},
        {315.27394644236131, -216.35979037884158},
        {315.88238478645974, -217.21079550464037},
        {315.55912683208226, -216.57113092054462}},
       false},
      {"a line", {{0, 0}, {0, 0}, {10, 5}, {10, 5}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double t = loopMiddle(c.q);
    if (!c.loops) {
      EXPECT_EQ(t, -1);
      continue;
    }
    ASSERT_GT(t, 0);
    ASSERT_LT(t, 1);
    // The halves split there cross each other away from where they meet:
    // a point of the first three quarters of one lies on the last three
    // quarters of the other.
    Bez l, r;
    splitCubic(c.q, t, l, r);
    double closest = 1e9;
    for (int i = 0; i <= 300; ++i)
      for (int j = 100; j <= 400; ++j) {
        const Pt d = pointAt(l, i / 400.0) - pointAt(r, j / 400.0);
        closest = std::min(closest, std::hypot(d.x, d.y));
      }
    EXPECT_LT(closest, 0.01 * curveSize(c.q));
  }
}

TEST(SolveCubic, Roots) {
  struct Case {
    double a, b, c, d;
    std::vector<double> roots;
  };
  const Case cases[] = {
      {1, -6, 11, -6, {1, 2, 3}},  // three real roots
      {1, 0, 0, -8, {2}},          // one real root
      {1, -3, 2, 0, {0, 1, 2}},    // d = 0: the root 0 and the quadratic's
      {0, 1, -3, 2, {1, 2}},       // a quadratic
      {0, 0, 2, -1, {0.5}},        // a linear equation
      {1e-120, 1, -3, 2, {1, 2}},  // a negligible cubic term
      {1, 0, 1, 1, {-0.6823278038280193}},
  };
  for (const Case& c : cases) {
    double r[3];
    const int n = solveCubic(c.a, c.b, c.c, c.d, r);
    std::vector<double> got(r, r + n);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), c.roots.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.roots[i], 1e-9);
  }
}

TEST(SplitCubic, HalvesMeetOnTheCurve) {
  const Bez chord{{0, 0}, {0, 0}, {10, 20}, {10, 20}};
  Bez l, r;
  splitCubic(chord, 0.3, l, r);
  EXPECT_EQ(l.p3, (Pt{3, 6}));
  EXPECT_TRUE(isChord(l));
  EXPECT_TRUE(isChord(r));
  const Bez q{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  splitCubic(q, 0.5, l, r);
  EXPECT_EQ(l.p3, (Pt{5, 7.5}));
  EXPECT_EQ(r.p0, l.p3);
  EXPECT_EQ(l.p0, q.p0);
  EXPECT_EQ(r.p3, q.p3);
}

}}  // namespace KESTREL_UNITY_ID
