// Decisions at shared vertices: which segment continues a traced outline,
// and how two result contours lie relative to each other.
#include <algorithm>
#include <cmath>
#include <vector>

#include "outline/geometry.h"

namespace outline {

namespace {

// Directions at a vertex come from points sampled a little way along the curves, not from
// tangents, and are compared by cross product signs. The sampling measures back from a curve's p3,
// so a curve must end at the vertex or be reversed first. One routine ranks candidate segments by
// how sharply they turn from an incoming one. The contour comparison asks at each shared vertex
// whether one contour's segments enter the other's corner, and falls back to winding numbers when
// no vertex is shared.
int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// Candidates must end at incoming.p3. Returns an index, or -1 for an empty list or when, on the
// last pass, all fold exactly back and turnKind is not 1.
int chooseByTurn(const std::vector<Bez>& candidates, int turnKind, const Bez& incoming) {
  if (candidates.empty()) return -1;
  if (candidates.size() == 1) return 0;
  double size = curveSize(incoming);
  for (const Bez& c : candidates) size = std::min(size, curveSize(c));
  double d = std::max(4 * kEps, size / 10);
  const Pt v = incoming.p3;
  int best = -1;
  for (int pass = 1; pass <= 8; ++pass) {
    // Each pass probes twice as far out, to separate curves that run together near the vertex:
    // size 10 gives 2, 4, 8 unless the floor applies.
    d *= 2;
    const Pt a = probePoint(incoming, d) - v;
    best = -1;
    int bestWeight = 0;
    Pt bestDir;
    bool ambiguous = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const Pt b = probePoint(candidates[i], d) - v;
      // Weights run from -2 to 2. With a = (-1, 0), b = (0, 1) gives 1, and b = (-1, 1), which
      // also folds back, gives 2.
      int w = sign(b.x * a.y - a.x * b.y);
      const bool back = dot(a, b) > 0;
      if (back) w *= 2;
      if (back && w == 0) {
        if (pass == 8 && turnKind == 1) return static_cast<int>(i);
        ambiguous = true;
        continue;
      }
      // The first usable candidate is taken whatever its weight, so the initial 0 is no threshold.
      if (best < 0 || (turnKind == 1 ? w > bestWeight : w < bestWeight)) {
        best = static_cast<int>(i);
        bestWeight = w;
        bestDir = b;
        continue;
      }
      if (w != bestWeight) continue;
      const int c = sign(b.x * bestDir.y - bestDir.x * b.y);
      if (c == 0) {
        ambiguous = true;
        continue;
      }
      // Among equal weights, turnKind 1 keeps the direction turned furthest to the positive side,
      // 0 the one furthest to the negative.
      if ((turnKind == 1 && c != 1) || (turnKind == 0 && c == 1)) {
        best = static_cast<int>(i);
        bestDir = b;
      }
    }
    if (!ambiguous) break;
  }
  return best;
}

// Whether b leaves the corner a, a2 on the negative cross product side; a2 must start at a.p3.
bool cornerSide(Engine& e, const Bez& a, const Bez& a2, const Bez& b, bool* valid) {
  const Pt v = a.p3;
  Bez bIn;
  if (b.p3 == v)
    bIn = b;
  else if (b.p0 == v)
    bIn = reversed(b);
  else {
    if (valid) *valid = false;
    return false;
  }
  if (valid) *valid = true;
  const double m = std::min({curveSize(a), curveSize(a2), curveSize(b)});
  const double d = std::max(4 * kEps, m / 5);
  const Pt pa = probePoint(a, d), pa2 = probePoint(reversed(a2), d), pb = probePoint(bIn, d);
  const Pt in = v - pa, out = pa2 - v;
  const bool right = cross(in, out) < 0;
  const bool t = !segmentsEqual(e, b, a) && cross(in, pb - v) < 0;
  const bool u = !segmentsEqual(e, b, a2) && cross(out, pb - v) < 0;
  // On a right turn that side is narrower than a half plane, so both tests must hold; otherwise
  // either suffices.
  return right ? (t && u) : (t || u);
}

// Returns 0 apart, 1 identical, 2 touching only, 3 each enters the other at one vertex, 4 or 5 a
// inside b, 6 or 7 b inside a; 5 and 7 are decided at shared vertices.
int contourRelation(Engine& e, const ApuContour* a, const ApuContour* b) {
  if (a->count < 3 || b->count < 3) return 0;
  // The corner lookups wrap from the last segment to the first, which needs closed contours.
  if (!(a->last->p == a->first->p) || !(b->last->p == b->first->p)) return 0;
  if (!a->box.overlaps(b->box)) return 0;
  auto curves = [](const ApuContour* c) {
    std::vector<Bez> v;
    v.reserve(static_cast<std::size_t>(c->count));
    const ApuSegment* prev = c->first;
    for (const ApuSegment* s = prev->next; s; prev = s, s = s->next) v.push_back(chordForm(segmentCurve(prev, s)));
    return v;
  };
  const std::vector<Bez> ca = curves(a), cb = curves(b);
  const std::size_t na = ca.size(), nb = cb.size();
  bool shared = false, aEnters = false, bEnters = false, identical = false, identityTried = false;
  // b's vertices sorted, so that shared vertices are found by search rather
  // than by comparing every pair.
  std::vector<std::pair<Pt, std::size_t>> ends(nb);
  for (std::size_t j = 0; j < nb; ++j) ends[j] = {cb[j].p3, j};
  auto before = [](const std::pair<Pt, std::size_t>& p, const std::pair<Pt, std::size_t>& q) {
    return p.first.x < q.first.x || (p.first.x == q.first.x && p.first.y < q.first.y);
  };
  std::sort(ends.begin(), ends.end(), [&](const auto& p, const auto& q) { return before(p, q) || (!before(q, p) && p.second < q.second); });
  // Identical contours (every boundary is traced twice) never enter each
  // other at their shared vertices, so they are answered without probing
  // every corner.
  if (na == nb) {
    const auto range = std::equal_range(ends.begin(), ends.end(), std::pair<Pt, std::size_t>{ca[0].p3, 0}, before);
    for (auto it = range.first; it != range.second; ++it) {
      bool same = true;
      // Compares b rotated to a's start: with four segments and a match at 2, b is read 2, 3, 0,
      // 1.
      for (std::size_t k = 0; k < na && same; ++k) same = segmentsEqual(e, ca[k], cb[(it->second + k) % nb]);
      if (same) return 1;
    }
  }
  for (std::size_t i = 0; i < na; ++i) {
    const auto range = std::equal_range(ends.begin(), ends.end(), std::pair<Pt, std::size_t>{ca[i].p3, 0}, before);
    for (auto it = range.first; it != range.second; ++it) {
      const std::size_t j = it->second;
      shared = true;
      const Bez& sa = ca[i];
      const Bez& sa2 = ca[(i + 1) % na];
      const Bez& sb = cb[j];
      const Bez& sb2 = cb[(j + 1) % nb];
      const bool bIn = cornerSide(e, sa, sa2, sb) || cornerSide(e, sa, sa2, sb2);
      const bool aIn = cornerSide(e, sb, sb2, sa) || cornerSide(e, sb, sb2, sa2);
      if (aIn && bIn) return 3;
      aEnters = aEnters || aIn;
      bEnters = bEnters || bIn;
      if (na == nb && !aEnters && !bEnters && !identityTried && segmentsEqual(e, sa, sb)) {
        identityTried = true;
        identical = true;
        for (std::size_t k = 1; k < na && identical; ++k)
          identical = segmentsEqual(e, ca[(i + k) % na], cb[(j + k) % nb]);
        if (!identical) identityTried = false;
      }
    }
  }
  if (shared) {
    if (aEnters) return 5;
    if (bEnters) return 7;
    return identical ? 1 : 2;
  }
  const Pt as = a->first->p, bs = b->first->p;
  // One start point stands for its whole contour, which holds only if the contours do not cross.
  if (contourWinding(b, as.x, as.y) != 0) return 4;
  if (contourWinding(a, bs.x, bs.y) != 0) return 6;
  return 0;
}

}  // namespace outline
