#pragma once

#include "model/componentwalk.h"

// Fixed sizes of the PostScript charstring and DICT machinery. The operand
// stack and the transient array are fixed arrays, never allocated.
namespace ps {

// Operand stack depth of Type 2 charstrings and CFF DICTs.
inline constexpr int kOperandStackSize = 48;
// Slots of the Type 2 transient array (put/get).
inline constexpr int kTransientArraySize = 48;
// A DICT real number must end within this many nibbles.
inline constexpr int kDictRealMaxNibbles = 64;

// Collecting a glyph with its components for a charstring: components nest
// at most 16 levels (a deeper or cyclic composite stops there), and at most
// 256 glyphs are visited in all, so a tree that fans out at every level
// cannot multiply the work.
inline constexpr ku::ComponentWalkLimits kCharstringComponentWalk{.visits = 256, .depth = 16};

}  // namespace ps
