#pragma once

#include <ostream>
#include <vector>

#include "model/curve.h"
#include "model/point.h"

namespace ku {

// Developer trace of the curve converters: one line per point pushed and per
// piece handed out. Null (silent) unless a developer points it at a stream.
extern std::ostream* curveTrace;

// Turns a stream of on-curve and off-curve outline points (TrueType-style
// quadratic runs, where two consecutive off-curve points imply the on-curve
// point half-way between them) into straight segments and cubic curves. Each
// run becomes one cubic when that is accurate enough, otherwise it is split.
//
// Use: reset once, then per contour start, push every further point, finish.
class ToCurve {
public:
  static constexpr double kDefaultTolerance = 3.0;

  // Largest squared distance, in font units, that the fit test accepts.
  double tolerance = kDefaultTolerance;

  ToCurve();

  // A cubic segment whose p0 is the current point.
  virtual void yield(const Curve& c) = 0;
  // A straight segment from the current point to p.
  virtual void yield(const Point& p) = 0;
  // Starts a contour at p; hands nothing out (the caller forwards the move).
  virtual void start(const Point& p);
  // Ends the contour, closing a pending run back to the contour's first point.
  virtual void finish();

  // Empties the pending run and restores the default tolerance.
  void reset();
  // The next outline point of the contour.
  void push(const Point& p, bool onCurve);

protected:
  ~ToCurve() = default;

private:
  static constexpr std::size_t kBufferBlock = 256;

  void deliver(const Curve& c, const char* how);
  bool joinTwo();
  bool leastSquares();
  void approximate();
  // Does the candidate cubic, scaled by `scale`, follow the pending run?
  bool runFits(const Curve& candidate, double scale) const;

  Point first;
  // buffer[0] is the last on-curve point, buffer[1..count-1] the off-curve
  // points received since; buffer[count] holds the closing on-curve point
  // while a run is being fitted.
  std::vector<Point> buffer;
  int count = 0;
};

}  // namespace ku
