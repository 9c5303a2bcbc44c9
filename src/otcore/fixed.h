#pragma once

#include <cmath>
#include <cstdint>

namespace ot {

// Fixed-point table values are kept as their raw words; these convert reals
// into those words (and back).

// 16.16 word: floor(x) in the high half, the truncated fraction in the low
// half; exact for negative values (-0.5 gives 0xFFFF8000).
struct Fixed {
  explicit Fixed(double x) {
    double whole = std::floor(x);
    value = (static_cast<uint32_t>(static_cast<int64_t>(whole)) << 16) |
            (static_cast<uint32_t>((x - whole) * 65536.0) & 0xFFFFu);
  }
  // (v arithmetic-shifted right by 16) + (v & 0xFFFF) / 65536.
  static double toDouble(uint32_t v) {
    return static_cast<double>(static_cast<int32_t>(v) >> 16) + static_cast<double>(v & 0xFFFFu) / 65536.0;
  }
  uint32_t value;
};

// 2.14 word: x * 16384 + 0.5 truncated toward zero, kept in 16 bits. A
// negative value ends one unit nearer zero (-0.5 gives 0xE001); kept so
// that written values do not change.
struct F2Dot14 {
  explicit F2Dot14(double x) {
    value = static_cast<uint16_t>(static_cast<int64_t>(x * 16384.0 + 0.5) & 0xFFFF);
  }
  static double toDouble(uint16_t v) { return static_cast<int16_t>(v) / 16384.0; }
  uint16_t value;
};

}  // namespace ot
