#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// The 'LTSH' table: one linear-threshold byte per glyph. Reading hands each
// glyph its byte (in its TrueType data); recalc collects them again.
class tLtsh : public Table {
public:
  explicit tLtsh(const Tag& tag = "LTSH", FontFile* fontFile = nullptr);
  void init();

  // Exception 3 without a font file, 8 for version 65 or more. Reads
  // nothing without a glyf table or when numGlyphs differs from its glyph
  // count.
  void get(Stream* stream) override;
  // Exception 12, 17 without a usable maxp or glyf, 24 when their glyph
  // counts differ. A glyph without TrueType data counts as threshold 1.
  void recalc() override;
  void put(Stream* stream) override;

  std::vector<uint8_t> thresholds;  // by glyph index; empty until recalc
};

}  // namespace ot
