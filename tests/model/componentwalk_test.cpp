#include "model/componentwalk.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/glyph.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(ComponentWalk, BudgetCountsEveryVisit) {
  ku::ComponentWalk walk({.visits = 3});
  EXPECT_TRUE(walk.visit());
  EXPECT_TRUE(walk.visit());
  EXPECT_TRUE(walk.visit());
  EXPECT_FALSE(walk.visit());
  EXPECT_FALSE(walk.visit());
  EXPECT_EQ(walk.visits(), 5);
}

TEST(ComponentWalk, StepsHoldThePathAndStopBelowTheDepth) {
  ku::Glyph a, b, c;
  ku::ComponentWalk walk({.depth = 1});
  EXPECT_EQ(walk.depth(), -1);
  {
    const ku::ComponentWalk::Step root(walk, &a);
    ASSERT_TRUE(root);
    EXPECT_EQ(walk.depth(), 0);
    {
      const ku::ComponentWalk::Step child(walk, &b);
      ASSERT_TRUE(child);
      EXPECT_EQ(walk.path(), (std::vector<const ku::Glyph*>{&a, &b}));
      EXPECT_TRUE(walk.onPath(&a));
      EXPECT_FALSE(walk.onPath(&c));
      const ku::ComponentWalk::Step tooDeep(walk, &c);
      EXPECT_FALSE(tooDeep);
      EXPECT_EQ(walk.depth(), 1);
    }
    EXPECT_EQ(walk.path(), (std::vector<const ku::Glyph*>{&a}));
  }
  EXPECT_TRUE(walk.path().empty());
}

}}  // namespace KESTREL_UNITY_ID
