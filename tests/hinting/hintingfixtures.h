#pragma once

// Small outlines and runners for the hinting tests.

#include <initializer_list>
#include <string>
#include <utility>

#include "hinting/autohintglyphmarwick.h"
#include "hinting/hintlisting.h"
#include "model/contour.h"
#include "model/layer.h"

// A closed polygon through the points, as line nodes.
inline ku::Contour polygon(std::initializer_list<std::pair<double, double>> points) {
  ku::Contour c;
  bool first = true;
  for (const auto& [x, y] : points) {
    c.nodes.emplace_back(first ? ku::Node::Move : ku::Node::Line, x, y);
    first = false;
  }
  return c;
}

inline ku::Contour box(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline ku::Layer layerOf(std::initializer_list<ku::Contour> contours) {
  ku::Layer layer("Body");
  for (const ku::Contour& c : contours)
    layer.addContour(c);
  return layer;
}

// The hints and commands the outline autohinter makes for the layer.
inline std::string hintLayer(const ku::Layer& layer, const ku::Options::T1Autohint& options = {},
                             std::initializer_list<ku::Zone> zones = {}) {
  HintListing listing;
  AutohintGlyphMarwick hinter(options, nullptr);
  for (const ku::Zone& z : zones)
    z.transfer(&hinter, true, false);
  hinter.hinting_end();
  hinter.setTransfer(&listing);
  layer.transfer(&hinter);
  hinter.run(true, true);
  return listing.text;
}
