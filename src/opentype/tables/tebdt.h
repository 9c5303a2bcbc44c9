#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/bitmap.h"
#include "opentype/sfnt/table.h"

namespace ot {

// One glyph image of a strike.
struct BitmapPicture {
  ku::Bitmap picture;
  // Big glyph metrics: height, width, horiBearingX, horiBearingY,
  // horiAdvance, vertBearingX, vertBearingY, vertAdvance. Small metrics
  // fill the first five bytes.
  std::array<uint8_t, 8> metrics{};
  uint16_t glyphIndex = 0;
  uint16_t advance = 0;

  int8_t bearingX() const { return static_cast<int8_t>(metrics[2]); }
  int8_t bearingY() const { return static_cast<int8_t>(metrics[3]); }
};

// One strike: its pictures sorted by glyph index.
struct BitmapTable {
  uint8_t ppem = 0;
  uint8_t bitDepth = 0;
  int16_t ascender = 0;
  int16_t descender = 0;
  std::vector<BitmapPicture> pictures;
};

// The 'EBDT' or 'CBDT' table: every glyph image of every strike, read
// through the matching location table ('EBLC' for 'EBDT', 'CBLC'
// otherwise). Strikes are sorted by ppem, then bit depth, so the last one
// is the largest. Read only; never written.
class tEbdt : public Table {
public:
  explicit tEbdt(const Tag& tag = "CBDT", FontFile* fontFile = nullptr);

  // Exception 3 without a font file, 32 without the location table. A
  // strike of ppem 0 is left out (it has no scale); images that do not fit
  // the table are left empty; PNG images are decoded to 32-bit pictures.
  void get(Stream* stream) override;
  // Writes nothing; Exception 6 without an output.
  void put(Stream* stream) override;
  void recalc() override;

  std::vector<BitmapTable> strikes;
};

}  // namespace ot
