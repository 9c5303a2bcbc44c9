#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// A layer of random shapes, contours, node kinds, hints and commands: some
// coordinates past what the hinter takes (out of range, infinite, NaN, or
// placed there by a shape's matrix), some open contours, runs of cubic
// controls no end point follows, and now and then about as many points as
// the hinter takes on.
ku::Layer randomLayer(std::mt19937& random) {
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto value = [&]() -> double {
    switch (below(200)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return 1e9;
      default: return below(41) * 25 - 200;
    }
  };
  ku::Layer layer("Body");
  const bool big = below(12) == 0;
  const int shapes = 1 + below(3);
  for (int s = 0; s < shapes; ++s) {
    ku::Shape shape;
    if (below(4) == 0)
      shape.matrix = below(8) == 0 ? ku::Matrix(1e7, 0, 0, 1e7, 0, 0) : ku::Matrix(0.5, 0, 0.25, 2, 10, -30);
    const int contours = big ? 2 : 1 + below(4);
    for (int c = 0; c < contours; ++c) {
      ku::Contour contour;
      contour.open = below(10) == 0;
      const int nodes = big ? 2490 + below(20) : below(14);
      for (int n = 0; n < nodes; ++n) {
        const int k = below(10);
        const ku::Node::Kind kind = n == 0 || k == 0 ? ku::Node::Move
                                    : k < 4          ? ku::Node::Line
                                    : k < 6          ? ku::Node::Off
                                                     : ku::Node::Cubic;
        contour.nodes.emplace_back(kind, value(), value());
      }
      shape.contours.push_back(std::move(contour));
    }
    layer.shapes.push_back(std::move(shape));
  }
  const int hints = below(7);
  for (int h = 0; h < hints; ++h)
    layer.hints.emplace_back(value(), below(5) == 0 ? -21.0 : below(8) * 20.0, below(2) == 0);
  const int commands = below(3) == 0 ? 0 : below(9);
  for (int c = 0; c < commands; ++c)
    layer.hintCommands.emplace_back(below(8) == 0 ? 3 : 1 + below(2), below(9) - 1, -1);
  return layer;
}

}  // namespace

TEST(HintReplacement, TheCheckWithoutTheOutlineDecidesAsTheLoadingCheck) {
  // Fixed cases at the edges the counting must match, then seeded random
  // layers: the same decision and the same refusal as the check that loads
  // the outline, from a hinter used again and again (and for a rewrite
  // between checks, as the writer's checker is).
  std::vector<ku::Layer> cases;
  for (int kept : {4999, 5000, 5001}) {
    // The hinter takes on 5000 points. A closing curve's controls count;
    // its end, the start point, does not count again.
    ku::Contour closed;
    closed.nodes.emplace_back(ku::Node::Move, 0, 0);
    for (int i = 1; i < kept - 2; ++i)
      closed.nodes.emplace_back(ku::Node::Line, i % 200, i / 200);
    closed.nodes.emplace_back(ku::Node::Cubic, -10, 50);
    closed.nodes.emplace_back(ku::Node::Cubic, -10, 20);
    ku::Layer layer = overlapping();
    layer.shapes.front().contours.front() = closed;
    layer.shapes.front().contours.pop_back();
    cases.push_back(layer);
  }
  cases.push_back(overlapping());
  cases.back().hints.emplace_back(std::numeric_limits<double>::infinity(), 10, false);
  cases.push_back(overlapping());
  cases.back().shapes.front().matrix = ku::Matrix(1e7, 0, 0, 1, 0, 0);
  cases.push_back(overlapping());
  cases.back().shapes.clear();
  std::mt19937 random(109);
  for (int i = 0; i < 3000; ++i)
    cases.push_back(randomLayer(random));

  ku::Options::T1Autohint options;
  for (std::size_t k = 0; k < 3; ++k) {
    // The first cases stand at the limit and one past it.
    AutohintGlyphMarwick loading(options, nullptr);
    EXPECT_EQ(loading.checkHintReplacement(cases[k]), k < 2);
    EXPECT_EQ(loading.refused(), k == 2);
  }
  AutohintGlyphMarwick light(options, nullptr);
  int needed = 0, refused = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    AutohintGlyphMarwick loading(options, nullptr);
    const bool expected = loading.checkHintReplacement(cases[i]);
    ASSERT_EQ(light.hintReplacementNeeded(cases[i]), expected);
    ASSERT_EQ(light.refused(), loading.refused());
    needed += expected ? 1 : 0;
    refused += loading.refused() ? 1 : 0;
    if (expected) {
      ku::Layer mine = cases[i], theirs = cases[i];
      ASSERT_TRUE(light.makeHintReplacement(&mine));
      ASSERT_TRUE(loading.makeHintReplacement(&theirs));
      ASSERT_EQ(describe(mine), describe(theirs));
    }
  }
  // Both answers and refusals came up.
  EXPECT_GT(needed, 0);
  EXPECT_LT(needed, static_cast<int>(cases.size()) - refused);
  EXPECT_GT(refused, 0);
}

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
