#pragma once

#include "model/color.h"
#include "model/point.h"

namespace ku {

// Paint of a shape's outline (pen) or interior (body).
class Brush {
public:
  enum BrushType : std::int32_t { None = 0, Solid = 1 };

  BrushType kind = None;
  Point size = Point(1, 1);  // x is the stroke width
  Color color;

  Brush() = default;
  Brush(BrushType k, const Point& s, const Color& c) : kind(k), size(s), color(c) {}

  bool operator==(const Brush& o) const { return kind == o.kind && size == o.size && color == o.color; }
};

}  // namespace ku
