#pragma once

#include <cstddef>
#include <cstdint>

// Bounds of the path boolean engine. Every operation owns its state; these
// keep one operation's memory and work proportional to its input, so that a
// hostile or degenerate outline ends in a refusal instead of a hang.
namespace outline {

// Coordinates beyond this magnitude are refused: outlines stay far inside
// it, and past about 1e12 a double no longer holds the 0.001 grid the
// crossings are rounded to.
inline constexpr double kMaxCoordinate = 1e7;

// The arena of one operation: a base allowance plus a share per input
// segment (crossings add segments, the reference and result paths copy
// them), never more than the ceiling.
inline constexpr std::size_t kArenaBaseBytes = std::size_t{16} << 20;
inline constexpr std::size_t kArenaBytesPerSegment = 16 * 1024;
inline constexpr std::size_t kArenaCeilingBytes = std::size_t{1} << 30;

// Splits of one pair of input segments by each other: two cubics cross at
// most nine times, more splits come from near-tangent or coinciding pieces
// that keep producing new halves. Past the budget the pair counts as not
// crossing any further.
inline constexpr unsigned kSplitsPerPair = 24;
// Nodes one bisection of two curves may visit (each level tries up to four
// sub-pairs); past it the curves count as not crossing.
inline constexpr unsigned kBisectionNodes = 4096;
// Steps of one point-on-curve search (two halves per level).
inline constexpr unsigned kPointOnCurveNodes = 512;
// Segment-pair tests of a whole operation: a share per input segment on top
// of a base; past it the operation fails.
inline constexpr std::uint64_t kPairTestsBase = 2'000'000;
inline constexpr std::uint64_t kPairTestsPerSegment = 2'000;

// Steps (pieces of segments compared) that all overlap removals of one font
// (or all fill resolutions of one picture table or SVG font) may take
// together: a base that small fonts share, and a share per segment of all
// their outlines. Real fonts use a small part of it; a font of
// self-crossing contours stops there and keeps its overlaps.
inline constexpr std::uint64_t kSharedStepsBase = 100'000'000;
inline constexpr std::uint64_t kSharedStepsPerSegment = 1000;
// The share per segment of the source's outlines for the overlap removals
// of one effect run that strokes or grows them: a stroke draws two loops
// around every contour, whose joins and sides cross each other, so one
// source segment costs the removals many times what it costs an import,
// and a small glyph's stroke costs most for its size (30 000 per segment
// of a 21-segment glyph of Nimbus Sans outlined, 2 500 per segment over
// all of DejaVu Sans). A glyph's share may be no more than its portion of
// the budget by its segments (a font of one run), so the allowance is kept a
// few times above the costliest glyphs.
inline constexpr std::uint64_t kStrokedStepsPerSegment = 100'000;

}  // namespace outline
