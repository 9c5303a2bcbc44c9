#include "model/componentwalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/glyph.h"

namespace { namespace KESTREL_UNITY_ID {

std::vector<const ku::Glyph*> pathOf(const ku::ComponentWalk& walk) {
  return {walk.path().begin(), walk.path().end()};
}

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
      EXPECT_EQ(pathOf(walk), (std::vector<const ku::Glyph*>{&a, &b}));
      EXPECT_TRUE(walk.onPath(&a));
      EXPECT_FALSE(walk.onPath(&c));
      const ku::ComponentWalk::Step tooDeep(walk, &c);
      EXPECT_FALSE(tooDeep);
      EXPECT_EQ(walk.depth(), 1);
    }
    EXPECT_EQ(pathOf(walk), (std::vector<const ku::Glyph*>{&a}));
  }
  EXPECT_TRUE(walk.path().empty());
}

// Short paths and few glyphs are kept in place, longer ones on the heap:
// walks of every length keep the same path, depth and points, entering and
// leaving across the change either way.
TEST(ComponentWalk, LongWalksKeepTheirPathAndGlyphs) {
  for (const std::size_t length : {1, 7, 8, 9, 10, 20}) {
    SCOPED_TRACE(length);
    std::vector<ku::Glyph> glyphs(length);
    // The budget shows the points of the distinct glyphs met.
    ku::ComponentWalk walk({.minPoints = 0, .pointsPerOwnPoint = 1000});
    std::vector<std::unique_ptr<ku::ComponentWalk::Step>> steps;
    std::vector<const ku::Glyph*> expected;
    for (const ku::Glyph& g : glyphs) {
      steps.push_back(std::make_unique<ku::ComponentWalk::Step>(walk, &g));
      expected.push_back(&g);
      EXPECT_EQ(pathOf(walk), expected);
      EXPECT_TRUE(walk.onPath(&g));
      EXPECT_TRUE(walk.addPoints(&g, 1));
      EXPECT_TRUE(walk.addPoints(&g, 1));
      EXPECT_EQ(walk.pointBudget(), 1000 * expected.size());
    }
    EXPECT_EQ(walk.depth(), static_cast<int>(length) - 1);
    // Every glyph met before is still known, whether kept in place or not.
    for (const ku::Glyph& g : glyphs) EXPECT_TRUE(walk.addPoints(&g, 1));
    EXPECT_EQ(walk.pointBudget(), 1000 * length);
    while (!steps.empty()) {
      steps.pop_back();
      expected.pop_back();
      EXPECT_EQ(pathOf(walk), expected);
      EXPECT_FALSE(walk.onPath(&glyphs[expected.size()]));
    }
    EXPECT_EQ(walk.depth(), -1);
    // Entered again after leaving, the path is built anew.
    const ku::ComponentWalk::Step root(walk, &glyphs.back());
    EXPECT_EQ(pathOf(walk), (std::vector<const ku::Glyph*>{&glyphs.back()}));
  }
}

}}  // namespace KESTREL_UNITY_ID
