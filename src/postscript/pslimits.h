#pragma once

#include <cstddef>

#include "model/componentwalk.h"
#include "model/limits.h"

// Fixed sizes of the PostScript charstring and DICT machinery. The operand
// stack and the transient array are fixed arrays, never allocated.
namespace ps {

// Operand stack depth of Type 2 charstrings and CFF DICTs.
inline constexpr int kOperandStackSize = 48;
// Slots of the Type 2 transient array (put/get).
inline constexpr int kTransientArraySize = 48;
// Bytes one charstring may have: readers (and validators) refuse longer
// ones, and the whole font with them.
inline constexpr std::size_t kMaxCharstringBytes = 65535;
// Type 2 hint masks count at most this many stems.
inline constexpr std::size_t kMaxHintMaskStems = 96;
// A DICT real number must end within this many nibbles.
inline constexpr int kDictRealMaxNibbles = 64;

// Collecting a glyph with its components for a charstring: components nest
// at most 16 levels (a deeper or cyclic composite stops there), and at most
// 4096 glyphs are visited in all, within the point budget of every
// component walk, so a tree that fans out at every level cannot multiply
// the work; past either budget the glyph is left out with a log line.
inline constexpr ku::ComponentWalkLimits kCharstringComponentWalk{.visits = 4096,
                                                                  .depth = 16,
                                                                  .minPoints = ku::kComponentPointsMin,
                                                                  .pointsPerOwnPoint = ku::kComponentPointsPerOwnPoint,
                                                                  .maxPoints = ku::kComponentPointsMax};

// Type 1 font programs. Subroutine calls nest at most this deep (a
// subroutine calling itself fails its glyph there).
inline constexpr int kType1SubroutineDepth = 10;
// Operators all glyphs of one font may execute together: subroutine calls
// let a few bytes run long, and a font of many such glyphs must still load
// in bounded time. Real fonts stay far below.
inline constexpr long kType1FontOperators = 1L << 26;
// Numbers kept from one array of a font program, and nesting levels counted.
inline constexpr std::size_t kType1ArrayValues = 384;
inline constexpr int kType1ArrayLevels = 16;
// Masters of a multiple-master font.
inline constexpr int kType1Masters = 16;

// Kerning pairs an AFM file keeps: every pair between glyphs its encoding
// reaches (at most 65 536), then those of the largest values, up to this
// count and while their lines fit what the font's size allows
// (ku::Font::repeatAllowance). AFM has no classes; a class kerning written
// out pair by pair made 117 MB (Junicode: 4.6 million pairs), which
// FreeType took 74 s to attach.
inline constexpr std::size_t kAfmKerningPairs = 100000;
// What a "KPX" line takes beside its two names, at most: the keyword, the
// blanks, a 32-bit value, the line end and the empty line before a new left
// glyph.
inline constexpr std::size_t kAfmKpxLineBytes = 20;

}  // namespace ps
