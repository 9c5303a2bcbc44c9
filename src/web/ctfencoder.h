#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "opentype/sfnt/fontfile.h"

namespace ot {
class Reader;
}
namespace ku {
class TrueTypeData;
}

namespace eot {

// Writes TrueType glyph programs in the compact form of MicroType Express:
// the values of the program's leading push instructions go to the push-data
// stream (the container's data block), the remaining instruction bytes to
// the code stream (the code block), and the two counts to the glyph stream
// (the compact glyf table).
class CtfEncoder {
public:
  CtfEncoder() = default;
  explicit CtfEncoder(ot::ProgressCallback progress) : progress_(std::move(progress)) {}

  // Appends the compact records of all glyphs of a TrueType glyf table to
  // the glyph stream: `glyf` holds the table's bytes, `offsets` the
  // numGlyphs + 1 offsets of its loca table. Every 100 glyphs the progress
  // callback is asked (stage 2); true stops with ot::Exception kCancelled.
  // A record that cannot be read (cut off, offsets out of order or outside
  // the table) throws eot::Exception kGlyphData.
  void encodeGlyphs(std::span<const uint8_t> glyf, const std::vector<uint32_t>& offsets);
  // One glyf record (empty: a glyph without outline, written as SHORT 0).
  void encodeGlyph(std::span<const uint8_t> record);
  // The flag byte of one point goes to `flags`, its data bytes to `data`:
  // the triplet that codes the step (dx, dy) from the previous point.
  static void encodeTriplet(int dx, int dy, bool onCurve, std::vector<uint8_t>& flags, std::vector<uint8_t>& data);

  // Splits the glyph's program (its instruction bytes).
  void encodeInstructions(const ku::TrueTypeData& data);
  // Splits one glyph program. A program longer than a glyph program can be
  // (65535 bytes) throws eot::Exception kGlyphData.
  void splitPushData(std::span<const uint8_t> program);

  std::vector<uint8_t>& glyphStream() { return glyphs_; }
  std::vector<uint8_t>& dataStream() { return data_; }
  std::vector<uint8_t>& codeStream() { return code_; }

private:
  void encodeSimpleGlyph(ot::Reader& in, int16_t contours);
  void encodeCompositeGlyph(ot::Reader& in);

  ot::ProgressCallback progress_;
  std::vector<uint8_t> glyphs_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> code_;
};

}  // namespace eot
