#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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

}  // namespace layout_fixture
