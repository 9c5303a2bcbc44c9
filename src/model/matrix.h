#pragma once

#include "model/point.h"

namespace ku {

class Transfer;

// Affine transformation: (x, y) -> (a*x + c*y + e, b*x + d*y + f).
// (a, b) is the image of the x unit vector, (c, d) that of the y unit
// vector, (e, f) the translation. Default is the identity.
class Matrix {
public:
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  constexpr Matrix() = default;
  constexpr Matrix(double ma, double mb, double mc, double md, double me, double mf)
      : a(ma), b(mb), c(mc), d(md), e(me), f(mf) {}

  static constexpr Matrix translation(double dx, double dy) { return Matrix(1, 0, 0, 1, dx, dy); }
  static constexpr Matrix scaling(double sx, double sy) { return Matrix(sx, 0, 0, sy, 0, 0); }

  // Exact comparison with (1, 0, 0, 1, 0, 0). Transform operations do
  // nothing for the identity and replays only send non-identity matrices.
  constexpr bool isIdentity() const {
    return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && e == 0.0 && f == 0.0;
  }

  // This becomes "this followed by m": apply this first, then m.
  void multiply(const Matrix& m);
  Matrix multiplied(const Matrix& m) const;
  // Inverse; a singular matrix is returned unchanged.
  Matrix inverted() const;
  // Multiplies all six values, the translation included.
  void scale(double k);

  constexpr Point map(const Point& p) const { return Point(a * p.x + c * p.y + e, b * p.x + d * p.y + f); }

  // Sends the matrix itself as a "matrix" event.
  void transfer(Transfer* t) const;

  constexpr bool operator==(const Matrix& m) const {
    return a == m.a && b == m.b && c == m.c && d == m.d && e == m.e && f == m.f;
  }
  constexpr bool operator!=(const Matrix& m) const { return !(*this == m); }
};

}  // namespace ku
