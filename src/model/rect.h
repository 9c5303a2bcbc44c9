#pragma once

#include "model/matrix.h"
#include "model/point.h"

namespace ku {

// Axis-aligned box that may be empty. A box is valid when the empty flag is
// clear and x0 <= x1, y0 <= y1; every operation treats an invalid box as
// having no extent, whatever its coordinates.
class Rect {
public:
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  bool empty = true;

  constexpr Rect() = default;
  // A non-empty box with the given corners (valid when they are ordered).
  constexpr Rect(double minX, double minY, double maxX, double maxY)
      : x0(minX), y0(minY), x1(maxX), y1(maxY), empty(false) {}

  constexpr bool isValid() const { return !empty && x0 <= x1 && y0 <= y1; }
  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }

  // Both run for every point of every box worked out: defined here, so
  // that they are inlined.
  void add(const Point& p) {
    if (!isValid()) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      empty = false;
      return;
    }
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  void unite(const Rect& o) {
    if (!o.isValid()) return;
    if (!isValid()) {
      *this = o;
      return;
    }
    if (o.x0 < x0) x0 = o.x0;
    if (o.x1 > x1) x1 = o.x1;
    if (o.y0 < y0) y0 = o.y0;
    if (o.y1 > y1) y1 = o.y1;
  }
  void transform(const Matrix& m);
  // Most boxes are asked for unmoved: the identity gives the box back
  // without a call.
  Rect transformed(const Matrix& m) const {
    if (m.isIdentity()) return *this;
    Rect r = *this;
    r.transform(m);
    return r;
  }

  constexpr bool operator==(const Rect& r) const {
    return x0 == r.x0 && y0 == r.y0 && x1 == r.x1 && y1 == r.y1 && empty == r.empty;
  }
};

}  // namespace ku
