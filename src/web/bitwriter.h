#pragma once

#include <cstdint>
#include <vector>

namespace eot {

// Writes bits most significant first into a byte vector it does not own:
// each byte fills from bit 7 down to bit 0, and `flush` completes the last
// byte with zero bits.
class BitWriter {
public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void writeBit(bool bit);
  // The low `n` bits of `value`, highest first; nothing when n <= 0; n is
  // at most 64.
  void writeValue(uint64_t value, int n);
  // Appends the pending byte when it holds at least one bit.
  void flush();

private:
  std::vector<uint8_t>& out_;
  uint8_t pending_ = 0;
  uint16_t count_ = 0;
};

}  // namespace eot
