#pragma once

#include <cstdint>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'maxp' table: the glyph count and, in version 1.0, the TrueType
// maxima. Version 0.5 (0x00005000, CFF fonts) holds the count alone. The
// writers set the values; recalc computes nothing.
class tMaxp : public Table {
public:
  static constexpr uint32_t kVersion05 = 0x00005000;
  static constexpr uint32_t kVersion1 = 0x00010000;

  explicit tMaxp(const Tag& tag = "maxp", FontFile* fontFile = nullptr);

  void init();

  // Version 0.5 reads 6 bytes and leaves the maxima as they were; 1.0
  // reads 32; anything else is Exception 8.
  void get(Stream* stream) override;
  void recalc() override;
  // 32 bytes for version 1.0, else 6 (version and numGlyphs).
  void put(Stream* stream) override;

  uint32_t version = kVersion1;  // 16.16
  uint16_t numGlyphs = 0;
  uint16_t maxPoints = 0;
  uint16_t maxContours = 0;
  uint16_t maxCompositePoints = 0;
  uint16_t maxCompositeContours = 0;
  uint16_t maxZones = 0;
  uint16_t maxTwilightPoints = 0;
  uint16_t maxStorage = 0;
  uint16_t maxFunctionDefs = 0;
  uint16_t maxInstructionDefs = 0;
  uint16_t maxStackElements = 0;
  uint16_t maxSizeOfInstructions = 0;
  uint16_t maxComponentElements = 0;
  uint16_t maxComponentDepth = 0;
};

}  // namespace ot
