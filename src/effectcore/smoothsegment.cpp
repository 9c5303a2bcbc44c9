/*
 * Turns a contour's nodes into a list of separate pieces, tidies that list and writes it back as
 * nodes. contourToSegments fills the list, cleanSegments may then shorten it, and
 * segmentsToContour appends the result to a contour without clearing what is there. Measuring,
 * evaluating and cutting a curve go through raised, so quadratics and cubics share the cubic
 * arithmetic of ku::Curve, while lines are handled directly.
 */
#include "effectcore/smoothsegment.h"

#include <algorithm>

#include "model/contour.h"
#include "model/curve.h"
#include "model/node.h"

namespace effects {

namespace {

double distance(const ku::Point& a, const ku::Point& b) { return (b - a).length(); }

// The cubic a quadratic or cubic segment draws.
ku::Curve raised(const smoothSegment& s) {
  // Degree elevation keeps the shape exact: p0 (0,0), p1 (30,60), p2 (60,0) gives the controls
  // (20,40) and (40,40).
  if (s.count == 3) return {s.p0, (s.p0 + 2.0 * s.p1) / 3.0, (2.0 * s.p1 + s.p2) / 3.0, s.p2};
  return {s.p0, s.p1, s.p2, s.p3};
}

bool isCurve(const smoothSegment& s) { return s.count == 3 || s.count == 4; }

QPointF qt(const ku::Point& p) { return {p.x, p.y}; }

}  // namespace

double smoothSegment::len() const {
  double total = distance(p0, p1);
  if (count >= 3) total += distance(p1, p2);
  if (count >= 4) total += distance(p2, p3);
  return total;
}

double smoothSegment::length() const {
  if (isCurve(*this)) return raised(*this).length(10);
  return distance(p0, p1);
}

ku::Point smoothSegment::point(double t) const {
  if (isCurve(*this)) return raised(*this).point(t);
  return p0 + t * (p1 - p0);
}

ku::Point smoothSegment::direction(double t) const {
  if (isCurve(*this)) return raised(*this).direction(t);
  return ku::Vector(p0, p1).direction();
}

double smoothSegment::time(const ku::Point& q) const {
  if (isCurve(*this)) return raised(*this).time(q);
  return ku::Vector(p0, p1).time(q);
}

smoothSegment smoothSegment::seg(double t1, double t2) const {
  // A cut quadratic comes back with count 4, so callers must not expect the count to survive.
  if (isCurve(*this)) {
    const ku::Curve c = raised(*this).segment(t1, t2);
    return {c.p0, c.p1, c.p2, c.p3};
  }
  if (count == 2) return {point(t1), point(t2)};
  return {};
}

QLineF smoothSegment::l1() const {
  switch (count) {
    case 4: {
      QLineF line(qt(p2), qt(p3));
      // A control lying on the end point gives no direction, so the line starts from the next
      // earlier point instead. If those coincide too, the result still has zero length.
      if (line.length() == 0) line = QLineF(qt(p1), qt(p3));
      if (line.length() == 0) line = QLineF(qt(p0), qt(p3));
      return line;
    }
    case 3: {
      QLineF line(qt(p1), qt(p2));
      if (line.length() == 0) line = QLineF(qt(p0), qt(p2));
      return line;
    }
    case 2:
      return {qt(p0), qt(p1)};
    default:
      return {};
  }
}

bool smoothSegment::flat(double tolerance) const {
  if (count == 2) return true;
  if (isCurve(*this)) return raised(*this).flat(tolerance);
  return false;
}

void smoothSegment::addToPath(QPainterPath& path) const {
  if (count == 4)
    path.cubicTo(qt(p1), qt(p2), qt(p3));
  else if (count == 3)
    path.quadTo(qt(p1), qt(p2));
  else
    path.lineTo(qt(p1));
}

void contourToSegments(SegmentList& list, const ku::Contour& contour) {
  list.clear();
  if (contour.nodes.empty()) return;
  smoothSegment w;
  // The index in w of the next point to fill. A Line node ends the piece there, so the controls
  // gathered before it decide the type: none gives a line (count 2), one a quadratic (3), two a
  // cubic (4).
  int a = 0;
  bool first = true;
  for (const ku::Node& node : contour.nodes) {
    // The first node only supplies the start point, whatever its kind.
    if (first) {
      first = false;
      w.p0 = node.point;
      a = 1;
      continue;
    }
    switch (node.kind) {
      case ku::Node::Move:
        w.p0 = node.point;
        a = 1;
        break;
      case ku::Node::Line:
        w.at(a) = node.point;
        w.count = a + 1;
        list.push_back(w);
        w = smoothSegment();
        w.p0 = node.point;
        a = 1;
        break;
      case ku::Node::Off:
        // With controls (0,100) and (100,100) the first quadratic ends at (50,100) and the next
        // one starts there.
        if (a >= 2) {
          // Two off-curve points in a row imply the on-curve point between.
          const ku::Point middle = (w.p1 + node.point) * 0.5;
          w.p2 = middle;
          w.p3 = {};
          w.count = 3;
          list.push_back(w);
          w = smoothSegment();
          w.p0 = middle;
        }
        w.p1 = node.point;
        a = 2;
        break;
      case ku::Node::Cubic:
        w.at(std::min(a, 2)) = node.point;
        a = std::min(a + 1, 3);
        break;
      default:
        break;
    }
  }
  // An open contour gets no closing piece, and controls left after its last on-curve node are
  // dropped. A closed one returns to its start with the controls still pending, or with a line if
  // there are none.
  if (contour.open) return;
  const ku::Point& start = contour.nodes.front().point;
  if (contour.nodes.back().point == start) return;
  w.at(a) = start;
  w.count = a + 1;
  list.push_back(w);
}

void cleanSegments(SegmentList& list) {
  std::size_t i = 0;
  while (i < list.size()) {
    smoothSegment& s = list[i];
    if (s.len() < 5) {
      const ku::Point m = (s.p0 + s.end()) * 0.5;
      if (i > 0) {
        smoothSegment& before = list[i - 1];
        // The control moves by the same amount as the end point, which keeps the handle's length
        // and direction. This has to come before the end point is overwritten.
        if (before.count == 4) before.p2 += m - before.p3;
        before.end() = m;
      }
      if (i + 1 < list.size()) {
        smoothSegment& after = list[i + 1];
        if (after.count == 4) after.p1 += m - after.p0;
        after.p0 = m;
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      // The index stays put because the following piece has moved into this slot and must be
      // tested with its new start point.
      continue;
    }
    if (s.flat(8)) s = smoothSegment(s.p0, s.end());
    ++i;
  }
}

void segmentsToContour(const SegmentList& list, ku::Contour& contour) {
  if (list.empty()) return;
  contour.nodes.emplace_back(ku::Node::Move, list.front().p0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const smoothSegment& s = list[i];
    if (s.count == 3) {
      if (i > 0 && list[i - 1].count == 3) {
        const ku::Point implied = (list[i - 1].p1 + s.p1) * 0.5;
        const ku::Point gap = s.p0 - implied;
        // The node popped is the end point the previous round wrote. It goes only if it lies
        // within about 0.7 units of the controls' midpoint, where contourToSegments will imply it
        // again; a join 1 unit away is kept.
        if (gap.x * gap.x + gap.y * gap.y < 0.5) contour.nodes.pop_back();
      }
      contour.nodes.emplace_back(ku::Node::Off, s.p1);
    } else if (s.count == 4) {
      contour.nodes.emplace_back(ku::Node::Cubic, s.p1);
      contour.nodes.emplace_back(ku::Node::Cubic, s.p2);
    }
    contour.nodes.emplace_back(ku::Node::Line, s.end());
  }
}

}  // namespace effects
