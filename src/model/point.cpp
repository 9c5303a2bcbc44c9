#include "model/point.h"

#include "model/matrix.h"

#include <cmath>

namespace ku {

std::int32_t roundHalfAway(double v) {
  return static_cast<std::int32_t>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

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

std::int32_t Point::roundX() const { return roundHalfAway(x); }
std::int32_t Point::roundY() const { return roundHalfAway(y); }

void Point::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  *this = m.map(*this);
}

Point Point::transformed(const Matrix& m) const {
  if (m.isIdentity()) return *this;
  return m.map(*this);
}

}  // namespace ku
