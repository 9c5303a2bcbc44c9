#pragma once

#include "model/curve.h"
#include "model/point.h"

namespace ku {

// Turns outline segments into the points of a TrueType quadratic outline:
// off-curve points and on-curve points, two consecutive off-curve points
// implying the on-curve point half-way between them. Every converted cubic
// ends with its own end point on-curve.
class ToSpline {
public:
  // Largest squared distance, in font units, that the fit test accepts.
  static constexpr double kTolerance = 2.0;

  // The last on-curve point handed out.
  Point last;

  // The next point of the quadratic outline.
  virtual void yield(const Point& p, bool onCurve) = 0;
  // Starts a contour at p and hands it out on-curve.
  virtual void start(const Point& p);
  // A straight segment to p; nothing when p is the current point.
  virtual void lineTo(const Point& p);
  // One cubic segment starting at the current point.
  virtual void curveTo(const Curve& c);
  // Ends the contour.
  virtual void finish() = 0;

protected:
  ~ToSpline() = default;

private:
  void fitGeneral(const Curve& c);
};

}  // namespace ku
