#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot_layout {

// The mapping between the glyph indices of one concrete glyph order (the
// glyph IDs of a binary font) and layout glyph ids, built for one read or
// write of layout or kern data. A snapshot: later renames are not seen.
class GlyphOrder {
public:
  GlyphOrder() = default;
  // With a font, the glyphs' names are first registered with the glyph-name
  // registry (pass null when they are registered already). The vector
  // position is the glyph index; null entries and names the registry does
  // not know take no id, so an unnamed glyph is never mapped.
  GlyphOrder(const std::vector<ku::Glyph*>& glyphs, const ku::Font* font);

  // Rebuilds both maps from the vector (lookup only, nothing registered).
  void assign(const std::vector<ku::Glyph*>& glyphs);

  // Layout id of a glyph index; 0 when the index is not mapped.
  std::uint32_t getGlyphId(std::uint16_t index) const;
  // Glyph index of a layout id; 0 when not mapped (ask hasGlyphId first when
  // glyph 0 must be told apart).
  std::uint16_t getGlyphIndex(std::uint32_t id) const;
  bool hasGlyphId(std::uint32_t id) const;
  // Every mapped layout id, ascending.
  const std::vector<std::uint32_t>& allIds() const { return ids_; }
  // How many layout ids are mapped.
  std::size_t size() const { return ids_.size(); }
  // How many times getGlyphId was asked for an index at or beyond the
  // glyph count since the last reset: a table naming such glyphs is damaged
  // even though its reading goes on (they map to no glyph).
  std::size_t indicesBeyondCount() const { return beyondCount_; }
  // Range lists out of order (overlapping or descending ranges, start
  // coverage indices that do not count the glyphs before them) and feature
  // params outside their room that readers noted since the last reset: the model
  // takes them, a copy of the table would be refused by sanitizers.
  std::size_t unorderedRanges() const { return unorderedCount_; }
  void noteUnorderedRanges() const { ++unorderedCount_; }
  void resetIndicesBeyondCount() const { beyondCount_ = unorderedCount_ = 0; }

private:
  // Fills both maps from the layout id of each glyph index (0: unmapped).
  void assignIds(const std::vector<std::uint32_t>& idsByIndex);

  // Flat arrays, not trees: every layout table and the kerning ask for
  // glyphs by index or id, for each entry they read or write.
  std::vector<std::uint32_t> idsByIndex_;  // by glyph index; 0 where unmapped
  std::vector<std::uint32_t> ids_;         // ascending, unique
  std::vector<std::uint16_t> indices_;     // glyph index of ids_[i]
  std::size_t glyphCount_ = 0x10000;
  mutable std::size_t beyondCount_ = 0;
  mutable std::size_t unorderedCount_ = 0;
};

}  // namespace ot_layout
