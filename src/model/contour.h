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

  bool operator==(const Contour&) const = default;
};

// Flattens the cubic (step cap 10) and appends its points after the start,
// skipping a point equal to the last one appended.
void appendCurvePoints(std::vector<Point>& points, const Curve& curve);

// Position of a blended node from its incoming and outgoing segments in the
// two outlines (see Contour's blending constructor for the modes).
Point blendNodePoint(const Vector& aIn, const Vector& aOut, const Vector& bIn, const Vector& bOut, int mode,
                     double t, double ty);

}  // namespace ku
