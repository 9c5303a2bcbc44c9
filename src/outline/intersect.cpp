// One crossing of two cubic segments: a Newton iteration, a bisection with
// a node budget and the rules for end points lying on the other curve; the
// crossing is snapped onto nearby end points and rounded to the eps grid.
#include <algorithm>
#include <cmath>

#include "outline/geometry.h"
#include "outline/limits.h"

namespace outline {

namespace {

struct Power {
  Pt a, b, c, d;
  // A curve in the chord form is a straight line with its parameter
  // running evenly, as splitCubic cuts it.
  explicit Power(const Bez& q)
      : a(isChord(q) ? Pt{} : q.c1 * 3 - q.c2 * 3 + q.p3 - q.p0),
        b(isChord(q) ? Pt{} : q.p0 * 3 - q.c1 * 6 + q.c2 * 3),
        c(isChord(q) ? q.p3 - q.p0 : (q.c1 - q.p0) * 3),
        d(q.p0) {}
  Pt at(double t) const { return ((a * t + b) * t + c) * t + d; }
  Pt slope(double t) const { return (a * (3 * t) + b * 2) * t + c; }
};

bool newton(const Bez& sq, const Bez& tq, double& s, double& u) {
  const Power ps(sq), pt(tq);
  for (int i = 0; i < 18; ++i) {
    for (double* v : {&s, &u}) {
      if (*v > 1.1 || *v < -0.1) {
        if (i > 2) return false;
        *v = *v > 1.1 ? 0.9 : 0.1;
      }
    }
    const Pt f = ps.at(s) - pt.at(u);
    const Pt ds = ps.slope(s), dt = pt.slope(u);
    const double det = ds.x * -dt.y - -dt.x * ds.y;
    if (!(std::fabs(det) > std::fabs(ds.x * dt.y) / 10000)) return false;
    const double stepS = (-dt.y * f.x + dt.x * f.y) / det;
    const double stepU = (ds.x * f.y - ds.y * f.x) / det;
    s -= stepS;
    u -= stepU;
    if (!std::isfinite(s) || !std::isfinite(u)) return false;
    if (std::fabs(stepS) < 5e-5 && std::fabs(stepU) < 5e-5) return true;
  }
  return false;
}

bool accepted(double s, double u) {
  if (s < 0 || s > 1 || u < 0 || u > 1) return false;
  return (s > 0.002 && s < 0.998) || (u > 0.002 && u < 0.998);
}

int sideOf(Pt a, Pt b, Pt p) {
  const double c = cross(b - a, p - a);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

struct Coincidence {
  bool ss = false, se = false, es = false, ee = false;
};

// Bisection of two curve records. On success the records are narrowed to
// the pieces that cross.
class Bisection {
public:
  Bisection(Engine& e) : e_(e) {}

  bool run(CurveRecord& s, CurveRecord& t) {
    e_.bisectionNodes = 0;
    const Bez& a = s.q;
    const Bez& b = t.q;
    co_.ss = within(a.p0, b.p0, 3 * kEps);
    co_.se = within(a.p0, b.p3, 3 * kEps);
    co_.es = within(a.p3, b.p0, 3 * kEps);
    co_.ee = within(a.p3, b.p3, 3 * kEps);
    if ((co_.ss && co_.se) || (co_.es && co_.ee) || (co_.ss && co_.es) || (co_.se && co_.ee)) return false;
    // An end shared with the other curve: the crossing may be the curve's
    // other end lying on the other curve.
    if (co_.ss || co_.se) {
      CurveRecord r{b, 0, 1};
      if (pointOnCurve(e_, r, 0, a.p3.x, a.p3.y)) return settle(s, {a, 1, 1}, t, r);
    }
    if (co_.es || co_.ee) {
      CurveRecord r{b, 0, 1};
      if (pointOnCurve(e_, r, 0, a.p0.x, a.p0.y)) return settle(s, {a, 0, 0}, t, r);
    }
    if (co_.ss || co_.es) {
      CurveRecord r{a, 0, 1};
      if (pointOnCurve(e_, r, 0, b.p3.x, b.p3.y)) return settle(s, r, t, {b, 1, 1});
    }
    if (co_.se || co_.ee) {
      CurveRecord r{a, 0, 1};
      if (pointOnCurve(e_, r, 0, b.p0.x, b.p0.y)) return settle(s, r, t, {b, 0, 0});
    }
    return step(s, t);
  }

private:
  static bool settle(CurveRecord& s, const CurveRecord& ns, CurveRecord& t, const CurveRecord& nt) {
    s = ns;
    t = nt;
    return true;
  }

  // Whether b lies wholly on one side of the band that a's control points
  // span across a's chord: the curves cannot meet then. Boxes alone keep
  // two long curves that run side by side a fraction of a unit apart (the
  // two edges of a stroke along a stem as wide as the stroke) overlapping
  // down to the shortest halves, and the search would spend its nodes
  // there before reaching a crossing further on.
  static bool apart(const Bez& a, const Bez& b) {
    const Pt d = a.p3 - a.p0;
    if (d.x == 0 && d.y == 0) return false;
    const double c1 = cross(d, a.c1 - a.p0), c2 = cross(d, a.c2 - a.p0);
    const double lo = std::min({0.0, c1, c2}), hi = std::max({0.0, c1, c2});
    const double b0 = cross(d, b.p0 - a.p0), b1 = cross(d, b.c1 - a.p0), b2 = cross(d, b.c2 - a.p0),
                 b3 = cross(d, b.p3 - a.p0);
    return std::min({b0, b1, b2, b3}) > hi || std::max({b0, b1, b2, b3}) < lo;
  }

  bool nearPair(const CurveRecord& s, const CurveRecord& t) const {
    const bool sStart = s.t1 < 0.002, sEnd = s.t0 > 0.998, tStart = t.t1 < 0.002, tEnd = t.t0 > 0.998;
    return (co_.ss && sStart && tStart) || (co_.se && sStart && tEnd) || (co_.es && sEnd && tStart) ||
           (co_.ee && sEnd && tEnd);
  }

  bool step(CurveRecord& s, CurveRecord& t) {
    if (++e_.bisectionNodes > kBisectionNodes) return false;
    if (!controlBox(s.q).overlaps(controlBox(t.q))) return false;
    if (nearPair(s, t)) return false;
    if (e_.careful && (apart(s.q, t.q) || apart(t.q, s.q))) return false;
    const bool spans = std::fabs(s.q.p3.x - s.q.p0.x) >= kEps || std::fabs(s.q.p3.y - s.q.p0.y) >= kEps ||
                       std::fabs(t.q.p3.x - t.q.p0.x) >= kEps || std::fabs(t.q.p3.y - t.q.p0.y) >= kEps;
    if (s.t1 > s.t0 && spans) {
      CurveRecord s1, s2, t1, t2;
      halve(s, s1, s2);
      halve(t, t1, t2);
      CurveRecord* ss[2] = {&s1, &s2};
      CurveRecord* ts[2] = {&t1, &t2};
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
          CurveRecord a = *ss[i], b = *ts[j];
          if (step(a, b)) {
            s = a;
            t = b;
            return true;
          }
          if (e_.bisectionNodes > kBisectionNodes) return false;
        }
      }
      return false;
    }
    // A leaf: pieces reaching a shared end are that end, not a crossing.
    if ((s.t0 == 0 && (co_.ss || co_.se)) || (s.t1 == 1 && (co_.es || co_.ee)) ||
        (t.t0 == 0 && (co_.ss || co_.es)) || (t.t1 == 1 && (co_.se || co_.ee)))
      return false;
    if (sideOf(s.q.p0, s.q.p3, t.q.p0) * sideOf(s.q.p0, s.q.p3, t.q.p3) <= 0) return true;
    return sideOf(t.q.p0, t.q.p3, s.q.p0) * sideOf(t.q.p0, t.q.p3, s.q.p3) <= 0;
  }

