#pragma once

// Fixed sizes of the PostScript charstring and DICT machinery. The operand
// stack and the transient array are fixed arrays, never allocated.
namespace ps {

// Operand stack depth of Type 2 charstrings and CFF DICTs.
inline constexpr int kOperandStackSize = 48;
// Slots of the Type 2 transient array (put/get).
inline constexpr int kTransientArraySize = 48;
// A DICT real number must end within this many nibbles.
inline constexpr int kDictRealMaxNibbles = 64;

}  // namespace ps
