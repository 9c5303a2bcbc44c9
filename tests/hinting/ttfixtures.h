#pragma once

#include <initializer_list>
#include <utility>

#include "hinting/truetype/ttinterpreter.h"

// Fills an interpreter (keeping the zones and stems it holds) for a font of `upm` units per em, holding one glyph of the
// given contours (on-curve points, font units), scaled to `ppm`.
inline void loadGlyph(ku::ttInterpreter& in, std::initializer_list<std::initializer_list<std::pair<double, double>>> contours,
                      double advance = 500, double upm = 1000, double ppm = 12) {
  in.font_value(0, upm);
  in.glyph_begin("ttdata", 1);
  for (const auto& contour : contours) {
    bool first = true;
    for (const auto& [x, y] : contour) {
      if (first)
        in.move(ku::Point(x, y), false);
      else
        in.line(ku::Point(x, y), false);
      first = false;
    }
  }
  in.glyph_metrics(ku::Point(advance, 0));
  in.scalePoints(ppm);
  in.buildZoneTables(ppm);
}
