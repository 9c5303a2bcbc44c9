#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/featuresdata.h"
#include "layout/glyphorder.h"
#include "model/font.h"
#include "model/glyph.h"

namespace layout_fixture {

// A font of `count` glyphs named "<prefix>.<i>" (names of its own: the
// glyph-name registry is run-wide) and its glyph order.
class Order {
public:
  Order(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      auto* g = new ku::Glyph;
      g->name = prefix + "." + std::to_string(i);
      font.glyphs.push_back(g);
    }
    font.rebuildGlyphMaps();
    order = ot_layout::GlyphOrder(std::vector<ku::Glyph*>(font.glyphs.begin(), font.glyphs.end()), &font);
  }
  std::uint32_t id(int index) const { return order.getGlyphId(static_cast<std::uint16_t>(index)); }
  std::vector<std::uint32_t> ids(std::initializer_list<int> indices) const {
    std::vector<std::uint32_t> out;
    for (int i : indices) out.push_back(id(i));
    return out;
  }

  ku::Font font;
  ot_layout::GlyphOrder order;
};

// The binary table of `data` (the write must succeed).
inline std::string writeTable(const ot_layout::FeaturesData& data, const ot_layout::GlyphOrder& order) {
  ot_layout::ot_bin_layout::Output out;
  ot_layout::ot_bin_layout::LayoutBinWriter writer;
  EXPECT_TRUE(writer.write(&data, out, order));
  return out.bytes();
}

// A binary GSUB read back into a fresh FeaturesData.
inline ot_layout::FeaturesData readTable(const std::string& bytes, const ot_layout::GlyphOrder& order) {
  ot_layout::FeaturesData data;
  ot_layout::ot_bin_layout::LayoutBinParser parser;
  EXPECT_TRUE(parser.parse(&data, ot::Reader(bytes), ot_layout::kGsub, order));
  return data;
}

}  // namespace layout_fixture
