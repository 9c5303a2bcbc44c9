#pragma once

#include <cstdint>

namespace ku {

class Matrix;

// A position or a vector in font units. Comparisons are exact.
class Point {
public:
  double x = 0.0;
  double y = 0.0;

  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}

  double length() const;
  // Unit vector in the same direction; (0, 0) stays (0, 0).
  Point normalized() const;
  constexpr Point scaled(double sx, double sy) const { return Point(sx * x, sy * y); }
  // A coarse parallelism test that compares the cross product with the sum of
  // the coordinates; it is not scale-free (long vectors must be very close in
  // angle, tiny ones pass almost always). Smooth detection relies on exactly this.
  bool isParallel(const Point& other) const;
  // Coordinates rounded half away from zero.
  std::int32_t roundX() const;
  std::int32_t roundY() const;

  void transform(const Matrix& m);
  Point transformed(const Matrix& m) const;

  constexpr Point operator+(const Point& p) const { return Point(x + p.x, y + p.y); }
  constexpr Point operator-(const Point& p) const { return Point(x - p.x, y - p.y); }
  constexpr Point operator-() const { return Point(-x, -y); }
  constexpr Point operator*(double k) const { return Point(x * k, y * k); }
  constexpr Point operator/(double k) const { return Point(x / k, y / k); }
  Point& operator+=(const Point& p) { x += p.x; y += p.y; return *this; }
  Point& operator-=(const Point& p) { x -= p.x; y -= p.y; return *this; }
  Point& operator*=(double k) { x *= k; y *= k; return *this; }
  constexpr bool operator==(const Point& p) const { return x == p.x && y == p.y; }
  constexpr bool operator!=(const Point& p) const { return !(*this == p); }
};

constexpr Point operator*(double k, const Point& p) { return Point(k * p.x, k * p.y); }

// 2-D cross product x1*y2 - y1*x2 and dot product.
constexpr double cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }
constexpr double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }

}  // namespace ku
