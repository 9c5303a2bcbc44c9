#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'loca' table: where each glyph's record lies in 'glyf'. The glyf
// writer fills the locations (one more than glyphs: the end offset) and
// chooses the format; writing tells 'head' which format was used.
class tLoca : public Table {
public:
  struct GlyphLocation {
    uint32_t offset = 0;  // from the start of 'glyf'
    uint32_t length = 0;  // bytes of the glyph record
  };

  explicit tLoca(const Tag& tag = "loca", FontFile* fontFile = nullptr);

  void init();

  // Reads numGlyphs + 1 offsets in head's format (long for
  // indexToLocFormat 1, short otherwise) into numGlyphs locations.
  // Exception 3 without a font file, 10 without head, 12 without maxp,
  // 22 when the length does not fit the glyph count or an offset is below
  // the one before it.
  void get(Stream* stream) override;
  void recalc() override;
  // One offset per location; sets head.indexToLocFormat to the format
  // written (Exception 10 without head). A short-format request whose
  // offsets do not fit in 16-bit halves is written long.
  void put(Stream* stream) override;

  std::vector<GlyphLocation> locations;
  bool shortFormat = false;  // write offsets as 16-bit halves
};

}  // namespace ot
