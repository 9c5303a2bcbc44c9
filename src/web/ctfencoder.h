#pragma once

#include <cstdint>
#include <span>
#include <vector>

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
  // Splits the glyph's program (its instruction bytes).
  void encodeInstructions(const ku::TrueTypeData& data);
  // Splits one glyph program. A program longer than a glyph program can be
  // (65535 bytes) throws eot::Exception kGlyphData.
  void splitPushData(std::span<const uint8_t> program);

  std::vector<uint8_t>& glyphStream() { return glyphs_; }
  std::vector<uint8_t>& dataStream() { return data_; }
  std::vector<uint8_t>& codeStream() { return code_; }

private:
  std::vector<uint8_t> glyphs_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> code_;
};

}  // namespace eot
