#include "model/bboxengine.h"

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

bool BboxEngine::insideInner(const Curve& c) const {
  if (!inner_.isValid()) return false;
  for (const Point& p : {c.p0, c.p1, c.p2, c.p3})
    if (!(p.x > inner_.x0 && p.x < inner_.x1 && p.y > inner_.y0 && p.y < inner_.y1)) return false;
  return true;
}

void BboxEngine::processCurve(const Curve& c) {
  // Every flattened point lies within a hair of the curve's hull: inside
  // the inner box it changes nothing, and most curves of a glyph are there.
  if (insideInner(c)) return;
  Point points[Curve::kMaxSteps];
  const int n = c.flatten(points, 8);
  for (int i = 0; i < n; ++i) box.add(points[i]);
}

