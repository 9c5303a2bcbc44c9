#pragma once

#include "model/curve.h"
#include "model/point.h"

namespace ku {

// Value helpers on a cubic segment used by the curve converters; t is the
// Bezier parameter.

// The point of the cubic at t (Bernstein form, so t = 0 and t = 1 give the
// end points exactly).
Point curvePoint(const Curve& c, double t);

// The unit tangent at t; (0, 0) where the derivative vanishes.
Point curveDirection(const Curve& c, double t);

// The exact part of the cubic between t1 and t2 (t1 may exceed t2: the part
// then runs backwards).
Curve curveSegment(const Curve& c, double t1, double t2);

// The fit test shared by both converters: does the quadratic q0, q1, q2,
// raised to a cubic, match the part of `cubic` between t1 and t2 within the
// squared distance `tolerance`? End points are compared directly, inner
// controls as weighted differences, so a pass bounds the distance between
// the two curves at equal parameters by 5/3 * sqrt(tolerance).
bool quadraticFits(const Curve& cubic, double t1, double t2, const Point& q0, const Point& q1,
                   const Point& q2, double tolerance);

// Both halves of the cubic (split at t = 1/2) against the quadratics from
// its start through a to mid and from mid through b to its end: the same
// answer as quadraticFits on each half, for less work.
bool halvesFit(const Curve& cubic, const Point& a, const Point& mid, const Point& b, double tolerance);

}  // namespace ku
