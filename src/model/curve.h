#pragma once

#include "model/point.h"

namespace ku {

// A cubic Bezier segment: start p0, controls p1 and p2, end p3.
class Curve {
public:
  // Largest number of steps a flattening ever takes; output buffers need
  // room for this many entries.
  static constexpr int kMaxSteps = 40;

  // One flattened point with the 1-based step at which it was reached.
  // Without member initialisers: the flattening's arrays of them are
  // written before they are read, and zeroing 41 of them on every call
  // cost more than the stepping itself. Step{} is still all zeros.
  struct Step {
    double x;
    double y;
    double step;
  };

  Point p0, p1, p2, p3;

  Curve() = default;
  Curve(const Point& start, const Point& c1, const Point& c2, const Point& end)
      : p0(start), p1(c1), p2(c2), p3(end) {}

  // The polyline points of the curve after its start, using at most
  // min(stepCap, 40) steps. Straight runs collapse to their end points.
  // There are never more points than steps: `out` must have room for
  // min(max(stepCap, 1), kMaxSteps) entries; returns the count.
  int flatten(Point* out, int stepCap) const;
  int flattenWithSteps(Step* out, int stepCap) const;
  // The points flatten steps through before straight runs collapse, in
  // order: for a curve long enough to be stepped, the curve at each step
  // (the end last, as the steps reach it), else the end alone. flatten
  // gives some of those that differ from p0, always the last of them.
  // `out` needs the room flatten's does; returns the count.
  int stepPoints(Point* out, int stepCap) const;
  // The point at parameter t (Bernstein form: t = 0 and 1 give the ends).
  Point point(double t) const;
  // The unit tangent at t; (0, 0) where the derivative vanishes.
  Point direction(double t) const;
  // The part between t1 and t2 as a cubic of its own.
  Curve segment(double t1, double t2) const;
  // Approximate parameter of the curve point nearest to q.
  double time(const Point& q) const;
  bool flat(double tolerance) const;
  // Arc length by Simpson's rule over n intervals (raised to an even count).
  double length(int n) const;

  bool operator==(const Curve&) const = default;
};

// The step count flattening takes for a curve whose squared control-leg
// lengths sum to s (at least 2), at most min(stepCap, Curve::kMaxSteps).
int curveStepCount(double s, int stepCap);

// Walks B(t) = p0 + c*t + b*t^2 + a*t^3, the cubic with control legs d0,
// dm and -d1, in `steps` equal parameter steps by forward differences
// (additions only), calling visit(i, value) for i = 1 .. steps. T is a
// Point or one coordinate of it: the axes never mix, so a coordinate
// walked alone reaches the bits the whole point's walk gives it.
template <class T, class Visit>
void forwardDifferenceSteps(const T& p0, const T& d0, const T& dm, const T& d1, int steps, Visit&& visit) {
  const T a = d0 - 2.0 * dm - d1;
  const T b = 3.0 * (dm - d0);
  const T c = 3.0 * d0;
  const double h = 1.0 / steps;
  const double h2 = h * h;
  const double h3 = h2 * h;
  T diff1 = a * h3 + b * h2 + c * h;
  T diff2 = a * (6.0 * h3) + b * (2.0 * h2);
  const T diff3 = a * (6.0 * h3);
  T p = p0;
  for (int i = 1; i <= steps; ++i) {
    p += diff1;
    diff1 += diff2;
    diff2 += diff3;
    visit(i, p);
  }
}

// A straight segment from start to end.
class Vector {
public:
  Point start, end;

  Vector() = default;
  Vector(const Point& s, const Point& e) : start(s), end(e) {}
  // The segment of the given length centred on `centre` at angle `angle`.
  Vector(const Point& centre, double length, double angle);

  Point direction() const;
  // Radians in [0, 2*pi); 0 for a zero-length segment.
  double angle() const;
  Point middle() const { return (start + end) * 0.5; }
  double length() const { return (end - start).length(); }
  // Intersection of the two infinite lines; false (out untouched) when they
  // are parallel.
  bool intersect(const Vector& other, Point& out) const;
  // Projection parameter of q on the segment, clamped to [0, 1].
  double time(const Point& q) const;
};

}  // namespace ku
