#pragma once

#include "model/componentwalk.h"

// Bounds of the font model's own walks through glyph data.
namespace ku {

// Glyph::boundingBox: at most 11 glyph visits add to a box; a self
// reference or a deep or cyclic tree adds nothing beyond them.
inline constexpr ComponentWalkLimits kBoxWalk{.visits = 11};
// Glyph::decomposeComponents: the components of at most 16 glyphs are
// followed (the decomposed glyph counts as the first).
inline constexpr ComponentWalkLimits kDecomposeWalk{.visits = 16};

}  // namespace ku
