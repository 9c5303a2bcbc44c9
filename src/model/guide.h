#pragma once

#include "model/color.h"
#include "model/point.h"
#include "model/transfer.h"

#include <string>

namespace ku {

// A guideline: the line through its two points.
struct Guide {
  Point p1;
  Point p2;
  std::string name;
  Color color;

  // Sends guide(p1, p2, name, colour).
  void transfer(Transfer* t) const {
    if (t) t->guide(p1, p2, name, color);
  }
  bool operator==(const Guide&) const = default;
};

}  // namespace ku
