#pragma once

#include <cmath>
#include <cstddef>

namespace hinting {

// Glyphs with more outline points than this keep the hints they have: the
// edge merging, the pairing and the replacement scans grow faster than the
// glyph, and such glyphs (scanned art, huge CJK composites) gain nothing
// from stem hints.
constexpr std::size_t kMaxHintedPoints = 5000;

// Coordinates and hint widths beyond this many units are refused before any
// conversion to integers.
constexpr double kMaxCoordinate = 1.0e7;

inline bool usableValue(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

}  // namespace hinting
