#include "model/curves/tospline.h"

#include <cmath>

#include "model/curves/curveparts.h"

namespace ku {

namespace {

// Straight within the converter's resolution: the cross products of the
// curve's differences all vanish.
bool isStraight(const Curve& c) { return c.flat(0.1); }

bool within(double a, double b) { return std::fabs(a - b) <= 1.0; }

}  // namespace

void ToSpline::start(const Point& p) {
  last = p;
  yield(p, true);
}

void ToSpline::lineTo(const Point& p) {
  if (p == last) return;
  last = p;
  yield(p, true);
}

void ToSpline::curveTo(const Curve& c) {
  // The segment starts at the current point, whatever the caller handed out
  // on its own since the last recorded point. Comparing a straight cubic's
  // end with a stale point would drop it.
  last = c.p0;

  if (c.p1 == c.p0 && c.p2 == c.p3) {
    last = c.p3;
    yield(c.p3, true);
    return;
  }
  if (isStraight(c)) {
    lineTo(c.p3);
    return;
  }
  if (c.p1 == c.p0) {
    // Only the second control is off its end point.
    if (within(c.p0.x, c.p2.x) && within(c.p0.y, c.p2.y) && within(c.p2.x, c.p3.x) &&
        within(c.p2.y, c.p3.y)) {
      yield(c.p2, false);
      last = c.p3;
      yield(c.p3, true);
      return;
    }
    const Curve h = curveSegment(c, 0.0, 0.5);
    if (!isStraight(h)) yield(h.p3 + 0.88 * (h.p2 - h.p3), false);
    yield(h.p3, true);
    curveTo(curveSegment(c, 0.5, 1.0));
    return;
  }
  if (c.p2 == c.p3) {
    // Only the first control is off its end point.
    if (within(c.p0.x, c.p1.x) && within(c.p0.y, c.p1.y) && within(c.p1.x, c.p2.x) &&
        within(c.p1.y, c.p2.y)) {
      yield(c.p1, false);
      last = c.p3;
      yield(c.p3, true);
      return;
    }
    curveTo(curveSegment(c, 0.0, 0.5));
    const Curve h = curveSegment(c, 0.5, 1.0);
    if (!isStraight(h)) yield(h.p0 + 0.88 * (h.p1 - h.p0), false);
    last = h.p3;
    yield(h.p3, true);
    return;
  }
  fitGeneral(c);
}

// The general cubic: one quadratic through the intersection of the end
// tangents, else two quadratics along the tangents, else a chain of 2 to 10
// quadratics whose implied on-curve points lie on the cubic.
void ToSpline::fitGeneral(const Curve& c) {
  const Point& p0 = c.p0;
  const Point& p1 = c.p1;
  const Point& p2 = c.p2;
  const Point& p3 = c.p3;

  bool done = false;
  const Point d0 = p1 - p0;
  const Point d3 = p3 - p2;
  const double det = cross(d0, d3);
  if (std::fabs(det) > 0.01) {
    const double s = cross(d0, p2 - p1) / det + 1.0;
    const Point q = p3 - s * d3;
    if (quadraticFits(c, 0.0, 1.0, p0, q, p3, kTolerance)) {
      yield(q, false);
      done = true;
    }
  }
  if (!done) {
    const Point a = p0 + 0.7546 * (p1 - p0);
    const Point b = p3 + 0.7546 * (p2 - p3);
    const Point m = (a + b) / 2.0;
    if (halvesFit(c, a, m, b, kTolerance)) {
      yield(a, false);
      yield(b, false);
      done = true;
    }
  }
  for (int n = 2; !done && n <= 10; n += 2) {
    Point q[11];
    q[1] = p0 + (1.5 / n) * (p1 - p0);
    for (int i = 1; i < n; ++i) q[i + 1] = 2.0 * curvePoint(c, double(i) / n) - q[i];
    // The longest chain is taken as it is: every converted cubic must end
    // somewhere, and its implied on-curve points lie on the curve.
    bool fits = n == 10;
    if (!fits) {
      fits = quadraticFits(c, 0.0, 1.0 / n, p0, q[1], (q[1] + q[2]) / 2.0, kTolerance);
      for (int i = 2; fits && i < n; ++i)
        fits = quadraticFits(c, double(i - 1) / n, double(i) / n, (q[i - 1] + q[i]) / 2.0, q[i],
                             (q[i] + q[i + 1]) / 2.0, kTolerance);
      if (fits)
        fits = quadraticFits(c, double(n - 1) / n, 1.0, (q[n - 1] + q[n]) / 2.0, q[n], p3,
                             kTolerance);
    }
    if (fits) {
      for (int i = 1; i <= n; ++i) yield(q[i], false);
      done = true;
    }
  }
  last = p3;
  yield(p3, true);
}

}  // namespace ku
