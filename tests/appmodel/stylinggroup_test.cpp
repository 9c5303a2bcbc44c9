#include "appmodel/stylinggroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "appmodel/ctargetitem.h"
#include "appsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using appsupport::makeTarget;

// The group of the manager that bears the name, or null.
const StylingGroup* groupNamed(const StylingGroupManager& m, const QString& name) {
  for (const StylingGroup& g : m.groups)
    if (g.name == name) return &g;
  return nullptr;
}

TEST(StylingGroup, SecondRegularMovesToTheBoldSlotByWeight) {
  struct Case {
    double firstWeight, secondWeight;
    int firstSlv, secondSlv;
  } cases[] = {
      {400, 700, 0, 2},  // the heavier one added second becomes Bold
      {700, 400, 2, 0},  // the heavier one already there becomes Bold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstWeight) + " then " + std::to_string(c.secondWeight));
    CTargetItem a = makeTarget("Sans", "A", "Sans", 0, c.firstWeight);
    CTargetItem b = makeTarget("Sans", "B", "Sans", 0, c.secondWeight);
    StylingGroupManager m;
    m.addTarget(&a, true, true);
    m.addTarget(&b, true, true);
    ASSERT_EQ(m.groups.size(), 1);
    EXPECT_EQ(a.slv, c.firstSlv);
    EXPECT_EQ(b.slv, c.secondSlv);
    EXPECT_EQ(m.groups[0].styleSlots[c.firstSlv], &a);
    EXPECT_EQ(b.sgn, "Sans");
    EXPECT_FALSE(a.nameFlag || b.nameFlag);
  }
}

// A second font of the same weight (a copy of a listed font, or another
// nameless font) is no bold: the listed one keeps its slot and its link
// value, the newcomer goes to a numbered group of its own.
TEST(StylingGroup, AnEqualWeightNewcomerLeavesTheListedFontItsSlot) {
  struct Case {
    int slv;
    bool rename;
    const char* newcomerGroup;
  } cases[] = {
      {0, true, "Sans 2"},
      {1, true, "Sans 2"},
      {0, false, "Sans"},  // rename off: only flagged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slv) + (c.rename ? " rename" : " no rename"));
    CTargetItem listed = makeTarget("Sans", "A", "Sans", c.slv, 400);
    CTargetItem copy = makeTarget("Sans", "A", "Sans", c.slv, 400);
    StylingGroupManager m;
    m.addTarget(&listed, c.rename, true);
    m.addTarget(&copy, c.rename, true);
    EXPECT_EQ(listed.slv, c.slv);
    EXPECT_EQ(copy.slv, c.slv);
    EXPECT_EQ(m.groups[0].styleSlots[c.slv], &listed);
    EXPECT_EQ(m.groups[0].styleSlots[c.slv ^ 2], nullptr);
    EXPECT_EQ(listed.sgn, "Sans");
    EXPECT_FALSE(listed.nameFlag);
    EXPECT_EQ(copy.sgn, c.newcomerGroup);
    EXPECT_TRUE(copy.nameFlag);
  }
}

TEST(StylingGroup, ItalicPairsWithBoldItalicAndAFullPairRefuses) {
  CTargetItem italic = makeTarget("Sans", "I", "Sans", 1, 400);
  CTargetItem boldItalic = makeTarget("Sans", "BI", "Sans", 1, 700);
  CTargetItem third = makeTarget("Sans", "X", "Sans", 3, 900);
  StylingGroup g(&italic);
  EXPECT_TRUE(g.setStyle(&boldItalic));
  EXPECT_EQ(boldItalic.slv, 3);
  EXPECT_FALSE(g.setStyle(&third));
  EXPECT_EQ(third.slv, 3);  // nothing changed
  EXPECT_EQ(g.styleSlots[3], &boldItalic);
  EXPECT_TRUE(g.setStyle(nullptr));
}

// A Regular target for a group whose Regular and Bold slots are taken.
struct Crowded {
  CTargetItem regular = makeTarget("Sans", "R", "Sans", 0, 400);
  CTargetItem bold = makeTarget("Sans", "B", "Sans", 2, 700);
  StylingGroupManager m;
  Crowded() {
    m.addTarget(&regular, true, true);
    m.addTarget(&bold, true, true);
  }
};

TEST(StylingGroup, NoRoomJoinsTheDerivedGroupOrRenumbers) {
  {
    SCOPED_TRACE("derived group");
    Crowded c;
    CTargetItem light = makeTarget("Sans", "L", "Sans", 0, 300);
    light.weightName = "Light";
    c.m.addTarget(&light, true, true);
    EXPECT_EQ(light.sgn, "Sans Light");
    EXPECT_FALSE(light.nameFlag);
    ASSERT_NE(groupNamed(c.m, "Sans Light"), nullptr);
  }
  {
    SCOPED_TRACE("numbered group, then the next number");
    Crowded c;
    CTargetItem second = makeTarget("Sans", "R2", "Sans", 0, 400);
    CTargetItem secondBold = makeTarget("Sans", "B2", "Sans", 2, 700);
    CTargetItem third = makeTarget("Sans", "R3", "Sans", 0, 400);
    c.m.addTarget(&second, true, true);
    EXPECT_EQ(second.sgn, "Sans 2");
    EXPECT_TRUE(second.nameFlag);
    c.m.addTarget(&secondBold, true, true);
    EXPECT_EQ(secondBold.sgn, "Sans 2");  // found room by the numbered group
    c.m.addTarget(&third, true, true);
    EXPECT_EQ(third.sgn, "Sans 3");
    EXPECT_EQ(c.m.groups.size(), 3);
  }
  {
    SCOPED_TRACE("rename off");
    Crowded c;
    CTargetItem extra = makeTarget("Sans", "R2", "Sans", 0, 400);
    c.m.addTarget(&extra, false, true);
    EXPECT_EQ(extra.sgn, "Sans");
    EXPECT_TRUE(extra.nameFlag);
  }
  {
    SCOPED_TRACE("join off: numbered at once");
    Crowded c;
    CTargetItem light = makeTarget("Sans", "L", "Sans", 0, 300);
    light.weightName = "Light";
    c.m.addTarget(&light, true, false);
    EXPECT_EQ(light.sgn, "Sans 2");
  }
}

TEST(StylingGroup, RenumberingReplacesUpToThreeTrailingDigits) {
  const struct {
    const char* name;
    const char* renumbered;
  } cases[] = {
      {"Sans 12", "Sans 2"},
      {"Sans 999", "Sans 2"},
      {"Sans 1234", "Sans 1234 2"},  // four digits are part of the name
      {"Sans12", "Sans12 2"},        // no space before the digits
      {"A 2", "A 3"},                // "A 2" itself is full
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTargetItem r = makeTarget("Sans", "R", c.name, 0, 400);
    CTargetItem b = makeTarget("Sans", "B", c.name, 2, 700);
    CTargetItem extra = makeTarget("Sans", "X", c.name, 0, 400);
    StylingGroupManager m;
    m.addTarget(&r, true, false);
    m.addTarget(&b, true, false);
    m.addTarget(&extra, true, false);
    EXPECT_EQ(extra.sgn, c.renumbered);
    EXPECT_TRUE(extra.nameFlag);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
