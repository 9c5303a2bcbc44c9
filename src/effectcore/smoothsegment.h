#pragma once

// Outlines as lists of self-contained pieces. The outline effects cut,
// replace and jitter pieces of a contour; each piece keeps its own copy of
// its end points, so a list may be edited freely and written back.

#include <QLineF>
#include <QPainterPath>
#include <vector>

#include "model/point.h"

namespace ku {
class Contour;
}

namespace effects {

// A line (count 2: p0 to p1), a quadratic (count 3: p0, control p1, end p2)
// or a cubic (count 4: p0, p1, p2, end p3). Points beyond the count are zero;
// a default segment has count 0. Quadratics are measured, evaluated and cut
// as the cubic they equal.
struct smoothSegment {
  ku::Point p0, p1, p2, p3;
  int count = 0;

  smoothSegment() = default;
  smoothSegment(const ku::Point& a, const ku::Point& b) : p0(a), p1(b), count(2) {}
  smoothSegment(const ku::Point& a, const ku::Point& b, const ku::Point& c) : p0(a), p1(b), p2(c), count(3) {}
  smoothSegment(const ku::Point& a, const ku::Point& b, const ku::Point& c, const ku::Point& d)
      : p0(a), p1(b), p2(c), p3(d), count(4) {}

  ku::Point& at(int i) { return i == 0 ? p0 : i == 1 ? p1 : i == 2 ? p2 : p3; }
  const ku::Point& at(int i) const { return i == 0 ? p0 : i == 1 ? p1 : i == 2 ? p2 : p3; }
  // p[count - 1]; p0 for counts below 1.
  const ku::Point& end() const { return at(count > 0 && count <= 4 ? count - 1 : 0); }
  ku::Point& end() { return at(count > 0 && count <= 4 ? count - 1 : 0); }

  // Length of the control polygon.
  double len() const;
  // Arc length (10 Simpson steps for curves).
  double length() const;
  ku::Point point(double t) const;
  // Unit tangent at t; a line's direction whatever t.
  ku::Point direction(double t) const;
  // Parameter of the point nearest to q.
  double time(const ku::Point& q) const;
  // The part between t1 and t2: a cubic for curves, a line for lines, a
  // zero segment for any other count.
  smoothSegment seg(double t1, double t2) const;
  // The end tangent line; a zero-length control falls back to the one
  // before it.
  QLineF l1() const;
  bool flat(double tolerance) const;
  // Continues the path from its current point (taken as p0).
  void addToPath(QPainterPath& path) const;
};

using SegmentList = std::vector<smoothSegment>;

// Empties the list and fills it from the contour's nodes.
void contourToSegments(SegmentList& list, const ku::Contour& contour);
// Removes pieces whose control polygon is shorter than 5 units (their
// neighbours meet at the chord's midpoint) and straightens flat ones.
void cleanSegments(SegmentList& list);
// Appends the list to the contour as nodes: a move, then each piece's
// controls and end point. Runs of quadratics that share an implied on-curve
// point are written as runs of off-curve points.
void segmentsToContour(const SegmentList& list, ku::Contour& contour);

}  // namespace effects
