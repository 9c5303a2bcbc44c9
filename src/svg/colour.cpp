/*
 * Turns the text of an SVG colour into red, green, blue and alpha between 0 and 1. After trimming,
 * the text goes one of three ways: a leading "#" means hex digits, a "(" means rgb or hsl
 * notation, and anything else is looked up as a keyword. Case does not matter in any of them. The
 * colour argument is written only when the answer is ColourKind::Colour, so a caller's earlier
 * value survives the other answers.
 */
#include "svg/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "svg/pathdata.h"

namespace svg {

namespace {

// The value is packed as 0xRRGGBB, without alpha.
struct Keyword {
  const char* name;
  std::uint32_t rgb;
};

// The SVG colour keywords, sorted by name.
constexpr Keyword kKeywords[] = {
    {"aliceblue", 0xf0f8ff},       {"antiquewhite", 0xfaebd7},   {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},      {"azure", 0xf0ffff},          {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},          {"black", 0x000000},          {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},            {"blueviolet", 0x8a2be2},     {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},       {"cadetblue", 0x5f9ea0},      {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},       {"coral", 0xff7f50},          {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},        {"crimson", 0xdc143c},        {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},        {"darkcyan", 0x008b8b},       {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},        {"darkgreen", 0x006400},      {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},       {"darkmagenta", 0x8b008b},    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},      {"darkorchid", 0x9932cc},     {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},      {"darkseagreen", 0x8fbc8f},   {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},   {"darkslategrey", 0x2f4f4f},  {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},      {"deeppink", 0xff1493},       {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},         {"dimgrey", 0x696969},        {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},       {"floralwhite", 0xfffaf0},    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},         {"gainsboro", 0xdcdcdc},      {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},            {"goldenrod", 0xdaa520},      {"gray", 0x808080},
    {"green", 0x008000},           {"greenyellow", 0xadff2f},    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},        {"hotpink", 0xff69b4},        {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},          {"ivory", 0xfffff0},          {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},        {"lavenderblush", 0xfff0f5},  {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},    {"lightblue", 0xadd8e6},      {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},       {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},      {"lightgrey", 0xd3d3d3},      {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},     {"lightseagreen", 0x20b2aa},  {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},  {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},     {"lime", 0x00ff00},           {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},           {"magenta", 0xff00ff},        {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},    {"mintcream", 0xf5fffa},      {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},        {"navajowhite", 0xffdead},    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},         {"olive", 0x808000},          {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},          {"orangered", 0xff4500},      {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},   {"palegreen", 0x98fb98},      {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},   {"papayawhip", 0xffefd5},     {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},            {"pink", 0xffc0cb},           {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},      {"purple", 0x800080},         {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},       {"royalblue", 0x4169e1},      {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},          {"sandybrown", 0xf4a460},     {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},        {"sienna", 0xa0522d},         {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},         {"slateblue", 0x6a5acd},      {"slategray", 0x708090},
    {"slategrey", 0x708090},       {"snow", 0xfffafa},           {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},       {"tan", 0xd2b48c},            {"teal", 0x008080},
    {"thistle", 0xd8bfd8},         {"tomato", 0xff6347},         {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},          {"wheat", 0xf5deb3},          {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},      {"yellow", 0xffff00},         {"yellowgreen", 0x9acd32},
};

