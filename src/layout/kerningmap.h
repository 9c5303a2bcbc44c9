#pragma once

// The font's kerning map (model/kerningmap.h) between glyph names, the
// 'kern' writer's list and the font's glyphs.

#include <list>
#include <string>
#include <vector>

#include "layout/glyphnamesengine.h"
#include "model/features.h"

namespace ku {
class Glyph;

// A kerning pair as the 'kern' writer lists it: layout glyph ids and the
// value in font units.
using KerningIDPair = KerningMap::Pair;
}  // namespace ku

namespace ot {

// Replaces the map by the pairs whose two names are registered glyph names;
// a later pair for the same names wins.
void kerningFromPairs(ku::KerningMap& kerning, const std::list<ku::Pair>& pairs);
// Calls visit(left name, right name, value) for the pairs (a map, or its
// glyph pairs alone), in id order: a writer walks them by name without a
// list of millions of names.
template <typename Pairs, typename Visit>
void forEachNamedPair(const Pairs& kerning, Visit&& visit) {
  std::string leftName;
  bool named = false;
  std::uint32_t namedId = 0;
  for (const auto& [left, right, value] : kerning) {
    // The pairs of one left glyph follow each other: its name is looked up
    // once for them all.
    if (!named || left != namedId) {
      leftName = ot_layout::glyphNameById(left);
      namedId = left;
      named = true;
    }
    visit(leftName, ot_layout::glyphNameById(right), value);
  }
}
// Replaces the list by the map's pairs with glyph names, in id order.
void kerningToPairs(const ku::KerningMap& kerning, std::list<ku::Pair>& pairs);
// Replaces the vector by the map's pairs, in map order.
void kerningToIdPairs(const ku::KerningMap& kerning, std::vector<ku::KerningIDPair>& pairs);
// A road that lists the pairs as glyph pairs says in one line how many
// class pairs the map's listing budget leaves out (nothing when none).
void logUnlistedKerning(const ku::KerningMap& kerning, const std::string& road);
// Keeps the pairs whose two glyphs are in `glyphs` (by registered name) and
// whose value is not 0.
void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs);

}  // namespace ot
