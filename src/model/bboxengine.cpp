#include "model/bboxengine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/contour.h"
#include "model/node.h"
#include "model/numbers.h"

using ku::Curve;
using ku::Point;
using ku::Rect;

namespace {

// The most steps the engine flattens a curve in.
constexpr int kStepCap = 8;

// Room the stepping and flattening write before anything reads it: left
// unset, as setting it for every curve costs much of a curve's walk.
union StepRoom {
  StepRoom() {}
  Point points[kStepCap];
};

// Takes the off-curve point p after `current`: two in a row imply an
// on-curve point between them, which ends the quadratic pending since
// quadStart (handed to quad); either way p becomes the current point.
template <class Quad>
void offCurveStep(const Point& p, Point& current, Point& quadStart, bool& offPending, Quad&& quad) {
  if (offPending) {
    const Point mid = (current + p) * 0.5;
    quad(quadStart, current, mid);
    quadStart = mid;
  } else {
    quadStart = current;
    offPending = true;
  }
  current = p;
}

}  // namespace

bool BboxEngine::contour_begin(bool open, int /*count*/) { return !open; }

void BboxEngine::move(const Point& p, bool /*flag*/) {
  box.add(p);
  current_ = pathStart_ = p;
  offPending_ = false;
}

void BboxEngine::line(const Point& p, bool /*flag*/) {
  if (offPending_) processQuadratic(quadStart_, current_, p);
  offPending_ = false;
  box.add(p);
  current_ = p;
}

void BboxEngine::off(const Point& p, bool /*flag*/) {
  offCurveStep(p, current_, quadStart_, offPending_,
               [this](const Point& a, const Point& b, const Point& c) { processQuadratic(a, b, c); });
}

void BboxEngine::curve(const Point& c1, const Point& c2, const Point& p, bool /*flag*/) {
  processCurve(Curve(current_, c1, c2, p));
  offPending_ = false;
  current_ = p;
}

void BboxEngine::contour_end() {
  if (offPending_) processQuadratic(quadStart_, current_, pathStart_);
  offPending_ = false;
}

void BboxEngine::processQuadratic(const Point& start, const Point& control, const Point& end) {
  processCurve(Curve(start, (start + 2.0 * control) / 3.0, (end + 2.0 * control) / 3.0, end));
}

void BboxEngine::setKnown(const ku::Rect& known) {
  known_ = known;
  inner_ = ku::Rect();
  knownValid_ = known.isValid();
  innerValid_ = false;
  if (!knownValid_) return;
  // The known box shrunk by far more than the rounding of a flattened
  // point, which stays within a hair of the curve's hull.
  const double size = std::max(std::max(std::fabs(known.x0), std::fabs(known.x1)),
                               std::max(std::fabs(known.y0), std::fabs(known.y1)));
  const double margin = 1e-9 * (1.0 + size);
  inner_ = known;
  inner_.x0 += margin;
  inner_.y0 += margin;
  inner_.x1 -= margin;
  inner_.y1 -= margin;
  innerValid_ = inner_.isValid();
}

bool BboxEngine::insideInner(const Curve& c) const {
  if (!innerValid_) return false;
  // The curve's own points, not copies of them: this runs for every curve.
  auto inside = [this](const Point& p) {
    return p.x > inner_.x0 && p.x < inner_.x1 && p.y > inner_.y0 && p.y < inner_.y1;
  };
  return inside(c.p0) && inside(c.p1) && inside(c.p2) && inside(c.p3);
}

bool BboxEngine::strictlyInside(const Point& p) const {
  // Both boxes only grow towards the final one; a NaN coordinate is inside
  // neither. The known box is valid whenever this is asked.
  if (p.x > known_.x0 && p.x < known_.x1 && p.y > known_.y0 && p.y < known_.y1) return true;
  return box.isValid() && p.x > box.x0 && p.x < box.x1 && p.y > box.y0 && p.y < box.y1;
}

void BboxEngine::processCurve(const Curve& c) {
  StepRoom room;
  Point* const points = room.points;
  if (knownValid_) {
    // Every flattened point lies within a hair of the curve's hull: inside
    // the inner box it changes nothing, and most curves of a glyph are there.
    if (insideInner(c)) return;
    // Most of the rest only touch the box at an end. The flattening keeps
    // some of the points it steps through and always the last one that
    // differs from the start: when all the others are strictly inside the
    // box the final one holds, that last point is all the curve adds.
    const int n = c.stepPoints(points, kStepCap);
    int last = n - 1;
    while (last >= 0 && points[last] == c.p0) --last;
    bool settled = true;
    for (int i = 0; i < last && settled; ++i)
      settled = points[i] == c.p0 || strictlyInside(points[i]);
    if (settled) {
      if (last >= 0) box.add(points[last]);
      return;
    }
  }
  const int n = c.flatten(points, kStepCap);
  for (int i = 0; i < n; ++i) box.add(points[i]);
}

