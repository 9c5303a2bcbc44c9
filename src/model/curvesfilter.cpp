#include "model/curvesfilter.h"

void makeCurves::yield(const ku::Curve& c) {
  if (target) target->curve(c.p1, c.p2, c.p3, false);
}

void makeCurves::yield(const ku::Point& p) {
  if (target) target->line(p, false);
}

CurvesFilter::CurvesFilter(ku::Transfer* nextTransfer, double tolerance)
    : ku::Filter(nextTransfer), converter(nextTransfer) {
  converter.reset();
  converter.tolerance = tolerance;
}

bool CurvesFilter::contour_begin(bool open, int /*count*/) { return !open; }

void CurvesFilter::move(const ku::Point& p, bool flag) {
  if (next) next->move(p, flag);
  converter.start(p);
}

void CurvesFilter::line(const ku::Point& p, bool /*flag*/) { converter.push(p, true); }

void CurvesFilter::off(const ku::Point& p, bool /*flag*/) { converter.push(p, false); }

void CurvesFilter::curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) {
  if (next) next->curve(c1, c2, p, flag);
}

void CurvesFilter::contour_end() {
  converter.finish();
  if (next) next->contour_end();
}
