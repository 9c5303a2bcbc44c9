#include "postscript/type1/t1text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace t1 {

std::string integerBoxText(const ku::Rect& box, std::size_t& clamped) {
  auto edge = [&](double v) { return std::to_string(ku::clampTo<std::int32_t>(v, clamped)); };
  return edge(std::floor(box.x0)) + " " + edge(std::floor(box.y0)) + " " + edge(std::ceil(box.x1)) + " " +
         edge(std::ceil(box.y1));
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

}  // namespace t1
