#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace eot {

// Reads bits most significant first from a byte range it does not own.
// A read past the end of the range throws eot::Exception kReadFailed: the
// stream carries no end mark of its own, so running out means it is
// corrupt or cut.
class BitReader {
public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}

  bool readBit();
  // `n` bits, the first read as the most significant; 0 when n <= 0.
  uint32_t readValue(int n);

  // Whole bytes taken from the range so far.
  std::size_t bytesRead() const { return pos_; }

private:
  std::span<const uint8_t> in_;
  std::size_t pos_ = 0;
  int16_t bitsLeft_ = 0;
  uint16_t current_ = 0;
};

}  // namespace eot
