#pragma once

#include "model/curve.h"
#include "model/rect.h"
#include "model/transfer.h"

#include <cstddef>

namespace ku {
class Contour;
class Node;
}

// Accumulates the box of the outline events it receives. Curves are
// flattened, so control points outside the curve do not widen the box; an
// off-curve point itself is never added. Only closed contours are accepted.
class BboxEngine final : public ku::Transfer {
public:
  ku::Rect box;

  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void contour_end() override;

  // Adds the flattened cubic (step cap 8) to the box.
  void processCurve(const ku::Curve& c);

  // The box of the points the engine adds as they are (moves and lines),
  // all finite; invalid when unknown (see ku::Contour::boundingBox). The
  // final box holds it, so a flattened point strictly inside it cannot
  // change the final box, and curves are stepped or flattened only as far
  // as their points may reach past it. Without it every curve is
  // flattened whole.
  void setKnown(const ku::Rect& known);

private:
  bool insideInner(const ku::Curve& c) const;
  // Strictly inside the known box or the box gathered so far: a point the
  // final box holds with room on every side, which leaves it unchanged.
  bool strictlyInside(const ku::Point& p) const;

  void processQuadratic(const ku::Point& start, const ku::Point& control, const ku::Point& end);

  ku::Point quadStart_;
  ku::Point current_;
  bool offPending_ = false;
  ku::Point pathStart_;
  ku::Rect known_;
  ku::Rect inner_;
  // Whether known_ and inner_ are valid: asked for every curve, and fixed
  // once setKnown has run.
  bool knownValid_ = false;
  bool innerValid_ = false;
};

// The box BboxEngine gathers from the replay of a closed contour with these
// nodes (engine given no known box, every curve flattened whole), to the
// last bit, worked out without flattening most curves. False, with `box`
// left undefined, for the outlines it cannot answer for that way (points not
// finite or beyond 1e150, a curve that ends where it starts); the caller
// then replays the contour through the engine.
bool exactContourBox(const ku::Node* nodes, std::size_t count, ku::Rect& box);

// The union of ku::Contour::boundingBox(true) over these contours (open
// ones and those without nodes add nothing), to the last bit, worked out
// in one go: contours inside the others' reach are not walked. False, with
// `box` left undefined, where exactContourBox would refuse one of them;
// the caller then unites the contours' own boxes.
bool exactContoursBox(const ku::Contour* contours, std::size_t count, ku::Rect& box);
