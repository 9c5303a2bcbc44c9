#pragma once

namespace ufo {

// Ends a UFO read (code 1: a property list without the expected structure)
// or a glyph's read (code 2: a glyph file without the expected structure).
struct UfoParserException {
  static constexpr int kPlistStructure = 1;
  static constexpr int kGlifStructure = 2;
  int code = 0;
};

}  // namespace ufo
