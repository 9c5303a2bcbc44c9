#include "postscript/type1/t1text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace t1 {

double roundHalfAway(double value) { return value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5); }

int roundToInt(double value) {
  double r = roundHalfAway(value);
  if (!(r > std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (r >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

// std::to_chars is locale-independent: the same bytes under any LC_NUMERIC.
std::string formatGeneral(double value, int precision) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

std::string formatFixed(double value, int decimals) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc())
    return formatGeneral(value, 17);
  return std::string(buffer, result.ptr);
}

bool isNameCharacter(char c) {
  if (c <= 0x20 || c >= 0x7F)
    return false;
  return std::strchr("()<>[]{}/%", c) == nullptr;
}

}  // namespace t1
