#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "outline/pathengine.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using pathtest::polygons;
using pathtest::square;
using pathtest::squareCw;

namespace {

bool hasVertex(const std::vector<Pt>& c, Pt p) { return std::find(c.begin(), c.end(), p) != c.end(); }

}  // namespace

TEST(SimplifyPath, OverlappingSquaresBecomeOneOutline) {
  Engine e;
  ApuPath* p = polygons(e, {square(0, 0, 2, 2), square(1, 1, 3, 3)});
  ApuPath* r = simplifyPath(e, p, 1);
  ASSERT_TRUE(r) << e.reason();
  const auto v = pathtest::vertices(r);
  ASSERT_EQ(v.size(), 1u) << pathtest::describe(v);
  EXPECT_EQ(v[0].size(), 8u) << pathtest::describe(v);
  EXPECT_TRUE(hasVertex(v[0], {2, 1}));
  EXPECT_TRUE(hasVertex(v[0], {1, 2}));
  EXPECT_EQ(contourOrientation(r->first), 2);
  EXPECT_EQ(r->first->region, 1);
  EXPECT_NEAR(pathtest::area(r), -2 * 7, 1e-9);
  EXPECT_EQ(r->simplified, 1);
}

TEST(SimplifyPath, Cases) {
  struct Case {
    const char* name;
    std::vector<std::vector<Pt>> input;
    std::size_t contours;
    double twiceArea;  // of the result (interior on the right: negative)
    std::vector<std::int64_t> regions;
  };
  const Case cases[] = {
      {"square with a hole drawn the other way", {square(0, 0, 10, 10), squareCw(2, 2, 8, 8)}, 2, -2 * 64, {1, 1}},
      {"identical squares", {square(0, 0, 2, 2), square(0, 0, 2, 2)}, 1, -8, {1}},
      {"separate squares", {square(0, 0, 1, 1), square(3, 0, 4, 1)}, 2, -4, {1, 2}},
      {"nested squares drawn the same way", {square(0, 0, 10, 10), square(2, 2, 8, 8)}, 1, -200, {1}},
      {"hole touching the outer edge at one corner",
       {square(0, 0, 10, 10), {{5, 0}, {3, 2}, {5, 4}, {7, 2}}}, 2, -2 * (100 - 8), {1, 1}},
      {"squares sharing an edge", {square(0, 0, 2, 2), square(2, 0, 4, 2)}, 1, -16, {1}},
      // The two lobes meet at the crossing, traced as one outline.
      {"figure eight", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 1, -4, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    ApuPath* r = simplifyPath(e, polygons(e, c.input), 1);
    ASSERT_TRUE(r) << e.reason();
    const auto v = pathtest::vertices(r);
    EXPECT_EQ(v.size(), c.contours) << pathtest::describe(v);
    EXPECT_NEAR(pathtest::area(r), c.twiceArea, 1e-6) << pathtest::describe(v);
    std::vector<std::int64_t> regions;
    for (const ApuContour* k = r->first; k; k = k->next) regions.push_back(k->region);
    EXPECT_EQ(regions, c.regions);
  }
}

TEST(IntersectPaths, OverlapAndDisjoint) {
  Engine e;
  ApuPath* a = polygons(e, {square(0, 0, 2, 2)});
  ApuPath* b = polygons(e, {square(1, 0, 3, 2)});
  ApuPath* r = intersectPaths(e, a, b, 1);
  ASSERT_TRUE(r) << e.reason();
  EXPECT_EQ(pathtest::vertices(r).size(), 1u);
  EXPECT_NEAR(pathtest::area(r), -4, 1e-9);
  ApuPath* far = polygons(e, {square(5, 5, 6, 6)});
  ApuPath* none = intersectPaths(e, a, far, 1);
  ASSERT_TRUE(none) << e.reason();
  EXPECT_EQ(none->count, 0);
}

TEST(SimplifyPath, CrossingRoundedToGridAndEndsMerged) {
  {
    // Two thin triangles whose edges cross at x = 0.12345.
    Engine e;
    ApuPath* r = simplifyPath(e, polygons(e, {{{0.12345, 0}, {0.12345, 2}, {-1, 2}}, {{-1, 1}, {1, 1}, {1, 0.5}}}), 1);
    ASSERT_TRUE(r) << e.reason();
    bool found = false;
    for (const auto& c : pathtest::vertices(r)) found = found || hasVertex(c, {0.123, 1});
    EXPECT_TRUE(found) << pathtest::describe(pathtest::vertices(r));
  }
  struct Gap {
    double gap;
    bool merged;
  };
  for (const Gap g : {Gap{0.002, true}, Gap{0.003, false}}) {
    SCOPED_TRACE(g.gap);
    // Two squares whose corners nearly meet.
    Engine e;
    ApuPath* r = simplifyPath(e, polygons(e, {square(-1, -1, 0, 0), square(g.gap, g.gap, 1, 1)}), 1);
    ASSERT_TRUE(r) << e.reason();
    // Merged: the corners became one vertex that the outline visits twice.
    const auto v = pathtest::vertices(r);
    int near = 0;
    std::vector<Pt> seen;
    for (const auto& c : v)
      for (const Pt& p : c)
        if (std::fabs(p.x) < 0.01 && std::fabs(p.y) < 0.01) {
          ++near;
          if (!hasVertex(seen, p)) seen.push_back(p);
        }
    EXPECT_EQ(near, 2) << pathtest::describe(v);
    EXPECT_EQ(seen.size() == 1, g.merged) << pathtest::describe(v);
  }
}

TEST(SimplifyPath, OpenContourIgnored) {
  Engine e;
  ApuPath* p = newPath(e);
  pathMoveTo(e, p, 0, 0);
  pathLineTo(e, p, 5, 5);
  EXPECT_EQ(simplifyPath(e, p, 1), nullptr);
  EXPECT_FALSE(e.failed());
}

}}  // namespace KESTREL_UNITY_ID
