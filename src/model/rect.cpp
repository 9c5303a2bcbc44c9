#include "model/rect.h"

#include "model/matrix.h"

#include <utility>

namespace ku {

void Rect::transform(const Matrix& m) {
  if (m.isIdentity() || !isValid()) return;
  Point p0 = m.map(Point(x0, y0));
  Point p1 = m.map(Point(x1, y1));
  bool skew = m.b != 0.0 || m.c != 0.0;
  Point p2, p3;
  if (skew) {
    p2 = m.map(Point(x0, y1));
    p3 = m.map(Point(x1, y0));
  }
  x0 = p0.x; y0 = p0.y; x1 = p1.x; y1 = p1.y;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (skew) {
    add(p2);
    add(p3);
  }
}

}  // namespace ku
