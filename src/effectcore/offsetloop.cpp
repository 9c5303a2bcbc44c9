#include "effectcore/offsetloop.h"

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
void offsetAt(const Cubic& c, double t, double delta, Point& point, Point& velocity, Point* normalOut = nullptr,
              double* factorOut = nullptr) {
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
  if (factorOut) *factorOut = 1 - delta * curvature;
}

constexpr int kMaxDepth = 6;

// The cubic with the offset's end points and end derivatives (a cubic
// Hermite fit), halved until it lies within the tolerance of the offset
// across it; sliding along the offset by up to four tolerances changes
// nothing of the outline drawn. `backward` gets, for each cubic appended,
// whether the offset runs backwards somewhere along it (the curve bends
// more tightly than the distance on the offset's side).
void offsetCubic(const Cubic& c, double delta, double tolerance, int depth, SegmentList& out,
                 std::vector<char>& backward) {
  Point a0, v0, a3, v3;
  double f0 = 1, f3 = 1;
  offsetAt(c, 0, delta, a0, v0, nullptr, &f0);
  offsetAt(c, 1, delta, a3, v3, nullptr, &f3);
  const Cubic fit{a0, a0 + v0 / 3.0, a3 - v3 / 3.0, a3};
  double least = std::min(f0, f3);
  if (depth < kMaxDepth) {
    for (const double t : {0.25, 0.5, 0.75}) {
      Point want, unused, normal;
      double factor = 1;
      offsetAt(c, t, delta, want, unused, &normal, &factor);
      least = std::min(least, factor);
      const Point miss = pointAt(fit, t) - want;
      if (std::fabs(dot(miss, normal)) > tolerance || dot(miss, miss) > 16 * tolerance * tolerance) {
        const Point ab = (c.p0 + c.p1) * 0.5, bc = (c.p1 + c.p2) * 0.5, cd = (c.p2 + c.p3) * 0.5;
        const Point abc = (ab + bc) * 0.5, bcd = (bc + cd) * 0.5, mid = (abc + bcd) * 0.5;
        offsetCubic({c.p0, ab, abc, mid}, delta, tolerance, depth + 1, out, backward);
        offsetCubic({mid, bcd, cd, c.p3}, delta, tolerance, depth + 1, out, backward);
        return;
      }
    }
  }
  out.emplace_back(fit.p0, fit.p1, fit.p2, fit.p3);
  backward.push_back(least < 0 ? 1 : 0);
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

// ---------------------------------------------------------------------------
// Swallowtails: where a curve bends more tightly than the distance on the
// offset's side, its offset runs backwards between two cusps and crosses
// itself before and after them. The small loop it leaves turns against the
// rest of the loop, and such slivers, a few units across with cusps at their
// tips, are what the overlap removal traces wrongly (Inter's rounded
// squares, 25A2 and 2B12, whose inner corners are tighter than a heavy
// weight). The true offset goes straight through the crossing: the loop is
// cut out here.

// A piece as a polyline of `kFlatSteps` steps (a line as one): enough to
// find a crossing of pieces that each hold the tolerance, and to place it
// well within it.
constexpr int kFlatSteps = 16;

int stepsOf(const smoothSegment& s) { return s.count == 2 ? 1 : kFlatSteps; }

// Where pieces a and b cross, as parameters on each and the point; the
// crossing nearest to a's end. `adjacent`: b starts where a ends, which is
// no crossing.
bool crossingOf(const smoothSegment& a, const smoothSegment& b, bool adjacent, double& ta, double& tb, Point& at) {
  const int na = stepsOf(a), nb = stepsOf(b);
  Point boxA0 = a.p0, boxA1 = a.p0, boxB0 = b.p0, boxB1 = b.p0;
  for (int k = 1; k < a.count; ++k) {
    boxA0 = {std::min(boxA0.x, a.at(k).x), std::min(boxA0.y, a.at(k).y)};
    boxA1 = {std::max(boxA1.x, a.at(k).x), std::max(boxA1.y, a.at(k).y)};
  }
  for (int k = 1; k < b.count; ++k) {
    boxB0 = {std::min(boxB0.x, b.at(k).x), std::min(boxB0.y, b.at(k).y)};
    boxB1 = {std::max(boxB1.x, b.at(k).x), std::max(boxB1.y, b.at(k).y)};
  }
  if (boxA1.x < boxB0.x || boxB1.x < boxA0.x || boxA1.y < boxB0.y || boxB1.y < boxA0.y) return false;
  std::vector<Point> pa(static_cast<std::size_t>(na) + 1), pb(static_cast<std::size_t>(nb) + 1);
  for (int i = 0; i <= na; ++i) pa[static_cast<std::size_t>(i)] = a.point(static_cast<double>(i) / na);
  for (int j = 0; j <= nb; ++j) pb[static_cast<std::size_t>(j)] = b.point(static_cast<double>(j) / nb);
  for (int i = na - 1; i >= 0; --i) {
    const Point p = pa[static_cast<std::size_t>(i)], r = pa[static_cast<std::size_t>(i) + 1] - p;
    for (int j = 0; j < nb; ++j) {
      if (adjacent && i == na - 1 && j == 0) continue;
      const Point q = pb[static_cast<std::size_t>(j)], s = pb[static_cast<std::size_t>(j) + 1] - q;
      const double den = cross(r, s);
      if (den == 0) continue;
      const double u = cross(q - p, s) / den, v = cross(q - p, r) / den;
      if (u < 0 || u > 1 || v < 0 || v > 1) continue;
      ta = (i + u) / na;
      tb = (j + v) / nb;
      at = p + r * u;
      return true;
    }
  }
  return false;
}

// Twice the signed area of the polyline through the pieces' flattened points.
double flatArea(const SegmentList& list, std::size_t from, std::size_t count, double t0, double t1) {
  double sum = 0;
  Point first, last;
  bool any = false;
  for (std::size_t k = 0; k < count; ++k) {
    const smoothSegment& s = list[(from + k) % list.size()];
    const double lo = k == 0 ? t0 : 0, hi = k + 1 == count ? t1 : 1;
    const int n = stepsOf(s);
    for (int i = 0; i <= n; ++i) {
      const Point p = s.point(lo + (hi - lo) * i / n);
      if (any) sum += cross(last, p);
      if (!any) first = p;
      last = p;
      any = true;
    }
  }
  return any ? sum + cross(last, first) : 0;
}

// The distance from q to the nearest point of the contour's pieces (each
// flattened as above).
double distanceTo(const SegmentList& contour, const Point& q) {
  double least = HUGE_VAL;
  for (const smoothSegment& s : contour) {
    const int n = stepsOf(s);
    Point p = s.p0;
    for (int i = 1; i <= n; ++i) {
      const Point r = s.point(static_cast<double>(i) / n);
      const Point d = r - p;
      const double along = dot(d, d) > 0 ? std::clamp(dot(q - p, d) / dot(d, d), 0.0, 1.0) : 0.0;
      least = std::min(least, (p + d * along - q).length());
      p = r;
    }
  }
  return least;
}

// Cuts the swallowtails out of `list`, the closed offset loop of `contour`
// at `distance`. Around each run of pieces that run backwards it takes the
// smallest loop closed by a crossing that holds part of the run and turns
// against the whole, when what it encloses lies within the distance of the
// contour: fill the offset covers anyway. (A loop of the offset round what
// is left of a counter, or of a bay narrower at its mouth than twice the
// distance, turns against the whole as well, but encloses what lies beyond
// the distance: it stays, and so do the loops round it.)
void cutSwallowtails(SegmentList& list, const std::vector<char>& backward, const SegmentList& contour,
                     const OffsetSettings& settings) {
  const std::size_t n = list.size();
  if (n < 4) return;
  // Runs are taken from their first piece on, from a piece outside any run.
  std::size_t start = 0;
  while (start < n && backward[start]) ++start;
  if (start == n) return;
  const double distance = std::fabs(settings.distance);
  const double whole = flatArea(list, 0, n, 0, 1);
  // How far from a backward run a crossing is looked for: a swallowtail's
  // branches cross within a few distances of its cusps.
  const double reach = 4 * distance;
  constexpr std::size_t kMostPieces = 48;
  std::vector<char> gone(n, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t r0 = (start + i) % n;
    if (!backward[r0] || backward[(r0 + n - 1) % n] || gone[r0]) continue;
    std::size_t runLength = 1;
    while (runLength < n && backward[(r0 + runLength) % n]) ++runLength;
    if (runLength + 2 > n) return;
    // Pieces base .. base + span - 1 (modulo n): `before` pieces, the run,
    // `after` pieces.
    std::size_t before = 0, after = 0;
    for (double run = 0; before < kMostPieces && run < reach && before + runLength + 2 < n; ++before)
      run += list[(r0 + n - before - 1) % n].len();
    for (double run = 0; after < kMostPieces && run < reach && before + after + runLength + 2 < n; ++after)
      run += list[(r0 + runLength + after) % n].len();
    const std::size_t span = before + runLength + after;
    const std::size_t base = r0 + n - before;
    const std::size_t runFirst = before, runLast = before + runLength - 1;
    bool found = false, refused = false;
    std::size_t ia = 0, ib = 0;
    double ta = 0, tb = 0;
    Point at;
    // Loops of one more piece at a time, from the smallest.
    for (std::size_t width = 1; width < span && !found && !refused; ++width) {
      for (std::size_t a = 0; a + width < span && !found; ++a) {
        const std::size_t b = a + width;
        if (a > runLast || b < runFirst) continue;
        bool cut = false;
        for (std::size_t k = a; k <= b; ++k) cut = cut || gone[(base + k) % n];
        if (cut) continue;
        double sa = 0, sb = 0;
        Point x;
        if (!crossingOf(list[(base + a) % n], list[(base + b) % n], width == 1, sa, sb, x)) continue;
        const double loop = flatArea(list, (base + a) % n, width + 1, sa, sb);
        if (loop * whole >= 0) continue;
        // A swallowtail reaches a few distances from its crossing at most,
        // and everything it encloses lies within the distance of the
        // contour: checked halfway from the crossing to points all round
        // it (a lens of a counter left by the offset, met at one of its
        // tips, fails there).
        std::vector<Point> round;
        for (std::size_t k = a; k <= b; ++k) {
          const smoothSegment& s = list[(base + k) % n];
          const double lo = k == a ? sa : 0, hi = k == b ? sb : 1;
          for (int i = 1; i <= 4; ++i) round.push_back(s.point(lo + (hi - lo) * i / 4));
        }
        bool inside = true;
        for (const Point& p : round) inside = inside && (p - x).length() <= reach;
        for (std::size_t k = 0; inside && k < round.size(); ++k)
          inside = distanceTo(contour, (x + round[k]) * 0.5) <= distance + settings.tolerance;
        // Larger loops round the run enclose this one: none of them is a
        // swallowtail either.
        if (!inside) {
          refused = true;
          break;
        }
        found = true;
        ia = a;
        ib = b;
        ta = sa;
        tb = sb;
        at = x;
      }
    }
    if (!found) continue;
    smoothSegment& first = list[(base + ia) % n];
    smoothSegment& last = list[(base + ib) % n];
    first = first.seg(0, ta);
    last = last.seg(tb, 1);
    moveEnd(first, at);
    moveStart(last, at);
    for (std::size_t k = ia + 1; k < ib; ++k) gone[(base + k) % n] = 1;
    // A crossing at a piece's far end leaves nothing of it.
    if (ta <= 0) gone[(base + ia) % n] = 1;
    if (tb >= 1) gone[(base + ib) % n] = 1;
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (gone[k]) continue;
    list[kept] = list[k];
    ++kept;
  }
  list.resize(kept);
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
  std::vector<char> backward;
  pieces.reserve(n + n / 2);
  std::vector<std::size_t> first(n + 1), joinFirst(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = pieces.size();
    const smoothSegment& s = contour[i];
    if (s.count == 2) {
      const Point d = (s.p1 - s.p0).normalized();
      const Point shift = Point(-d.y, d.x) * settings.distance;
      pieces.emplace_back(s.p0 + shift, s.p1 + shift);
      backward.push_back(0);
    } else if (s.count == 3 || s.count == 4) {
      offsetCubic(cubicOf(s), settings.distance, settings.tolerance, 0, pieces, backward);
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
  std::vector<char> outBackward;
  bool anyBackward = false;
  auto append = [&](smoothSegment s, bool back) {
    if (!out.empty()) moveStart(s, out.back().end());
    if (s.count == 2 && s.p0 == s.p1) return;
    out.push_back(s);
    outBackward.push_back(back ? 1 : 0);
    anyBackward = anyBackward || back;
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = first[i]; k < first[i + 1]; ++k) append(pieces[k], backward[k] != 0);
    for (std::size_t k = joinFirst[i]; k < joinFirst[i + 1]; ++k) append(joins[k], false);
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
  if (anyBackward) {
    cutSwallowtails(out, outBackward, contour, settings);
    moveEnd(out.back(), out.front().p0);
  }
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
