#pragma once

#include <cstddef>
#include <cstdint>

// Bounds of the layout readers: what a document may ask of them. Every such
// number of the layout library is named here.
namespace ot_layout {

// --- TTX-style layout XML ----------------------------------------------------

// Elements nest at most this deep; the deepest real dump (a context rule's
// lookup record inside an extension) is about ten levels. Deeper nesting
// ends the read.
inline constexpr int kMaxXmlDepth = 64;
// Bytes one document may hold. The largest real dumps (GSUB and GPOS of
// big Arabic fonts) are under 10 MB; a document beyond this is refused.
inline constexpr std::uint64_t kMaxXmlDocumentBytes = std::uint64_t(64) << 20;
// Lookups one table may declare: a LookupList index is 16 bits.
inline constexpr std::size_t kMaxXmlLookups = 0x10000;
// Class slots the mark attachment records of one document may hold: a
// record's list runs up to the highest class index it names, so a few
// bytes can ask for 65 536 slots. A written dump spells out every slot in
// twenty bytes or more; the budget is this base plus one slot per byte.
// Past it the subtable is left out.
inline constexpr std::uint64_t kXmlAnchorSlotsBase = 65536;

// --- binary layout tables ----------------------------------------------------

// Glyph pairs a kerning map lists, for all the pair subtables of a font
// together, for the PairSets that several first glyphs share (each set's
// pairs once for every such glyph).
// Past it a shared set stays one class table in the map: its first glyphs
// one class against its second glyphs. Fonts share a PairSet between a
// letter and its accented forms, far fewer pairs; a few kilobytes of
// offsets to one set can stand for millions.
inline constexpr std::uint64_t kSharedPairSetListedPairs = std::uint64_t(1) << 16;

}  // namespace ot_layout
