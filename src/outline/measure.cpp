// Winding numbers, side samples, orientation, the point-on-curve test,
// segment equality and the distance helpers of the junction rules.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "outline/geometry.h"
#include "outline/limits.h"

namespace outline {

namespace {

// Doubled crossing count of the chord from p0 to p3 with the level y: half
// counts at its ends pair up with the neighbouring chord's; a chord that
// does not reach the level counts nothing (the piece around an extreme of
// the curve would otherwise leave a half count without its partner).
int chordCount(const Bez& q, double y) {
  if (q.p3.y > q.p0.y) {
    if (y >= q.p0.y && y <= q.p3.y) return (y > q.p0.y) + (y < q.p3.y);
  } else if (q.p3.y < q.p0.y) {
    if (y >= q.p3.y && y <= q.p0.y) return -((y > q.p3.y) + (y < q.p0.y));
  }
  return 0;
}

// How far the smallest pieces of a piece halved at depth d may reach out
// of its controls' band, per unit of its box's width and height (with room
// to spare): 4 / 2^(17 - d).
constexpr auto kSmallestPieceReach = [] {
  std::array<double, 18> reach{};
  double r = 4;
  for (int d = 17; d >= 0; --d, r /= 2) reach[static_cast<std::size_t>(d)] = r;
  return reach;
}();

// Doubled crossing count of the ray from (x, y) toward -x with the curve;
// `left` gathers the chords left of the point.
void countCrossings(const Bez& q, double x, double y, int depth, int& left) {
  const double ylo = std::min({q.p0.y, q.c1.y, q.c2.y, q.p3.y});
  const double yhi = std::max({q.p0.y, q.c1.y, q.c2.y, q.p3.y});
  if (y < ylo || y > yhi) return;
  const double xlo = std::min({q.p0.x, q.c1.x, q.c2.x, q.p3.x});
  if (x < xlo) return;
  const double xhi = std::max({q.p0.x, q.c1.x, q.c2.x, q.p3.x});
  // A piece wholly left of the point crosses the ray as its chord does (the
  // two bound no area the point is in), so it needs no subdivision.
  const bool whollyLeft = x > xhi;
  if (!whollyLeft && depth <= 16 &&
      (std::fabs(q.p0.x - q.p3.x) >= kEps / 2 || std::fabs(q.p0.y - q.p3.y) >= kEps / 2)) {
    // So does a piece whose point lies clear of the band along its chord
    // that holds its controls: the curve and the chords of all its smaller
    // pieces stay in that band, so they and this chord bound no area the
    // point is in. Points beside an outline (the side samples of the
    // overlap checks) would otherwise split the curve next to them down to
    // their distance from it. The margin keeps the point clear of the
    // smallest pieces' boxes too, where the halving stops and the chord's
    // middle decides; so the counts are those of halving to the end.
    const double dx = q.p3.x - q.p0.x, dy = q.p3.y - q.p0.y;
    const double side = dx * (y - q.p0.y) - dy * (x - q.p0.x);
    const double side1 = dx * (q.c1.y - q.p0.y) - dy * (q.c1.x - q.p0.x);
    const double side2 = dx * (q.c2.y - q.p0.y) - dy * (q.c2.x - q.p0.x);
    const double margin = std::max(kEps, kSmallestPieceReach[static_cast<std::size_t>(depth)] * ((xhi - xlo) + (yhi - ylo))) *
                          (std::fabs(dx) + std::fabs(dy));
    if (side > std::max({0.0, side1, side2}) + margin || side < std::min({0.0, side1, side2}) - margin) {
      // Right of the chord's crossing with the level: on its right side,
      // looking along it.
      if ((side > 0) != (dy > 0)) left += chordCount(q, y);
      return;
    }
    Bez a, b;
    splitCubic(q, 0.5, a, b);
    countCrossings(a, x, y, depth + 1, left);
    countCrossings(b, x, y, depth + 1, left);
    return;
  }
  if (x > (q.p0.x + q.p3.x) / 2) left += chordCount(q, y);
}

}  // namespace

int curveWinding(const Bez& q, double x, double y) {
  int left = 0;
  countCrossings(chordForm(q), x, y, 0, left);
  return left;
}

int contourWinding(const ApuContour* contour, double x, double y) {
  if (!contour->box.contains(x, y)) return 0;
  int left = 0;
  const ApuSegment* prev = contour->first;
  for (const ApuSegment* s = prev->next; s; prev = s, s = s->next)
    countCrossings(chordForm(segmentCurve(prev, s)), x, y, 0, left);
  return static_cast<std::int16_t>(left / 2);
}

int pathWinding(const ApuPath* path, double x, double y) {
  int w = 0;
  for (const ApuContour* c = path->first; c; c = c->next) w += contourWinding(c, x, y);
  return static_cast<std::int16_t>(w);
}

namespace {

double lowest(const Bez& q) { return std::min({q.p0.y, q.c1.y, q.c2.y, q.p3.y}); }
double highest(const Bez& q) { return std::max({q.p0.y, q.c1.y, q.c2.y, q.p3.y}); }

}  // namespace

WindingIndex::WindingIndex(const ApuPath* path) : path_(path) {
  std::size_t segments = 0, contours = 0;
  for (const ApuContour* c = path ? path->first : nullptr; c; c = c->next, ++contours)
    for (const ApuSegment* s = c->first ? c->first->next : nullptr; s; s = s->next) ++segments;
  pieces_.reserve(segments);
  contourBoxes_.reserve(contours);
  bool any = false;
  for (const ApuContour* c = path ? path->first : nullptr; c; c = c->next) {
    const auto index = static_cast<std::uint32_t>(contourBoxes_.size());
    contourBoxes_.push_back(c->box);
    if (!c->first) continue;
    const ApuSegment* prev = c->first;
    for (const ApuSegment* s = prev->next; s; prev = s, s = s->next) {
      const Bez q = chordForm(segmentCurve(prev, s));
      const double lo = lowest(q), hi = highest(q);
      if (!std::isfinite(lo) || !std::isfinite(hi)) {
        everywhere_.push_back(static_cast<std::uint32_t>(pieces_.size()));
      } else {
        y0_ = any ? std::min(y0_, lo) : lo;
        y1_ = any ? std::max(y1_, hi) : hi;
        any = true;
      }
      pieces_.push_back(
          {q, lo, hi, std::min({q.p0.x, q.c1.x, q.c2.x, q.p3.x}), std::max({q.p0.x, q.c1.x, q.c2.x, q.p3.x}), index});
    }
  }
  left_.assign(contourBoxes_.size(), 0);
  if (!any) return;
  // About one band per piece (at most 1024): most pieces of an outline are
  // short against its height and fall in a band or two.
  bands_ = std::clamp<std::size_t>(pieces_.size() - everywhere_.size(), 1, 1024);
  bandsPerUnit_ = static_cast<double>(bands_) / (y1_ - y0_);
  if (!(bandsPerUnit_ > 0) || !std::isfinite(bandsPerUnit_)) bands_ = 1;
  // Each finite piece's first and last band, worked out once for both
  // passes below.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(pieces_.size());
  bandStart_.assign(bands_ + 1, 0);
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
    if (next < everywhere_.size() && everywhere_[next] == i) {
      ++next;
      continue;
    }
    const auto first = static_cast<std::uint32_t>(band(pieces_[i].lo));
    const auto last = static_cast<std::uint32_t>(band(pieces_[i].hi));
    spans[i] = {first, last + 1};
    for (std::uint32_t b = first; b <= last; ++b) ++bandStart_[b + 1];
  }
  for (std::size_t b = 0; b < bands_; ++b) bandStart_[b + 1] += bandStart_[b];
  bandPieces_.resize(bandStart_[bands_]);
  std::vector<std::uint32_t> fill(bandStart_.begin(), bandStart_.end() - 1);
  // Pieces whose height is not finite keep the empty span.
  for (std::uint32_t i = 0; i < pieces_.size(); ++i)
    for (std::uint32_t b = spans[i].first; b < spans[i].second; ++b) bandPieces_[fill[b]++] = i;
}

