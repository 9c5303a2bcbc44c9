#pragma once

#include <cstdint>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'vhea' table, the vertical header. Only made by reading a font that
// holds one; the export does not produce it.
class tVhea : public Table {
public:
  static constexpr uint32_t kVersion1 = 0x00010000;
  static constexpr uint32_t kVersion11 = 0x00011000;

  explicit tVhea(const Tag& tag = "vhea", FontFile* fontFile = nullptr);
  void init();

  // Exception 8 for a version other than 1.0 and 1.1.
  void get(Stream* stream) override;
  // The extremes and numOfLongVerMetrics from the glyphs' TrueType data;
  // exception 12, 17, 24 as for the other glyph tables, 30 for a glyph
  // without TrueType data.
  void recalc() override;
  void put(Stream* stream) override;

  uint32_t version = kVersion11;
  int16_t vertTypoAscender = 0;
  int16_t vertTypoDescender = 0;
  int16_t vertTypoLineGap = 0;
  int16_t advanceHeightMax = 0;
  int16_t minTopSideBearing = 0;
  int16_t minBottomSideBearing = 0;
  int16_t yMaxExtent = 0;
  int16_t caretSlopeRise = 1;
  int16_t caretSlopeRun = 0;
  int16_t caretOffset = 0;
  int16_t metricDataFormat = 0;
  uint16_t numOfLongVerMetrics = 0;
};

}  // namespace ot
