#pragma once

#include "model/curve.h"
#include "model/matrix.h"
#include "model/namehandle.h"
#include "model/node.h"
#include "model/rect.h"

#include <vector>

namespace ku {

class Transfer;

// One path of an outline. A closed contour's last node joins its first.
class Contour {
public:
  NameHandle name;
  bool open = false;
  std::vector<Node> nodes;

  Contour() { init(); }
  explicit Contour(bool isOpen) {
    init();
    open = isOpen;
  }
  // Blend of two contours of the same structure: mode 0 interpolates x by t
  // and y by ty; any other mode keeps segment directions (weight t). Contours
  // with different node counts give a closed contour without nodes.
  Contour(const Contour& a, const Contour& b, int mode, double t, double ty);

  void init() { open = false; }

  // Replays the contour as contour_begin, move/line/off/curve/closepath,
  // node_name and contour_end events.
  void transfer(Transfer* t) const;
  void transform(const Matrix& m);
  Contour transformed(const Matrix& m) const;
  // exact false: the box of all node points. exact true: the box of the
  // flattened outline; open contours give an empty box.
  Rect boundingBox(bool exact) const;
  bool hasCubic() const;
  Point averagePoint() const;
  // Twice the signed area of the control polygon (positive counter-clockwise
  // in y-up coordinates); 0 for open contours.
  double area() const;
  bool contains(const Point& p, bool nonZero) const;
  bool detectSmooth();
  bool detectExtremes();
  bool closeIfEndsMeet();
  void reverse();
  // How many nodes reverse() would add (1), remove (-1) or neither (0),
  // without reversing: counting a reversed outline's nodes needs no copy.
  int reversedNodesChange() const;
  // Calls f(point, kind, first) for the nodes reverse() would leave, in
  // their order, reading the nodes in place.
  template <class F>
  void forEachReversedNode(F&& f) const;
  // Calls f(point, kind, first) for the nodes as they stand, or, when
  // `reversed`, for those reverse() would leave (forEachReversedNode).
  template <class F>
  void forEachNode(bool reversed, F&& f) const;

  bool operator==(const Contour&) const = default;

private:
  // Where a reversal's ends come from: the reversed contour starts at the
  // closing line's node (else at a new node on the start point), and ends
  // with the stored start as a line (else the start is not repeated).
  struct ReversedEnds {
    bool startsAtLast, endsAtFirst;
  };
  // For two or more nodes.
  ReversedEnds reversedEnds() const {
    const bool offAfterStart = nodes[1].kind == Node::Off;
    if (nodes.back().kind == Node::Line)
      return {true, !(offAfterStart && nodes.back().point == nodes.front().point)};
    return {false, !offAfterStart};
  }
};

template <class F>
void Contour::forEachReversedNode(F&& f) const {
  const std::size_t count = nodes.size();
  if (count < 2) {
    if (count == 1) f(nodes[0].point, nodes[0].kind, true);
    return;
  }
  const ReversedEnds ends = reversedEnds();
  std::size_t i = count - 1;
  if (ends.startsAtLast) --i;
  f(ends.startsAtLast ? nodes.back().point : nodes.front().point, Node::Move, true);
  for (; i >= 1; --i) f(nodes[i].point, nodes[i].kind, false);
  if (ends.endsAtFirst) f(nodes.front().point, Node::Line, false);
}

template <class F>
void Contour::forEachNode(bool reversed, F&& f) const {
  if (reversed) {
    forEachReversedNode(f);
    return;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) f(nodes[i].point, nodes[i].kind, i == 0);
}

// Flattens the cubic (step cap 10) and appends its points after the start,
// skipping a point equal to the last one appended.
void appendCurvePoints(std::vector<Point>& points, const Curve& curve);

// Position of a blended node from its incoming and outgoing segments in the
// two outlines (see Contour's blending constructor for the modes).
Point blendNodePoint(const Vector& aIn, const Vector& aOut, const Vector& bIn, const Vector& bOut, int mode,
                     double t, double ty);

}  // namespace ku
