#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "opentype/sfnt/fontfile.h"

namespace eot {

// Packs a TrueType-flavoured font as MicroType Express data: the font's
// tables as a rest font (glyf and cvt in their compact forms, loca listed
// without data, hdmx and VDMX left out) plus the push data and code of the
// glyph programs, the three compressed into one container.
class MtxWriter {
public:
  explicit MtxWriter(ot::ProgressCallback progress = {}) : progress_(std::move(progress)) {}

  // Writes the container of `font` into `out`, replacing its content.
  // Before that the name table is adjusted as embedding expects: every
  // full-name record (ID 4) becomes family + " " + the style the head
  // table's bold and italic bits give, unless the full name is that
  // already, and no name is longer than 5000 bytes.
  // eot::Exception kWrongFont when glyf, loca or head cannot be used,
  // kGlyphData from the glyph coder, kTooLarge from the container;
  // ot::Exception kCancelled through the progress callback; other
  // ot::Exceptions from compiling the tables.
  void write(ot::FontFile& font, std::vector<uint8_t>& out);

  // The rest font, data and code blocks of the last write, uncompressed.
  const std::vector<uint8_t>& rest() const { return rest_; }

  // The tables of a compiled font as a rest font and its data and code
  // blocks (no compression).
  void buildBlocks(const std::vector<ot::CompiledTable>& compiled, std::vector<uint8_t>& data,
                   std::vector<uint8_t>& code);

  // Names longer than this many bytes are cut (at a character's start).
  static constexpr std::size_t kMaxNameBytes = 5000;

private:
  void adjustNames(ot::FontFile& font);

  // The stage the compression reports as to the progress callback.
  static constexpr int kCompressionStage = 3;
  ot::ProgressCallback progress_;
  std::vector<uint8_t> rest_;
};

// The numGlyphs + 1 offsets of a loca table in head's format
// (indexToLocFormat); false when head or loca is too short for them.
bool locaOffsets(std::span<const uint8_t> loca, std::span<const uint8_t> head, uint16_t numGlyphs,
                 std::vector<uint32_t>& offsets);

}  // namespace eot
