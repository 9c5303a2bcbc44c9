#include "model/point.h"

#include "model/matrix.h"
#include "model/numbers.h"

#include <cmath>

namespace ku {

double Point::length() const { return std::sqrt(x * x + y * y); }

Point Point::normalized() const {
  double sq = x * x + y * y;
  if (sq == 0.0) return Point();
  double l = std::sqrt(sq);
  return Point(x / l, y / l);
}

bool Point::isParallel(const Point& o) const {
  return 2.0 * std::fabs(x * o.y - y * o.x) <
         std::fabs(x) + std::fabs(y) + std::fabs(o.x) + std::fabs(o.y);
}

std::int32_t Point::roundX() const { return roundToInt32(x); }
std::int32_t Point::roundY() const { return roundToInt32(y); }

void Point::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  *this = m.map(*this);
}

Point Point::transformed(const Matrix& m) const {
  if (m.isIdentity()) return *this;
  return m.map(*this);
}

}  // namespace ku