  Engine& e_;
  Coincidence co_;
};

// The curve seen from its end at v: (v, near control, far control, far end).
Bez fromVertex(const Bez& q, const Pt& v) { return q.p0 == v ? q : reversed(q); }

bool strictlyInside(Pt v, Pt d1, Pt d2, Pt p) {
  // Inside the wedge from d1 to d2 (the smaller angle), both seen from v.
  const Pt w = p - v;
  const double c12 = cross(d1, d2);
  if (c12 == 0) return dot(d1, d2) > 0 ? false : true;
  const double c1 = cross(d1, w), c2 = cross(w, d2);
  return c12 > 0 ? (c1 > 0 && c2 > 0) : (c1 < 0 && c2 < 0);
}

// Inside the wedge from d1 to d2 (the smaller angle) or on its sides.
bool insideOrOn(Pt v, Pt d1, Pt d2, Pt p) {
  const Pt w = p - v;
  const double c12 = cross(d1, d2);
  if (c12 == 0) return dot(d1, d2) > 0 && cross(d1, w) == 0 && dot(d1, w) >= 0;
  const double c1 = cross(d1, w), c2 = cross(w, d2);
  return c12 > 0 ? (c1 >= 0 && c2 >= 0) : (c1 <= 0 && c2 <= 0);
}

// Whether two curves that share an end point only touch there. Errs toward
// "no": the general search then decides.
bool touchOnly(Engine& e, const Bez& s, const Bez& t) {
  Pt v;
  if (s.p0 == t.p0 || s.p0 == t.p3)
    v = s.p0;
  else if (s.p3 == t.p0 || s.p3 == t.p3)
    v = s.p3;
  else
    return false;
  for (const Bez* q : {&s, &t}) {
    const Pt chord = q->p3 - q->p0;
    if (dot(chord, q->c1 - q->p0) < 0 || dot(q->p0 - q->p3, q->c2 - q->p3) < 0) return false;
  }
  const Bez* pair[2][2] = {{&s, &t}, {&t, &s}};
  for (auto& ab : pair) {
    const Bez a = fromVertex(*ab[0], v);
    const Bez& b = *ab[1];
    CurveRecord r{b, 0, 1};
    if (pointOnCurve(e, r, 0, a.p3.x, a.p3.y)) return false;
    const Pt far = a.p3 - v;
    const bool straight = cross(far, a.c1 - v) == 0 && cross(far, a.c2 - v) == 0;
    if (straight) continue;
    // The wedge stands for the whole curve only when it holds the curve's
    // other control too: a curve that loops or turns back across its
    // chord (the stroker draws such loops at joins on tight curves) leaves
    // it, and may cross the other curve anywhere.
    const Pt near = a.c1 == v ? (e.careful ? a.c2 - v : far) : a.c1 - v;
    if (e.careful && !(a.c1 == v) && !insideOrOn(v, far, near, a.c2)) return false;
    for (const Pt& p : {b.p0, b.p3, b.c2, b.c1}) {
      if (p == v) continue;
      if (strictlyInside(v, far, near, p)) return false;
    }
  }
  return true;
}

double gridRound(double v) {
  const double r = std::round(v * 1000) / 1000;
  return std::fabs(r - v) <= kEps ? r : v;
}

void moveEnd(Bez& q, Pt x) {
  const Pt off = x - q.p3;
  q.c2 = q.c2 + off;
  q.p3 = x;
}

void moveStart(Bez& q, Pt x) {
  const Pt off = x - q.p0;
  q.c1 = q.c1 + off;
  q.p0 = x;
}

}  // namespace

