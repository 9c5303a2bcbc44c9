#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'hmtx' table: advance width and side bearings of every glyph.
// Reading needs 'hhea' and 'maxp'; recalc measures the glyphs of the
// outline table; writing follows hhea.numberOfHMetrics.
class tHmtx : public Table {
public:
  struct LongHorMetric {
    uint16_t advanceWidth = 0;
    int16_t lsb = 0;
    // Right side bearing: kept in memory only, for the hhea extents.
    int16_t rsb = 0;
  };

  explicit tHmtx(const Tag& tag = "hmtx", FontFile* fontFile = nullptr);

  void init();

  // One entry per maxp.numGlyphs; glyphs at or past hhea.numberOfHMetrics
  // take the last long metric's advance. Exception 3 without a font file,
  // 11 without hhea, 12 without maxp, 2 when the table is too short.
  void get(Stream* stream) override;
  // From the outline table's glyph list: CFF glyphs by their rounded
  // advance and outline box, TrueType glyphs by their stored metrics and
  // box. Exception 3 without a font file, 17 without a glyph list.
  void recalc() override;
  // Advances for the first hhea.numberOfHMetrics entries, an lsb for every
  // entry. Exception 11 without hhea in the file (which compiles hhea
  // before this table).
  void put(Stream* stream) override;

  std::vector<LongHorMetric> hMetrics;  // by glyph index
};

}  // namespace ot
