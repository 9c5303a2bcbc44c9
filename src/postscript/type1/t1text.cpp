#include "postscript/type1/t1text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace t1 {

std::string integerBoxText(const ku::Rect& box, std::size_t& clamped) {
  std::string text;
  appendIntegerBox(text, box, clamped);
  return text;
}

void appendIntegerBox(std::string& out, const ku::Rect& box, std::size_t& clamped) {
  appendInteger(out, ku::clampTo<std::int32_t>(std::floor(box.x0), clamped));
  out += ' ';
  appendInteger(out, ku::clampTo<std::int32_t>(std::floor(box.y0), clamped));
  out += ' ';
  appendInteger(out, ku::clampTo<std::int32_t>(std::ceil(box.x1), clamped));
  out += ' ';
  appendInteger(out, ku::clampTo<std::int32_t>(std::ceil(box.y1), clamped));
}

void appendInteger(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The count form: the iterator pair goes through string's general replace.
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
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
