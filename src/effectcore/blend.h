#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "effectcore/effect.h"
#include "model/object.h"

namespace ku {
class Glyph;
class Style;
}

// The blend effect: a font between two fonts A and B at a position from 0
// (A) to 1000 (B). B's lengths are brought into A's units per em.
namespace effects {

constexpr int kBlendPositionMax = 1000;

// Glyphs of A in the order given, each with B's glyph of the same name;
// glyphs of A without a partner are left out.
using BlendPairs = std::vector<std::pair<const ku::Glyph*, const ku::Glyph*>>;

// The pairs of a preview text: the glyphs of A that its code points map
// to, distinct and in order of first appearance, with B's glyph of the same
// name.
BlendPairs samplePairs(const ku::Package& a, const ku::Package& b, const std::u32string& text);

// What the blend dialog's preview works from: each pair's outlines are
// matched once (the costly step), so that every slider move only
// interpolates nodes.
class BlendSampler {
 public:
  // Matches the pairs' outlines. A progress callback returning true stops
  // it; the pairs done so far are kept. False when A's or B's units per em
  // cannot be scaled (`why` says so).
  bool prepare(const ku::Package& a, const ku::Package& b, const BlendPairs& pairs,
               const ot::ProgressCallback& progress, std::string& why);
  // A small font at the position: ".notdef" and one glyph per pair; A's
  // style is shared. Pairs whose outlines could not be matched show both
  // outlines unfilled, A's in blue and B's in green.
  ku::Package preview(const ku::Package& a, int position) const;

  std::size_t size() const { return start_.size(); }
  // Whether pair i failed to match.
  bool failed(std::size_t i) const;

 private:
  // Per pair: A's outline in the common node structure with A's advance
  // (start), B's with B's scaled advance (end).
  std::vector<ku::Ref<ku::Glyph>> start_;
  std::vector<ku::Ref<ku::Glyph>> end_;
};

// Blends every glyph of A that B has by name: advance, component scales and
// offsets, and the first shape of the "Body" layer by contour matching.
// Unmatched outlines stay blank glyphs, each named in the log. The style is
// A's, named "Blended" with the weight, width and links of both. Refused for
// a position outside 0-1000, a units per em that cannot be scaled, or a
// result without glyphs (no glyph name in common).
Result blendFonts(const Source& a, const Source& b, int position, const ProgressCallback& progress = {});

// The style of a blend of the two targets, from A's style.
void nameBlend(ku::Style& style, const Target& targetA, const Target& targetB);

}  // namespace effects
