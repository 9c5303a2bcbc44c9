#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/package.h"
#include "opentype/sfnt/fontfile.h"
#include "outline/workshares.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

// What the effects that combine or map whole fonts share beyond effect.h:
// the family of a combined font, labels for log lines, and the chunked
// per-glyph loop that keeps the stop button answering.
namespace effects {

// The words of the family names in order, each name split at runs of white
// space, repeated words dropped (the first stays), joined by single spaces.
std::string familyWordUnion(const std::vector<std::string>& families);

// A label for log lines and refusals: the full name, else the source path.
std::string fontLabel(const ku::Package& package);

// Runs work(item) for every item on the worker pool, in chunks between which
// the progress callback (stage 0, percent done; true stops) may end the
// run. The result equals one thread's run. Returns how many items, from the
// first on, were done: `count` unless stopped.
std::size_t forEachGlyphJob(std::size_t count, const std::function<void(std::size_t item)>& work,
                            const ot::ProgressCallback& progress, std::size_t costPerItem);
// The work budget of the overlap removals of one effect run over the glyphs
// (a source's, in list order), tied to the segments of their outlines: a
// font of self-crossing contours ends there instead of keeping the effect
// busy for minutes.
outline::WorkShares overlapWorkOf(const std::vector<ku::Glyph*>& glyphs);
// forEachGlyphJob for items whose overlap removals share one font-wide budget:
// work(item, share) is given the item's share of `shares` and returns the
// steps it took.
std::size_t forEachGlyphJob(outline::WorkShares& shares,
                            const std::function<std::uint64_t(std::size_t item, std::uint64_t share)>& work,
                            const ot::ProgressCallback& progress, std::size_t costPerItem);

// Takes the glyphs from `done` on out of the font again (a stopped run
// keeps the glyphs done so far).
void dropGlyphsFrom(ku::Font& font, std::size_t done);

}  // namespace effects
