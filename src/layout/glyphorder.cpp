#include "layout/glyphorder.h"

#include <algorithm>
#include <utility>

#include "layout/glyphnamesengine.h"
#include "model/glyph.h"

namespace ot_layout {

GlyphOrder::GlyphOrder(const std::vector<ku::Glyph*>& glyphs, const ku::Font* font) {
  // The font only says whether the names still need registering; the glyph
  // vector is the font's glyph order in every caller, so its names are the
  // font's names. Registering gives the ids, so they are not looked up
  // again (unless an unnamed glyph makes the two differ).
  std::vector<std::uint32_t> ids;
  if (font && GlyphNamesEngine::addGlyphs(glyphs, ids))
    assignIds(ids);
  else
    assign(glyphs);
}

void GlyphOrder::assign(const std::vector<ku::Glyph*>& glyphs) {
  std::vector<std::uint32_t> ids(glyphs.size(), 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i]) ids[i] = GlyphNamesEngine::getGlyphId(glyphs[i]->name);
  assignIds(ids);
}

void GlyphOrder::assignIds(const std::vector<std::uint32_t>& idsByIndex) {
  glyphCount_ = idsByIndex.size();
  // Glyph indices are 16-bit: a longer vector wraps, as the binary tables do.
  idsByIndex_.assign(std::min<std::size_t>(idsByIndex.size(), 0x10000), 0);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> byId;
  byId.reserve(idsByIndex.size());
  for (std::size_t i = 0; i < idsByIndex.size(); ++i) {
    const std::uint32_t id = idsByIndex[i];
    if (id == 0) continue;
    auto index = static_cast<std::uint16_t>(i);
    idsByIndex_[index] = id;
    byId.emplace_back(id, index);
  }
  // A name given to several glyphs maps to the last of them. A font's own
  // names, registered in its order, come with their ids ascending already.
  auto byIdOnly = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(byId.begin(), byId.end(), byIdOnly)) std::stable_sort(byId.begin(), byId.end(), byIdOnly);
  ids_.clear();
  indices_.clear();
  ids_.reserve(byId.size());
  indices_.reserve(byId.size());
  for (std::size_t i = 0; i < byId.size(); ++i) {
    if (i + 1 < byId.size() && byId[i + 1].first == byId[i].first) continue;
    ids_.push_back(byId[i].first);
    indices_.push_back(byId[i].second);
  }
}

std::uint32_t GlyphOrder::getGlyphId(std::uint16_t index) const {
  if (index >= glyphCount_) ++beyondCount_;
  return index < idsByIndex_.size() ? idsByIndex_[index] : 0;
}

std::uint16_t GlyphOrder::getGlyphIndex(std::uint32_t id) const {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  return it == ids_.end() || *it != id ? 0 : indices_[static_cast<std::size_t>(it - ids_.begin())];
}

bool GlyphOrder::hasGlyphId(std::uint32_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

}  // namespace ot_layout
