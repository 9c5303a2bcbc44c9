#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "effectcore/effect.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

// Merging fonts: the union of their glyphs, where the glyph a font merged
// earlier gave keeps later glyphs of the same name or code point out.
namespace effects {

// The most glyphs a font can hold (glyph ids are 16 bits).
constexpr std::size_t kMaxMergedGlyphs = 65535;

struct MergeCounts {
  std::size_t merged = 0;      // glyphs added
  std::size_t decomposed = 0;  // composites drawn out against their own font
  std::size_t leftOut = 0;     // glyphs that found no room below kMaxMergedGlyphs
};

// Scales the glyph's outline data and advance by k, and its component
// offsets with them: the component glyphs are scaled on their own, so their
// placement matrices keep their scale parts.
void scaleGlyph(ku::Glyph& glyph, double k);

// Adds the glyphs of `from` that `into` lacks, by name and by code point,
// scaled from its units per em to `unitsPerEm`, marked with the hue. A
// composite whose components `from` does not give too is drawn out against
// `from` first, so that it never draws a glyph another font gave. Glyphs of
// one font are not tested against each other. Stops at kMaxMergedGlyphs.
MergeCounts mergeFont(ku::Font& into, const ku::Package& from, int hue, double unitsPerEm,
                      const ot::ProgressCallback& progress = {});

// Merges the rows (the top row first; the last row is the base, whose style
// and units per em the result takes and whose glyphs win). The style is
// named "Merged" with the families' words. Refused for a font whose units
// per em cannot be scaled, no rows or an empty result. Glyphs left out at
// the glyph limit count as refused and are logged.
Result mergeFonts(const std::vector<Source>& rows, const ProgressCallback& progress = {});
// The same with each row's own hue as its glyphs' mark (a dialog's rows keep
// their colour when they are dragged); `hues` holds one per row.
Result mergeFonts(const std::vector<Source>& rows, const std::vector<int>& hues,
                  const ProgressCallback& progress = {});

}  // namespace effects
