#include "layout/kerningmap.h"

#include <string>
#include <utility>

#include "layout/glyphorder.h"
#include "model/programlog.h"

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

void logUnlistedKerning(const ku::KerningMap& kerning, const std::string& road) {
  if (const std::uint64_t left = kerning.unlisted())
    logLine(road + ": up to " + std::to_string(left) + " glyph pairs of class kerning beyond the " +
                std::to_string(kerning.listBudget()) + " the font's size allows to list are left out");
}

void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs) {
  const ot_layout::GlyphOrder order(std::vector<ku::Glyph*>(glyphs.begin(), glyphs.end()), nullptr);
  kerning.eraseIf([](const ku::KerningMap::Pair& pair) { return pair.value == 0; });
  kerning.keepGlyphs([&order](std::uint32_t glyph) { return order.hasGlyphId(glyph); });
}

}  // namespace ot
