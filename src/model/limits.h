#pragma once

#include <cstdint>

#include "model/componentwalk.h"

// Bounds of the font model's own walks through glyph data.
namespace ku {

// Glyph::boundingBox: glyphs at most 10 levels below the box's glyph add to
// it; a self reference or a deep or cyclic tree adds nothing beyond them.
// A tree is walked path by path while it takes at most 128 visits: real
// fonts take up to 29 (Noto Naskh Arabic uniFDFD; seven copies of a ring,
// each itself a composite: NotoSans uniA66E, 22). A tree that shares its
// components (each level doubling the walk) is measured from the boxes
// its glyph set remembers per glyph instead (GlyphSet::treeBox).
inline constexpr ComponentWalkLimits kBoxWalk{.visits = 128, .depth = 10};
// outline::forEachBodyShape: the shapes of glyphs at most 10 levels below;
// the visit budget bounds trees that share components while a wide glyph
// is walked whole.
inline constexpr ComponentWalkLimits kShapeWalk{.visits = 4096, .depth = 10};
// Points one glyph's component tree may gather into one outline
// (decomposition, charstrings, TrueType and SVG outlines): as many as the
// distinct glyphs it draws from hold together, but at least 65 536 (what one
// TrueType glyph can carry) and at most 1 000 000. A tree that repeats a
// component at every level multiplies its points while the font stays a
// few kilobytes, and glyphs decomposed one after another must not lift
// the bound level by level: past it the glyph is left out, named in the
// log.
inline constexpr std::uint64_t kComponentPointsMin = 65536;
inline constexpr std::uint64_t kComponentPointsPerOwnPoint = 1;
inline constexpr std::uint64_t kComponentPointsMax = 1000000;
// What one input may make (InputBudget): 32 entries for each byte of the
// input, on top of 1 048 576 for any input (a small font's few tables).
// Shared offsets let a table of a few kilobytes describe billions of
// entries. Real fonts state far less: the Debian fonts' layout tables
// create at most 13 entries a byte (Grantha's class-based contexts), and a
// Korean font whose 11 172 syllables are composites of jamo (UnJamoBatang,
// 1.1 MB) states 36 841 component records and 100 jamo of 5 048 points.
inline constexpr std::uint64_t kInputEntriesFloor = std::uint64_t(1) << 20;
inline constexpr std::uint64_t kInputEntriesPerByte = 32;
// What a drawn point (a component's point decomposed into the glyph that
// draws it) costs an output at the most: an SVG path's coordinates. The
// points a font's component trees draw are output, charged to the bytes
// an output may spend on repeating what the input states
// (InputBudget::repeatBytes): 5.3 points for each byte of the input. Real
// fonts draw at most 2.2 points a byte (UnTaza: 1.5 million points from
// 680 KB), and a charstring road holds about 30 bytes a point until its
// table is made, so a few bytes of points repeated a thousand times stop
// well within 200 times the input.
inline constexpr std::uint64_t kDrawnPointBytes = 12;
// The least a component record takes in any source ('glyf': flags, glyph
// index and two one-byte offsets; CFF: half a seac), and what a glyph with
// components takes besides (a seac's other operands).
inline constexpr std::uint64_t kComponentRecordBytes = 4;
inline constexpr std::uint64_t kCompositeGlyphBytes = 4;
// Glyph::decomposeComponents: components at most 16 levels below the
// decomposed glyph are followed, within the same kind of budget.
inline constexpr ComponentWalkLimits kDecomposeWalk{.visits = 4096,
                                                    .depth = 16,
                                                    .minPoints = kComponentPointsMin,
                                                    .pointsPerOwnPoint = kComponentPointsPerOwnPoint,
                                                    .maxPoints = kComponentPointsMax};

}  // namespace ku

// Pictures decoded from PNG data (sbix, CBDT, data URIs): a picture is
// refused before any pixel memory is taken when a side exceeds
// kMaxPictureSide or its 32-bit pixels would need more than
// kMaxPictureBytes; a few compressed bytes must not ask for gigabytes.
namespace ku {
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;
// Bytes a writer may spend repeating what a font states once
// (Font::repeatAllowance): an output is to stay within 200 times its
// input, and each road that repeats (an SVG font's outlines for further
// code points, its kerning lists, an AFM file's pairs) takes at most a
// third of that. The floor, for fonts made in memory, is what the bound
// gives an input of a few hundred bytes, smaller than any font that has
// something to repeat.
inline constexpr std::uint64_t kRepeatBytesPerSourceByte = 64;
inline constexpr std::uint64_t kRepeatBytesFloor = std::uint64_t(64) << 10;

}  // namespace ku
