// The tracer's curve half: one boundary's polygon becomes a closed outline.
// Redundant vertices go, the rest are classified as corners, tight bends,
// smooth points and extremes, near-axis lines are straightened, every side
// gets tangent handles, and runs of smooth sides are fitted with one cubic
// or quadratic segment each by least squares.
//
// Records and sides live in flat arrays linked by index into circular
// lists: removals and insertions in the middle are constant time and no
// vertex is a heap object of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/point.h"
#include "outline/traceimpl.h"

namespace tracer::detail {

namespace {

using ku::Point;

// Record kinds.
constexpr std::int32_t kFresh = 0;
constexpr std::int32_t kCorner = 2;
constexpr std::int32_t kBend = 3;  // the arc through it strays more than a step from a chord
constexpr std::int32_t kSmooth = 4;
constexpr std::int32_t kGreatestY = 41;
constexpr std::int32_t kGreatestX = 42;
constexpr std::int32_t kLeastY = 43;
constexpr std::int32_t kLeastX = 44;

// Side types.
constexpr std::int32_t kPlain = 0;
constexpr std::int32_t kFromRedundant = 1;
constexpr std::int32_t kToRedundant = 2;
constexpr std::int32_t kInflection = 3;
constexpr std::int32_t kLine = 5;

// Most sides one fitted segment covers, and most attempts per fit.
constexpr int kRunSides = 51;
constexpr int kFitAttempts = 4;

constexpr double kTiny = 0.001;

// A circular list linked by index inside one array. Items are never freed
// while a boundary is fitted, so an index stays valid; an item may sit in
// the array unlinked until `linkAfter` puts it in the ring.
template <typename T>
struct IndexRing {
  std::vector<T> items;
  std::int32_t first = -1;
  std::int32_t count = 0;