// Monotone in y, so a piece whose height reaches y is listed in y's band.
std::size_t WindingIndex::band(double y) const {
  if (bands_ <= 1) return 0;
  const double b = std::floor((y - y0_) * bandsPerUnit_);
  if (!(b > 0)) return 0;
  return std::min(bands_ - 1, static_cast<std::size_t>(std::min(b, static_cast<double>(bands_ - 1))));
}

int WindingIndex::winding(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return pathWinding(path_, x, y);
  std::fill(left_.begin(), left_.end(), 0);
  // As contourWinding: a contour counts only where its box holds the point.
  // A piece that does not reach the point's height, or lies right of it,
  // crosses nothing (countCrossings' own first tests, made here without
  // the call).
  // A piece wholly left of the point counts as its chord does, as in
  // countCrossings, without the call.
  auto visit = [&](std::uint32_t i) {
    const Piece& piece = pieces_[i];
    if (y < piece.lo || y > piece.hi || x < piece.left) return;
    if (!contourBoxes_[piece.contour].contains(x, y)) return;
    if (x > piece.right) {
      const Pt& a = piece.q.p0;
      const Pt& b = piece.q.p3;
      if (b.y > a.y) {
        if (y >= a.y && y <= b.y) left_[piece.contour] += (y > a.y) + (y < b.y);
      } else if (b.y < a.y) {
        if (y >= b.y && y <= a.y) left_[piece.contour] -= (y > b.y) + (y < a.y);
      }
      return;
    }
    countCrossings(piece.q, x, y, 0, left_[piece.contour]);
  };
  for (std::uint32_t i : everywhere_) visit(i);
  if (bands_ > 0 && y >= y0_ && y <= y1_) {
    const std::size_t b = band(y);
    for (std::size_t k = bandStart_[b]; k < bandStart_[b + 1]; ++k) visit(bandPieces_[k]);
  }
  int w = 0;
  for (int left : left_) w += static_cast<std::int16_t>(left / 2);
  return static_cast<std::int16_t>(w);
}

