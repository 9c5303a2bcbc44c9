#pragma once

#include <cstddef>
#include <cstdint>

// Bounds of the UFO reader. A UFO is a folder of text files a user was
// handed: each file is read whole, so each has a size cap, and nothing in
// them may ask for work or memory beyond what these allow.
namespace ufo {

// A property list larger than this is refused before it is read (the
// contents list of a 45 000-glyph font is about 3 MB).
inline constexpr std::size_t kMaxPlistBytes = 256u << 20;
// Elements nested deeper than this are refused before parsing: the
// property-list parser and the value tree recurse once per level.
inline constexpr int kMaxNesting = 256;
// A glyph file larger than this is dropped with a log line.
inline constexpr std::size_t kMaxGlifBytes = 32u << 20;
// A glyph with more points than this is dropped with a log line.
inline constexpr std::size_t kMaxPointsPerGlyph = 250000;
// Kerning entries of a glyph against a glyph beyond this are left out with
// a log line (entries that name a group stay class pairs).
inline constexpr std::uint64_t kMaxKerningPairs = 4000000;
// Class cells the entries that name a group may fill: a glyph kerned
// against a group repeats its own group's row, a glyph a group kerns
// repeats its own group's column. Entries whose rows would go beyond are
// left out with a log line.
inline constexpr std::uint64_t kKerningCellsFloor = std::uint64_t(1) << 20;
inline constexpr std::uint64_t kKerningCellsPerEntry = 64;

}  // namespace ufo
