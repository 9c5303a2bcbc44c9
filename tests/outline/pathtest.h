#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "outline/geometry.h"
#include "outline/pathengine.h"

// Small builders and readers of engine paths for the tests.
namespace pathtest {

using outline::Pt;

// Closed polygons, one per contour, drawn in the order given.
inline outline::ApuPath* polygons(outline::Engine& e, const std::vector<std::vector<Pt>>& contours) {
  outline::ApuPath* p = outline::newPath(e);
  for (const auto& c : contours) {
    outline::pathMoveTo(e, p, c[0].x, c[0].y);
    for (std::size_t i = 1; i < c.size(); ++i) outline::pathLineTo(e, p, c[i].x, c[i].y);
    outline::pathClosePath(e, p);
  }
  return p;
}

// Counter-clockwise square (interior on the left, y up).
inline std::vector<Pt> square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
// Clockwise square (interior on the right).
inline std::vector<Pt> squareCw(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// The contours of a path in list order, each as its end points (start
// first, the closing point not repeated).
inline std::vector<std::vector<Pt>> vertices(const outline::ApuPath* p) {
  std::vector<std::vector<Pt>> out;
  for (const outline::ApuContour* c = p ? p->first : nullptr; c; c = c->next) {
    std::vector<Pt> v;
    for (const outline::ApuSegment* s = c->first; s; s = s->next) v.push_back(s->p);
    if (v.size() > 1 && v.back() == v.front()) v.pop_back();
    out.push_back(v);
  }
  return out;
}

// Twice the signed area of the path, curves flattened (positive for
// interior on the left).
inline double area(const outline::ApuPath* p) {
  double a = 0;
  for (const outline::ApuContour* c = p ? p->first : nullptr; c; c = c->next) {
    const outline::ApuSegment* prev = c->first;
    for (const outline::ApuSegment* s = prev->next; s; prev = s, s = s->next) {
      const outline::Bez q = outline::segmentCurve(prev, s);
      Pt last = q.p0;
      for (int i = 1; i <= 32; ++i) {
        const Pt n = outline::pointAt(q, i / 32.0);
        a += last.x * n.y - n.x * last.y;
        last = n;
      }
    }
  }
  return a;
}

inline std::string describe(const std::vector<std::vector<Pt>>& contours) {
  std::string s;
  for (const auto& c : contours) {
    s += "[";
    for (const Pt& p : c) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    s += "]";
  }
  return s;
}

}  // namespace pathtest