bool sidePoints(const Bez& curve, double t, double b, Pt& right, Pt& left) {
  const Bez q = chordForm(curve);
  Bez l, r;
  splitCubic(q, t, l, r);
  const Pt m = r.p0;
  Pt d = r.c1;
  if (d == m) d = r.c2;
  if (d == m) d = r.p3;
  const double dist = std::max(kEps / 2, b);
  const double dx = d.x - m.x, dy = d.y - m.y;
  if (std::fabs(dx) + std::fabs(dy) < dist) return false;
  const double ox = dist * dy / (std::fabs(dy) + kEps / 2);
  const double oy = dist * dx / (std::fabs(dx) + std::fabs(dy));
  right = {m.x + ox, m.y - oy};
  left = {m.x - ox, m.y + oy};
  return true;
}

namespace {

bool zeroLength(const ApuSegment* prev, const ApuSegment* s) { return s->p == prev->p && s->c1 == s->c2; }

}  // namespace

int contourOrientation(const ApuContour* contour) {
  if (contour->count < 2) return 1;
  std::int64_t k = contour->count / 2;
  for (;;) {
    int plus = 0, minus = 0;
    bool restart = false;
    const ApuSegment* prev = nullptr;
    const ApuSegment* s = contour->first;
    for (;;) {
      // Advance k segments; a zero-length segment reached on the last step
      // does not count.
      for (std::int64_t i = 0; i < k && s; ++i) {
        prev = s;
        s = s->next;
      }
      while (s && prev && zeroLength(prev, s)) {
        prev = s;
        s = s->next;
      }
      if (!s) break;
      Pt r, l;
      if (!sidePoints(segmentCurve(prev, s), 0.5, kEps / 2, r, l)) continue;
      const int wr = contourWinding(contour, r.x, r.y), wl = contourWinding(contour, l.x, l.y);
      if (wr != 0 && wl == 0) {
        ++plus;
      } else if (wr == 0 && wl != 0) {
        ++minus;
      } else if (k > 1) {
        restart = true;
        break;
      }
    }
    if (restart) {
      k = 1;
      continue;
    }
    if ((plus == 0 && minus == 0) || (plus && minus)) return 1;
    return plus ? 2 : 0;
  }
}

