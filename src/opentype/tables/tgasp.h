#pragma once

#include <cstdint>
#include <vector>

#include "model/flagwords.h"
#include "opentype/sfnt/table.h"

namespace ot {

// The 'gasp' table: grid-fitting and smoothing behaviour by size range.
// The writer sets the ranges (from the font's hinting record or the
// defaults below); it is always written as version 1.
class tGasp : public Table {
public:
  explicit tGasp(const Tag& tag = "gasp", FontFile* fontFile = nullptr);

  void init();

  // Exception 3 without a font file, 8 for a version above 64, 2 when the
  // ranges run past the table.
  void get(Stream* stream) override;
  void recalc() override;
  void put(Stream* stream) override;

  // Smoothing without grid-fitting up to 8 ppem, grid-fitting up to
  // `pixelSize`, everything above; for pixelSize <= 8 smoothing up to
  // pixelSize instead of the first two.
  void setDefaultRanges(uint16_t pixelSize);
  // Version 1 asks for the symmetric variants: grey implies symmetric
  // smoothing, grid-fit implies symmetric grid-fit.
  void addSymmetricFlags();

  std::vector<ku::GaspRecord> gaspRanges;
};

}  // namespace ot
