#pragma once

#include <cstdint>

namespace t1 {

// A failure of the Type 1 reader that abandons the whole font. A plain value
// holding the code; print writes it to the program log.
class Exception {
public:
  enum Code : int32_t {
    kNoStream = 4001,
    kNoFont = 4002,
    kBadBool = 4005,
    kStackOverflow = 4007,      // drops the glyph only
    kTooFewOperands = 4008,     // drops the glyph only
    kMissingSubroutine = 4009,
    kDivision = 4010,
    kUnknownOperator = 4011,    // drops the glyph only
    kBadSubrs = 4012,
    kBadDesignMapPair = 4016,
    kDesignMapWithoutAxes = 4017,
    kBlendCount = 4018,
    kBlendNotArray = 4019,
    kBadHexDigit = 4024,
    kMultipleMaster = 4025,
    kBadDesignPosition = 4026,
  };

  explicit Exception(int32_t c) : code(c) {}
  // "Error while opening T1 font: <code>" on the program log.
  void print() const;

  int32_t code;
};

}  // namespace t1
