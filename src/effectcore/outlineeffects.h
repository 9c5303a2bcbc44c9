#pragma once

// The one-slider outline effects: corners smoothed, rounded or sharpened,
// outlines grown, stroked, widened, slanted, tracked or jittered. Each works
// on one glyph copy in place; the font entry copies every glyph of a source
// and names the new font after the effect.

#include <cstdint>
#include <string>
#include <vector>

#include "effectcore/effect.h"

namespace ku {
class Glyph;
struct Package;
}  // namespace ku

namespace effects {

enum OutlineKind : int {
  kSmooth = 0,
  kRound = 1,
  kSharp = 2,
  kWeight = 3,
  kScale = 4,  // no title and no command; what unknown kinds do
  kOutline = 5,
  kWidth = 6,
  kSlant = 7,
  kTracking = 8,
  kDistort = 9,
};

// The slider of a kind: its range and where it starts.
struct SliderRange {
  int minimum = 1;
  int maximum = 100;
  int initial = 50;
};
SliderRange sliderRange(int kind);
// Whether slider value v of the kind makes a font worth having: a slant of
// 0 degrees leaves the outlines upright, and an upright font flagged italic
// is worse than none.
bool makesAFont(int kind, double value);

// The effect parameter for slider value v of the kind: lengths follow the
// font's units per em, Width is a factor, Slant degrees, Smooth a handle
// factor from 1 down to 0.3.
double parameterValue(int kind, double value, double unitsPerEm);

// Weight's vertical squeeze for stroke width p: H / (H + p), H the style's
// ascender (truncated), or its units per em where the ascender is not
// positive, so that the grown band from -p/2 to H + p/2 maps onto 0..H.
double weightSqueeze(const ku::Package& package, double p);

// "smooth", "round", ... as kestrel-dev names the kinds; -1 for an unknown
// word.
int outlineKindFromWord(const std::string& word);

// Most nodes Distort lets one glyph have: a TrueType glyph holds no more,
// and a damaged 10^7-unit segment would otherwise become 10^7 pieces.
inline constexpr std::size_t kDistortNodeBudget = 65535;

// What processGlyph did to one glyph.
struct GlyphOutcome {
  bool changed = false;
  // Some contours were left as they were (named in `reason`).
  bool refused = false;
  std::string reason;
  // The work its overlap removals took (see outline::WorkBudget).
  std::uint64_t steps = 0;
};

// Applies the effect with parameter p to the glyph in place (the caller
// passes a copy when the font's own glyph must stay). Only the package's
// style is read (units per em, ascender). Preview skips overlap removal. Distort
// draws from a generator seeded with `seed`, so a glyph jitters the same
// whatever else runs at the same time. A changed outline loses its hint
// commands and its stale TrueType points. `share` (0: none) bounds the work
// of the glyph's overlap removals together, as a share of the font's.
GlyphOutcome processGlyph(const ku::Package& package, ku::Glyph* glyph, int kind, bool preview, double p,
                          std::uint64_t seed = 0, std::uint64_t share = 0);

// Names the glyphs among the first `done` whose contours were left as they
// were, with the reasons, in one log line about the font at `fontPath`
// (outcomes[i] belongs to glyphs[i]); returns how many there are.
std::size_t logKeptContours(const std::string& fontPath, const std::vector<ku::Glyph*>& glyphs,
                            const std::vector<GlyphOutcome>& outcomes, std::size_t done);

// The seed Distort gives the glyph at `position` of a run seeded with
// `runSeed`.
std::uint64_t glyphSeed(std::uint64_t runSeed, std::uint64_t position);

// A new font from every glyph of the source through the effect at slider
// value `value` (refused outside the kind's range or not finite), named as
// a transformed font with the kind's word. `runSeed` seeds Distort.
Result applyOutlineEffect(const Source& source, int kind, double value, std::uint64_t runSeed,
                          const ProgressCallback& progress = {});

}  // namespace effects
