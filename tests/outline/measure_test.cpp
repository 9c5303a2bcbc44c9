#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

#include "outline/geometry.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using pathtest::polygons;

namespace {

// A circle-like outline of four cubics, radius 10 around the origin.
ApuPath* circle(Engine& e) {
  ApuPath* round = newPath(e);
  const double k = 0.5523 * 10;
  pathMoveTo(e, round, 10, 0);
  pathCurveTo(e, round, 10, -k, k, -10, 0, -10);
  pathCurveTo(e, round, -k, -10, -10, -k, -10, 0);
  pathCurveTo(e, round, -10, k, -k, 10, 0, 10);
  pathCurveTo(e, round, k, 10, 10, k, 10, 0);
  pathClosePath(e, round);
  return round;
}

}  // namespace

TEST(Winding, Cases) {
  Engine e;
  // A diamond drawn clockwise (interior on the right): +1 inside.
  ApuPath* diamond = polygons(e, {{{0, -2}, {-2, 0}, {0, 2}, {2, 0}}});
  ApuPath* square = polygons(e, {pathtest::squareCw(0, 0, 2, 2)});
  struct Case {
    const char* name;
    const ApuPath* path;
    double x, y;
    int winding;
  };
  const Case cases[] = {
      {"inside", diamond, 0.5, 0.5, 1},
      {"level with the left vertex, the outline rising through it", diamond, 1, 0, 1},
      {"level with the right vertex, outside", diamond, 3, 0, 0},
      {"1e-9 outside the box", square, -1e-9, 1, 0},
      {"outside", square, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pathWinding(c.path, c.x, c.y), c.winding);
  }
  ApuPath* two = polygons(e, {pathtest::squareCw(0, 0, 2, 2), pathtest::squareCw(1, 1, 3, 3)});
  EXPECT_EQ(pathWinding(two, 1.5, 1.5), 2);
  // A curved contour.
  ApuPath* round = circle(e);
  EXPECT_EQ(pathWinding(round, 9.9, 0.5), 1);
  EXPECT_EQ(pathWinding(round, 7.2, 7.2), 0);
  EXPECT_EQ(pathWinding(round, 6.9, 6.9), 1);
}

TEST(Winding, NearTheTopOfAHump) {
  // A curve from a CJK glyph that rises to its top left of the sample
  // point: just above it the ray crosses the curve twice (no net count),
  // just below once. The pieces around the top must not leave half counts.
  const Bez hump{{971, 586}, {967.6666666666666, 590}, {965, 590.3333333333334}, {963, 587}};
  Pt r, l;
  ASSERT_TRUE(sidePoints(hump, 0.5, kEps / 2, r, l));
  EXPECT_EQ(curveWinding(hump, r.x, r.y), 0);
  EXPECT_EQ(curveWinding(hump, l.x, l.y), -2);
  for (double y : {589.25, 589.26, 589.27}) EXPECT_EQ(curveWinding(hump, 966.5005, y), 0) << y;
  EXPECT_EQ(curveWinding(hump, 966.5005, 589.24), -2);
}

// The count as the winding test made it before it stopped at pieces the
// point is clear of: halving until the point leaves a piece's box, the
// piece is tiny or 17 halvings deep, where the chord's middle decides.
void halvedToTheEnd(const Bez& q, double x, double y, int depth, int& left) {
  const double ylo = std::min({q.p0.y, q.c1.y, q.c2.y, q.p3.y});
  const double yhi = std::max({q.p0.y, q.c1.y, q.c2.y, q.p3.y});
  if (y < ylo || y > yhi || x < std::min({q.p0.x, q.c1.x, q.c2.x, q.p3.x})) return;
  const bool whollyLeft = x > std::max({q.p0.x, q.c1.x, q.c2.x, q.p3.x});
  if (!whollyLeft && depth <= 16 &&
      (std::fabs(q.p0.x - q.p3.x) >= kEps / 2 || std::fabs(q.p0.y - q.p3.y) >= kEps / 2)) {
    Bez a, b;
    splitCubic(q, 0.5, a, b);
    halvedToTheEnd(a, x, y, depth + 1, left);
    halvedToTheEnd(b, x, y, depth + 1, left);
    return;
  }
  int count = 0;
  if (q.p3.y > q.p0.y) {
    if (y >= q.p0.y && y <= q.p3.y) count = (y > q.p0.y) + (y < q.p3.y);
  } else if (q.p3.y < q.p0.y) {
    if (y >= q.p3.y && y <= q.p0.y) count = -((y > q.p3.y) + (y < q.p0.y));
  }
  if (x > (q.p0.x + q.p3.x) / 2) left += count;
}

// Pieces the point lies clear of count as their chords; the counts must be
// those of halving to the end, also for points a hair from the curve, on
// the level of its ends, beside curves so long that the halving stops at
// its depth limit, and beside lines.
TEST(Winding, CurveCountsAsHalvingToTheEnd) {
  std::mt19937_64 random(57);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const double size = i % 3 == 0 ? 100000 : 1000;
    auto point = [&] { return Pt{std::round(unit(random) * size), std::round(unit(random) * size)}; };
    const Pt p0 = point(), p3 = point();
    const Bez q = i % 4 == 0 ? chordForm(Bez{p0, p3, p3, p3}) : Bez{p0, point(), point(), p3};
    for (int k = 0; k < 40; ++k) {
      const Pt on = pointAt(q, unit(random));
      const double distance = std::pow(10.0, -4 + 5 * unit(random)), angle = unit(random) * 6.283185307179586;
      Pt at{on.x + distance * std::cos(angle), on.y + distance * std::sin(angle)};
      if (k % 4 == 1) at.y = q.p0.y;
      if (k % 4 == 2) at = Pt{on.x + distance, std::round(on.y)};
      int expected = 0;
      halvedToTheEnd(chordForm(q), at.x, at.y, 0, expected);
      ASSERT_EQ(curveWinding(q, at.x, at.y), expected)
          << "curve " << i << " (" << q.p0.x << " " << q.p0.y << ", " << q.c1.x << " " << q.c1.y << ", " << q.c2.x
          << " " << q.c2.y << ", " << q.p3.x << " " << q.p3.y << ") point " << at.x << " " << at.y;
      compared += expected != 0;
    }
  }
  EXPECT_GT(compared, 50000) << "about half the points should see the curve cross their ray";
}

