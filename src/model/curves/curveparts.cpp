#include "model/curves/curveparts.h"

#include <cmath>

namespace ku {

namespace {

// The symmetric multi-affine form of the cubic: three de Casteljau steps,
// one per argument.
Point blossom(const Curve& c, double a, double b, double d) {
  const Point q0 = c.p0 * (1.0 - a) + c.p1 * a;
  const Point q1 = c.p1 * (1.0 - a) + c.p2 * a;
  const Point q2 = c.p2 * (1.0 - a) + c.p3 * a;
  const Point r0 = q0 * (1.0 - b) + q1 * b;
  const Point r1 = q1 * (1.0 - b) + q2 * b;
  return r0 * (1.0 - d) + r1 * d;
}

}  // namespace

Point curvePoint(const Curve& c, double t) {
  const double s = 1.0 - t;
  return c.p0 * (s * s * s) + c.p1 * (3.0 * t * s * s) + c.p2 * (3.0 * t * t * s) +
         c.p3 * (t * t * t);
}

Point curveDirection(const Curve& c, double t) {
  const double s = 1.0 - t;
  const Point d = c.p0 * -(s * s) + c.p1 * ((1.0 - 3.0 * t) * s) + c.p2 * ((2.0 - 3.0 * t) * t) +
                  c.p3 * (t * t);
  return d.normalized();
}

Curve curveSegment(const Curve& c, double t1, double t2) {
  return Curve(curvePoint(c, t1), blossom(c, t1, t1, t2), blossom(c, t1, t2, t2),
               curvePoint(c, t2));
}

namespace {

// quadraticFits on a part already cut out.
bool partFits(const Curve& s, const Point& q0, const Point& q1, const Point& q2, double tolerance) {
  const Point d0 = s.p0 - q0;
  if (dot(d0, d0) > tolerance) return false;
  const Point d3 = s.p3 - q2;
  if (dot(d3, d3) > tolerance) return false;
  // The quadratic raised to a cubic.
  const Point c1 = (q0 + 2.0 * q1) / 3.0;
  const Point c2 = (q2 + 2.0 * q1) / 3.0;
  const Point e1 = 0.75 * (s.p1 - c1) + 0.25 * d0;
  if (dot(e1, e1) > tolerance) return false;
  const Point e2 = 0.75 * (s.p2 - c2) + 0.25 * d3;
  return dot(e2, e2) <= tolerance;
}

}  // namespace

bool quadraticFits(const Curve& cubic, double t1, double t2, const Point& q0, const Point& q1,
                   const Point& q2, double tolerance) {
  return partFits(curveSegment(cubic, t1, t2), q0, q1, q2, tolerance);
}

bool halvesFit(const Curve& c, const Point& a, const Point& mid, const Point& b, double tolerance) {
  const bool finite = std::isfinite(c.p0.x) && std::isfinite(c.p0.y) && std::isfinite(c.p1.x) &&
                      std::isfinite(c.p1.y) && std::isfinite(c.p2.x) && std::isfinite(c.p2.y) &&
                      std::isfinite(c.p3.x) && std::isfinite(c.p3.y);
  // An infinite control turns the general cut's products by 0 into NaN.
  if (!finite)
    return quadraticFits(c, 0.0, 0.5, c.p0, a, mid, tolerance) && quadraticFits(c, 0.5, 1.0, mid, b, c.p3, tolerance);
  // curveSegment at 0, 1/2 and 1, with its products by 1 and its sums with
  // products by 0 left out: on finite points those change at most the sign
  // of a zero, which no squared distance sees.
  const Point h0 = c.p0 * 0.5 + c.p1 * 0.5;
  const Point h1 = c.p1 * 0.5 + c.p2 * 0.5;
  const Point h2 = c.p2 * 0.5 + c.p3 * 0.5;
  const Point middle = c.p0 * 0.125 + c.p1 * 0.375 + c.p2 * 0.375 + c.p3 * 0.125;
  if (!partFits(Curve(c.p0, h0, h0 * 0.5 + h1 * 0.5, middle), c.p0, a, mid, tolerance)) return false;
  return partFits(Curve(middle, h1 * 0.5 + h2 * 0.5, h2, c.p3), mid, b, c.p3, tolerance);
}

}  // namespace ku