  T& operator[](std::int32_t i) { return items[static_cast<std::size_t>(i)]; }
  // Stores an item without linking it; returns its index.
  std::int32_t store(const T& item) {
    items.push_back(item);
    return static_cast<std::int32_t>(items.size() - 1);
  }
  // Stores an item and links it last.
  std::int32_t append(const T& item) {
    const std::int32_t i = store(item);
    if (first < 0) {
      first = (*this)[i].prev = (*this)[i].next = i;
      count = 1;
    } else {
      linkAfter(i, (*this)[first].prev);
    }
    return i;
  }
  void linkAfter(std::int32_t i, std::int32_t after) {
    const std::int32_t next = (*this)[after].next;
    (*this)[i].prev = after;
    (*this)[i].next = next;
    (*this)[after].next = i;
    (*this)[next].prev = i;
    ++count;
  }
  void remove(std::int32_t i) {
    if (count <= 1) {
      first = -1;
      count = 0;
      return;
    }
    const std::int32_t p = (*this)[i].prev, n = (*this)[i].next;
    (*this)[p].next = n;
    (*this)[n].prev = p;
    if (first == i) first = n;
    --count;
  }
};

bool finitePoint(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double length(const Point& p) { return std::sqrt(dot(p, p)); }
bool axisAligned(const Point& p) { return std::fabs(p.x) <= kTiny || std::fabs(p.y) <= kTiny; }
bool sameQuadrant(const Point& a, const Point& b) { return a.x * b.x > 0 && a.y * b.y > 0; }
bool isExtremeY(std::int32_t kind) { return kind == kGreatestY || kind == kLeastY; }
bool isExtremeX(std::int32_t kind) { return kind == kGreatestX || kind == kLeastX; }

Point cubicAt(const Point& a, const Point& c1, const Point& c2, const Point& b, double t) {
  const double s = 1 - t;
  return a * (s * s * s) + c1 * (3 * t * s * s) + c2 * (3 * t * t * s) + b * (t * t * t);
}
Point cubicSlope(const Point& a, const Point& c1, const Point& c2, const Point& b, double t) {
  const double s = 1 - t;
  return (c1 - a) * (3 * s * s) + (c2 - c1) * (6 * t * s) + (b - c2) * (3 * t * t);
}
Point quadAt(const Point& a, const Point& k, const Point& b, double t) {
  const double s = 1 - t;
  return a * (s * s) + k * (2 * t * s) + b * (t * t);
}

struct Record {
  Point p;
  std::int32_t kind = kFresh;
  bool ink = false;
  std::int32_t prev = -1;
  std::int32_t next = -1;
};

struct Edge {
  std::int32_t from = -1;
  std::int32_t to = -1;
  std::int32_t type = kPlain;
  double length = 0;
  Point h0;  // from `from` towards its control point
  Point h1;  // from `to` towards its control point
  // False while the side has no usable tangents: it is then drawn straight.
  bool handles = false;
  std::int32_t prev = -1;
  std::int32_t next = -1;
};

// A fit's controls: none, one (quadratic) or two (cubic).
struct Controls {
  int count = 0;
  Point c[2];
};

class Fitter {
public:
  Fitter(const FitSettings& s, bool hole, std::vector<OutPoint>& out) : s_(s), hole_(hole), out_(out) {}

  void run(const std::vector<Boundary::Vertex>& polygon) {
    for (const Boundary::Vertex& v : polygon) appendRecord(Point(v.x, v.y), v.ink);
    const std::size_t start = out_.size();
    lineParts();
    if (records_.count == 1) {
      onePoint();
    } else if (records_.count == 2) {
      twoEdges();
    } else if (records_.count > 2) {
      cornerPoints();
      lineEdges();
      if (s_.extremes) {
        forEachRecord([&](std::int32_t r) {
          if (rec(r).kind != kCorner) rec(r).kind = extrPoint(r);
        });
        espPoint();
      } else {
        rec(records_.first).kind = kBend;
      }
      makeBezier();
    }
    // Outer boundaries are written against the order they were fitted in,
    // holes as fitted: the two run in opposite directions.
    if (!hole_) std::reverse(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
  }

private:
  Record& rec(std::int32_t i) { return records_[i]; }
  Edge& edge(std::int32_t i) { return edges_[i]; }
  Point& at(std::int32_t r) { return rec(r).p; }

  // --- record list ---------------------------------------------------------

  void appendRecord(const Point& p, bool ink) {
    Record r;
    r.p = p;
    r.ink = ink;
    records_.append(r);
  }
  void linkRecordAfter(std::int32_t i, std::int32_t after) { records_.linkAfter(i, after); }
  void removeRecord(std::int32_t i) { records_.remove(i); }
  std::int32_t succ(std::int32_t r) { return rec(r).next; }
  std::int32_t pred(std::int32_t r) { return rec(r).prev; }
  std::int32_t predNoWrap(std::int32_t r) { return r == records_.first ? -1 : rec(r).prev; }
  std::int32_t succNoWrap(std::int32_t r) { return rec(r).next == records_.first ? -1 : rec(r).next; }
  template <typename F>
  void forEachRecord(F f) {
    if (records_.first < 0) return;
    std::int32_t r = records_.first;
    do {
      const std::int32_t n = rec(r).next;
      f(r);
      r = n;
    } while (r != records_.first);
  }

  // --- edge list -----------------------------------------------------------

  std::int32_t appendEdge(std::int32_t from, std::int32_t to) {
    Edge e;
    e.from = from;
    e.to = to;
    e.length = length(at(to) - at(from));
    return edges_.append(e);
  }
  void linkEdgeAfter(std::int32_t i, std::int32_t after) { edges_.linkAfter(i, after); }
  void removeEdge(std::int32_t i) { edges_.remove(i); }
  std::int32_t edgeSuccNoWrap(std::int32_t e) { return edge(e).next == edges_.first ? -1 : edge(e).next; }
  void relength(std::int32_t e) { edge(e).length = length(at(edge(e).to) - at(edge(e).from)); }
  bool isCorner(std::int32_t r) { return rec(r).kind == kCorner; }
  bool isLine(std::int32_t e) { return edge(e).type == kLine; }

  // --- output --------------------------------------------------------------

  void pointOut(const Point& p, bool control = false) { out_.push_back(OutPoint{p.x, p.y, control}); }
  void emitControls(const Controls& controls) {
    // A control that is not a number leaves the side straight.
    for (int k = 0; k < controls.count; ++k)
      if (!finitePoint(controls.c[k])) return;
    for (int k = 0; k < controls.count; ++k) pointOut(controls.c[k], true);
  }

  // --- steps ---------------------------------------------------------------

  // Whether r (1) or its successor s (2) is redundant, the side r-s an
  // inflection (3) or an extreme side (41 to 44), or none of these (0).
  std::int32_t checkEdge(std::int32_t r, std::int32_t s) {
    const Point u = at(r) - at(pred(r)), v = at(s) - at(r), w = at(succ(s)) - at(s);
    const double c1 = cross(u, v), d1 = dot(u, v), c2 = cross(v, w), d2 = dot(v, w);
    if (std::fabs(c1) < kTiny && d1 > 0) return kFromRedundant;
    if (std::fabs(c2) < kTiny && d2 > 0) return kToRedundant;
    const double lu = length(u), lv = length(v), lw = length(w);
    if (d1 > 0 && lu * lv > 0 && std::fabs(c1) / (lu * lv) < s_.sinCorner && sameQuadrant(u, v) && !axisAligned(u) &&
        !axisAligned(v))
      return kFromRedundant;
    if (d2 > 0 && lv * lw > 0 && std::fabs(c2) / (lv * lw) < s_.sinCorner && sameQuadrant(v, w) && !axisAligned(v) &&
        !axisAligned(w))
      return kToRedundant;
    if ((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0)) return kInflection;
    if (rec(r).kind > kCorner || rec(s).kind > kCorner) {
      if (std::fabs(v.y) < kTiny) {
        if (u.y > 0 && w.y < 0) return kGreatestY;
        if (u.y < 0 && w.y > 0) return kLeastY;
      }
      if (std::fabs(v.x) < kTiny) {
        if (u.x > 0 && w.x < 0) return kGreatestX;
        if (u.x < 0 && w.x > 0) return kLeastX;
      }
    }
    return kPlain;
  }

  // Collinear vertices and shallow diagonal staircases merge into straight
  // sides.
  void lineParts() {
    std::int32_t r = records_.first;
    while (r >= 0 && records_.count > 1) {
      const std::int32_t s = succ(r);
      const std::int32_t code = checkEdge(r, s);
      if (code == kToRedundant) {
        std::int32_t p = predNoWrap(r);
        if (p == s) p = -1;
        removeRecord(s);
        r = p >= 0 ? p : records_.first;
      } else if (code == kFromRedundant) {
        const std::int32_t p = predNoWrap(r);
        std::int32_t pp = p >= 0 ? predNoWrap(p) : -1;
        if (pp == r) pp = -1;
        removeRecord(r);
        r = pp >= 0 ? pp : records_.first;
      } else {
        r = succNoWrap(r);
      }
    }
  }

  void onePoint() {
    const Point p = at(records_.first);
    if (s_.curveMode == 2) {
      pointOut(p + Point(0, 1));
      pointOut(p + Point(2, 0), true);
      pointOut(p + Point(0, -1));
      pointOut(p + Point(-2, 0), true);
      pointOut(p + Point(0, 1));
    } else if (s_.curveMode == 3) {
      pointOut(p + Point(0, 1));
      pointOut(p + Point(1, 1), true);
      pointOut(p + Point(1, -1), true);
      pointOut(p + Point(0, -1));
      pointOut(p + Point(-1, -1), true);
      pointOut(p + Point(-1, 1), true);
      pointOut(p + Point(0, 1));
    }
  }

  // Two vertices: a lens whose sides bulge two steps to either side.
  void twoEdges() {
    const std::int32_t a = records_.first, b = succ(records_.first);
    rec(a).kind = rec(b).kind = kSmooth;
    const Point A = at(a), B = at(b), d = B - A;
    const Point n = Point(-d.y, d.x) / length(d);
    const Point mid = A + d / 2;
    const Point k1 = mid + n * (2 * s_.stepLength), k2 = mid - n * (2 * s_.stepLength);
    auto side = [&](const Point& from, const Point& to, const Point& k) {
      if (s_.curveMode == 2) {
        pointOut(k, true);
      } else if (s_.curveMode == 3) {
        Controls c;
        if (bezierControls(from, to, k - from, k - to, c)) emitControls(c);
      }
    };
    pointOut(A);
    side(A, B, k1);
    pointOut(B);
    side(B, A, k2);
    pointOut(A);
  }

  void cornerPoints() {
    forEachRecord([&](std::int32_t r) { rec(r).kind = kSmooth; });
    forEachRecord([&](std::int32_t r) {
      const Point P = at(pred(r)), R = at(r), N = at(succ(r));
      const Point u = R - P, v = N - R;
      const double h = length(u), l = length(v);
      const double cosine = h * l > 0 ? dot(u, v) / (h * l) : dot(u, v);
      if (cosine <= s_.cornerCos) {
        rec(r).kind = kCorner;
        return;
      }
      const double c = std::fabs(cross(u, v));
      if (c <= kTiny) return;
      // The radius of the circle through P, R and N, and how far its arcs
      // over the two sides stray from their chords.
      const double radius = h * l * length(N - P) / (2 * c);
      const double sag0 = radius - std::sqrt(std::max(0.0, radius * radius - h * h / 4));
      const double sag1 = radius - std::sqrt(std::max(0.0, radius * radius - l * l / 4));
      if (sag0 > s_.stepLength || sag1 > s_.stepLength) rec(r).kind = kBend;
    });
  }

  // A long side between an ink and a background vertex that is nearly
  // vertical or horizontal becomes exactly so.
  int axesEdge(std::int32_t e) {
    if (s_.cornerCos > 1 || edge(e).length < 3 * s_.stepLength) return 0;
    Record& a = rec(edge(e).from);
    Record& b = rec(edge(e).to);
    if (a.ink == b.ink) return 0;
    if (std::fabs(a.p.x - b.p.x) < 1.05 * s_.stepLength) {
      const double mean = (a.p.x + b.p.x) / 2;
      if (mean != a.p.x && mean != b.p.x) {
        a.p.x = b.p.x = mean;
        return 1;
      }
    }
    if (std::fabs(a.p.y - b.p.y) < 1.05 * s_.stepLength) {
      const double mean = (a.p.y + b.p.y) / 2;
      if (mean != a.p.y && mean != b.p.y) {
        a.p.y = b.p.y = mean;
        return 1;
      }
    }
    return 0;
  }

  void lineEdges() {
    std::int32_t made = -1;
    for (std::int32_t r = records_.first; r >= 0; r = succNoWrap(r)) {
      const std::int32_t e = appendEdge(r, succ(r));
      const auto cornerish = [&](std::int32_t x) { return rec(x).kind == kCorner || rec(x).kind == kBend; };
      if (cornerish(edge(e).from) && cornerish(edge(e).to)) {
        edge(e).type = kLine;
        if (axesEdge(e)) {
          relength(e);
          if (made >= 0) relength(made);
          // The last side moves the first vertex too.
          if (edge(e).to == records_.first && edges_.first != e) relength(edges_.first);
        }
      }
      made = e;
    }
    forEachRecord([&](std::int32_t r) {
      if (rec(r).kind == kBend && rec(pred(r)).kind == kSmooth && rec(succ(r)).kind == kSmooth)
        rec(r).kind = kCorner;
    });
    for (std::int32_t e = edges_.first; e >= 0; e = edgeSuccNoWrap(e)) {
      Edge& E = edge(e);
      if (E.type == kLine) {
        if (isLine(E.prev)) rec(E.from).kind = kCorner;
        continue;
      }
      E.type = checkEdge(E.from, E.to);
      const std::int32_t f = E.next;
      if (E.type == kToRedundant && edges_.count > 3 && f != edges_.first) {
        // The side absorbs its successor: its end vertex lies on the way.
        const std::int32_t oldTo = E.to;
        E.to = edge(f).to;
        removeRecord(oldTo);
        removeEdge(f);
        relength(e);
        E.type = checkEdge(E.from, E.to);
      }
      tangent(e);
      if (E.type == kInflection) {
        if (rec(E.from).kind == kBend) rec(E.from).kind = kCorner;
        if (rec(E.to).kind == kBend) rec(E.to).kind = kCorner;
      } else if ((rec(E.from).kind == kBend || rec(E.to).kind == kBend) && E.length > 0) {
        // How far the side's curve would stray from its chord.
        const Point t = (at(E.to) - at(E.from)) / E.length;
        const double k1 = t.y * E.h0.x - t.x * E.h0.y;
        const double k2 = t.x * E.h1.y - t.y * E.h1.x;
        const double m = -k1 / (2 * k2);
        const double dev = ((1 - m) * m + 1) * m * k1 + (2 - m) * k2 * m * m;
        if (std::isfinite(dev) && std::fabs(dev) > s_.stepLength) {
          if (rec(E.from).kind == kBend)
            rec(E.from).kind = kCorner;
          else
            rec(E.to).kind = kCorner;
        }
      }
    }
    betweenLines();
    for (std::int32_t e = edges_.first; e >= 0; e = edgeSuccNoWrap(e))
      if (!isLine(e)) tangent(e);
  }

  // The side's handles: both point at one shared control point where the
  // tangents at its ends meet, except at an inflection.
  void tangent(std::int32_t e) {
    Edge& E = edge(e);
    if (isLine(e) || (isCorner(E.from) && isCorner(E.to))) return;
    const std::int32_t a = E.from, b = E.to;
    const Point A = at(a), B = at(b), P = at(pred(a)), N = at(succ(b));
    const std::int32_t kindA = rec(a).kind, kindB = rec(b).kind;
    Point d = kindA == kBend ? A - P : B - P;
    Point e2 = kindB == kBend ? B - N : A - N;
    if (isExtremeY(kindA)) d.y = 0;
    if (isExtremeX(kindA)) d.x = 0;
    if (isExtremeY(kindB)) e2.y = 0;
    if (isExtremeX(kindB)) e2.x = 0;
    const Point c = B - A;
    Point h0, h1;
    // A divisor of zero (a right angle, parallel sides, a cusp) leaves the
    // side without handles: straight.
    bool ok = false;
    if (E.type == kInflection && kindA != kCorner && kindB != kCorner) {
      const double ld = length(d), le = length(e2);
      if (ld > 0 && le > 0) {
        h0 = d * (0.33 * E.length / ld);
        h1 = e2 * (0.33 * E.length / le);
        ok = true;
      }
    } else if (kindB == kCorner) {
      const double den = std::fabs(2 * dot(d, c));
      if (den > 0) {
        const double k = dot(c, c) / den;
        h0 = d * k;
        h1 = d * k - c;
        ok = true;
      }
    } else if (kindA == kCorner) {
      const double den = std::fabs(2 * dot(e2, c));
      if (den > 0) {
        const double k = dot(c, c) / den;
        h1 = e2 * k;
        h0 = e2 * k + c;
        ok = true;
      }
    } else {
      const double den = cross(d, e2);
      if (den != 0) {
        const double s = cross(c, e2) / den;
        h0 = d * s;
        h1 = d * s - c;
        ok = true;
      }
    }
    ok = ok && finitePoint(h0) && finitePoint(h1);
    E.h0 = ok ? h0 : Point();
    E.h1 = ok ? h1 : Point();
    E.handles = ok;
  }

  // A short side between two straight sides that would meet in a sharp
  // corner close to it gives way to that corner.
  void betweenLines() {
    for (std::int32_t e = edges_.first; e >= 0;) {
      std::int32_t next = edgeSuccNoWrap(e);
      if (edges_.count < 4) return;
      const std::int32_t pe = edge(e).prev, se = edge(e).next;
      if (isLine(pe) && isLine(se) && pe != se && edge(e).length > 0) {
        const Point p0 = at(edge(pe).from), p1 = at(edge(pe).to);
        const Point q0 = at(edge(se).from), q1 = at(edge(se).to);
        const Point dp = p1 - p0, dq = q0 - q1;
        const double lp = length(dp), lq = length(dq);
        if (lp > 0 && lq > 0 && std::fabs(cross(dp / lp, dq / lq)) > kTiny) {
          const double den = cross(dp, dq);
          const Point w = q1 - p0;
          const double a = cross(w, dq) / den;
          const double b = -cross(dp, w) / den;
          if (a > 1 && b > 1) {
            const Point x = p0 + dp * a;
            const Point from = at(edge(e).from), to = at(edge(e).to);
            if (std::fabs(cross(x - from, to - from)) / edge(e).length < s_.stepLength) {
              at(edge(e).from) = x;
              edge(se).from = edge(e).from;
              removeRecord(edge(e).to);
              // Removing the first side makes its successor the first: the
              // walk goes on with it. Only the last side's successor wraps.
              removeEdge(e);
              relength(pe);
              relength(se);
            }
          }
        }
      }
      e = next;
    }
  }

  std::int32_t extrPoint(std::int32_t r) {
    const Point P = at(pred(r)), R = at(r), N = at(succ(r));
    if (P.x < R.x && N.x < R.x) return kGreatestX;
    if (P.x > R.x && N.x > R.x) return kLeastX;
    if (P.y < R.y && N.y < R.y) return kGreatestY;
    if (P.y > R.y && N.y > R.y) return kLeastY;
    return kSmooth;
  }

  bool axisParallel(std::int32_t e) {
    const Point a = at(edge(e).from), b = at(edge(e).to);
    return a.x == b.x || a.y == b.y;
  }

  void espPoint() {
    for (std::int32_t e = edges_.first; e >= 0;) {
      const std::int32_t next = edgeSuccNoWrap(e);
      const std::int32_t n = edge(e).next;
      if (n != e && axisParallel(e) && axisParallel(n)) cornerCorrection(e, n);
      if (edge(e).type >= kGreatestY) {
        const std::int32_t r = extrEdge(e);
        if (r >= 0) multyEdge(e, r);
      }
      e = next;
    }
  }

  // Moves the shared vertex of two axis-parallel sides so that their
  // curves meet the axis where they should.
  void cornerCorrection(std::int32_t e, std::int32_t n) {
    Edge& E = edge(e);
    Edge& N = edge(n);
    const std::int32_t a = E.from, r = E.to, c = N.to;
    const Point A = at(a), R = at(r), C = at(c);
    Point shift;
    if (!isCorner(a) && !isLine(e)) {
      const Point h0 = E.h0, cv = R - A;
      const double w0 = h0.y * cv.x - h0.x * cv.y;
      const double k1 = (length(h0) * E.length - dot(cv, h0)) / w0 * (E.length / N.length);
      if (std::isfinite(k1)) shift += (R - C) * k1;
      if (std::fabs(cv.x) < 0.01)
        E.h1.x = 0;
      else
        E.h1.y = 0;
    }
    if (!isCorner(c) && !isLine(n)) {
      const Point h1 = N.h1, g = R - C;
      const double w1 = h1.y * g.x - h1.x * g.y;
      const double k2 = (dot(g, h1) - length(h1) * N.length) / w1 * (N.length / E.length);
      if (std::isfinite(k2)) shift += (R - A) * k2;
      if (std::fabs(g.x) < 0.01)
        N.h0.x = 0;
      else
        N.h0.y = 0;
    }
    at(r) += shift;
    relength(e);
    relength(n);
    if (!isLine(e)) E.type = kPlain;
    if (!isLine(n)) N.type = kPlain;
  }

  // The midpoint of an extreme side's curve, as a new extreme vertex.
  std::int32_t extrEdge(std::int32_t e) {
    if (isLine(e)) return -1;
    const Edge& E = edge(e);
    const Point A = at(E.from), B = at(E.to);
    const Point mid = cubicAt(A, A + E.h0 * 0.3, B + E.h1 * 0.3, B, 0.5);
    if (!finitePoint(mid)) return -1;
    Record r;
    r.p = mid;
    r.kind = E.type;
    r.ink = rec(E.from).ink;
    return records_.store(r);
  }

  // Splits the side at the extreme vertex, the curve level there.
  void multyEdge(std::int32_t e, std::int32_t r) {
    const std::int32_t oldTo = edge(e).to;
    linkRecordAfter(r, edge(e).from);
    Edge f;
    f.from = r;
    f.to = oldTo;
    const std::int32_t fi = edges_.store(f);
    linkEdgeAfter(fi, e);
    edge(e).to = r;
    relength(e);
    relength(fi);
    tangent(e);
    tangent(fi);
    const std::int32_t kind = rec(r).kind;
    if (isExtremeY(kind)) {
      edge(e).h1.y = 0;
      edge(fi).h0.y = 0;
    } else if (isExtremeX(kind)) {
      edge(e).h1.x = 0;
      edge(fi).h0.x = 0;
    }
  }

  // The cubic of a side from its own handles; false (a straight side) when
  // it would bulge more than a step from its chord.
  bool bezierControls(const Point& A, const Point& B, const Point& h0, const Point& h1, Controls& out) {
    const Point c1 = A + h0 * 0.3, c2 = B + h1 * 0.3;
    const Point chord = B - A;
    const double l = length(chord);
    if (!(l > 0) || !finitePoint(c1) || !finitePoint(c2)) return false;
    const Point mid = cubicAt(A, c1, c2, B, 0.5);
    if (!(std::fabs(cross(mid - A, chord)) / l <= s_.stepLength)) return false;
    out.count = 2;
    out.c[0] = c1;
    out.c[1] = c2;
    return true;
  }
  bool bezier(std::int32_t e, Controls& out) {
    const Edge& E = edge(e);
    if ((isCorner(E.from) && isCorner(E.to)) || isLine(e) || !E.handles) return false;
    return bezierControls(at(E.from), at(E.to), E.h0, E.h1, out);
  }

  // The run's interior vertices and their parameters by chord length.
  bool runParameters(std::int32_t first, std::int32_t last) {
    runEdges_.clear();
    for (std::int32_t e = first;; e = edge(e).next) {
      runEdges_.push_back(e);
      if (e == last || runEdges_.size() > static_cast<std::size_t>(kRunSides)) break;
    }
    double total = 0;
    for (std::int32_t e : runEdges_) total += edge(e).length;
    if (!(total > 0)) return false;
    params_.clear();
    double sum = 0;
    for (std::size_t k = 0; k + 1 < runEdges_.size(); ++k) {
      sum += edge(runEdges_[k]).length;
      params_.push_back(sum / total);
    }
    return true;
  }

  // One cubic over the run with the end tangents fixed, by least squares.
  bool mnk3(std::int32_t first, std::int32_t last, Controls& out, std::int32_t& split) {
    split = -1;
    out.count = 0;
    if (first == last) {
      bezier(first, out);
      return true;
    }
    const Edge &F = edge(first), &L = edge(last);
    if (!F.handles || !L.handles || !runParameters(first, last)) return false;
    const Point A = at(F.from), B = at(L.to), h0 = F.h0, h1 = L.h1;
    const std::size_t inner = params_.size();
    for (int attempt = 1; attempt <= kFitAttempts; ++attempt) {
      double m00 = 0, m01 = 0, m11 = 0, r0 = 0, r1 = 0;
      for (std::size_t j = 0; j < inner; ++j) {
        const double t = params_[j], s = 1 - t;
        const double b1 = 3 * t * s * s, b2 = 3 * t * t * s;
        const Point D = (at(edge(runEdges_[j]).to) - A) - (B - A) * (t * t * (3 - 2 * t));
        m00 += b1 * b1;
        m01 += b1 * b2;
        m11 += b2 * b2;
        r0 += b1 * dot(h0, D);
        r1 += b2 * dot(h1, D);
      }
      m00 *= dot(h0, h0);
      m11 *= dot(h1, h1);
      m01 *= dot(h0, h1);
      // A singular system or a control behind its end gives no split, even
      // after an earlier attempt found one: the run is shortened by a side.
      const double det = m00 * m11 - m01 * m01;
      if (!(det >= 0.001)) {
        split = -1;
        return false;
      }
      const double alpha = (r0 * m11 - r1 * m01) / det;
      const double beta = (m00 * r1 - m01 * r0) / det;
      if (!(alpha >= 0) || !(beta >= 0)) {
        split = -1;
        return false;
      }
      const Point c1 = A + h0 * alpha, c2 = B + h1 * beta;
      double worst = -1;
      for (std::size_t j = 0; j < inner; ++j) {
        const double err = length(at(edge(runEdges_[j]).to) - cubicAt(A, c1, c2, B, params_[j]));
        if (err > worst) {
          worst = err;
          split = edge(runEdges_[j]).to;
        }
      }
      if (worst < s_.tolerance) {
        // The sides' midpoints must lie close to the curve too.
        double farthest = -1;
        std::size_t at_ = 0;
        for (std::size_t k = 0; k < runEdges_.size(); ++k) {
          const double t0 = k == 0 ? 0 : params_[k - 1];
          const double t1 = k + 1 == runEdges_.size() ? 1 : params_[k];
          const Edge& E = edge(runEdges_[k]);
          const Point mid = (at(E.from) + at(E.to)) / 2;
          const double dist = length(mid - cubicAt(A, c1, c2, B, (t0 + t1) / 2));
          if (dist > farthest) {
            farthest = dist;
            at_ = k;
          }
        }
        split = at_ + 1 == runEdges_.size() ? edge(last).from : edge(runEdges_[at_]).to;
        if (farthest < s_.tolerance) {
          out.count = 2;
          out.c[0] = c1;
          out.c[1] = c2;
          return true;
        }
      }
      if (attempt == kFitAttempts) break;
      for (std::size_t j = 0; j < inner; ++j) {
        double& t = params_[j];
        const Point slope = cubicSlope(A, c1, c2, B, t);
        const double q = dot(slope, slope);
        // A vanishing slope leaves the parameter where it is.
        if (!(q > 0)) continue;
        const double moved = t + dot(at(edge(runEdges_[j]).to) - cubicAt(A, c1, c2, B, t), slope) / q;
        if (std::isfinite(moved)) t = moved;
      }
    }
    return false;
  }

  // One quadratic over the run: its control where the end tangents meet.
  bool mnk2(std::int32_t first, std::int32_t last, Controls& out, std::int32_t& split) {
    split = -1;
    out.count = 0;
    const Edge &F = edge(first), &L = edge(last);
    if (first == last) {
      if (F.handles && !isLine(first)) {
        out.count = 1;
        out.c[0] = at(F.from) + F.h0;
      }
      return true;
    }
    const Point A = at(F.from), B = at(L.to), h0 = F.h0, h1 = L.h1;
    const double den = cross(h0, h1);
    if (!F.handles || !L.handles || !(std::fabs(den) >= kTiny)) return false;
    const double s = cross(B - A, h1) / den, r = cross(B - A, h0) / den;
    if (!(s >= 0) || !(r >= 0)) return false;
    const Point K = A + h0 * s;
    if (!runParameters(first, last)) return false;
    double worst = -1;
    for (std::size_t j = 0; j < params_.size(); ++j) {
      const double err = length(at(edge(runEdges_[j]).to) - quadAt(A, K, B, params_[j]));
      if (err > worst) {
        worst = err;
        split = edge(runEdges_[j]).to;
      }
    }
    if (!(worst < s_.tolerance)) return false;
    out.count = 1;
    out.c[0] = K;
    return true;
  }

  bool fit(std::int32_t first, std::int32_t last, Controls& out, std::int32_t& split) {
    split = -1;
    out.count = 0;
    if (s_.curveMode == 3) return mnk3(first, last, out, split);
    if (s_.curveMode == 2) return mnk2(first, last, out, split);
    return false;
  }

  bool extendsRun(std::int32_t f, int sides) {
    return edgeSuccNoWrap(f) >= 0 && rec(edge(f).to).kind == kSmooth && !isLine(f) && sides < kRunSides;
  }

  void makeBezier() {
    if (edges_.first < 0) return;
    for (int k = 0; k < records_.count && rec(edge(edges_.first).from).kind == kSmooth; ++k) edges_.first = edge(edges_.first).next;
    pointOut(at(edge(edges_.first).from));
    for (std::int32_t e = edges_.first; e >= 0;) {
      std::int32_t f = e;
      int sides = 1;
      while (extendsRun(f, sides)) {
        f = edge(f).next;
        ++sides;
      }
      Controls controls;
      for (;;) {
        if (e == f && isLine(e)) break;
        std::int32_t split = -1;
        if (fit(e, f, controls, split)) break;
        controls.count = 0;
        if (e == f) break;  // a side that fits no curve stays straight
        std::int32_t cut = -1;
        if (split >= 0) {
          int n = 1;
          for (std::int32_t g = e;; g = edge(g).next, ++n) {
            if (edge(g).to == split) {
              cut = g;
              break;
            }
            if (g == f || !extendsRun(g, n)) break;
          }
        }
        f = cut >= 0 ? cut : edge(f).prev;
      }
      emitControls(controls);
      pointOut(at(edge(f).to));
      e = edgeSuccNoWrap(f);
    }
  }

  const FitSettings& s_;
  bool hole_;
  std::vector<OutPoint>& out_;
  IndexRing<Record> records_;
  IndexRing<Edge> edges_;
  std::vector<std::int32_t> runEdges_;
  std::vector<double> params_;
};

}  // namespace

void fitBoundary(const FitSettings& settings, const std::vector<Boundary::Vertex>& polygon, bool hole,
                 std::vector<OutPoint>& out) {
  if (polygon.empty()) return;
  Fitter(settings, hole, out).run(polygon);
}

}  // namespace tracer::detail
