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
// What all of a font's component trees may gather together when writers
// draw them as outlines (ComponentBudget): 8 points for each byte the input
// needs at the least to hold the distinct glyphs they are drawn from (a
// byte for each point that moves, kComponentRecordBytes for each component
// record, kCompositeGlyphBytes for each glyph with components), but at
// least 8 192. Real fonts draw at most about 6.7 times those bytes (Culmus
// Shofar Demi Bold Oblique: some 5 200 points from 780 bytes; Noto Sans Tai
// Tham: 80 000 points; Amiri: 460 000 points, 4.9 times), and no drawn point
// costs an output more than about 12 bytes (an SVG path) or a charstring
// road more than about 30 bytes of memory until its table is made: a few
// bytes of points repeated a thousand times stop here. The floor is for
// tiny fonts whose few composites repeat a small outline; the least input
// that can hold a component tree at all (a TrueType font's required
// tables, some 500 bytes) may draw that much and still write under 200
// times its size. It does not follow the size of the file, which may hold
// bytes that no tree draws (a collection's other faces, a zip, a UFO's
// plists). So a tree at the bound of its own walk (kComponentPointsMin) is
// drawn only from a font that holds 8 192 bytes.
inline constexpr std::uint64_t kFontComponentPointsMin = 8192;
inline constexpr std::uint64_t kFontComponentPointsPerHeldByte = 8;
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
// Glyph pairs a walk of a font's kerning lists from its class tables when
// the reader set no budget of its own (KerningMap::setListBudget): a class
// table of a few bytes can stand for a hundred million pairs.
inline constexpr std::uint64_t kListedClassPairsFloor = std::uint64_t(1) << 20;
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
