#pragma once

#include <vector>

#include "model/contour.h"
#include "model/node.h"
#include "model/point.h"

// Closed contours of the font model for the outline tests.
namespace contourfixtures {

// Straight segments through the points, in order.
inline ku::Contour polygon(const std::vector<ku::Point>& pts) {
  ku::Contour c;
  for (std::size_t i = 0; i < pts.size(); ++i) c.nodes.emplace_back(i ? ku::Node::Line : ku::Node::Move, pts[i]);
  return c;
}

// Counter-clockwise (y up).
inline ku::Contour square(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A circle of four cubics, counter-clockwise; clockwise when `reversed`.
inline ku::Contour circle(double cx, double cy, double r, bool reversed = false) {
  const double k = 0.5522847498 * r;
  ku::Contour c;
  c.nodes = {{ku::Node::Move, cx + r, cy},      {ku::Node::Cubic, cx + r, cy + k}, {ku::Node::Cubic, cx + k, cy + r},
             {ku::Node::Line, cx, cy + r},      {ku::Node::Cubic, cx - k, cy + r}, {ku::Node::Cubic, cx - r, cy + k},
             {ku::Node::Line, cx - r, cy},      {ku::Node::Cubic, cx - r, cy - k}, {ku::Node::Cubic, cx - k, cy - r},
             {ku::Node::Line, cx, cy - r},      {ku::Node::Cubic, cx + k, cy - r}, {ku::Node::Cubic, cx + r, cy - k}};
  if (reversed) c.reverse();
  return c;
}

}  // namespace contourfixtures
