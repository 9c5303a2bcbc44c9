/*
 * Turns cubic segments into short polylines and measures both cubics and straight segments. Point,
 * tangent and sub-curve requests pass straight to the helpers in curveparts. Flattening picks a
 * step count from the size of the control legs, walks the curve by forward differences into local
 * arrays, then drops the points inside straight runs. The nearest-parameter search works on that
 * flattened result, while arc length walks the derivative on its own. No state is kept between
 * calls, but callers must supply buffers large enough for the points written.
 */
#include "model/curve.h"

#include <cmath>
#include <numbers>

#include "model/curves/curveparts.h"
#include "model/numbers.h"

namespace ku {

Point Curve::point(double t) const { return curvePoint(*this, t); }

Point Curve::direction(double t) const { return curveDirection(*this, t); }

Curve Curve::segment(double t1, double t2) const { return curveSegment(*this, t1, t2); }

// The count grows with the square root of s: s = 1600 wants 0.75 * 40 = 30 steps. The threshold is
// the s at which that formula reaches the cap, so a cap of 10 gives 1600 / 9 = 177 and any larger
// s takes 10 steps without a root or a conversion to int.
int curveStepCount(double s, int stepCap) {
  int n = stepCap;
  if (n > Curve::kMaxSteps) n = Curve::kMaxSteps;
  if (n < 1) n = 1;
  const long long threshold = 16LL * n * n / 9;
  int steps;
  if (s <= static_cast<double>(threshold))
    steps = s < 12.0 ? 2 : roundToInt32(0.75 * std::sqrt(s));
  else
    steps = n;
  if (steps > Curve::kMaxSteps) steps = Curve::kMaxSteps;
  if (steps < 1) steps = 1;
  return steps;
}

int Curve::stepPoints(Point* out, int stepCap) const {
  const Point d0 = p1 - p0;
  const Point dm = p2 - p1;
  const Point d1 = p2 - p3;
  const double s = dot(d0, d0) + dot(dm, dm) + dot(d1, d1);
  if (s < 2.0) {
    out[0] = p3;
    return 1;
  }
  // From here the last point is whatever the additions reach, which rounding can leave slightly
  // beside p3; only the short branch above gives p3 itself.
  const int steps = curveStepCount(s, stepCap);
  forwardDifferenceSteps(p0, d0, dm, d1, steps, [out](int i, const Point& p) { out[i - 1] = p; });
  return steps;
}

namespace {

// The flattening both flatten and flattenWithSteps give: emit(point, step)
// for each point kept, in order; returns the count. The stepped points wait
// in plain arrays: zeroing a buffer of Points or Steps for every curve
// cost more than many a curve's whole walk.
template <class Emit>
int flattenCurve(const Curve& curve, int stepCap, Emit&& emit) {
  const Point& p0 = curve.p0;
  const Point d0 = curve.p1 - p0;
  const Point dm = curve.p2 - curve.p1;
  const Point d1 = curve.p2 - curve.p3;
  const double s = dot(d0, d0) + dot(dm, dm) + dot(d1, d1);

  if (s < 2.0) {
    if (curve.p3 == p0) return 0;
    emit(curve.p3, 1);
    return 1;
  }

  const int steps = curveStepCount(s, stepCap);
  double xs[Curve::kMaxSteps], ys[Curve::kMaxSteps];
  int at[Curve::kMaxSteps];
  int count = 0;
  forwardDifferenceSteps(curve.p0, d0, dm, d1, steps, [&](int i, const Point& p) {
    // Dropping points equal to the start makes array index and step number drift apart, so `at`
    // records the step of each point kept.
    if (p == p0) return;
    xs[count] = p.x;
    ys[count] = p.y;
    at[count++] = i;
  });
  if (count == 0) return 0;

  // Straight runs collapse to their ends: `anchor` (-1 for the start) is
  // the last corner kept, `pending` the point a run has reached so far.
  auto pointOf = [&](int k) { return k < 0 ? p0 : Point(xs[k], ys[k]); };
  int emitted = 0;
  int anchor = -1;
  int pending = 0;
  for (int i = 1; i < count; ++i) {
    const Point C = pointOf(i);
    const Point B = pointOf(pending);
    // A repeated point has a zero leg, which would pass the straightness test below and move the
    // run's end to a later step; skipping it keeps the step that reached the point first.
    if (C == B) continue;
    const Point A = pointOf(anchor);
    const Point cb = C - B;
    const Point ba = B - A;
    // Zero cross means collinear, and the dot test demands the same direction: after 0, 1, 2 on a
    // line the run grows, but going back to 1 makes 2 a corner.
    if (cross(cb, ba) == 0.0 && dot(cb, ba) >= 0.0) {
      pending = i;
      continue;
    }
    if (anchor >= 0 && cross(A - p0, ba) != 0.0) {
      emit(A, at[anchor]);
      ++emitted;
    }
    anchor = pending;
    pending = i;
  }
  {
    const Point A = pointOf(anchor);
    const Point ba = pointOf(pending) - A;
    if (anchor >= 0 && (cross(A - p0, ba) != 0.0 || dot(A - p0, ba) < 0.0)) {
      emit(A, at[anchor]);
      ++emitted;
    }
    // The final point goes out unconditionally, so a curve with any point off its start yields at
    // least one.
    emit(pointOf(pending), at[pending]);
    ++emitted;
  }
  return emitted;
}

}  // namespace

int Curve::flattenWithSteps(Step* out, int stepCap) const {
  return flattenCurve(*this, stepCap, [out](const Point& p, int step) mutable {
    *out++ = Step{p.x, p.y, static_cast<double>(step)};
  });
}

int Curve::flatten(Point* out, int stepCap) const {
  return flattenCurve(*this, stepCap, [out](const Point& p, int) mutable { *out++ = p; });
}

double Curve::time(const Point& q) const {
  Step steps[kMaxSteps];
  int n = flattenWithSteps(steps, kMaxSteps);
  if (n == 0) return 0.0;
  int best = 0;
  double bestDist = (Point(steps[0].x, steps[0].y) - q).length();
  for (int i = 1; i < n; ++i) {
    double dist = (Point(steps[i].x, steps[i].y) - q).length();
    // Strict comparison: of equally near points the earliest wins.
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  return steps[best].step / n;
}

// D1, D2 and D3 are the directions of the curve's power-form terms; when all are parallel the
// curve lies on one line. The cross products are areas, so the tolerance scales with squared size,
// and a tolerance of 0 accepts nothing.
bool Curve::flat(double tolerance) const {
  const Point D1 = p1 - p0;
  const Point D2 = p2 - 2.0 * p1 + p0;
  const Point D3 = p3 - 3.0 * p2 + 3.0 * p1 - p0;
  return std::fabs(cross(D2, D3)) < tolerance && std::fabs(cross(D3, D1)) < tolerance &&
         std::fabs(cross(D1, D2)) < tolerance;
}

double Curve::length(int n) const {
  if (n < 2) n = 2;
  // Simpson's weights 1, 4, 2, ..., 4, 1 need an even interval count, so 5 becomes 6.
  if (n % 2) ++n;
  const double h = 1.0 / n;
  const Point d0 = p1 - p0;
  const Point dm = p2 - p1;
  const Point d1 = p2 - p3;
  // One third of the derivative: D(t) = d0 + 2(dm - d0)t + (d0 - 2dm - d1)t^2.
  const Point q = d0 - 2.0 * dm - d1;
  Point D = d0;
  Point diff1 = 2.0 * h * (dm - d0) + h * h * q;
  // The derivative is quadratic in t, so its second difference is constant and each sample costs
  // only additions.
  const Point diff2 = 2.0 * h * h * q;
  double sum = D.length();
  for (int k = 1; k <= n; ++k) {
    D += diff1;
    diff1 += diff2;
    double w = (k == n) ? 1.0 : (k % 2 ? 4.0 : 2.0);
    sum += w * D.length();
  }
  // Simpson's factor h / 3 cancels against the 3 left out of the derivative.
  return h * sum;
}

Vector::Vector(const Point& centre, double length, double angle) {
  const Point half(0.5 * length * std::cos(angle), 0.5 * length * std::sin(angle));
  start = centre - half;
  end = centre + half;
}

Point Vector::direction() const { return (end - start).normalized(); }

double Vector::angle() const {
  const Point d = end - start;
  if (d.x == 0.0 && d.y == 0.0) return 0.0;
  double a = std::atan2(d.y, d.x);
  // atan2 gives negative angles below the x axis; a full turn is added, so -pi/2 becomes 3*pi/2.
  if (a < 0.0) a += 2.0 * std::numbers::pi;
  return a;
}

bool Vector::intersect(const Vector& other, Point& out) const {
  const double x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
  const double x3 = other.start.x, y3 = other.start.y, x4 = other.end.x, y4 = other.end.y;
  // D is the cross product of the two directions, so the cutoff below depends on the segments'
  // lengths as well as their angle. For (0,0)-(2,0) and (1,-1)-(1,1), D = 4, m = 0 and o = 2,
  // giving the point (1, 0).
  const double D = (y1 - y2) * (x4 - x3) - (x2 - x1) * (y3 - y4);
  if (std::fabs(D) < 1e-9) return false;
  const double m = x1 * y2 - y1 * x2;
  const double o = x3 * y4 - y3 * x4;
  out.x = -(m * (x4 - x3) - (x2 - x1) * o) / D;
  out.y = -((y1 - y2) * o - (y3 - y4) * m) / D;
  return true;
}

double Vector::time(const Point& q) const {
  const double len = (start - end).length();
  if (len == 0.0) return 0.0;
  // The unit direction makes the dot product a distance along the segment: 4 units along a length
  // of 10 gives 0.4. The length check above keeps this division from being by zero.
  double t = dot(q - start, direction()) / len;
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  return t;
}

}  // namespace ku
