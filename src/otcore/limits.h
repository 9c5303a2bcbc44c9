#pragma once

#include <cstddef>
#include <cstdint>

#include "model/componentwalk.h"
#include "model/limits.h"

// Bounds of the OpenType readers and writers: what a file may ask of them
// (table counts, nesting, work per glyph or subtable) and how long a layout
// may take to settle. Every such number of the library is named here.
namespace ot {

// --- the container ---------------------------------------------------------

// Tables one font directory may list.
inline constexpr int kMaxTables = 256;

// --- glyph outlines ----------------------------------------------------------

// Composites nest at most this deep while glyf is read; deeper components
// are dropped with a log line.
inline constexpr int kGlyfComponentDepth = 64;
// Levels the glyf composite totals (points, contours, box) follow; cycles
// are cut by the walk's path.
inline constexpr int kGlyfTotalsDepth = 64;
// A composite is kept as component records while drawing it visits at most
// this many glyphs (each component's tree counted as often as it is used);
// a bigger tree is decomposed, so the 'glyf' totals and every reader's walk
// stay bounded. A 10 x 10 x 10 tree of plain composites is kept.
inline constexpr std::uint64_t kTrueTypeCompositeVisits = 4096;
// TrueType outlines of a glyph. Deciding whether it must be decomposed
// follows 16 levels (a deeper tree is decomposed); decomposing it visits
// at most 65 536 glyphs within the point budget of every component walk,
// and a tree past either, or one with a cycle (a glyph on its own
// component path), is left out with a log line.
inline constexpr ku::ComponentWalkLimits kTrueTypeOutlineWalk{.visits = 65536,
                                                              .depth = 16,
                                                              .minPoints = ku::kComponentPointsMin,
                                                              .pointsPerOwnPoint = ku::kComponentPointsPerOwnPoint,
                                                              .maxPoints = ku::kComponentPointsMax};

// --- CFF ---------------------------------------------------------------------

// Subroutine calls nest at most this deep (the format's own limit); a
// deeper call, such as a subroutine calling itself, is Exception 46.
inline constexpr int kMaxSubroutineDepth = 10;
// Operators one glyph may execute, subroutines included. Calls can fan out
// (each level calling the next several times), so depth alone does not
// bound the work; a glyph over budget fails with Exception 45.
inline constexpr long kMaxCharstringOperators = 1L << 20;
// CFF output settles its offsets within a few rounds: each round can only
// widen an operand, and an operand has four widths.
inline constexpr int kMaxCffLayoutRounds = 32;

// --- cmap --------------------------------------------------------------------

// A well-formed map covers every code at most once. Lookups, code
// assignment and coverage scans walk every code of a range, so the codes
// one subtable may cover in total are bounded: the overlap a sloppy font
// might have fits, a table of huge overlapping groups does not.
inline constexpr uint64_t kFormat4CodeBudget = 2 * uint64_t(0x10000);
inline constexpr uint64_t kGroupCodeBudget = uint64_t(0x10FFFF) + 1;
// Codes many-to-one ranges (format 13) may give the glyphs on import: a
// floor plus one for each of the cmap's bytes. Twelve bytes may claim every
// code point for one glyph, and each code given costs the written maps a
// few bytes and an SVG font a glyph element of its own (about a hundred
// bytes for a plain glyph); the sfnt writers hold each in their maps on its
// own, some 170 bytes of memory, so a code a byte keeps a road within 200
// bytes of memory for each input byte. The codes past it are named as left
// out.
inline constexpr uint64_t kManyToOneCodesFloor = 256;
inline constexpr uint64_t kManyToOneCodesPerByte = 1;

// --- GSUB, GPOS, GDEF ----------------------------------------------------------

// Glyphs one coverage or class definition may list: a glyph order has at
// most 65 536 glyphs, so a longer list (ranges asking for billions of
// entries) is damage and fails the table.
inline constexpr std::size_t kMaxLayoutGlyphList = 0x10000;
// Extension subtables point at the real subtable; one pointing at another
// extension would nest without end, so a nested one counts as unknown.
inline constexpr int kMaxExtensionDepth = 1;
// Context rules may call context lookups, also in a cycle: applying them to
// a glyph run stops this many calls deep.
inline constexpr int kMaxContextNesting = 8;

}  // namespace ot

namespace ot {
// --- colour and bitmap glyphs -------------------------------------------------

// Pixel bytes the PNG images of one bitmap table may decode to in all
// (a colour emoji font needs about a quarter of it); images past it stay
// empty with a log line.
inline constexpr uint64_t kMaxDecodedBitmapBytes = 1ull << 30;
// Outline nodes the 'COLR' layers of a font may copy in all: each layer
// record copies its layer glyph's outline into the colour glyph, so a few
// bytes that name one large glyph again and again would copy it without
// end. A floor for small fonts plus a multiple of the input's bytes (a
// node is 24 bytes in the model); colour glyphs past it keep their plain
// outline with a log line.
inline constexpr uint64_t kColourLayerNodesFloor = uint64_t(1) << 20;
inline constexpr uint64_t kColourLayerNodesPerByte = 4;
}  // namespace ot
