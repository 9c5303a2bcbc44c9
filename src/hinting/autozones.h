#pragma once

#include <vector>

#include "model/hinting.h"

namespace ku {
class Font;
}

// Finds the alignment zones of a font (baseline, x height, cap height,
// descender, each with its overshoot) from the boxes of reference glyphs
// looked up by name.
struct Autozones {
  ku::Font* font = nullptr;  // not owned
  double upm = 1000;
  // Zones closer than 2 x blueFuzz + 1 units to a zone kept before them are
  // dropped: Type 1 forbids overlapping or touching zones.
  int blueFuzz = 1;
  std::vector<ku::Zone> zones;

  Autozones(ku::Font* f, double unitsPerEm) : font(f), upm(unitsPerEm) {}
  // Replaces zones by the zones found.
  void findZones();
};
