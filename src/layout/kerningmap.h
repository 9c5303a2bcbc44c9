#pragma once

// The font's kerning map (model/kerningmap.h) between glyph names, the
// 'kern' writer's list and the font's glyphs.

#include <list>
#include <vector>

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
// Replaces the list by the map's pairs with glyph names, in id order.
void kerningToPairs(const ku::KerningMap& kerning, std::list<ku::Pair>& pairs);
// Replaces the vector by the map's pairs, in map order.
void kerningToIdPairs(const ku::KerningMap& kerning, std::vector<ku::KerningIDPair>& pairs);
// Keeps the pairs whose two glyphs are in `glyphs` (by registered name) and
// whose value is not 0.
void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs);

}  // namespace ot