// ---------------------------------------------------------------------------
// The box of a closed contour straight from its nodes.
//
// Every point the engine adds is a move or line point taken as it is, or a
// point the flattening of a curve keeps; a curve keeps some of the points
// it steps through and always the last one that differs from its start.
// With every coordinate finite the box is the smallest and largest value
// on each axis, whatever the order the points come in, so a point the
// final box is sure to hold may be left out.
//
// Let E be the box of the points added as they are and of the curves' end
// points. A curve whose end lies within `margin` of an edge of E is
// stepped to its end, and that last point (within a hair of the end) goes
// in: the final box then holds E shrunk by a hair on every side. Inside E
// shrunk by `margin`, a hundred thousand hairs, nothing can change it. A
// curve whose points all lie there adds nothing; the points it steps
// through before its end lie within a hair of its Bernstein sums, and on
// [1/8, 7/8] (at most 8 steps) each weight has a floor: when that floor
// alone keeps the sums `margin` inside E, those points add nothing either.

namespace {

using ku::Node;

// Past this size products of coordinates could overflow: such outlines are
// replayed through the engine.
constexpr double kLargest = 1e150;

// Calls add(p) for each point the engine adds as it is (moves and lines),
// quad(start, control, end) and cubic(start, c1, c2, end) for each curve it
// flattens, in the order ku::Contour's replay feeds them to it: the
// replay's segments taken as BboxEngine takes them.
template <class Add, class Quad, class Cubic>
void walkSegments(const Node* nodes, std::size_t count, Add&& add, Quad&& quad, Cubic&& cubic) {
  struct Segments {
    Add& add;
    Quad& quad;
    Cubic& cubic;
    Point quadStart, current, pathStart;
    bool offPending = false;

    void move(const Point& p, bool) {
      add(p);
      current = pathStart = p;
      offPending = false;
    }
    void line(const Point& p, bool) {
      if (offPending) quad(quadStart, current, p);
      offPending = false;
      add(p);
      current = p;
    }
    void off(const Point& p, bool) { offCurveStep(p, current, quadStart, offPending, quad); }
    void curve(const Point& c1, const Point& c2, const Point& p, bool) {
      cubic(current, c1, c2, p);
      offPending = false;
      current = p;
    }
    void end() {
      if (offPending) quad(quadStart, current, pathStart);
    }
  } segments{add, quad, cubic, {}, {}, {}};
  ku::replaySegments(nodes, count, segments, [] {}, [](const Node&) {});
  segments.end();
}

// One coordinate of the last point Curve::stepPoints steps to: the same
// walk on that axis alone.
double lastStep(double p0, double d0, double dm, double d1, int steps) {
  double last = p0;
  ku::forwardDifferenceSteps(p0, d0, dm, d1, steps, [&last](int, double v) { last = v; });
  return last;
}

// One axis of E (lo, hi) with the span strictly inside it by the margin.
struct Span {
  double lo, hi, innerLo, innerHi;

  bool inner(double v) const { return v > innerLo && v < innerHi; }
  // Whether a curve with these N coordinates, vmin and vmax the least and
  // the most of them (NaN when any is), stays `margin` inside the span
  // between its ends: every coordinate within it and, on a side some
  // reach past the inner span, the weight floors times their distances
  // from that side (scaled as the floors are) more than the margin.
  template <int N>
  bool holdsBody(double vmin, double vmax, const double (&v)[N], const double (&floors)[N],
                 double scaledMargin) const {
    if (!(vmin > innerLo)) {
      if (!(vmin >= lo)) return false;
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += floors[k] * (v[k] - lo);
      if (!(sum > scaledMargin)) return false;
    }
    if (!(vmax < innerHi)) {
      if (!(vmax <= hi)) return false;
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += floors[k] * (hi - v[k]);
      if (!(sum > scaledMargin)) return false;
    }
    return true;
  }
};

class ContourBox {
public:
  Rect box;
  Span x{}, y{};
  double margin = 0.0;

