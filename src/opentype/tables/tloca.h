#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'loca' table: where each glyph's record lies in 'glyf'. When a file
// is compiled, the places the glyf writer gave the records become the
// locations (one more than glyphs: the end offset), and 'head' takes the
// format they are written in (indexToLocFormat).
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
  // One offset per location, in the format indexToLocFormat tells; a
  // short-format request that cannot be kept is logged.
  void put(Stream* stream) override;

  // Takes the places of the glyph records as the glyf writer left them;
  // the short format is asked for when the glyph data is short enough.
  void setLocations(std::vector<GlyphLocation> written);
  // The format put writes: 0 (short) when asked for and every offset fits
  // a 16-bit half, else 1 (long).
  int16_t indexToLocFormat() const;

  std::vector<GlyphLocation> locations;
  bool shortFormat = false;  // write offsets as 16-bit halves
};

}  // namespace ot
