#include <gtest/gtest.h>

#include "outline/geometry.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using pathtest::polygons;

namespace {

Bez line(Pt a, Pt b) { return {a, b, b, b}; }

}  // namespace

TEST(ChooseByTurn, LeftmostAndRightmost) {
  // A horizontal line arrives at (0, 0) from the left; candidates (as curves
  // ending at the vertex) leave upward and downward.
  const Bez incoming = line({-10, 0}, {0, 0});
  const std::vector<Bez> candidates = {line({0, -10}, {0, 0}), line({0, 10}, {0, 0}), line({10, 0}, {0, 0})};
  EXPECT_EQ(chooseByTurn(candidates, 1, incoming), 1);  // up
  EXPECT_EQ(chooseByTurn(candidates, 0, incoming), 0);  // down
  EXPECT_EQ(chooseByTurn({line({5, 5}, {0, 0})}, 0, incoming), 0);
  EXPECT_EQ(chooseByTurn({}, 0, incoming), -1);
  // A sharp turn back to the left beats a plain left turn.
  const std::vector<Bez> back = {line({0, 10}, {0, 0}), line({-10, 1}, {0, 0})};
  EXPECT_EQ(chooseByTurn(back, 1, incoming), 1);
}

TEST(ContourRelation, Cases) {
  Engine e;
  const auto big = pathtest::squareCw(0, 0, 10, 10);
  struct Case {
    const char* name;
    std::vector<Pt> a, b;
    int relation;
  };
  const Case cases[] = {
      {"sharing only a corner", pathtest::squareCw(0, 0, 1, 1), pathtest::squareCw(1, 1, 2, 2), 2},
      {"identical", big, big, 1},
      {"disjoint", pathtest::squareCw(0, 0, 1, 1), pathtest::squareCw(3, 0, 4, 1), 0},
      {"small inside large", pathtest::squareCw(2, 2, 4, 4), big, 4},
      {"large around small", big, pathtest::squareCw(2, 2, 4, 4), 6},
      {"sharing a corner and running along the large one's sides", pathtest::squareCw(0, 0, 4, 4), big, 2},
      {"small inside, entering from a corner", {{0, 0}, {1, 3}, {3, 1}}, big, 5},
      {"large around small entering from a corner", big, {{0, 0}, {1, 3}, {3, 1}}, 7},
      {"crossing", pathtest::squareCw(0, 0, 2, 2), {{0, 0}, {-1, 2}, {1, 3}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApuPath* a = polygons(e, {c.a});
    ApuPath* b = polygons(e, {c.b});
    EXPECT_EQ(contourRelation(e, a->first, b->first), c.relation);
  }
}

}}  // namespace KESTREL_UNITY_ID
