#pragma once

// Fonts built in the model for the glyph drawing tests.

#include <QImage>
#include <QString>

#include <initializer_list>
#include <ostream>
#include <string>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/object.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "qstringprint.h"

namespace fixtures {

// An empty font of 1000 units per em in a package.
inline ku::Package makePackage(double unitsPerEm = 1000) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.unitsPerEm = unitsPerEm;
  return ku::Package(style.get(), font.get());
}

// A new glyph owned by the package's font; the glyph maps are rebuilt.
inline ku::Glyph* addGlyph(ku::Package& package, const std::string& name) {
  auto* glyph = new ku::Glyph;
  glyph->name = name;
  glyph->advance = ku::Point(600, 0);
  package.font->glyphs.push_back(glyph);
  package.font->rebuildGlyphMaps();
  return glyph;
}

// A closed rectangle (x0, y0)-(x1, y1), counter-clockwise.
inline ku::Contour rectangle(double x0, double y0, double x1, double y1) {
  ku::Contour c;
  c.nodes = {ku::Node(ku::Node::Move, x0, y0), ku::Node(ku::Node::Line, x1, y0), ku::Node(ku::Node::Line, x1, y1),
             ku::Node(ku::Node::Line, x0, y1)};
  return c;
}

// A shape of one rectangle filled with the colour (opaque black by default).
inline ku::Shape rectangleShape(double x0, double y0, double x1, double y1,
                                ku::Color fill = ku::Color(0, 0, 0, 1)) {
  ku::Shape s;
  s.body.color = fill;
  s.contours.push_back(rectangle(x0, y0, x1, y1));
  return s;
}

// Appends the shape to the glyph's layer of that name (made when missing).
inline ku::Layer& addShape(ku::Glyph* glyph, const ku::Shape& shape, const std::string& layer = "Body") {
  ku::KumoData* kumo = glyph->kumoData();
  ku::Layer* target = kumo->findLayer(layer);
  if (!target || target->name != layer) {
    kumo->editLayers().emplace_back(layer);
    target = &kumo->editLayers().back();
  }
  target->shapes.push_back(shape);
  kumo->updated();
  return *target;
}

// The bounding box of the pixels whose alpha is above the threshold;
// empty for an image without such pixels.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive pixel columns and rows
  bool empty() const { return x1 < x0; }
};

inline InkBox inkBox(const QImage& source, int threshold = 0) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  InkBox box;
  bool any = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) <= threshold) continue;
      if (!any) box = {x, y, x, y};
      any = true;
      box.x0 = std::min(box.x0, x);
      box.x1 = std::max(box.x1, x);
      box.y0 = std::min(box.y0, y);
      box.y1 = std::max(box.y1, y);
    }
  return box;
}

}  // namespace fixtures
