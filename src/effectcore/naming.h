#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/package.h"
#include "opentype/sfnt/fontfile.h"

namespace ku {
class Font;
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

// Takes the glyphs from `done` on out of the font again (a stopped run
// keeps the glyphs done so far).
void dropGlyphsFrom(ku::Font& font, std::size_t done);

}  // namespace effects
