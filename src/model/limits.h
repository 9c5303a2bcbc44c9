#pragma once

#include <cstdint>

#include "model/componentwalk.h"

// Bounds of the font model's own walks through glyph data.
namespace ku {

// Glyph::boundingBox: glyphs at most 10 levels below the box's glyph add to
// it; a self reference or a deep or cyclic tree adds nothing beyond them.
// The visit budget bounds trees that share components (each level doubling
// the walk) while a wide glyph (seven copies of a ring, each itself a
// composite: NotoSans uniA66E) is walked whole.
inline constexpr ComponentWalkLimits kBoxWalk{.visits = 4096, .depth = 10};
// Glyph::decomposeComponents: components at most 16 levels below the
// decomposed glyph are followed, within the same kind of budget.
inline constexpr ComponentWalkLimits kDecomposeWalk{.visits = 4096, .depth = 16};

}  // namespace ku

// Pictures decoded from PNG data (sbix, CBDT, data URIs): a picture is
// refused before any pixel memory is taken when a side exceeds
// kMaxPictureSide or its 32-bit pixels would need more than
// kMaxPictureBytes; a few compressed bytes must not ask for gigabytes.
namespace ku {
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;
}  // namespace ku
