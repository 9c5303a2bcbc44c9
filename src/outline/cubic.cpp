// Geometry of one cubic: normalisation of near-straight curves, detection of
// loops and cusps, the parameter of least speed and de Casteljau splitting.
#include <algorithm>
#include <cmath>

#include "outline/geometry.h"

namespace outline {

Bez reversed(const Bez& q) { return {q.p3, q.c2, q.c1, q.p0}; }

Pt pointAt(const Bez& q, double t) {
  if (isChord(q)) return q.p0 + (q.p3 - q.p0) * t;
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * q.p0.x + b * q.c1.x + c * q.c2.x + d * q.p3.x, a * q.p0.y + b * q.c1.y + c * q.c2.y + d * q.p3.y};
}

void normaliseSegment(Bez& q) {
  if (q.c1 == q.c2) {
    if (q.c2 == q.p3) return;
    if (q.c1 == q.p0) {
      q.c1 = q.c2 = q.p3;
      return;
    }
  }
  if ((q.c1 == q.p0 && q.c2 == q.p3) || (q.c2 == q.p0 && q.c1 == q.p3)) {
    q.c1 = q.c2 = q.p3;
    return;
  }
  if (q.p0 == q.p3) return;
  const Pt d = q.p3 - q.p0;
  const double l = std::hypot(d.x, d.y);
  if (std::fabs(cross(q.c1 - q.p0, d)) <= l * kEps && std::fabs(cross(q.c2 - q.p0, d)) <= l * kEps)
    q.c1 = q.c2 = q.p3;
}

namespace {

// Sign of the side of p against the line a-b: -1, 0 or 1.
int side(Pt a, Pt b, Pt p) {
  const double c = cross(b - a, p - a);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

bool inTriangle(Pt a, Pt b, Pt c, Pt p) {
  const int s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
  const bool pos = s1 > 0 || s2 > 0 || s3 > 0;
  const bool neg = s1 < 0 || s2 < 0 || s3 < 0;
  return !(pos && neg);
}

bool endInTriangle(Pt a, Pt b, Pt c, Pt d) {
  if (!inTriangle(a, b, c, d)) return false;
  return inTriangle(b, b + (a - b) * 0.25, c, d) || inTriangle(a, b, b + (c - b) * 0.25, d) ||
         inTriangle(b, mid(a, b), b + (c - b) * 0.75, d) || inTriangle(b, b + (a - b) * 0.75, mid(b, c), d);
}

}  // namespace

bool needsSplit(const Bez& q) {
  const double x0 = q.p0.x, y0 = q.p0.y, x1 = q.c1.x, y1 = q.c1.y;
  const double x2 = q.c2.x, y2 = q.c2.y, x3 = q.p3.x, y3 = q.p3.y;
  if (std::fabs(x0 - x1) + std::fabs(y0 - y1) < kEps) return false;
  if (std::fabs(x3 - x2) + std::fabs(y3 - y2) < kEps) return false;
  const bool armsCross = side(q.p3, q.c2, q.p0) * side(q.p3, q.c2, q.c1) < 0 &&
                         side(q.p0, q.c1, q.p3) * side(q.p0, q.c1, q.c2) < 0;
  if (armsCross) {
    double r = std::fabs((x1 - x3) * (y2 - y3) - 0.5 * (x2 - x3) * (y1 - y3));
    const double t = std::fabs((x1 - x3) * (y0 - y3) - 0.5 * (x0 - x3) * (y1 - y3));
    r = (std::sqrt(r) + kEps) * (std::sqrt(r) + kEps);
    return r >= t;
  }
  return endInTriangle(q.p0, q.c1, q.c2, q.p3) || endInTriangle(q.p3, q.c2, q.c1, q.p0);
}

double loopMiddle(const Bez& q) {
  if (isChord(q)) return -1;
  // Two parameters u != v meet where (B(u) - B(v)) / (u - v) vanishes:
  // a (u^2 + uv + v^2) + b (u + v) + c = 0 on both axes, for the power
  // form a t^3 + b t^2 + c t + d. With s = u + v and p = uv that is
  // a (s^2 - p) + b s + c = 0; eliminating p leaves s.
  const Pt a = q.c1 * 3 - q.c2 * 3 + q.p3 - q.p0, b = q.p0 * 3 - q.c1 * 6 + q.c2 * 3, c = (q.c1 - q.p0) * 3;
  const double den = a.y * b.x - a.x * b.y;
  if (den == 0) return -1;
  const double sum = (a.x * c.y - a.y * c.x) / den;
  const bool useX = std::fabs(a.x) >= std::fabs(a.y);
  const double ax = useX ? a.x : a.y;
  if (ax == 0) return -1;
  const double product = sum * sum + ((useX ? b.x : b.y) * sum + (useX ? c.x : c.y)) / ax;
  const double disc = sum * sum - 4 * product;
  if (!(disc > 0)) return -1;
  const double root = std::sqrt(disc);
  const double u = (sum - root) / 2, v = (sum + root) / 2;
  return u > 0 && v < 1 ? sum / 2 : -1;
}

double minSpeedParameter(const Bez& q) {
  // Derivative a t^2 + b t + c per coordinate; the derivative of its squared
  // length is 2 (A t^3 + B t^2 + C t + D).
  const Pt a = (q.c1 * 3 - q.c2 * 3 + q.p3 - q.p0) * 3;
  const Pt b = (q.p0 - q.c1 * 2 + q.c2) * 6;
  const Pt c = (q.c1 - q.p0) * 3;
  const double ca = 2 * dot(a, a), cb = 3 * dot(a, b), cc = dot(b, b) + 2 * dot(a, c), cd = dot(b, c);
  double roots[3];
  const int n = solveCubic(ca, cb, cc, cd, roots);
  double best = 0.5;
  double bestSpeed = 0;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    if (!(t > 0 && t < 1)) continue;
    const Pt v = a * (t * t) + b * t + c;
    const double speed = dot(v, v);
    if (!found || speed < bestSpeed) {
      best = t;
      bestSpeed = speed;
      found = true;
    }
  }
  return best;
}

