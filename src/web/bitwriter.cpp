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

void BitWriter::writeValue(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) writeBit((value >> i) & 1);
}

void BitWriter::flush() {
  if (count_ == 0) return;
  out_.push_back(pending_);
  pending_ = 0;
  count_ = 0;
}

}  // namespace eot
