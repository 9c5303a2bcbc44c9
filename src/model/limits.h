#pragma once

#include <cstdint>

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

// Pictures decoded from PNG data (sbix, CBDT, data URIs): a picture is
// refused before any pixel memory is taken when a side exceeds
// kMaxPictureSide or its 32-bit pixels would need more than
// kMaxPictureBytes; a few compressed bytes must not ask for gigabytes.
namespace ku {
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;
}  // namespace ku
