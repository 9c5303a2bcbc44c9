#include <gtest/gtest.h>

#include "outline/geometry.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;

namespace {

Bez line(Pt a, Pt b) { return {a, b, b, b}; }

}  // namespace

TEST(IntersectSegments, LinesCrossingAtTheirMiddles) {
  Engine e;
  Bez sl, sr, tl, tr;
  ASSERT_TRUE(intersectSegments(e, line({-1, 1}, {1, 1}), line({0.12345, 0}, {0.12345, 2}), sl, sr, tl, tr));
  const Pt x{0.123, 1};
  EXPECT_EQ(sl.p3, x);
  EXPECT_EQ(sr.p0, x);
  EXPECT_EQ(tl.p3, x);
  EXPECT_EQ(tr.p0, x);
  EXPECT_EQ(sl.p0, (Pt{-1, 1}));
  EXPECT_EQ(tr.p3, (Pt{0.12345, 2}));
}

TEST(IntersectSegments, NoCrossing) {
  struct Case {
    const char* name;
    Bez s, t;
  };
  const Case cases[] = {
      {"lines meeting only at a shared end", line({0, 0}, {5, 5}), line({5, 5}, {10, 0})},
      {"identical curves", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
      {"disjoint boxes", line({0, 0}, {1, 1}), line({2, 2}, {3, 3})},
      {"parallel lines", line({0, 0}, {10, 0}), line({0, 1}, {10, 1})},
      {"curves touching at a shared end", {{0, 0}, {0, 5}, {5, 10}, {10, 10}}, {{10, 10}, {15, 10}, {20, 5}, {20, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    Bez sl, sr, tl, tr;
    EXPECT_FALSE(intersectSegments(e, c.s, c.t, sl, sr, tl, tr));
  }
}

TEST(IntersectSegments, EndOnTheOtherCurve) {
  // The line ends on the middle of the curve: the curve is split there and
  // the line is not (its parameter is 1).
  Engine e;
  const Bez curve{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  Bez sl, sr, tl, tr;
  ASSERT_TRUE(intersectSegments(e, line({5, 0}, {5, 7.5}), curve, sl, sr, tl, tr));
  EXPECT_EQ(sl.p3, (Pt{5, 7.5}));
  EXPECT_EQ(sr.p0, sr.p3);  // nothing after the line's end
  EXPECT_EQ(tl.p3, (Pt{5, 7.5}));
  EXPECT_EQ(tr.p3, (Pt{10, 0}));
}

TEST(IntersectSegments, CrossingNextToAnEndMovesOntoIt) {
  Engine e;
  Bez sl, sr, tl, tr;
  // T crosses S 0.002 from S's start.
  ASSERT_TRUE(intersectSegments(e, line({0, 0}, {10, 0}), line({0.002, -5}, {0.002, 5}), sl, sr, tl, tr));
  EXPECT_EQ(sl.p3, (Pt{0, 0}));
  EXPECT_EQ(sl.p0, sl.p3);
  EXPECT_EQ(tl.p3, (Pt{0, 0}));
  EXPECT_EQ(tr.p0, (Pt{0, 0}));
}

TEST(IntersectSegments, CurvesCrossingTwice) {
  Engine e;
  const Bez arch{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  Bez sl, sr, tl, tr;
  ASSERT_TRUE(intersectSegments(e, arch, line({-1, 3}, {11, 3}), sl, sr, tl, tr));
  EXPECT_NEAR(sl.p3.y, 3, 1e-9);
  // The left piece of the line still crosses the arch's other side, or the
  // right piece does: one more test finds it.
  Bez a, b, c, d;
  const bool again = intersectSegments(e, sr, tl, a, b, c, d) || intersectSegments(e, sr, tr, a, b, c, d) ||
                     intersectSegments(e, sl, tl, a, b, c, d) || intersectSegments(e, sl, tr, a, b, c, d);
  EXPECT_TRUE(again);
  EXPECT_NEAR(a.p3.y, 3, 1e-9);
}

}}  // namespace KESTREL_UNITY_ID
