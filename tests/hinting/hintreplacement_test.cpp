#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hintingfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

std::string describe(const ku::Layer& layer) {
  HintListing listing;
  for (const ku::Hint& h : layer.hints)
    listing.hint(h.position, h.width, h.horizontal);
  for (const ku::HintCommand& c : layer.hintCommands)
    listing.hintCommand(c.code, c.argument);
  return listing.text;
}

// Two boxes side by side whose horizontal stems [0, 100] and [50, 150]
// overlap, and one vertical stem.
ku::Layer overlapping() {
  ku::Layer layer = layerOf({box(0, 0, 300, 100), box(400, 50, 700, 150)});
  layer.hints.emplace_back(0, 100, true);
  layer.hints.emplace_back(400, 300, false);
  layer.hints.emplace_back(50, 100, true);
  return layer;
}

}  // namespace

TEST(HintReplacement, OverlappingHintsAreSplitAtTheFirstPointTouchingTheSecond) {
  ku::Layer layer = overlapping();
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick hinter(options, nullptr);
  EXPECT_TRUE(hinter.makeHintReplacement(&layer));
  // Vertical hints first; the commands number the hints over both
  // directions, as the layer stores them.
  EXPECT_EQ(describe(layer), "v 400 300\nh 0 100\nh 50 100\n1:1\n2:0\n3:4\n1:2\n2:0\n");
}

TEST(HintReplacement, LayersThatNeedNoRepairAreLeftAlone) {
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick hinter(options, nullptr);
  // Hints that never overlap.
  ku::Layer plain = layerOf({box(0, 0, 80, 700)});
  plain.hints.emplace_back(0, 80, false);
  plain.hints.emplace_back(21, -21, true);
  const std::string before = describe(plain);
  EXPECT_FALSE(hinter.makeHintReplacement(&plain));
  EXPECT_EQ(describe(plain), before);
  // Overlapping hints in different sets.
  ku::Layer sets = overlapping();
  sets.hintCommands = {{1, 0}, {2, 1}, {3, 4}, {1, 2}, {2, 1}};
  EXPECT_FALSE(hinter.makeHintReplacement(&sets));
  EXPECT_EQ(sets.hintCommands.size(), 5u);
  EXPECT_FALSE(hinter.makeHintReplacement(nullptr));
}

TEST(HintReplacement, CommandsNamingMissingOrWrongHintsAreRebuilt) {
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick hinter(options, nullptr);
  const std::vector<std::vector<ku::HintCommand>> bad = {
      {{1, 1000}},            // no such hint
      {{1, 0}, {3, 4}, {1, -1}},
      {{1, 1}},               // hint 1 is vertical
      {{2, 0}, {3, 2}, {7, 0}},  // unknown kind
  };
  for (const auto& commands : bad) {
    SCOPED_TRACE(commands.size());
    ku::Layer layer = overlapping();
    layer.hintCommands = commands;
    EXPECT_TRUE(hinter.makeHintReplacement(&layer));
    EXPECT_EQ(describe(layer), "v 400 300\nh 0 100\nh 50 100\n1:1\n2:0\n3:4\n1:2\n2:0\n");
  }
}

TEST(HintReplacement, AutohinterCommandsNumberBothDirections) {
  // Hinted by the autohinter, then checked: the numbers it writes are the
  // ones the check reads, so its own result needs no repair.
  ku::Layer layer = layerOf({box(0, 0, 60, 100), box(400, 50, 460, 150)});
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick hinter(options, nullptr);
  MakeHints sink(&layer);
  hinter.setTransfer(&sink);
  layer.transfer(&hinter);
  hinter.run(true, true);
  ASSERT_FALSE(layer.hintCommands.empty());
  AutohintGlyphMarwick checker(options, nullptr);
  EXPECT_FALSE(checker.makeHintReplacement(&layer)) << describe(layer);
}

TEST(HintReplacement, ARunForTheHintsAloneSendsTheSameHintsWithoutSets) {
  // Two boxes whose horizontal stems overlap: the full run splits them
  // into sets, the run for the hints alone (standard stem widths) sends
  // the same hints and no command, and its clones do the same.
  const ku::Layer outline = layerOf({box(0, 0, 60, 100), box(400, 50, 460, 150)});
  ku::Options::T1Autohint options;
  auto hinted = [&](AutohintGlyph& hinter) {
    ku::Layer layer = outline;
    MakeHints sink(&layer);
    hinter.setTransfer(&sink);
    outline.transfer(&hinter);
    hinter.run(true, true);
    return layer;
  };
  AutohintGlyphMarwick full(options, nullptr);
  const ku::Layer withSets = hinted(full);
  ASSERT_FALSE(withSets.hintCommands.empty());
  AutohintGlyphMarwick hintsAlone(options, nullptr);
  hintsAlone.hintReplacement = false;
  const auto clone = hintsAlone.clone();
  for (AutohintGlyph* hinter : {static_cast<AutohintGlyph*>(&hintsAlone), clone.get()}) {
    const ku::Layer layer = hinted(*hinter);
    EXPECT_EQ(layer.hints, withSets.hints);
    EXPECT_TRUE(layer.hintCommands.empty());
  }
}

TEST(HintReplacement, AHinterKeepsNothingFromTheGlyphBefore) {
  // Seeded glyphs of boxes whose hints share edges and overlap, big and
  // small in turn: one hinter repairing them all gives what a fresh hinter
  // gives each (the hinter keeps its working lists from glyph to glyph).
  std::mt19937 random(3);
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick reused(options, nullptr);
  for (int glyph = 0; glyph < 60; ++glyph) {
    SCOPED_TRACE(glyph);
    const int boxes = glyph % 2 ? 1 + static_cast<int>(random() % 2) : 4 + static_cast<int>(random() % 5);
    ku::Layer layer;
    for (int b = 0; b < boxes; ++b) {
      const int x = 120 * b, y = 10 * static_cast<int>(random() % 12), h = 40 + 10 * static_cast<int>(random() % 8);
      layer.addContour(box(x, y, x + 60, y + h));
      layer.hints.emplace_back(y, h, true);
      layer.hints.emplace_back(x, 60, false);
    }
    ku::Layer fresh = layer;
    AutohintGlyphMarwick once(options, nullptr);
    EXPECT_EQ(reused.makeHintReplacement(&layer), once.makeHintReplacement(&fresh));
    EXPECT_EQ(describe(layer), describe(fresh));
  }
}

}}  // namespace KESTREL_UNITY_ID
