#pragma once

#include "model/curves/tocurve.h"
#include "model/filter.h"

// The converter inside CurvesFilter: hands the straight segments and cubic
// curves it makes to the target Transfer as line and curve events.
class makeCurves : public ku::ToCurve {
public:
  explicit makeCurves(ku::Transfer* targetTransfer = nullptr) : target(targetTransfer) {}
  ~makeCurves() = default;

  void yield(const ku::Curve& c) override;
  void yield(const ku::Point& p) override;

  ku::Transfer* target;  // not owned
};

// Turns quadratic outline events into cubic ones on their way to the next
// Transfer (a PostScript autohinter). Per closed contour the next Transfer
// receives move, then only line, curve and node_name events, then
// contour_end; open contours are refused. Everything outside contours is
// forwarded unchanged, except what ku::Filter swallows.
class CurvesFilter : public ku::Filter {
public:
  CurvesFilter(ku::Transfer* nextTransfer, double tolerance = ku::ToCurve::kDefaultTolerance);
  ~CurvesFilter() override = default;

  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void contour_end() override;

  makeCurves converter;
};
