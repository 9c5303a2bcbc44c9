#pragma once

namespace ku {

// Colour with components nominally in 0..1. A colour built from one number
// keeps it in the first component (used to carry packed colour words).
struct Color {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 0.0;

  constexpr Color() = default;
  constexpr explicit Color(double single) : red(single) {}
  constexpr Color(double r, double g, double b, double a) : red(r), green(g), blue(b), alpha(a) {}

  constexpr bool operator==(const Color&) const = default;
};

}  // namespace ku
