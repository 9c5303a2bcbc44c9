#pragma once

#include <cstdint>
#include <vector>

#include "model/bitmap.h"
#include "opentype/sfnt/table.h"

namespace ot {

// One glyph's picture as the 'sbix' writer takes it.
struct SbixRecord {
  ku::Bitmap picture;  // rows top first; empty when the glyph has none
  int ppem = 0;        // pixels per em the picture was drawn at
  int originX = 0;
  int originY = 0;
  int dataOffset = 0;  // set by put: from the strike's start
};

// The 'sbix' table: PNG pictures per glyph in strikes of a given ppem.
// Reading puts the pictures of the largest strike into the glyphs of the
// outline table as picture shapes of their "Body" layer; recalc collects
// the first picture of every glyph and put writes one strike at the most
// common ppem.
class tSbix : public Table {
public:
  explicit tSbix(const Tag& tag = "sbix", FontFile* fontFile = nullptr);

  // Exception 3 without a font file, 17 without a glyph list, 10 without
  // head, 8 for a version other than 1. Strikes of 0 ppem are left out; a
  // picture that cannot be decoded leaves its shape empty.
  void get(Stream* stream) override;
  // One strike (none when no record holds a picture). Exception 6 without
  // an output.
  void put(Stream* stream) override;
  // Exception 3 without a font file, 10 without head, 17 without a glyph
  // list.
  void recalc() override;

  int ppem = 0;
  std::vector<SbixRecord> records;  // one per glyph, in glyph order
};

}  // namespace ot
