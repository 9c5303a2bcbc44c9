#include "model/designspace.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(DesignSpace, AxisShortNames) {
  const struct {
    const char* name;
    const char* tag;
  } cases[] = {{"WEIGHT", "Wt"}, {"OpticalSize", "Op"}, {"width", "Wd"}, {"Serif", "Sr"},
               {"wght", "wg"},   {"x", "x"},            {"", ""},        {"weights", "we"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ku::axisShortName(c.name), c.tag);
  }
  ku::Axis axis("Weight");
  EXPECT_EQ(axis.label, "Weight");
  EXPECT_EQ(axis.tag, "Wt");
  ASSERT_EQ(axis.firstPoints.size(), 2u);
  EXPECT_EQ(axis.firstPoints[1], ku::Point(1000, 1000));
  EXPECT_TRUE(axis.mapping.empty());
}

TEST(DesignSpace, NewSpaceHasOneUntitledMaster) {
  ku::DesignSpace space;
  EXPECT_TRUE(space.axes.empty());
  ASSERT_EQ(space.masters.size(), 1u);
  EXPECT_EQ(space.masters[0].name, "Untitled");
  EXPECT_EQ(space.masters[0].number, 1);
  EXPECT_EQ(space.masters[0].position, ku::DesignPosition(4, 0.0));
  EXPECT_EQ(space.axisIndex("Weight"), -1);
  space.axes.emplace_back("Weight");
  EXPECT_EQ(space.axisIndex("WEIGHT"), 0);
}

TEST(DesignSpace, BlendsMastersThroughTheMapping) {
  ku::DesignSpace space;
  ku::Axis axis("Weight");
  axis.mapping = {ku::Point(100, 0), ku::Point(900, 1)};
  space.axes = {axis};
  space.masters = {ku::Master{"Light", 1, ku::DesignPosition{0.0}}, ku::Master{"Bold", 0, ku::DesignPosition{1.0}}};

  ku::MasterWeights weights;
  weights.count = 2;
  weights.weights[0] = 0.25;
  weights.weights[1] = 0.75;
  ku::DesignPosition position;
  space.blendPosition(weights, position);
  EXPECT_DOUBLE_EQ(position[0], 700.0);

  // With count 1 the second master takes the first weight: 0.25 * 1.
  weights.count = 1;
  space.blendPosition(weights, position);
  EXPECT_DOUBLE_EQ(position[0], 300.0);

  // Below the first point the first segment is extended: -0.5 gives -300.
  space.masters = {ku::Master{"Low", 1, ku::DesignPosition{-0.5}}};
  weights.selectMaster(0);
  space.blendPosition(weights, position);
  EXPECT_DOUBLE_EQ(position[0], -300.0);
}

TEST(DesignSpace, InstanceNames) {
  ku::DesignSpace space;
  space.axes = {ku::Axis("Weight"), ku::Axis("Width")};
  EXPECT_EQ(space.instanceName(ku::DesignPosition{700, 100}), "Wt700 Wd100");

  ku::Axis optical;
  optical.name = "opticalsize";
  space.axes = {optical};
  EXPECT_EQ(space.instanceName(ku::DesignPosition{12}), "Op12");

  ku::Axis longTag("Contrast");
  longTag.tag = "Contrast";
  space.axes = {longTag, ku::Axis("Weight")};
  // Six characters of a tag at most; axes beyond the position count as 0.
  EXPECT_EQ(space.instanceName(ku::DesignPosition{3.4}), "Contra3 Wt0");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
