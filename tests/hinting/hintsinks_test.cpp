#include <gtest/gtest.h>

#include "hinting/autohintglyph.h"
#include "hintingfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(HintSinks, MakeHintsNumbersAfterTheLayersHints) {
  ku::Layer layer = layerOf({box(0, 0, 80, 700)});
  layer.hints.emplace_back(10, 50, true);
  layer.hints.emplace_back(0, 80, false);
  layer.hintCommands.emplace_back(1, 0);
  MakeHints sink(&layer);
  sink.hint(100, 40, true);
  sink.hint(200, 40, true);
  sink.hintCommand(1, 0);
  sink.hintCommand(3, 7);
  sink.hintCommand(2, 1);
  ASSERT_EQ(layer.hints.size(), 4u);
  EXPECT_EQ(layer.hints[2], ku::Hint(100, 40, true));
  EXPECT_EQ(layer.hintCommands,
            (std::vector<ku::HintCommand>{{1, 0}, {1, 2, -1}, {3, 7, -1}, {2, 3, -1}}));
}

TEST(HintSinks, AddReplaceCommandReplacesEverything) {
  ku::Layer layer = layerOf({box(0, 0, 80, 700)});
  layer.hints.emplace_back(10, 50, true);
  layer.hintCommands.emplace_back(1, 0);
  AddReplaceCommand sink(&layer);
  EXPECT_TRUE(layer.hints.empty());
  EXPECT_TRUE(layer.hintCommands.empty());
  sink.hint(0, 80, false);
  sink.hintCommand(2, 0);
  EXPECT_EQ(layer.hints, (std::vector<ku::Hint>{ku::Hint(0, 80, false)}));
  EXPECT_EQ(layer.hintCommands, (std::vector<ku::HintCommand>{{2, 0, -1}}));
  AddReplaceCommand none(nullptr);
  none.hint(1, 2, true);  // no layer: nothing happens
}

}}  // namespace KESTREL_UNITY_ID
