#include "model/bboxengine.h"

#include <algorithm>
#include <cmath>

using ku::Curve;
using ku::Point;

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
  if (offPending_) {
    // Two off-curve points in a row imply an on-curve point between them.
    const Point mid = (current_ + p) * 0.5;
    processQuadratic(quadStart_, current_, mid);
    quadStart_ = mid;
  } else {
    quadStart_ = current_;
    offPending_ = true;
  }
  current_ = p;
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
  constexpr int kStepCap = 8;
  // Room the stepping and flattening write before anything reads it: left
  // unset, as setting it for every curve costs much of a curve's
  // walk.
  union Room {
    Room() {}
    Point points[kStepCap];
  } room;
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
