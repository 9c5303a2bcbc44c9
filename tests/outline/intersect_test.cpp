#include <gtest/gtest.h>

#include <string>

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
    for (const bool careful : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (careful ? ", careful search" : ""));
      Engine e;
      e.careful = careful;
      Bez sl, sr, tl, tr;
      EXPECT_FALSE(intersectSegments(e, c.s, c.t, sl, sr, tl, tr));
    }
  }
}

// Pairs reduced from stroked glyphs whose merged outlines came out wrong.
TEST(IntersectSegments, CarefulSearchFindsCrossingsAtSharedVertices) {
  struct Case {
    const char* name;
    Bez s, t;
    Pt x;  // the crossing
  };
  const Case cases[] = {
      // The stroke of a ring as thick as the stroke: the inner edge of the
      // outer contour's band and the outer edge of the inner one's leave
      // the top of the ring together, run about a fifth of a unit apart and
      // cross at a shallow angle some 47 units on.
      {"edges running side by side from one vertex",
       {{199, 669}, {181.8842, 669}, {163.6231, 665.0926}, {148.8232, 658.7929}},
       {{148.9546, 658.8307}, {165.0008, 665.6573}, {180.6166, 669}, {199, 669}},
       {152.167, 660.153}},
      // A mitred join on a tight curve: the stroker's loop leaves the vertex
      // the curve before it ends at and crosses that curve.
      {"a loop from the vertex the other curve ends at",
       {{319.2489, -218.3599}, {315.74655977606437, -216.99787556199396}, {316.05283553639049, -217.15648265216282},
        {315.5666458381337, -216.65918004651735}},
       {{315.5666458381337, -216.65918004651735}, {315.27394644236131, -216.35979037884158},
        {315.88238478645974, -217.21079550464037}, {315.55912683208226, -216.57113092054462}},
       {315.633, -216.728}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.careful = true;
    Bez sl, sr, tl, tr;
    ASSERT_TRUE(intersectSegments(e, c.s, c.t, sl, sr, tl, tr));
    EXPECT_NEAR(sl.p3.x, c.x.x, 0.002);
    EXPECT_NEAR(sl.p3.y, c.x.y, 0.002);
    EXPECT_EQ(sl.p3, tl.p3);
    EXPECT_EQ(sr.p0, sl.p3);
    EXPECT_EQ(tr.p0, sl.p3);
    EXPECT_EQ(sl.p0, c.s.p0);
    EXPECT_EQ(sr.p3, c.s.p3);
    EXPECT_EQ(tl.p0, c.t.p0);
    EXPECT_EQ(tr.p3, c.t.p3);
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
