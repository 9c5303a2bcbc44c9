#include "model/curves/curveparts.h"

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

bool quadraticFits(const Curve& cubic, double t1, double t2, const Point& q0, const Point& q1,
                   const Point& q2, double tolerance) {
  const Curve s = curveSegment(cubic, t1, t2);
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

}  // namespace ku
