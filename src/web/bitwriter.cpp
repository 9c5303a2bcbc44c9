/*
 * Collects bits in `pending_` and appends each full byte to the output vector. After the last
 * write `flush` must run, or up to seven bits stay behind.
 */
#include "web/bitwriter.h"

namespace eot {

void BitWriter::writeBit(bool bit) {
  if (bit) pending_ |= static_cast<uint8_t>(0x80 >> count_);
  if (++count_ == 8) {
    out_.push_back(pending_);
    pending_ = 0;
    count_ = 0;
  }
}

void BitWriter::writeValue(uint64_t value, int n) {
  // As many bits at a time as the pending byte has room for.
  while (n > 0) {
    const int room = 8 - count_;
    const int take = n < room ? n : room;
    n -= take;
    // With `count_` 6, the five bits 10110 split: 10 completes this byte, 110 tops the next.
    const uint32_t bits = static_cast<uint32_t>(value >> n) & ((1u << take) - 1);
    pending_ = static_cast<uint8_t>(pending_ | (bits << (room - take)));
    count_ = static_cast<uint16_t>(count_ + take);
    if (count_ == 8) {
      out_.push_back(pending_);
      pending_ = 0;
      count_ = 0;
    }
  }
}

void BitWriter::flush() {
  if (count_ == 0) return;
  out_.push_back(pending_);
  pending_ = 0;
  count_ = 0;
}

}  // namespace eot
