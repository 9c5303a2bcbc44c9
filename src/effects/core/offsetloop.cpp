#include "effects/core/offsetloop.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace effects {

namespace {

using ku::cross;
using ku::dot;
using ku::Point;

struct Cubic {
  Point p0, p1, p2, p3;
};

Cubic cubicOf(const smoothSegment& s) {
  if (s.count == 3) return {s.p0, (s.p0 + 2.0 * s.p1) / 3.0, (2.0 * s.p1 + s.p2) / 3.0, s.p2};
  return {s.p0, s.p1, s.p2, s.p3};
}

Point pointAt(const Cubic& c, double t) {
  const double u = 1 - t;
  return c.p0 * (u * u * u) + c.p1 * (3 * u * u * t) + c.p2 * (3 * u * t * t) + c.p3 * (t * t * t);
}

Point velocityAt(const Cubic& c, double t) {
  const double u = 1 - t;
  return ((c.p1 - c.p0) * (u * u) + (c.p2 - c.p1) * (2 * u * t) + (c.p3 - c.p2) * (t * t)) * 3.0;
}

Point accelerationAt(const Cubic& c, double t) {
  return ((c.p2 - c.p1 * 2.0 + c.p0) * (1 - t) + (c.p3 - c.p2 * 2.0 + c.p1) * t) * 6.0;
}

// The offset point at t and the offset's derivative there: the curve's
// derivative scaled by 1 - delta * curvature (negative where the offset
// runs backwards, past the centre of a bend tighter than the distance).
// Where the curve's derivative vanishes (a control on its end point) its
// direction is taken a little inside.
void offsetAt(const Cubic& c, double t, double delta, Point& point, Point& velocity, Point* normalOut = nullptr) {
  double at = t;
  Point v = velocityAt(c, at);
  const double reach = dot(c.p3 - c.p0, c.p3 - c.p0) + dot(c.p1 - c.p0, c.p1 - c.p0) + dot(c.p2 - c.p3, c.p2 - c.p3);
  if (dot(v, v) <= reach * 1e-18) {
    at = t < 0.5 ? t + 1e-3 : t - 1e-3;
    v = velocityAt(c, at);
  }
  const double speed = std::sqrt(dot(v, v));
  const Point normal(-v.y / speed, v.x / speed);
  point = pointAt(c, t) + normal * delta;
  if (normalOut) *normalOut = normal;
  const double curvature = cross(v, accelerationAt(c, at)) / (speed * speed * speed);
  velocity = v * (1 - delta * curvature);
}

constexpr int kMaxDepth = 6;

// The cubic with the offset's end points and end derivatives (a cubic
// Hermite fit), halved until it lies within the tolerance of the offset
// across it; sliding along the offset by up to four tolerances changes
// nothing of the outline drawn.
void offsetCubic(const Cubic& c, double delta, double tolerance, int depth, SegmentList& out) {
  Point a0, v0, a3, v3;
  offsetAt(c, 0, delta, a0, v0);
  offsetAt(c, 1, delta, a3, v3);
  const Cubic fit{a0, a0 + v0 / 3.0, a3 - v3 / 3.0, a3};
  if (depth < kMaxDepth) {
    for (const double t : {0.25, 0.5, 0.75}) {
      Point want, unused, normal;
      offsetAt(c, t, delta, want, unused, &normal);
      const Point miss = pointAt(fit, t) - want;
      if (std::fabs(dot(miss, normal)) > tolerance || dot(miss, miss) > 16 * tolerance * tolerance) {
        const Point ab = (c.p0 + c.p1) * 0.5, bc = (c.p1 + c.p2) * 0.5, cd = (c.p2 + c.p3) * 0.5;
        const Point abc = (ab + bc) * 0.5, bcd = (bc + cd) * 0.5, mid = (abc + bcd) * 0.5;
        offsetCubic({c.p0, ab, abc, mid}, delta, tolerance, depth + 1, out);
        offsetCubic({mid, bcd, cd, c.p3}, delta, tolerance, depth + 1, out);
        return;
      }
    }
  }
  out.emplace_back(fit.p0, fit.p1, fit.p2, fit.p3);
}

// Moves a piece's end point, a cubic's neighbouring control with it.
void moveStart(smoothSegment& s, const Point& to) {
  if (s.count == 4) s.p1 += to - s.p0;
  s.p0 = to;
}

void moveEnd(smoothSegment& s, const Point& to) {
  if (s.count == 4) s.p2 += to - s.p3;
  s.end() = to;
}

// The directions in which a piece leaves its start and reaches its end,
// from the nearest control apart from the end point.
Point startDirection(const smoothSegment& s) {
  for (int k = 1; k < s.count; ++k)
    if (s.at(k) != s.p0) return (s.at(k) - s.p0).normalized();
  return {};
}

Point endDirection(const smoothSegment& s) {
  for (int k = s.count - 2; k >= 0; --k)
    if (s.at(k) != s.end()) return (s.end() - s.at(k)).normalized();
  return {};
}

// How far back from an end a piece may be cut at a crossing.
double room(const smoothSegment& s) { return s.count == 2 ? (s.p1 - s.p0).length() : 0.1 * (s.end() - s.p0).length(); }

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Joins the offset of one piece (ending in `a`) to that of the next
// (starting in `b`) where the contour turns from direction `from` to `to`.
// Ends closer than the tolerance meet; on the outer side of the turn a
// mitre, cut square across where it would reach too far; on the
// inner side the pieces stop where they meet, or else a line goes across
// (the pieces then cross each other, which the overlap removal sorts out).
void join(smoothSegment& a, smoothSegment& b, const Point& from, const Point& to,
          const OffsetSettings& settings, SegmentList& out) {
  const Point ae = a.end(), bs = b.p0;
  if ((bs - ae).length() <= settings.tolerance) {
    moveStart(b, ae);
    return;
  }
  const double turn = cross(from, to);
  if (settings.distance * turn < 0) {
    if (std::fabs(turn) > 1e-9) {
      const Point w = bs - ae;
      const double u = cross(w, to) / turn;
      const double v = cross(w, from) / turn;
      if (u >= 0 && v <= 0) {
        // A mitre longer than the limit is cut square across at the limit.
        const double reach = 2 * settings.miterLimit * std::fabs(settings.distance);
        const Point from1 = ae + from * std::min(u, reach);
        const Point to1 = u > reach ? bs - to * reach : from1;
        if (a.count == 2)
          moveEnd(a, from1);
        else
          out.emplace_back(ae, from1);
        if (to1 != from1) out.emplace_back(from1, to1);
        if (b.count == 2)
          moveStart(b, to1);
        else
          out.emplace_back(to1, bs);
        return;
      }
    }
  } else {
    // The pieces run into each other. Where their end tangents cross
    // behind both ends, close enough that a line still reaches there or a
    // cubic is nearly straight over the stretch (a tenth of its chord; its
    // end control moves with it), both stop at the crossing: no loop is
    // left for the overlap removal, and no short line doubling back
    // alongside a piece.
    const Point ta = endDirection(a), tb = startDirection(b);
    const double den = cross(ta, tb);
    if (std::fabs(den) > 1e-12) {
      const Point w = bs - ae;
      const double back = -cross(w, tb) / den;
      const double ahead = cross(w, ta) / den;
      if (back >= 0 && ahead >= 0 && back < room(a) && ahead < room(b)) {
        const Point crossing = ae - ta * back;
        moveEnd(a, crossing);
        moveStart(b, crossing);
        return;
      }
    }
  }
  out.emplace_back(ae, bs);
}

}  // namespace