  bool innerPoint(const Point& p) const { return x.inner(p.x) && y.inner(p.y); }
  bool strictlyInsideBox(const Point& p) const {
    return p.x > box.x0 && p.x < box.x1 && p.y > box.y0 && p.y < box.y1;
  }

  // False when the curve leaves the reasoning above without ground.
  // The replay's on-curve points are finite (checked before the walk);
  // controls may be anything.
  bool quad(const Point& q0, const Point& q1, const Point& q2) {
    // std::min and std::max give their first argument when a comparison
    // fails: a NaN control comes out, and fails every test below.
    const double xmin = std::min(q1.x, std::min(q0.x, q2.x)), xmax = std::max(q1.x, std::max(q0.x, q2.x));
    const double ymin = std::min(q1.y, std::min(q0.y, q2.y)), ymax = std::max(q1.y, std::max(q0.y, q2.y));
    if (xmin > x.innerLo && xmax < x.innerHi && ymin > y.innerLo && ymax < y.innerHi) return true;
    // Weight floors on [1/8, 7/8] of (1-t)^2, 2t(1-t), t^2, times 64.
    static constexpr double kFloors[3] = {1.0, 14.0, 1.0};
    const bool body = x.holdsBody(xmin, xmax, {q0.x, q1.x, q2.x}, kFloors, 64.0 * margin) &&
                      y.holdsBody(ymin, ymax, {q0.y, q1.y, q2.y}, kFloors, 64.0 * margin);
    if (body && innerPoint(q2)) return true;
    // The cubic the engine makes of it.
    return curve(q0, (q0 + 2.0 * q1) / 3.0, (q2 + 2.0 * q1) / 3.0, q2, body);
  }

  // Only the end is sure to be finite: the start may be an off-curve point
  // an odd replay left as the current point.
  bool cubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
    const bool numbers = p0.x == p0.x && p0.y == p0.y && p1.x == p1.x && p1.y == p1.y && p2.x == p2.x && p2.y == p2.y;
    bool body = false;
    if (numbers) {
      const double xmin = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
      const double xmax = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
      const double ymin = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
      const double ymax = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
      if (xmin > x.innerLo && xmax < x.innerHi && ymin > y.innerLo && ymax < y.innerHi) return true;
      // Weight floors on [1/8, 7/8] of the cubic's Bernstein weights, times 512.
      static constexpr double kFloors[4] = {1.0, 21.0, 21.0, 1.0};
      body = x.holdsBody(xmin, xmax, {p0.x, p1.x, p2.x, p3.x}, kFloors, 512.0 * margin) &&
             y.holdsBody(ymin, ymax, {p0.y, p1.y, p2.y, p3.y}, kFloors, 512.0 * margin);
    }
    return curve(p0, p1, p2, p3, body);
  }

private:
  bool curve(const Point& p0, const Point& p1, const Point& p2, const Point& p3, bool body) {
    const bool edgeX = !x.inner(p3.x), edgeY = !y.inner(p3.y);
    if (!body) return stepped(Curve(p0, p1, p2, p3), edgeX || edgeY);
    if (!edgeX && !edgeY) return true;
    const Point d0 = p1 - p0;
    const Point dm = p2 - p1;
    const Point d1 = p2 - p3;
    const double s = ku::dot(d0, d0) + ku::dot(dm, dm) + ku::dot(d1, d1);
    if (s < 2.0) {
      // Not stepped: the end itself, unless it is the start.
      if (p3 == p0) return false;
      box.add(p3);
      return true;
    }
    const int steps = ku::curveStepCount(s, kStepCap);
    // Only the axes on which the end is near an edge can move the box.
    double lx = edgeX ? lastStep(p0.x, d0.x, dm.x, d1.x, steps) : p0.x;
    double ly = edgeY ? lastStep(p0.y, d0.y, dm.y, d1.y, steps) : p0.y;
    if (lx == p0.x && ly == p0.y) {
      // Maybe back on the start, which the flattening leaves out.
      if (!edgeX) lx = lastStep(p0.x, d0.x, dm.x, d1.x, steps);
      if (!edgeY) ly = lastStep(p0.y, d0.y, dm.y, d1.y, steps);
      if (lx == p0.x && ly == p0.y) return false;
    }
    if (edgeX) {
      if (lx < box.x0) box.x0 = lx;
      if (lx > box.x1) box.x1 = lx;
    }
    if (edgeY) {
      if (ly < box.y0) box.y0 = ly;
      if (ly > box.y1) box.y1 = ly;
    }
    return true;
  }

