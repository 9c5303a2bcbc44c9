#include "model/numbers.h"

#include <charconv>

namespace ku {

// std::to_chars in general form with six digits is "%g" in the C locale,
// which is what a default stream writes for a double.
void appendNumberText(std::string& out, double v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
  // The count form: the iterator pair goes through string's general
  // replace, which cost the SVG path data more than the digits.
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string numberText(double v) {
  std::string text;
  appendNumberText(text, v);
  return text;
}

}  // namespace ku
