#include "model/rect.h"

#include "model/matrix.h"

#include <utility>

namespace ku {

void Rect::add(const Point& p) {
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

void Rect::unite(const Rect& o) {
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

Rect Rect::transformed(const Matrix& m) const {
  Rect r = *this;
  r.transform(m);
  return r;
}

}  // namespace ku
