#include "layout/kerningmap.h"

#include <iterator>
#include <string>

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"

namespace ot {

void setKerningPair(ku::KerningMap& kerning, uint32_t left, uint32_t right, double value, bool replace) {
  if (replace)
    kerning[left][right] = value;
  else
    kerning[left].emplace(right, value);
}

void kerningFromPairs(ku::KerningMap& kerning, const std::list<ku::Pair>& pairs) {
  kerning.clear();
  for (const ku::Pair& pair : pairs) {
    const uint32_t left = ot_layout::GlyphNamesEngine::getGlyphId(pair.left);
    const uint32_t right = ot_layout::GlyphNamesEngine::getGlyphId(pair.right);
    if (left == 0 || right == 0) continue;
    setKerningPair(kerning, left, right, pair.value, true);
  }
}

void kerningToPairs(const ku::KerningMap& kerning, std::list<ku::Pair>& pairs) {
  pairs.clear();
  for (const auto& [left, rights] : kerning) {
    const std::string leftName = ot_layout::glyphNameById(left);
    for (const auto& [right, value] : rights)
      pairs.push_back(ku::Pair{leftName, ot_layout::glyphNameById(right), value});
  }
}

std::size_t countKerningPairs(const ku::KerningMap& kerning) {
  std::size_t count = 0;
  for (const auto& entry : kerning) count += entry.second.size();
  return count;
}

void kerningToIdPairs(const ku::KerningMap& kerning, std::vector<ku::KerningIDPair>& pairs) {
  pairs.clear();
  pairs.reserve(countKerningPairs(kerning));
  for (const auto& [left, rights] : kerning)
    for (const auto& [right, value] : rights) pairs.push_back(ku::KerningIDPair{left, right, value});
}

void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs) {
  const ot_layout::GlyphOrder order(std::vector<ku::Glyph*>(glyphs.begin(), glyphs.end()), nullptr);
  for (auto left = kerning.begin(); left != kerning.end();) {
    auto& rights = left->second;
    if (!order.hasGlyphId(left->first)) rights.clear();
    for (auto right = rights.begin(); right != rights.end();) {
      if (right->second != 0 && order.hasGlyphId(right->first))
        ++right;
      else
        right = rights.erase(right);
    }
    left = rights.empty() ? kerning.erase(left) : std::next(left);
  }
}

}  // namespace ot