bool isColourBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Answers a view into the same characters, so it lives only as long as they do; text of blanks
// alone becomes empty.
std::string_view colourTrimmed(std::string_view s) {
  while (!s.empty() && isColourBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isColourBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, so the result does not depend on the program's locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The value is kept as written and percent only records the sign: "50%" becomes 50 with percent
// set. What it is a percentage of depends on the function, so parseColour does the scaling.
struct Argument {
  double value;
  bool percent;
};

// The arguments of a functional notation: numbers separated by blanks,
// commas or "/", each with an optional "%" (an angle unit "deg" is
// accepted). False for anything else.
bool functionArguments(std::string_view body, std::vector<Argument>& out) {
  // Separators are skipped in any number and mixture, so "255 0 0 / 50%" and "255,0,0,50%" give
  // the same four arguments.
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (isColourBlank(c) || c == ',' || c == '/') {
      ++i;
      continue;
    }
    double v = 0;
    const std::size_t used = readNumber(body.substr(i), v);
    // Refuses a fifth argument as well, so out never grows beyond the three channels and alpha.
    if (used == 0 || !std::isfinite(v) || out.size() >= 4) return false;
    i += used;
    bool percent = false;
    if (i < body.size() && body[i] == '%') {
      percent = true;
      ++i;
    } else if (body.substr(i, 3) == "deg") {
      // The unit is dropped without scaling, since the hue is taken in degrees anyway.
      i += 3;
    }
    out.push_back({v, percent});
  }
  return true;
}

// One channel of the HSL conversion: t is the hue in turns, shifted by a third for red and blue.
// The channel rises from p to q in the first sixth, stays at q up to a half, falls back by two
// thirds and then rests at p. One correction by a full turn is enough because t arrives between
// -1/3 and 4/3.
double hueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

ColourKind parseColour(std::string_view text, ku::Color& colour) {
  text = colourTrimmed(text);
  if (text.empty()) return ColourKind::Invalid;
  if (text.front() == '#') {
    std::string_view digits = text.substr(1);
    std::uint32_t v[8];
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
      return ColourKind::Invalid;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      const int d = hexDigit(digits[i]);
      if (d < 0) return ColourKind::Invalid;
      // The length check above keeps this index inside the eight entries.
      v[i] = static_cast<std::uint32_t>(d);
    }
    // Alpha starts at 1 and is replaced only by the forms with four or eight digits.
    double channels[4] = {0, 0, 0, 1};
    if (digits.size() <= 4) {
      // Times 17 doubles the digit, as 8 * 17 = 136 = 0x88: "#f80" gives 255, 136, 0, the same as
      // "#ff8800".
      for (std::size_t i = 0; i < digits.size(); ++i) channels[i] = (v[i] * 17) / 255.0;
    } else {
      for (std::size_t i = 0; i < digits.size() / 2; ++i) channels[i] = (v[2 * i] * 16 + v[2 * i + 1]) / 255.0;
    }
    colour = ku::Color(channels[0], channels[1], channels[2], channels[3]);
    return ColourKind::Colour;
  }
  const std::string name = lower(text);
  const std::size_t open = name.find('(');
  if (open != std::string::npos) {
    // With the last character known to be ")", the length computed below cannot go negative:
    // "rgb(1,2,3)" has size 10 and open 3, which leaves the 5 characters "1,2,3".
    if (name.back() != ')') return ColourKind::Invalid;
    const std::string function(colourTrimmed(std::string_view(name).substr(0, open)));
    std::vector<Argument> args;
    if (!functionArguments(std::string_view(name).substr(open + 1, name.size() - open - 2), args))
      return ColourKind::Invalid;
    if (args.size() != 3 && args.size() != 4) return ColourKind::Invalid;
    // "50%" and "0.5" both give 0.5; without a fourth argument the colour is opaque.
    const double alpha = args.size() == 4 ? clamp01(args[3].percent ? args[3].value / 100 : args[3].value) : 1;
    if (function == "rgb" || function == "rgba") {
      double c[3];
      // Each channel is scaled by its own form, so 50% gives 0.5 and 51 gives 0.2, while 300 is
      // clamped to 1.
      for (int i = 0; i < 3; ++i) c[i] = clamp01(args[i].percent ? args[i].value / 100 : args[i].value / 255);
      colour = ku::Color(c[0], c[1], c[2], alpha);
      return ColourKind::Colour;
    }
    if (function == "hsl" || function == "hsla") {
      // fmod keeps the sign of its input, so a turn is added and the remainder taken again: -30
      // becomes 330, and the result is always from 0 up to but not including 1.
      const double h = std::fmod(std::fmod(args[0].value, 360) + 360, 360) / 360;
      const double s = clamp01(args[1].value / 100), l = clamp01(args[2].value / 100);
      // For hsl(120, 100%, 50%), q is 0.5 + 1 - 0.5 = 1 and p is 0; green, at a third of a turn,
      // gets q, and the other two come out at about 0.
      const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
      colour = ku::Color(hueToChannel(p, q, h + 1.0 / 3), hueToChannel(p, q, h), hueToChannel(p, q, h - 1.0 / 3),
                         alpha);
      return ColourKind::Colour;
    }
    return ColourKind::Invalid;
  }
  if (name == "none" || name == "transparent") return ColourKind::None;
  if (name == "inherit") return ColourKind::Inherit;
  // No surrounding colour is passed in, so this keyword gives opaque black.
  if (name == "currentcolor") {
    colour = ku::Color(0, 0, 0, 1);
    return ColourKind::Colour;
  }
  // Binary search, which relies on the table staying in byte order of the names. It stops at the
  // first name not less than the one sought, so "blu" lands on "blue" and the comparison after it
  // is needed to refuse it.
  const auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), name,
                                   [](const Keyword& k, const std::string& n) { return n.compare(k.name) > 0; });
  if (it == std::end(kKeywords) || name != it->name) return ColourKind::Invalid;
  // Unpacks the bytes from the top: "orange", 0xffa500, gives 255, 165 and 0, each divided by 255.
  colour = ku::Color(((it->rgb >> 16) & 0xff) / 255.0, ((it->rgb >> 8) & 0xff) / 255.0, (it->rgb & 0xff) / 255.0, 1);
  return ColourKind::Colour;
}

}  // namespace svg
