#pragma once

// The font's kerning map (layout glyph id -> id -> value). Every part of the
// program that edits kerning goes through these: the font record, the
// 'kern' table and the layout code.

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "model/features.h"

namespace ku {
class Glyph;

// A kerning pair as the 'kern' writer lists it: layout glyph ids and the
// value in font units.
struct KerningIDPair {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  double value = 0;
};
}  // namespace ku

namespace ot {

// With `replace` the value is set; without, an existing pair is kept and
// only a missing one is added.
void setKerningPair(ku::KerningMap& kerning, std::uint32_t left, std::uint32_t right, double value, bool replace);
// Replaces the map by the pairs whose two names are registered glyph names;
// a later pair for the same names wins.
void kerningFromPairs(ku::KerningMap& kerning, const std::list<ku::Pair>& pairs);
// Replaces the list by the map's pairs with glyph names, in id order.
void kerningToPairs(const ku::KerningMap& kerning, std::list<ku::Pair>& pairs);
std::size_t countKerningPairs(const ku::KerningMap& kerning);
// Replaces the vector by the map's pairs, in map order.
void kerningToIdPairs(const ku::KerningMap& kerning, std::vector<ku::KerningIDPair>& pairs);
// Keeps the pairs whose two glyphs are in `glyphs` (by registered name) and
// whose value is not 0; left glyphs left without pairs are dropped.
void pruneKerning(ku::KerningMap& kerning, const std::list<ku::Glyph*>& glyphs);

}  // namespace ot
