#pragma once

#include <cstddef>
#include <cstdint>

// Bounds of the SVG readers. SVG files come from anywhere; every count the
// readers take from a document is bounded by one of these.
namespace svg {

// Coordinates and transformed points beyond this magnitude (and NaN) make
// the element that holds them unusable: it is dropped with a log line.
inline constexpr double kMaxCoordinate = 1e7;
// Numbers read from path data, "points" lists and transform lists of one
// picture document (or of one glyph's content in an SVG font).
inline constexpr std::size_t kMaxPathNumbers = 4'000'000;
// Numbers the outlines ("d") of all glyphs of one SVG font file may hold:
// a base, one per kFontBytesPerPathNumber bytes of the file beyond it, and
// a ceiling. Fonts spend four to five bytes on a number (Kestrel's own
// writing of a CJK face: 44 MB, 9.3 million numbers), so a font file of
// any size reads; a document packed denser than one number per three bytes
// past the base is no font's outlines, and the ceiling holds a huge file's
// nodes to what memory takes.
inline constexpr std::size_t kFontPathNumbersBase = kMaxPathNumbers;
inline constexpr std::size_t kFontBytesPerPathNumber = 3;
inline constexpr std::size_t kMaxFontPathNumbers = 64'000'000;
// Cubics one elliptical arc becomes: at most a quarter turn each.
inline constexpr int kMaxArcSegments = 4;
// Kerning one SVG file may produce: glyph pairs, and the members and cells
// of class pairs (an hkern whose lists name several glyphs stays one class
// pair, but a short code range may name every glyph). A glyph pair costs
// about kKerningPairBytes by the time its font is written (the kerning
// map, the layout subtables, the tables' bytes), a class member or cell
// about kKerningClassEntryBytes, so they are held to a memory budget over
// those costs: a base and a share per byte of the file, never more than the
// ceiling's worth of pairs. Real fonts make fewer than 0.1 pair per byte.
inline constexpr std::size_t kMaxKerningPairs = 2'000'000;
inline constexpr std::size_t kKerningPairBytes = 800;
inline constexpr std::size_t kKerningClassEntryBytes = 100;
inline constexpr std::size_t kKerningBytesBase = 24u << 20;
inline constexpr std::size_t kKerningBytesPerByte = 64;
// Element nesting the font reader follows.
inline constexpr int kMaxElementDepth = 256;
// Elements one picture document (or all fragments of one SVG font) may
// hold, and elements one drawing may visit: "use" multiplies what is
// drawn, so its expansion is bounded apart from the document's size.
inline constexpr std::size_t kMaxPictureElements = 1'000'000;
inline constexpr std::size_t kMaxDrawnElements = 1'000'000;
// Gradients followed through "xlink:href" for their stops.
inline constexpr int kMaxGradientLinks = 16;
// Bytes one document of the colour-glyph table may have once inflated,
// and bytes all documents of one table may bring to the parser together.
inline constexpr std::size_t kMaxSvgDocumentBytes = 32u << 20;
inline constexpr std::size_t kMaxSvgTableBytes = 256u << 20;
// Nodes the pictures of one colour-glyph table (or one SVG font) may hold
// in all: a base, a share per byte of the table or file, and a ceiling.
inline constexpr std::uint64_t kDrawnNodesBase = 500'000;
inline constexpr std::uint64_t kDrawnNodesPerByte = 32;
inline constexpr std::uint64_t kMaxDrawnNodes = 64'000'000;
// Glyph drawings one table's index may ask for beyond one per glyph
// (overlapping ranges repeat glyphs).
inline constexpr std::size_t kMaxSvgExtraDraws = 65536;
// Smallest and largest units per em accepted.
inline constexpr double kMinUnitsPerEm = 16;
inline constexpr double kMaxUnitsPerEm = 16384;

}  // namespace svg
