#pragma once

#include <cstddef>
#include <string>

#include "model/numbers.h"
#include "model/rect.h"
#include "model/style.h"

// Number and name texts of the Type 1 font program and its metrics files.
// Numbers are always formatted with the C conventions (a "." decimal point,
// no grouping), whatever the process locale is, and without touching it.
namespace t1 {

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
using ku::roundHalfAway;
// round(value) as an int, saturated at the ends of the int range (NaN 0).
inline int roundToInt(double value) { return ku::roundToInt32(value); }
// A box as four integers, "xMin yMin xMax yMax", its edges rounded outward
// and held inside what a PostScript integer holds (32 bits); each edge
// held is counted in `clamped`, for the writer's one line.
std::string integerBoxText(const ku::Rect& box, std::size_t& clamped);
// The same text appended to `out`.
void appendIntegerBox(std::string& out, const ku::Rect& box, std::size_t& clamped);
// The integer in decimal appended to `out`: what std::to_string gives,
// without a string of its own.
void appendInteger(std::string& out, long long value);
// What printf's "%.<precision>g" prints in the C locale.
std::string formatGeneral(double value, int precision);
// What printf's "%.<decimals>f" prints in the C locale.
std::string formatFixed(double value, int decimals);

// The licence words a Type 1 font carries in its Notice, after the lead
// text (the trademark): the licence description (name ID 13) where it fits
// a metrics file's line, and the licence URL (ID 14) unless the
// description holds it already; in the words added, runs of white space
// become one space.
struct Notice {
  std::string text;
  bool licence = false;     // the description is in the text
  bool licenceUrl = false;  // the URL is in the text
};
Notice noticeText(const ku::Style::Names& names, const std::string& lead);

// True for a character that may stand in a PostScript name: printable ASCII
// other than white space and the delimiters ( ) < > [ ] { } / %. Inline:
// every character of every glyph name is asked.
inline bool isNameCharacter(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return false;
    default:
      return c > 0x20 && c < 0x7F;
  }
}

}  // namespace t1
