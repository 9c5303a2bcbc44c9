#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outline/pathengine.h"

// Geometry of single cubics and the predicates the boolean operations rest
// on. Within k eps means both coordinate differences are below k eps.
namespace outline {

inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
inline Pt operator*(Pt a, double s) { return {a.x * s, a.y * s}; }
inline double cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
inline double dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
inline bool within(Pt a, Pt b, double d) { return std::fabs(a.x - b.x) < d && std::fabs(a.y - b.y) < d; }
inline Pt mid(Pt a, Pt b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// The few helpers below run inside every bisection and winding step:
// defined here so that those loops inline them.
inline Box controlBox(const Bez& q) {
  Box b;
  b.add(q.p0);
  b.add(q.c1);
  b.add(q.c2);
  b.add(q.p3);
  return b;
}
// Line form (C1 = C2 = P3) or C1 = C2 = P0 becomes the chord form.
inline Bez chordForm(const Bez& q) {
  if (q.c1 == q.c2 && (q.c2 == q.p3 || q.c1 == q.p0)) return {q.p0, q.p0, q.p3, q.p3};
  return q;
}
inline bool isChord(const Bez& q) { return q.c1 == q.p0 && q.c2 == q.p3; }
Bez reversed(const Bez& q);
Pt pointAt(const Bez& q, double t);

// Cubic normalisation and splitting.
void normaliseSegment(Bez& q);
bool needsSplit(const Bez& q);
double minSpeedParameter(const Bez& q);
// The parameter halfway between the two that meet where the curve crosses
// itself; -1 when it does not.
double loopMiddle(const Bez& q);
int solveCubic(double a, double b, double c, double d, double roots[3]);
inline void splitCubic(const Bez& q, double t, Bez& left, Bez& right) {
  if (isChord(q)) {
    const Pt m = t == 0.5 ? mid(q.p0, q.p3) : q.p0 + (q.p3 - q.p0) * t;
    left = {q.p0, q.p0, m, m};
    right = {m, m, q.p3, q.p3};
    return;
  }
  auto lerp = [t](Pt a, Pt b) { return t == 0.5 ? mid(a, b) : a + (b - a) * t; };
  const Pt ab = lerp(q.p0, q.c1), bc = lerp(q.c1, q.c2), cd = lerp(q.c2, q.p3);
  const Pt abc = lerp(ab, bc), bcd = lerp(bc, cd);
  const Pt m = lerp(abc, bcd);
  left = {q.p0, ab, abc, m};
  right = {m, bcd, cd, q.p3};
}

// A curve piece with the parameter interval it covers on its source.
struct CurveRecord {
  Bez q;
  double t0 = 0, t1 = 1;
};
inline void halve(const CurveRecord& r, CurveRecord& a, CurveRecord& b) {
  splitCubic(r.q, 0.5, a.q, b.q);
  const double m = (r.t0 + r.t1) * 0.5;
  a.t0 = r.t0;
  a.t1 = m;
  b.t0 = m;
  b.t1 = r.t1;
}

int curveWinding(const Bez& q, double x, double y);  // doubled crossings toward -x
bool sidePoints(const Bez& q, double t, double distance, Pt& right, Pt& left);
// Narrows r to the piece holding (x, y). The engine's point budget bounds
// the search.
bool pointOnCurve(Engine& e, CurveRecord& r, int depth, double x, double y);
bool segmentsEqual(Engine& e, const Bez& a, const Bez& b);
bool segmentsCoincide(Engine& e, const Bez& a, const Bez& b);
Pt probePoint(const Bez& q, double distance);
double curveSize(const Bez& q);

// Segment intersection: on success S and T split at their crossing, SL and
// TL ending there, SR and TR starting there.
bool intersectSegments(Engine& e, const Bez& s, const Bez& t, Bez& sl, Bez& sr, Bez& tl, Bez& tr);

// Junction choice: the index of the candidate (curves ending at the vertex)
// that turns furthest left (kind 1) or right (kind 0) after `incoming`
// (also ending there); -1 for none.
int chooseByTurn(const std::vector<Bez>& candidates, int turnKind, const Bez& incoming);
// Whether b leaves the corner a -> a2 (a ends, a2 starts at the vertex) into
// the region on its right.
bool cornerSide(Engine& e, const Bez& a, const Bez& a2, const Bez& b, bool* valid = nullptr);
int contourRelation(Engine& e, const ApuContour* a, const ApuContour* b);

// The cubic a contour segment draws (from the previous segment's end).
inline Bez segmentCurve(const ApuSegment* prev, const ApuSegment* s) { return {prev->p, s->c1, s->c2, s->p}; }

// pathWinding of many points against one path that stays as it is while
// the index lives. The path's segments are sorted into horizontal bands, so
// a point looks only at those whose height reaches it instead of at every
// segment of the path: the same numbers as pathWinding, in time that grows
// with the segments near the point. Not for use from several threads.
class WindingIndex {
public:
  explicit WindingIndex(const ApuPath* path);
  int winding(double x, double y) const;

private:
  struct Piece {
    Bez q;  // chord form
    double lo, hi, left, right;  // its lowest and highest y, least and greatest x
    std::uint32_t contour;
  };
  std::size_t band(double y) const;

  const ApuPath* path_;
  std::vector<Box> contourBoxes_;
  std::vector<Piece> pieces_;
  // Pieces of band b: bandPieces_[bandStart_[b] .. bandStart_[b + 1]).
  std::vector<std::uint32_t> bandStart_;
  std::vector<std::uint32_t> bandPieces_;
  // Pieces whose height is not finite: looked at for every point.
  std::vector<std::uint32_t> everywhere_;
  double y0_ = 0, y1_ = 0, bandsPerUnit_ = 0;
  std::size_t bands_ = 0;
  mutable std::vector<int> left_;  // per contour, during one query
};

}  // namespace outline
