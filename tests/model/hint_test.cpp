#include "model/hint.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

using ku::Hint;
using ku::Matrix;

TEST(Hint, GhostsAndEdges) {
  double low = 0, high = -1;
  EXPECT_TRUE(Hint(500, -21, true).isGhost());
  EXPECT_TRUE(Hint(500, -21, true).edges(low, high));
  EXPECT_EQ(low, 479);
  EXPECT_EQ(high, -1);  // untouched for a single edge
  EXPECT_TRUE(Hint(500, -20, true).edges(low, high));
  EXPECT_EQ(low, 500);

  EXPECT_FALSE(Hint(500, -20, false).isGhost());
  EXPECT_FALSE(Hint(100, -30, true).edges(low, high));
  EXPECT_EQ(low, 70);
  EXPECT_EQ(high, 100);

  EXPECT_TRUE(Hint("a", "", false).isGhost());
  EXPECT_FALSE(Hint("a", "b", false).isGhost());
}

TEST(Hint, ReverseIsItsOwnInverse) {
  Hint h(100, 30, false);
  h.reverse();
  EXPECT_EQ(h.position, 130);
  EXPECT_EQ(h.width, -30);
  h.reverse();
  EXPECT_EQ(h.position, 100);
  EXPECT_EQ(h.width, 30);

  Hint linked("n1", "n2", true);
  linked.reverse();
  EXPECT_EQ(linked.firstNode, "n2");
  EXPECT_EQ(linked.secondNode, "n1");
  Hint ghost(500, -20, true);
  ghost.reverse();
  EXPECT_EQ(ghost, Hint(500, -20, true));
}

TEST(Hint, TransformUsesOnlyItsAxis) {
  const Matrix m(2, 5, 7, 3, 10, 20);
  EXPECT_EQ(Hint(100, 30, true).transformed(m), Hint(320, 90, true));
  EXPECT_EQ(Hint(100, 30, false).transformed(m), Hint(210, 60, false));
  EXPECT_EQ(Hint(100, -21, true).transformed(m), Hint(320, -21, true));  // ghost widths stay
}

TEST(Hint, Overlaps) {
  EXPECT_TRUE(Hint(100, 30, true).overlaps(Hint(140, -10, true)));
  EXPECT_FALSE(Hint(100, 30, true).overlaps(Hint(131, 10, true)));
  EXPECT_TRUE(ku::rangesOverlap(10.9, 0, 10.2, 20));  // both truncate to 10
  EXPECT_FALSE(ku::rangesOverlap(0, 9.9, 10.2, 20));
}

}}  // namespace KESTREL_UNITY_ID
