#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace eot {

// Rebuilds TrueType glyph programs from the compact form of MicroType
// Express: the push values come from the expanded data block, the other
// instruction bytes from the expanded code block; both are read glyph after
// glyph, each from its own position.
class CtfDecoder {
public:
  // The blocks are not owned: they must outlive the decoder.
  CtfDecoder(std::span<const uint8_t> data, std::span<const uint8_t> code) : data_(data), code_(code) {}

  // Appends one glyph program of `pushCount` push values and `codeSize`
  // code bytes to `out`. The values become push instructions of at most 255
  // values each, bytes or words as each run's values need. A data or code
  // block that runs out, or corrupt push data, throws (eot::Exception or
  // ot::Exception, kReadFailed) and appends nothing.
  void buildInstructions(std::vector<uint8_t>& out, uint32_t pushCount, uint32_t codeSize);
  // Decodes `pushCount` values at the data position and advances it.
  void decodePushData(uint32_t pushCount, std::vector<int16_t>& values);

  std::size_t dataPosition() const { return dataPosition_; }
  std::size_t codePosition() const { return codePosition_; }

private:
  std::span<const uint8_t> data_;
  std::span<const uint8_t> code_;
  std::size_t dataPosition_ = 0;
  std::size_t codePosition_ = 0;
};

// Appends push instructions for `values`: the shortest sequence of
// instructions of at most 255 values each, every one PUSHB/NPUSHB when all
// its values fit a byte, else PUSHW/NPUSHW (PUSHB[k]/PUSHW[k] up to 8
// values, NPUSHB/NPUSHW from 9 on). Values that fit one instruction give
// one instruction.
void appendPushInstructions(std::span<const int16_t> values, std::vector<uint8_t>& out);

}  // namespace eot
