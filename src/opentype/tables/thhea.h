#pragma once

#include <cstdint>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'hhea' table: line metrics and the number of long horizontal metrics.
// recalc derives the extents and numberOfHMetrics from 'hmtx'; the writer
// sets ascender, descender, line gap and the caret values.
class tHhea : public Table {
public:
  explicit tHhea(const Tag& tag = "hhea", FontFile* fontFile = nullptr);

  void init();

  // Reads 36 bytes; Exception 8 unless version is 1.0.
  void get(Stream* stream) override;
  // From the prepared 'maxp' (Exception 12) and 'hmtx' (14), whose entry
  // count must equal numGlyphs (24): advanceWidthMax, the minimum side
  // bearings, xMaxExtent, and numberOfHMetrics with the trailing run of
  // equal advances folded.
  void recalc() override;
  // Writes 36 bytes, the reserved words as zeros.
  void put(Stream* stream) override;

  uint32_t version = 0x00010000;  // 16.16
  int16_t ascender = 1434;
  int16_t descender = -410;
  int16_t lineGap = 102;
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0;
  int16_t minRightSideBearing = 0;
  int16_t xMaxExtent = 0;
  int16_t caretSlopeRise = 1;
  int16_t caretSlopeRun = 0;
  int16_t caretOffset = 0;
  int16_t metricDataFormat = 0;
  uint16_t numberOfHMetrics = 0;
  // numberOfHMetrics was below 2 when read: every glyph has one advance
  // (the importer takes it as a monospaced font).
  bool fewMetrics = false;
};

}  // namespace ot