  // A curve whose body may reach the edges: its stepped points are looked
  // at one by one, as BboxEngine::processCurve does.
  bool stepped(const Curve& c, bool endNearEdge) {
    StepRoom room;
    Point* const points = room.points;
    const int n = c.stepPoints(points, kStepCap);
    if (endNearEdge) {
      // Its end must reach the final box, within a hair of where it lies
      // (controls far out of E, or not finite, may take it further).
      const Point& end = points[n - 1];
      if (end == c.p0) return false;
      if (!(std::fabs(end.x - c.p3.x) <= 0.25 * margin && std::fabs(end.y - c.p3.y) <= 0.25 * margin)) return false;
    }
    int last = n - 1;
    while (last >= 0 && points[last] == c.p0) --last;
    bool settled = true;
    for (int i = 0; i < last && settled; ++i)
      settled = points[i] == c.p0 || innerPoint(points[i]) || strictlyInsideBox(points[i]);
    if (settled) {
      if (last >= 0) box.add(points[last]);
      return true;
    }
    const int kept = c.flatten(points, kStepCap);
    for (int i = 0; i < kept; ++i) box.add(points[i]);
    return true;
  }
};

}  // namespace

namespace {

// What the first walk over a closed contour's nodes learns: the box of the
// points the engine adds as they are (B) and E.
struct ContourScan {
  double bx0, bx1, by0, by1;
  double ex0, ex1, ey0, ey1;
  bool curves;
};

// False for the outlines exactContourBox cannot answer for (points it must
// take as they are not finite, or beyond kLargest).
bool scanContour(const Node* nodes, std::size_t count, ContourScan& scan) {
  // First the points added as they are (into B) and the rest of E, by the
  // rules of walkSegments without its curves: E takes the moves and lines
  // and the points implied between two off-curve points. Only these must
  // be finite: the margin scales with them, and a curve reaching far past
  // them is stepped as it is.
  const Point& first = nodes[0].point;
  double bx0 = first.x, bx1 = first.x, by0 = first.y, by1 = first.y;
  double ex0 = first.x, ex1 = first.x, ey0 = first.y, ey1 = first.y;
  // Any NaN among them ends up here; an infinity lands in the boxes.
  double sum = first.x + first.y;
  // Whether the replay has curves: set for any control point, which only
  // costs a walk for nothing where none is drawn.
  bool curves = false;
  bool offPending = false;
  int held = 0;
  Point lastOff;
  // The first node starts the path whatever its kind.
  for (std::size_t i = 1; i < count; ++i) {
    const Node& node = nodes[i];
    const Point& p = node.point;
    const Node::Kind kind = node.kind;
    if (kind == Node::Line || kind == Node::Move) {
      sum += p.x + p.y;
      // A line ending a cubic is the cubic's end, not a point added as it is.
      if (held == 2 && kind == Node::Line) {
        ex0 = std::min(ex0, p.x);
        ex1 = std::max(ex1, p.x);
        ey0 = std::min(ey0, p.y);
        ey1 = std::max(ey1, p.y);
      } else {
        bx0 = std::min(bx0, p.x);
        bx1 = std::max(bx1, p.x);
        by0 = std::min(by0, p.y);
        by1 = std::max(by1, p.y);
      }
      held = 0;
      offPending = false;
    } else if (kind == Node::Off) {
      curves = true;
      held = 0;
      if (offPending) {
        const Point mid = (lastOff + p) * 0.5;
        sum += mid.x + mid.y;
        ex0 = std::min(ex0, mid.x);
        ex1 = std::max(ex1, mid.x);
        ey0 = std::min(ey0, mid.y);
        ey1 = std::max(ey1, mid.y);
      }
      offPending = true;
      lastOff = p;
    } else if (kind == Node::Cubic) {
      curves = true;
      held = held == 0 ? 1 : 2;
    }
  }
  ex0 = std::min(ex0, bx0);
  ex1 = std::max(ex1, bx1);
  ey0 = std::min(ey0, by0);
  ey1 = std::max(ey1, by1);
  const double largest = std::max(std::max(-ex0, ex1), std::max(-ey0, ey1));
  // NaN fails both tests.
  if (!(sum == sum && largest <= kLargest)) return false;
  scan = {bx0, bx1, by0, by1, ex0, ex1, ey0, ey1, curves};
  return true;
}

// Walks a contour's curves through `work`; false when one leaves the
// reasoning without ground.
bool walkCurves(const Node* nodes, std::size_t count, ContourBox& work) {
  bool grounded = true;
  walkSegments(
      nodes, count, [](const Point&) {},
      [&](const Point& q0, const Point& q1, const Point& q2) { grounded = grounded && work.quad(q0, q1, q2); },
      [&](const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
        grounded = grounded && work.cubic(p0, p1, p2, p3);
      });
  return grounded;
}

// Sets up `work` for E (lo and hi on each axis), its box starting as B.
void startWork(ContourBox& work, const Rect& b, double ex0, double ex1, double ey0, double ey1) {
  const double largest = std::max(std::max(-ex0, ex1), std::max(-ey0, ey1));
  work.box = b;
  const double margin = 1e-9 * (1.0 + largest);
  work.margin = margin;
  work.x = Span{ex0, ex1, ex0 + margin, ex1 - margin};
  work.y = Span{ey0, ey1, ey0 + margin, ey1 - margin};
}

}  // namespace

