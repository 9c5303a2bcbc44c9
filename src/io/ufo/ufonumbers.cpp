/*
 * Turns text into numbers along one path: readInteger and realOr both go through readReal, which
 * writes its result only once the whole trimmed text has parsed.
 */
#include "io/ufo/ufonumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ufo {

namespace {

std::string_view trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool readReal(std::string_view text, double& value) {
  text = trimmed(text);
  // from_chars takes no "+" sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // The ptr test refuses trailing text, so "12.5x" fails instead of giving 12.5; isfinite refuses
  // the "inf" and "nan" that from_chars accepts.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool readInteger(std::string_view text, std::int32_t& value) {
  double v = 0;
  if (!readReal(text, v) || v != std::floor(v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  // Converting an out-of-range double is undefined, so the bounds are tested first.
  value = static_cast<std::int32_t>(v);
  return true;
}

double realOr(const char* text, double fallback) {
  double v = fallback;
  // The result can be ignored: on failure v still holds the fallback.
  if (text) readReal(text, v);
  return v;
}

}  // namespace ufo
