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

// The points a walk may gather grow with the distinct glyphs it meets (a
// glyph met again adds to the gathered points only), between the floor
// and the ceiling; once spent the walk stays spent.
TEST(ComponentWalk, PointBudgetFollowsTheGlyphsItMeets) {
  ku::Glyph a, b, c;
  struct Step {
    const ku::Glyph* glyph;
    std::uint64_t points;
    bool within;
    std::uint64_t budget;
  };
  const std::vector<Step> steps = {
      {&a, 10, true, 100},   // floor: 4 x 10 is below it
      {&a, 90, true, 100},   // 100 gathered, a met again
      {&b, 40, true, 200},   // own 50: 4 x 50
      {&b, 61, false, 200},  // 201 gathered
      {&c, 900, false, 200}, // spent stays spent
  };
  ku::ComponentWalk walk({.minPoints = 100, .pointsPerOwnPoint = 4, .maxPoints = 1000});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.points);
    EXPECT_EQ(walk.addPoints(s.glyph, s.points), s.within);
    EXPECT_EQ(walk.pointBudget(), s.budget);
    EXPECT_EQ(walk.spent(), !s.within);
  }
  // The ceiling holds whatever the glyphs hold.
  ku::ComponentWalk capped({.minPoints = 100, .pointsPerOwnPoint = 4, .maxPoints = 1000});
  EXPECT_TRUE(capped.addPoints(&a, 900));
  EXPECT_EQ(capped.pointBudget(), 1000u);
  EXPECT_FALSE(capped.addPoints(&a, 101));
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
