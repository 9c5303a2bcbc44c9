#include "layout/kerningmap.h"

#include <string>
#include <utility>

#include "layout/glyphorder.h"

namespace ot {

void kerningFromPairs(ku::KerningMap& kerning, const std::list<ku::Pair>& pairs) {
  kerning.clear();
  kerning.add(true, [&pairs](auto&& emit) {
    for (const ku::Pair& pair : pairs) {
      const uint32_t left = ot_layout::GlyphNamesEngine::getGlyphId(pair.left);
      const uint32_t right = ot_layout::GlyphNamesEngine::getGlyphId(pair.right);
      if (left == 0 || right == 0) continue;
      emit(left, right, pair.value);
    }
  });
}

void kerningToPairs(const ku::KerningMap& kerning, std::list<ku::Pair>& pairs) {
  pairs.clear();
  forEachNamedPair(kerning, [&pairs](const std::string& left, std::string right, double value) {
    pairs.push_back(ku::Pair{left, std::move(right), value});
  });
}

void kerningToIdPairs(const ku::KerningMap& kerning, std::vector<ku::KerningIDPair>& pairs) {
  pairs.assign(kerning.begin(), kerning.end());
}

void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs) {
  const ot_layout::GlyphOrder order(std::vector<ku::Glyph*>(glyphs.begin(), glyphs.end()), nullptr);
  kerning.eraseIf([&order](const ku::KerningMap::Pair& pair) {
    return pair.value == 0 || !order.hasGlyphId(pair.left) || !order.hasGlyphId(pair.right);
  });
}

}  // namespace ot