bool intersectSegments(Engine& e, const Bez& s0, const Bez& t0, Bez& sl, Bez& sr, Bez& tl, Bez& tr) {
  if (!controlBox(s0).overlaps(controlBox(t0))) return false;
  const Bez s = chordForm(s0), t = chordForm(t0);
  if (segmentsEqual(e, s, t)) return false;
  if (touchOnly(e, s, t)) return false;

  double ns = 0.5, nu = 0.5;
  bool haveNewton = false;
  if (newton(s, t, ns, nu)) {
    if (ns < 0 || ns > 1 || nu < 0 || nu > 1) {
      ns = ns < 0 ? 0.05 : ns > 1 ? 0.95 : ns;
      nu = nu < 0 ? 0.05 : nu > 1 ? 0.95 : nu;
      haveNewton = newton(s, t, ns, nu) && accepted(ns, nu);
    } else {
      haveNewton = accepted(ns, nu);
    }
  }
  CurveRecord rs{s, 0, 1}, rt{t, 0, 1};
  if (!haveNewton) {
    Bisection bisection(e);
    if (!bisection.run(rs, rt)) return false;
    ns = (rs.t0 + rs.t1) / 2;
    nu = (rt.t0 + rt.t1) / 2;
    if (newton(s, t, ns, nu)) {
      for (double* v : {&ns, &nu}) {
        if (*v < 0 && *v > -1e-4) *v = 0;
        if (*v > 1 && *v < 1 + 1e-4) *v = 1;
      }
      haveNewton = accepted(ns, nu);
    }
  }

  // End points on the other curve come first.
  double sp = -1, up = -1;
  CurveRecord es{s, 0, 1}, et{t, 0, 1};
  if (pointOnCurve(e, et, 0, s.p0.x, s.p0.y)) {
    sp = 0;
    up = (et.t0 + et.t1) / 2;
  } else if (et = {t, 0, 1}; pointOnCurve(e, et, 0, s.p3.x, s.p3.y)) {
    sp = 1;
    up = (et.t0 + et.t1) / 2;
  } else if (pointOnCurve(e, es, 0, t.p0.x, t.p0.y)) {
    up = 0;
    sp = (es.t0 + es.t1) / 2;
  } else if (es = {s, 0, 1}; pointOnCurve(e, es, 0, t.p3.x, t.p3.y)) {
    up = 1;
    sp = (es.t0 + es.t1) / 2;
  } else if (haveNewton) {
    sp = ns;
    up = nu;
  } else {
    sp = (rs.t0 + rs.t1) / 2;
    up = (rt.t0 + rt.t1) / 2;
  }
  splitCubic(s, sp, sl, sr);
  splitCubic(t, up, tl, tr);

  // Split points next to an end are that end.
  auto ends = [&] { return (sp == 0 || sp == 1) && (up == 0 || up == 1); };
  if (ends()) return false;
  if (within(sl.p3, s.p0, 3 * kEps)) sp = 0;
  if (ends()) return false;
  if (sp != 0 && within(sl.p3, s.p3, 3 * kEps)) sp = 1;
  if (ends()) return false;
  if (within(tl.p3, t.p0, 3 * kEps)) up = 0;
  if (ends()) return false;
  if (up != 0 && within(tl.p3, t.p3, 3 * kEps)) up = 1;
  if (ends()) return false;
  if (sp == 0) {
    sl = {s.p0, s.p0, s.p0, s.p0};
    sr = s;
  } else if (sp == 1) {
    sl = s;
    sr = {s.p3, s.p3, s.p3, s.p3};
  }
  if (up == 0) {
    tl = {t.p0, t.p0, t.p0, t.p0};
    tr = t;
  } else if (up == 1) {
    tl = t;
    tr = {t.p3, t.p3, t.p3, t.p3};
  }
  Pt x;
  if (sp == 0)
    x = s.p0;
  else if (sp == 1)
    x = s.p3;
  else if (up == 0)
    x = t.p0;
  else if (up == 1)
    x = t.p3;
  else {
    const Pt m = mid(sl.p3, tl.p3);
    x = {gridRound(m.x), gridRound(m.y)};
  }
  moveEnd(sl, x);
  moveStart(sr, x);
  moveEnd(tl, x);
  moveStart(tr, x);
  return true;
}

}  // namespace outline
