#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// One glyph's place in an index format 4 subtable.
struct CodeOffsetPair {
  uint16_t glyphIndex = 0;
  uint16_t offset = 0;
};

// One index subtable of a strike: where the images of a glyph range lie in
// the data table.
struct IndexSubTableArray {
  uint16_t firstGlyphIndex = 0;
  uint16_t lastGlyphIndex = 0;
  uint32_t additionalOffsetToIndexSubtable = 0;
  uint16_t indexFormat = 0;
  uint16_t imageFormat = 0;
  uint32_t imageDataOffset = 0;               // from the start of the data table
  std::vector<uint32_t> glyphOffsets;         // formats 1 and 3 (uint16 widened)
  uint32_t imageSize = 0;                     // formats 2 and 5
  std::array<uint8_t, 8> bigMetrics{};        // formats 2 and 5
  uint32_t numGlyphs = 0;                     // last - first + 1 (1, 3); stored (4, 5)
  std::vector<CodeOffsetPair> glyphArray;     // format 4
  std::vector<uint16_t> glyphIdArray;         // format 5
};

// One size record of the location table with its index subtables.
struct BitmapSizeTable {
  uint32_t indexSubTableArrayOffset = 0;
  uint32_t indexTablesSize = 0;
  uint32_t numberOfIndexSubTables = 0;
  uint32_t colorRef = 0;
  std::array<uint8_t, 12> hori{};  // ascender (int8), descender (int8), the rest
  std::array<uint8_t, 12> vert{};
  uint16_t startGlyphIndex = 0;
  uint16_t endGlyphIndex = 0;
  uint8_t ppemX = 0;
  uint8_t ppemY = 0;
  uint8_t bitDepth = 0;
  int8_t flags = 0;
  std::vector<IndexSubTableArray> indexSubTables;
};

// The 'EBLC' or 'CBLC' table: the strikes of the embedded bitmaps and, per
// strike, where each glyph's image lies. Read only; never written.
class tEblc : public Table {
public:
  explicit tEblc(const Tag& tag = "CBLC", FontFile* fontFile = nullptr);

  // Counts and offsets are bounded by the table: an index subtable that
  // does not fit is left out with a log line.
  void get(Stream* stream) override;
  // Writes nothing: no writer produces embedded bitmaps. Exception 6
  // without an output.
  void put(Stream* stream) override;
  void recalc() override;

  std::vector<BitmapSizeTable> sizes;  // file order
};

}  // namespace ot