TEST(Winding, IndexGivesWhatThePathGives) {
  Engine e;
  ApuPath* round = circle(e);
  // Overlapping, nested and flat contours, a curve, and vertices level
  // with band edges.
  ApuPath* mixed = polygons(e, {pathtest::squareCw(0, 0, 2, 2), pathtest::squareCw(1, 1, 3, 3),
                                pathtest::square(-5, -5, 5, 5), {{-4, 0}, {4, 0}, {0, 0}},
                                {{0, -2}, {-2, 0}, {0, 2}, {2, 0}}});
  ApuPath* merged = mergePaths(e, mixed, round);
  ApuPath* empty = newPath(e);
  ApuPath* flat = polygons(e, {{{-4, 1}, {4, 1}, {0, 1}}});
  const struct {
    const char* name;
    const ApuPath* path;
  } cases[] = {{"one curved contour", round},
               {"mixed contours", merged},
               {"no contour", empty},
               {"no height: one band", flat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindingIndex index(c.path);
    for (double y = -11; y <= 11; y += 0.25)
      for (double x = -11; x <= 11; x += 0.25)
        ASSERT_EQ(index.winding(x, y), pathWinding(c.path, x, y)) << x << ", " << y;
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (const auto& [x, y] : {std::pair{nan, 0.0}, std::pair{0.0, nan}, std::pair{inf, 1.0}, std::pair{1.0, -inf}})
      EXPECT_EQ(index.winding(x, y), pathWinding(c.path, x, y));
  }
}

TEST(Orientation, Cases) {
  Engine e;
  EXPECT_EQ(contourOrientation(polygons(e, {pathtest::squareCw(0, 0, 2, 2)})->first), 2);
  EXPECT_EQ(contourOrientation(polygons(e, {pathtest::square(0, 0, 2, 2)})->first), 0);
  EXPECT_EQ(contourOrientation(polygons(e, {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}})->first), 1);
  EXPECT_EQ(pathOrientation(e, polygons(e, {pathtest::square(0, 0, 2, 2), pathtest::squareCw(5, 0, 7, 2)})), 1);
  EXPECT_EQ(pathOrientation(e, polygons(e, {pathtest::square(0, 0, 2, 2), pathtest::square(5, 0, 7, 2)})), 0);
}

TEST(SegmentsEqual, Cases) {
  Engine e;
  const Bez a{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  struct Case {
    const char* name;
    Bez b;
    bool equal;
  };
  const Case cases[] = {
      {"the same curve reversed", reversed(a), true},
      {"controls 0.006 apart in all", {{0, 0}, {0.003, 10}, {10, 10.003}, {10, 0}}, true},
      {"controls 0.02 apart, the curve moved", {{0, 0}, {0.01, 10.01}, {10, 10}, {10, 0}}, false},
      {"another end", {{0, 0}, {0, 10}, {10, 10}, {10, 1}}, false},
      {"the same curve split differently (a line in two forms)", {{0, 0}, {0, 0}, {10, 0}, {10, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segmentsEqual(e, a, c.b), c.equal);
  }
  // A line in the line form and in the chord form coincide.
  EXPECT_TRUE(segmentsCoincide(e, {{0, 0}, {4, 0}, {4, 0}, {4, 0}}, {{4, 0}, {4, 0}, {0, 0}, {0, 0}}));
}

TEST(SidePointsAndProbes, Cases) {
  Pt r, l;
  ASSERT_TRUE(sidePoints({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 0.5, 0.01, r, l));
  EXPECT_NEAR(r.x, 5, 1e-12);
  EXPECT_LT(r.y, 0);  // right of a line running toward +x (y up)
  EXPECT_GT(l.y, 0);
  // A tangent shorter than the distance: no points.
  EXPECT_FALSE(sidePoints({{0, 0}, {0, 0}, {0.004, 0}, {0.004, 0}}, 0.5, 0.01, r, l));

  Engine e;
  const Bez q{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  CurveRecord start{q, 0, 1};
  EXPECT_FALSE(pointOnCurve(e, start, 0, 0, 0));  // its own start
  CurveRecord mid{q, 0, 1};
  ASSERT_TRUE(pointOnCurve(e, mid, 0, 5, 7.5));
  EXPECT_NEAR((mid.t0 + mid.t1) / 2, 0.5, 1e-3);
  EXPECT_LT(mid.t1 - mid.t0, 1e-3);
  CurveRecord off{q, 0, 1};
  EXPECT_FALSE(pointOnCurve(e, off, 0, 5, 6));

  const Pt p = probePoint(q, 1);
  const double d = std::max(std::fabs(p.x - 10), std::fabs(p.y)) + std::min(std::fabs(p.x - 10), std::fabs(p.y)) / 2;
  EXPECT_NEAR(d, 1, 0.05);
  EXPECT_DOUBLE_EQ(curveSize({{0, 0}, {0, 0}, {10, 0}, {10, 0}}), 10);
}

}}  // namespace KESTREL_UNITY_ID
