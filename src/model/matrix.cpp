/*
 * Composes, inverts and scales affine matrices, and hands one to a Transfer.
 */
#include "model/matrix.h"

#include "model/transfer.h"

namespace ku {

void Matrix::multiply(const Matrix& m) {
  // The old values are kept because later lines still need them: a translation by 10 followed by
  // scaling by 2 gives e = 10 * 2 = 20.
  Matrix o = *this;
  a = o.a * m.a + o.b * m.c;
  b = o.a * m.b + o.b * m.d;
  c = o.c * m.a + o.d * m.c;
  d = o.c * m.b + o.d * m.d;
  e = o.e * m.a + o.f * m.c + m.e;
  f = o.e * m.b + o.f * m.d + m.f;
}

Matrix Matrix::multiplied(const Matrix& m) const {
  Matrix r = *this;
  r.multiply(m);
  return r;
}

Matrix Matrix::inverted() const {
  double det = a * d - c * b;
  if (det == 0.0) return *this;
  return Matrix(d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (e * b - f * a) / det);
}

void Matrix::scale(double k) {
  a *= k; b *= k; c *= k; d *= k; e *= k; f *= k;
}

void Matrix::transfer(Transfer* t) const {
  if (t) t->matrix(*this);
}

}  // namespace ku
