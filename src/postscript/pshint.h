#pragma once

#include "model/namehandle.h"

namespace ku {

// A stem hint as the charstring encoder writes it. The width is negative
// for ghost hints.
struct PsHint {
  double position = 0;
  double width = 0;
  NameHandle name;

  // Stems are written in the order of their lower edge.
  double lowerEdge() const { return width < 0 ? position + width : position; }
  bool operator<(const PsHint& other) const { return lowerEdge() < other.lowerEdge(); }
  bool operator==(const PsHint& other) const = default;
};

}  // namespace ku
