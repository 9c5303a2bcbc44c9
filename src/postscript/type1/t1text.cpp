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

namespace {

// An AFM line holds at most 255 characters: a longer licence text (some
// fonts hold the whole licence) is left to its URL.
constexpr std::size_t kMaxNoticeLicence = 200;

std::string oneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace

Notice noticeText(const ku::Style::Names& names, const std::string& lead) {
  Notice notice;
  notice.text = lead;
  // Words the text holds already are carried; others are added where they fit.
  auto carry = [&](const std::string& words, bool fits, bool& carried) {
    if (words.empty()) return;
    if (notice.text.find(words) == std::string::npos) {
      if (!fits) return;
      if (!notice.text.empty()) notice.text += ' ';
      notice.text += words;
    }
    carried = true;
  };
  const std::string licence = oneLine(names.getName(13));
  carry(licence, licence.size() <= kMaxNoticeLicence, notice.licence);
  carry(oneLine(names.getName(14)), true, notice.licenceUrl);
  return notice;
}

}  // namespace t1
