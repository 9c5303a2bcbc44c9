#pragma once

#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// A palette colour, in the order red, green, blue, alpha.
struct COLRcolor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
  bool operator==(const COLRcolor&) const = default;
};

// One layer: read layers carry their colour, built ones their palette
// index.
struct COLRcomponent {
  int glyphId = 0;
  COLRcolor color;
  int paletteIndex = 0;
};

// One base glyph with its layers in drawing order.
struct COLRglyph {
  int glyphId = 0;
  std::vector<COLRcomponent> components;
};

// The version 0 'COLR' table. Reading resolves every layer's palette index
// through the first palette of 'CPAL'; building takes the numeric glyph
// values "color_index" and "color_count" of base glyphs and "color_r",
// "color_g", "color_b", "color_a" of layer glyphs, and fills 'CPAL'.
class tColr : public Table {
public:
  explicit tColr(const Tag& tag = "COLR", FontFile* fontFile = nullptr);

  void init();
  // Exception 3 without a font file, 31 without a 'CPAL' table. The text
  // colour (palette index 0xFFFF) becomes opaque black, any other index
  // outside the palette transparent, with one log line.
  void get(Stream* stream) override;
  void put(Stream* stream) override;
  // Exception 3 without a font file, 17 without a glyph list, 23 for a
  // layer index beyond the glyph list or more layers or colours than the
  // 16-bit fields hold.
  void recalc() override;

  std::vector<COLRglyph> glyphs;  // base glyph order
  int layerCount = 0;
};

// The 'CPAL' table. Only palette 0 is used and written.
class tCpal : public Table {
public:
  explicit tCpal(const Tag& tag = "CPAL", FontFile* fontFile = nullptr);

  void init();
  void get(Stream* stream) override;
  // Exception 31 without a palette.
  void put(Stream* stream) override;
  void recalc() override;

  // The colour's index in palette 0, appended when absent.
  int colorIndex(const COLRcolor& color);

  std::vector<std::vector<COLRcolor>> palettes;
};

}  // namespace ot
