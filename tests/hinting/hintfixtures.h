// Small builders the hinting tests share: stems and zones by their values,
// and program bytes as hex text for readable failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/hinting.h"

namespace hintfixtures {

inline std::string hex(const std::vector<std::uint8_t>& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

inline ku::Stem stem(double width) {
  ku::Stem s;
  s.width = width;
  return s;
}

inline ku::Zone zone(double position, double width, bool top) {
  ku::Zone z;
  z.position = position;
  z.width = width;
  z.top = top;
  return z;
}

}  // namespace hintfixtures
