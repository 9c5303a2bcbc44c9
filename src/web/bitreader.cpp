#include "web/bitreader.h"

#include "web/eotexception.h"

namespace eot {

bool BitReader::readBit() {
  if (bitsLeft_ == 0) {
    if (pos_ >= in_.size())
      throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: the bit stream ends early.");
    current_ = in_[pos_++];
    bitsLeft_ = 8;
  }
  bool bit = (current_ & 0x80) != 0;
  current_ = static_cast<uint16_t>((current_ << 1) & 0xFF);
  --bitsLeft_;
  return bit;
}

uint32_t BitReader::readValue(int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | (readBit() ? 1u : 0u);
  return value;
}

}  // namespace eot
