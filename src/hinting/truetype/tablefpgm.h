#pragma once

#include <cstdint>
#include <vector>

#include "hinting/truetype/hintprogram.h"

namespace ku {

// The font program: a library of ten functions that the control value
// program and the glyph programs call, optionally after the font's own
// functions (which then keep their numbers 0 .. count - 1).
//
//   0 set-up: grid-fitting off below 9 ppem, dropout control, cut-in,
//     delta shift 3 and delta base 9
//   1, 2 round one cvt entry / a run of entries
//   3 link two points at their rounded distance (at least one pixel)
//   4 link two points at a stem's cvt width
//   5 three-step minimum width (unused by generated code)
//   6, 7 round one zone (position to grid, height down) / a run of zones
//   8 stem width in whole pixels chosen by size
//   9 copy a cvt entry below a size (unused by generated code)
class TableFPGM : public HintProgram {
public:
  static constexpr int kFunctionCount = 10;

  TableFPGM();

  // Cut-in 0, dropout 255, first function 0; the code stays.
  void reset();
  // The font's own program goes first; the library numbers follow its
  // functions.
  void keepFontProgram(const std::vector<std::uint8_t>& fontFpgm, int functionCount);
  // Appends the ten definitions.
  void build();
  // Number of library function i (0-9); 0 for any other i.
  std::int16_t functionNumber(int i) const;
  // The font's maxFunctionDefs: first function + 10.
  int functionDefCount() const { return firstFunction + kFunctionCount; }

  // Control value cut-in in 1/64 pixel; 0 means 68.
  std::int16_t cutIn = 0;
  // Dropout control is on up to this size (255: every size).
  std::uint16_t dropoutPpm = 255;
  std::int16_t firstFunction = 0;

private:
  std::int16_t numbers_[kFunctionCount] = {};
};

}  // namespace ku
