#pragma once

#include <string_view>

#include "model/color.h"

namespace svg {

// What a paint or colour value says.
enum class ColourKind {
  Colour,   // `colour` holds it (channels 0..1)
  None,     // "none" or "transparent": no paint
  Inherit,  // "inherit": the parent's value stays
  Invalid,  // nothing this reader knows
};

// Reads a colour: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb()" and
// "rgba()" (numbers or percentages), "hsl()" and "hsla()", the 147 SVG
// colour keywords (letter case ignored), "currentColor" (opaque black, the
// text colour) and "transparent".
ColourKind parseColour(std::string_view text, ku::Color& colour);

}  // namespace svg
