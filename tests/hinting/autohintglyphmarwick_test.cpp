#include <gtest/gtest.h>

#include "hintingfixtures.h"
#include "model/shape.h"

#include <limits>

namespace { namespace KESTREL_UNITY_ID {

TEST(AutohintGlyphMarwick, RectangleGivesStemAndGhosts) {
  // 700 units tall exceeds the widest horizontal stem: only ghosts remain,
  // the top and bottom edges lying in the glyph's own extreme zones.
  EXPECT_EQ(hintLayer(layerOf({box(0, 0, 80, 700)})), "v 0 80\nh 21 -21\nh 700 -20\n");
}

TEST(AutohintGlyphMarwick, StemWidthLimits) {
  struct Case {
    double height;
    bool stem;
  };
  for (const Case& c : {Case{19, false}, Case{20, true}, Case{21, true}, Case{250, true}, Case{251, false}}) {
    SCOPED_TRACE(c.height);
    const std::string text = hintLayer(layerOf({box(0, 0, 300, c.height)}));
    const std::string stem = "h 0 " + std::to_string(static_cast<int>(c.height)) + "\n";
    EXPECT_EQ(text.find(stem) != std::string::npos, c.stem) << text;
  }
}

TEST(AutohintGlyphMarwick, EdgeSplitInPiecesStillMakesAStem) {
  // Each half of the bottom edge is shorter than the least edge length;
  // together they reach it.
  const std::string text = hintLayer(layerOf({polygon({{0, 0}, {40, 0}, {80, 0}, {80, 100}, {0, 100}})}));
  EXPECT_NE(text.find("h 0 100\n"), std::string::npos) << text;
}

TEST(AutohintGlyphMarwick, FlatEdgesInZonesGetGhosts) {
  ku::Zone top;
  top.position = 500;
  top.width = 12;
  top.top = true;
  // A flat top at 505 inside the font's zone, its partner too far for a
  // stem, gets a top ghost; the bottom one lies in the glyph's own zone.
  const std::string text = hintLayer(layerOf({box(0, 0, 100, 505)}), {}, {top});
  EXPECT_NE(text.find("h 505 -20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("h 21 -21\n"), std::string::npos) << text;
}

TEST(AutohintGlyphMarwick, OpenContourAndSlantedEdgesGiveNothing) {
  ku::Contour open = box(0, 0, 80, 700);
  open.open = true;
  EXPECT_EQ(hintLayer(layerOf({open})), "");
  // Nearly flat edges make stems but no ghosts.
  const std::string text = hintLayer(layerOf({polygon({{0, 0}, {300, 5}, {300, 105}, {0, 100}})}));
  EXPECT_EQ(text.find("-20"), std::string::npos) << text;
  EXPECT_EQ(text.find("-21"), std::string::npos) << text;
}

TEST(AutohintGlyphMarwick, OverlappingStemsGetReplacementSets) {
  // Two contours whose horizontal stems overlap: [0, 100] and [50, 150].
  // Points: contour 0 is 0-3, contour 1 is 4-7; point 4 (y = 50) is the first
  // to touch the second stem.
  ku::Layer layer = layerOf({box(0, 0, 300, 100), box(400, 50, 700, 150)});
  const std::string text = hintLayer(layer);
  EXPECT_EQ(text,
            "h 0 100\nh 50 100\n"
            "1:0\n3:4\n1:1\n")
      << text;
}

TEST(AutohintGlyphMarwick, EveryShapeWalkStartsAGlyph) {
  // A shape replayed without layer_begin, as the TrueType pass sends it:
  // the second glyph must not carry the first one's outline.
  ku::Options::T1Autohint options;
  HintListing first, second;
  AutohintGlyphMarwick hinter(options, nullptr);
  ku::Shape a, b;
  a.contours.push_back(box(0, 0, 80, 700));
  b.contours.push_back(box(500, 0, 560, 300));
  hinter.setTransfer(&first);
  a.transfer(&hinter);
  hinter.run(false, true);
  hinter.setTransfer(&second);
  b.transfer(&hinter);
  hinter.run(false, true);
  EXPECT_EQ(first.text, "v 0 80\n");
  EXPECT_EQ(second.text, "v 500 60\n");
}

TEST(AutohintGlyphMarwick, HugeAndBrokenGlyphsAreRefused) {
  ku::Contour many;
  for (int k = 0; k < 6000; ++k)
    many.nodes.emplace_back(k == 0 ? ku::Node::Move : ku::Node::Line, k % 2 ? 80 : 0, k / 2);
  ku::Options::T1Autohint options;
  HintListing listing;
  AutohintGlyphMarwick hinter(options, &listing);
  layerOf({many}).transfer(&hinter);
  hinter.run(true, true);
  EXPECT_TRUE(hinter.refused());
  EXPECT_EQ(listing.text, "");
  ku::Contour broken = box(0, 0, 80, 700);
  broken.nodes[1].point.x = std::numeric_limits<double>::infinity();
  layerOf({broken}).transfer(&hinter);
  hinter.run(true, true);
  EXPECT_TRUE(hinter.refused());
  layerOf({box(0, 0, 80, 700)}).transfer(&hinter);
  hinter.run(true, true);
  EXPECT_FALSE(hinter.refused());
}

TEST(AutohintGlyphMarwick, CloneKeepsFontSetUp) {
  ku::Options::T1Autohint options;
  AutohintGlyphMarwick hinter(options, nullptr);
  hinter.font_value(0, 2048);
  ku::Zone z;
  z.position = 1000;
  z.width = 20;
  z.top = true;
  z.transfer(&hinter, true, false);
  z.transfer(&hinter, true, true);  // a family zone: not used
  auto copy = hinter.clone();
  auto* marwick = dynamic_cast<AutohintGlyphMarwick*>(copy.get());
  ASSERT_NE(marwick, nullptr);
  EXPECT_EQ(marwick->unitsPerEm, 2048);
  EXPECT_EQ(marwick->zones.size(), 1u);
}

}}  // namespace KESTREL_UNITY_ID