namespace {

int solveQuadratic(double a, double b, double c, double* roots) {
  if (a == 0) {
    if (b == 0) return 0;
    roots[0] = -c / b;
    return 1;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  if (disc == 0) {
    roots[0] = -b / (2 * a);
    return 1;
  }
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  roots[0] = q / a;
  if (q == 0) return 1;
  roots[1] = c / q;
  return 2;
}

double cubeRoot(double v) {
  if (v == 0) return 0;
  const double m = std::fabs(v);
  double r = std::fabs(m - 1) <= 1e-6 ? 1 + (m - 1) / 3 : std::exp(std::log(m) / 3);
  r -= (r * r * r - m) / (3 * r * r);
  return std::copysign(r, v);
}

}  // namespace

int solveCubic(double a, double b, double c, double d, double roots[3]) {
  int n = 0;
  const double limit = 1e100 * std::fabs(a);
  if (a == 0 || std::fabs(b) > limit || std::fabs(c) > limit || std::fabs(d) > limit) {
    n = solveQuadratic(b, c, d, roots);
  } else if (d == 0) {
    roots[0] = 0;
    n = 1 + solveQuadratic(a, b, c, roots + 1);
  } else {
    const double bb = b / a, cc = c / a, dd = d / a;
    const double p = cc - bb * bb / 3;
    const double q = 2 * bb * bb * bb / 27 - bb * cc / 3 + dd;
    const double disc = q * q / 4 + p * p * p / 27;
    const double shift = -bb / 3;
    if (disc > 0) {
      const double s = std::sqrt(disc);
      roots[n++] = cubeRoot(-q / 2 + s) + cubeRoot(-q / 2 - s) + shift;
    } else if (disc == 0) {
      if (p == 0) {
        roots[n++] = shift;
      } else {
        roots[n++] = 3 * q / p + shift;
        roots[n++] = -3 * q / (2 * p) + shift;
      }
    } else {
      const double r = std::sqrt(-p / 3);
      const double cosPhi = std::clamp(-q / (2 * r * r * r), -1.0, 1.0);
      const double phi = std::acos(cosPhi);
      for (int k = 0; k < 3; ++k) roots[n++] = 2 * r * std::cos((phi + 2 * M_PI * k) / 3) + shift;
    }
    // One Newton step on the original equation polishes each root.
    for (int i = 0; i < n; ++i) {
      const double t = roots[i];
      const double f = ((a * t + b) * t + c) * t + d;
      const double df = (3 * a * t + 2 * b) * t + c;
      if (df != 0 && std::isfinite(f / df)) roots[i] = t - f / df;
    }
  }
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (std::isfinite(roots[i]) && std::fabs(roots[i]) < 5e99) roots[kept++] = roots[i];
  return kept;
}

}  // namespace outline