bool exactContourBox(const Node* nodes, std::size_t count, Rect& box) {
  box = Rect();
  if (count == 0) return true;
  ContourScan scan;
  if (!scanContour(nodes, count, scan)) return false;
  box = Rect(scan.bx0, scan.by0, scan.bx1, scan.by1);
  if (!scan.curves) return true;
  ContourBox work;
  startWork(work, box, scan.ex0, scan.ex1, scan.ey0, scan.ey1);
  if (!walkCurves(nodes, count, work)) return false;
  box = work.box;
  return true;
}

// The same reasoning over several contours at once, with B and E those of
// all of them: the union of the contours' boxes holds B and E shrunk by a
// hair, so a contour whose every node lies inside E shrunk by the margin
// adds nothing to it and is not walked at all (the inner contours of most
// glyphs), and a curve only reaching its own contour's edge, inside the
// others', is not stepped.
bool exactContoursBox(const ku::Contour* contours, std::size_t count, Rect& box) {
  box = Rect();
  struct Part {
    const Node* nodes;
    std::size_t count;
    ContourScan scan;
  };
  // Room for the contours of most shapes without a heap block (left
  // uninitialised: a part is written before it is read).
  constexpr std::size_t kOnStack = 32;
  Part room[kOnStack];
  std::vector<Part> spilled;
  Part* parts = room;
  if (count > kOnStack) {
    spilled.resize(count);
    parts = spilled.data();
  }
  std::size_t used = 0;
  double bx0 = 0, bx1 = 0, by0 = 0, by1 = 0, ex0 = 0, ex1 = 0, ey0 = 0, ey1 = 0;
  bool curves = false;
  for (std::size_t k = 0; k < count; ++k) {
    const ku::Contour& contour = contours[k];
    if (contour.open || contour.nodes.empty()) continue;
    Part& part = parts[used];
    part.nodes = contour.nodes.data();
    part.count = contour.nodes.size();
    if (!scanContour(part.nodes, part.count, part.scan)) return false;
    const ContourScan& s = part.scan;
    if (used == 0) {
      bx0 = s.bx0, bx1 = s.bx1, by0 = s.by0, by1 = s.by1;
      ex0 = s.ex0, ex1 = s.ex1, ey0 = s.ey0, ey1 = s.ey1;
    } else {
      bx0 = std::min(bx0, s.bx0), bx1 = std::max(bx1, s.bx1);
      by0 = std::min(by0, s.by0), by1 = std::max(by1, s.by1);
      ex0 = std::min(ex0, s.ex0), ex1 = std::max(ex1, s.ex1);
      ey0 = std::min(ey0, s.ey0), ey1 = std::max(ey1, s.ey1);
    }
    curves = curves || s.curves;
    ++used;
  }
  if (used == 0) return true;
  box = Rect(bx0, by0, bx1, by1);
  if (!curves) return true;
  ContourBox work;
  startWork(work, box, ex0, ex1, ey0, ey1);
  for (std::size_t k = 0; k < used; ++k) {
    const Part& part = parts[k];
    const ContourScan& s = part.scan;
    if (!s.curves) continue;
    // Only a contour whose own E lies inside can lie inside whole; its
    // controls are then looked at, one test each (NaN fails it).
    if (s.ex0 > work.x.innerLo && s.ex1 < work.x.innerHi && s.ey0 > work.y.innerLo && s.ey1 < work.y.innerHi &&
        std::all_of(part.nodes, part.nodes + part.count, [&work](const Node& node) { return work.innerPoint(node.point); }))
      continue;
    if (!walkCurves(part.nodes, part.count, work)) return false;
  }
  box = work.box;
  return true;
}
