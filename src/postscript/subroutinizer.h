#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ps {

// Finds charstring fragments that several Type 2 charstrings share and
// moves them into subroutines, so that the charstrings call them.
//
// Fragments are runs of whole path commands (operands and operator);
// stem hints, hint masks and endchar stay in the glyphs, so a subroutine
// never depends on the stem count of its caller and never nests (depth 1).
// Repeats are found with a suffix array over the commands of all glyphs;
// each glyph then picks the cheapest covering by dynamic programming,
// rounds repeat until the kept set of subroutines is stable. Glyphs are
// handled in parallel, but every result is independent of the thread
// count. The subroutines are numbered so that the most used get the
// shortest biased numbers.
class Subroutinizer {
public:
  explicit Subroutinizer(std::size_t maxSubroutines = 16384) : maxSubroutines_(maxSubroutines) {}

  // Rewrites `charstrings` in place and fills `subroutines` (each ends with
  // return). False, with nothing changed, when a charstring cannot be
  // parsed or nothing pays for itself.
  bool run(std::vector<std::vector<uint8_t>>& charstrings, std::vector<std::vector<uint8_t>>& subroutines);

  // The bias a reader adds to a subroutine number for this many subroutines.
  static int32_t bias(std::size_t count);

private:
  std::size_t maxSubroutines_;
};

}  // namespace ps
