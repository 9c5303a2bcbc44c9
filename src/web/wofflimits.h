#pragma once

#include <cstdint>

// Bounds of the WOFF reader. Every buffer sized from file data is bounded by
// one of these, whatever the file claims.
namespace woff {

// Largest uncompressed table: far above the glyph data of a 65 000-glyph
// CJK font, far below what a crafted length could ask for.
inline constexpr uint32_t kMaxTableLength = 256u << 20;
// Largest sum of the uncompressed tables of one file.
inline constexpr uint64_t kMaxSfntLength = 512u << 20;
// zlib's deflate gains at most about 1:1032; a stated length beyond this
// many times the stored length (plus a small allowance for tiny tables)
// cannot be the truth, and is refused before anything is inflated.
inline constexpr uint64_t kMaxInflateRatio = 1032;
inline constexpr uint64_t kInflateAllowance = 1024;
// Output grows in steps of this many bytes while a table is inflated, so
// memory follows the data that really comes out.
inline constexpr uint32_t kInflateStep = 1u << 20;

}  // namespace woff
