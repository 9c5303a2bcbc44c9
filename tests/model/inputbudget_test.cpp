#include "model/inputbudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// A step that would pass what the input allows makes nothing: what fit
// stays counted, a later step that fits still may, and the line names
// each kind of thing left out once.
TEST(InputBudget, AStepPastTheAllowanceIsLeftOutAndNamedOnce) {
  ku::InputBudget budget(100000);  // 1 048 576 and 32 entries a byte
  ASSERT_EQ(budget.allowed(), 4248576u);
  EXPECT_TRUE(budget.charge(4048576, "class cells"));
  EXPECT_FALSE(budget.charge(300000, "glyph pairs"));
  EXPECT_FALSE(budget.charge(250000, "glyph pairs"));
  EXPECT_TRUE(budget.charge(200000, "points"));
  EXPECT_FALSE(budget.charge(1, "points"));
  EXPECT_EQ(budget.left(), 0u);
  testsupport::LogCapture log;
  budget.log("kern");
  EXPECT_EQ(log.text(),
            "kern: left out past the 4248576 entries the input's 100000 bytes allow: glyph pairs, points\n");
}

// A font made in memory gets the floor; what an output may repeat never
// falls below its own floor, and the allowance saturates.
TEST(InputBudget, SmallAndHugeInputs) {
  EXPECT_EQ(ku::InputBudget().allowed(), std::uint64_t(1) << 20);
  EXPECT_EQ(ku::InputBudget(1000).repeatBytes(), std::uint64_t(64) << 10);
  EXPECT_EQ(ku::InputBudget(1 << 20).repeatBytes(), std::uint64_t(64) << 20);
  EXPECT_EQ(ku::InputBudget(UINT64_MAX / 2).allowed(), UINT64_MAX);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