int pathOrientation(Engine& e, const ApuPath* path) {
  if (e.failed()) return 0;
  if (!path || path->marker != kPathMarker) {
    e.fail(kPathBadPath, "an invalid path was passed to the outline engine");
    return 0;
  }
  int common = -1;
  for (const ApuContour* c = path->first; c; c = c->next) {
    const int o = contourOrientation(c);
    if (common >= 0 && o != common) return 1;
    common = o;
  }
  return common < 0 ? 1 : common;
}

namespace {

bool pointOnCurveStep(Engine& e, CurveRecord& r, int depth, double x, double y) {
  if (++e.pointNodes > kPointOnCurveNodes) return false;
  const Box b = controlBox(r.q);
  if (b.x0 > x + kEps / 4 || b.x1 < x - kEps / 2) return false;
  if (b.y0 > y + kEps / 4 || b.y1 < y - kEps / 2) return false;
  if (depth > 20) return true;
  CurveRecord a, c;
  halve(r, a, c);
  if (pointOnCurveStep(e, a, depth + 1, x, y)) {
    r = a;
    return true;
  }
  if (pointOnCurveStep(e, c, depth + 1, x, y)) {
    r = c;
    return true;
  }
  return false;
}

}  // namespace

bool pointOnCurve(Engine& e, CurveRecord& r, int depth, double x, double y) {
  if (depth == 0) {
    const Pt p{x, y};
    if (within(p, r.q.p0, 3 * kEps) || within(p, r.q.p3, 3 * kEps)) return false;
    e.pointNodes = 0;
  }
  return pointOnCurveStep(e, r, depth, x, y);
}

namespace {

double controlDistance(Pt a, Pt b, Pt c, Pt d) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(c.x - d.x) + std::fabs(c.y - d.y);
}

bool liesOn(Engine& e, const Bez& a, const Bez& b) {
  for (double t : {0.5, 0.25}) {
    const Pt p = pointAt(a, t);
    CurveRecord r{b, 0, 1};
    if (!pointOnCurve(e, r, 0, p.x, p.y)) return false;
  }
  return true;
}

}  // namespace

bool segmentsEqual(Engine& e, const Bez& a, const Bez& b) {
  if (a.p0 == b.p0 && a.p3 == b.p3) {
    if (controlDistance(a.c1, b.c1, a.c2, b.c2) < 10 * kEps) return true;
  } else if (a.p0 == b.p3 && a.p3 == b.p0) {
    if (controlDistance(a.c1, b.c2, a.c2, b.c1) < 10 * kEps) return true;
  } else {
    return false;
  }
  return liesOn(e, a, b) || liesOn(e, b, a);
}

bool segmentsCoincide(Engine& e, const Bez& a, const Bez& b) { return segmentsEqual(e, chordForm(a), chordForm(b)); }

Pt probePoint(const Bez& q, double x) {
  // A straight piece in either stored form: its start gives the direction.
  if (q.c1 == q.c2 && (q.c1 == q.p0 || q.c1 == q.p3)) return q.p0;
  double lo = 0.004, hi = 0.8;
  Pt p = q.p3;
  for (int i = 0; i < 7; ++i) {
    const double f = (lo + hi) / 2;
    p = pointAt(q, 1 - f);
    const double c = std::fabs(p.x - q.p3.x), g = std::fabs(p.y - q.p3.y);
    const double dist = std::max(c, g) + std::min(c, g) / 2;
    if (x < dist)
      hi = f;
    else
      lo = f;
  }
  return p;
}

double curveSize(const Bez& q) {
  const Pt pts[5] = {q.p0, q.c1, q.c2, q.p3, q.p0};
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = std::fabs(pts[i + 1].x - pts[i].x), dy = std::fabs(pts[i + 1].y - pts[i].y);
    sum += std::max(dx, dy) + std::min(dx, dy) / 2;
  }
  return sum / 2;
}

}  // namespace outline
