#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "io/parser.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace io {

// Brings a freshly read package to the state the writers expect: standard
// first glyphs for the sources that need them, unique glyph names in editor
// sources, a 'kern' feature from kerning pairs and binary layout tables
// from the layout. Problems go to the program log; nothing for a null
// package.
void prepareFont(ku::Package* package, const ImportOptions* options);

struct OverlapCounts {
  std::size_t changed = 0;      // glyphs whose outline was rewritten
  std::size_t refused = 0;      // glyphs (or shapes of one glyph) left as they were
  std::uint64_t steps = 0;      // the work it took (see outline::WorkBudget)
};

// Removes the overlaps of every shape of the glyph's "Body" layer. A glyph
// whose outline changed loses its hint commands (native and TrueType) and
// is marked updated, so stale TrueType points are not written again.
// `reason` gets why a shape was refused. `share` (0: none) bounds the work
// of all its shapes together.
OverlapCounts removeGlyphOverlaps(ku::Glyph& glyph, std::string* reason, std::uint64_t share = 0);
// The same for every glyph of the font that `include` accepts (all when it
// is empty), spread over the worker pool, within one work budget tied to
// the segments of all their outlines (past it the overlaps stay); refused
// glyphs are named in one log line.
OverlapCounts removeFontOverlaps(ku::Font& font, const std::function<bool(const ku::Glyph&)>& include);

}  // namespace io
