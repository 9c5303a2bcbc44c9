#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// Device advance widths of every glyph at one pixel size.
struct HdmxDeviceRecord {
  uint8_t pixelSize = 0;
  uint8_t maxWidth = 0;
  std::vector<uint8_t> widths;  // by glyph index
};

// The 'hdmx' table. Reading hands each glyph's widths to its TrueType data
// and keeps no records; recalc builds the records from the glyphs' device
// widths, estimating the missing ones from the advance.
class tHdmx : public Table {
public:
  explicit tHdmx(const Tag& tag = "hdmx", FontFile* fontFile = nullptr);

  void init();

  // Exception 3 without a font file, 17 without the glyf glyph list, 8 for
  // a version other than 0, 2 when the records run past the table.
  void get(Stream* stream) override;
  // Exception 10, 12 or 17 without a usable head, maxp or glyf, 24 when
  // maxp.numGlyphs differs from the glyph count, 30 for a glyph without
  // TrueType data. CFF fonts get no records.
  void recalc() override;
  // Nothing at all without records; else the records by ascending pixel
  // size, each padded to a multiple of 4.
  void put(Stream* stream) override;

  std::vector<HdmxDeviceRecord> records;
};

}  // namespace ot
