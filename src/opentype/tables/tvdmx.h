#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// One pixel size of the VDMX table: the largest and smallest y extent.
struct VdmxRecord {
  uint16_t ppem = 0;
  int16_t yMax = 0;
  int16_t yMin = 0;
};

// The 'VDMX' table, for the 1:1 aspect ratio only.
class tVdmx : public Table {
public:
  explicit tVdmx(const Tag& tag = "VDMX", FontFile* fontFile = nullptr);
  void init();

  // Exception 3 without a font file, 8 for version 2 or more. The records of
  // the last 1:1 ratio, none when there is none.
  void get(Stream* stream) override;
  void recalc() override;
  // Nothing at all without records; else one 1:1 group of the records with
  // ppem 1-255 by ascending ppem, the first of each ppem.
  void put(Stream* stream) override;

  std::vector<VdmxRecord> records;
};

}  // namespace ot
