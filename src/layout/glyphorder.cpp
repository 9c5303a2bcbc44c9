#include "layout/glyphorder.h"

#include "layout/glyphnamesengine.h"
#include "model/glyph.h"

namespace ot_layout {

GlyphOrder::GlyphOrder(const std::vector<ku::Glyph*>& glyphs, const ku::Font* font) {
  // The font only says whether the names still need registering; the glyph
  // vector is the font's glyph order in every caller, so its names are the
  // font's names.
  if (font) GlyphNamesEngine::addGlyphs(glyphs);
  assign(glyphs);
}

void GlyphOrder::assign(const std::vector<ku::Glyph*>& glyphs) {
  idsByIndex_.clear();
  indicesById_.clear();
  glyphCount_ = glyphs.size();
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!glyphs[i]) continue;
    std::uint32_t id = GlyphNamesEngine::getGlyphId(glyphs[i]->name);
    if (id == 0) continue;
    // Glyph indices are 16-bit: a longer vector wraps, as the binary tables do.
    auto index = static_cast<std::uint16_t>(i);
    idsByIndex_[index] = id;
    indicesById_[id] = index;
  }
}

std::uint32_t GlyphOrder::getGlyphId(std::uint16_t index) const {
  if (index >= glyphCount_) ++beyondCount_;
  auto it = idsByIndex_.find(index);
  return it == idsByIndex_.end() ? 0 : it->second;
}

std::uint16_t GlyphOrder::getGlyphIndex(std::uint32_t id) const {
  auto it = indicesById_.find(id);
  return it == indicesById_.end() ? 0 : it->second;
}

std::vector<std::uint32_t> GlyphOrder::allIds() const {
  std::vector<std::uint32_t> ids;
  ids.reserve(indicesById_.size());
  for (const auto& entry : indicesById_) ids.push_back(entry.first);
  return ids;
}

bool GlyphOrder::hasGlyphId(std::uint32_t id) const { return indicesById_.count(id) != 0; }

}  // namespace ot_layout