bool offsetLoop(const SegmentList& contour, const OffsetSettings& settings, SegmentList& out) {
  out.clear();
  const std::size_t n = contour.size();
  if (n < 2) return false;
  // The offset of each piece, then the joins between them: a join may
  // move the ends of the pieces beside it. Piece i's offset is
  // pieces[first[i] .. first[i + 1]), the join after it
  // joins[joinFirst[i] .. joinFirst[i + 1]).
  SegmentList pieces, joins;
  pieces.reserve(n + n / 2);
  std::vector<std::size_t> first(n + 1), joinFirst(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = pieces.size();
    const smoothSegment& s = contour[i];
    if (s.count == 2) {
      const Point d = (s.p1 - s.p0).normalized();
      const Point shift = Point(-d.y, d.x) * settings.distance;
      pieces.emplace_back(s.p0 + shift, s.p1 + shift);
    } else if (s.count == 3 || s.count == 4) {
      offsetCubic(cubicOf(s), settings.distance, settings.tolerance, 0, pieces);
    } else {
      return false;
    }
  }
  first[n] = pieces.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    joinFirst[i] = joins.size();
    join(pieces[first[i + 1] - 1], pieces[first[j]], endDirection(contour[i]), startDirection(contour[j]), settings,
         joins);
  }
  joinFirst[n] = joins.size();
  out.reserve(pieces.size() + joins.size());
  auto append = [&out](smoothSegment s) {
    if (!out.empty()) moveStart(s, out.back().end());
    if (s.count == 2 && s.p0 == s.p1) return;
    out.push_back(s);
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = first[i]; k < first[i + 1]; ++k) append(pieces[k]);
    for (std::size_t k = joinFirst[i]; k < joinFirst[i + 1]; ++k) append(joins[k]);
  }
  bool ok = out.size() >= 2;
  for (const smoothSegment& s : out)
    for (int k = 0; k < s.count; ++k) ok = ok && finite(s.at(k));
  if (!ok) {
    out.clear();
    return false;
  }
  // The last piece ends exactly where the first starts.
  moveEnd(out.back(), out.front().p0);
  return true;
}

void reverseSegments(SegmentList& list) {
  std::reverse(list.begin(), list.end());
  for (smoothSegment& s : list) {
    if (s.count == 4) {
      std::swap(s.p0, s.p3);
      std::swap(s.p1, s.p2);
    } else if (s.count == 3) {
      std::swap(s.p0, s.p2);
    } else if (s.count == 2) {
      std::swap(s.p0, s.p1);
    }
  }
}

}  // namespace effects
