#pragma once

// Small fonts built in memory for the effect tests.

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"

namespace effectfixtures {

// Straight segments through the points, counter-clockwise when listed so.
inline ku::Contour polygon(std::initializer_list<ku::Point> points) {
  ku::Contour c;
  bool first = true;
  for (const ku::Point& p : points) {
    c.nodes.emplace_back(first ? ku::Node::Move : ku::Node::Line, p);
    first = false;
  }
  return c;
}

inline ku::Contour square(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A font of the given units per em and family, without glyphs.
inline ku::Package makeFont(double unitsPerEm, const std::string& family = "Test Sans",
                            const std::string& weight = "Regular", double weightClass = 400) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.init(unitsPerEm);
  style->names.family = family;
  style->names.weight = weight;
  style->names.width = "Normal";
  style->names.slope = "Plain";
  style->metrics.weightClass = weightClass;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  return ku::Package(style.get(), font.get());
}

// Appends a glyph with one shape of the contours (none: no outline data).
inline ku::Glyph* addGlyph(const ku::Package& package, const std::string& name, std::uint32_t code,
                           double advance, const std::vector<ku::Contour>& contours = {}) {
  auto* g = new ku::Glyph;
  g->name = name;
  if (code) g->addUnicode(code);
  g->advance = ku::Point(advance, 0);
  if (!contours.empty()) {
    ku::Shape shape;
    for (const ku::Contour& c : contours) shape.addContour(c);
    g->kumoData()->addShape(shape);
  }
  package.font->glyphs.push_back(g);
  package.font->rebuildGlyphMaps();
  return g;
}

// The first "Body" shape of the glyph, or null.
inline const ku::Shape* bodyShape(const ku::Glyph* g) {
  const ku::KumoData* data = g ? g->findKumoData() : nullptr;
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  return body && !body->shapes.empty() ? &body->shapes.front() : nullptr;
}

// Every glyph's name, advance and outline points (under the shape matrices)
// as text, to compare two results.
inline std::string dump(const ku::Font& font) {
  std::ostringstream out;
  out.precision(10);
  for (const ku::Glyph* g : font.glyphs) {
    if (!g) continue;
    out << g->name << ' ' << g->advance.x << ' ' << g->mark << ':';
    for (const ku::Component& c : g->components)
      out << " [" << c.baseName << ' ' << c.matrix.a << ' ' << c.matrix.d << ' ' << c.matrix.e << ' ' << c.matrix.f << ']';
    if (const ku::KumoData* data = g->findKumoData()) {
      for (const ku::Layer& layer : data->layers()) {
        out << " <" << layer.name << '>';
        for (const ku::Shape& shape : layer.shapes) {
          out << " {" << shape.body.color.red << ',' << shape.body.color.green << ',' << shape.body.color.blue;
          for (const ku::Contour& c : shape.contours) {
            out << " (";
            for (const ku::Node& n : c.nodes) {
              const ku::Point p = shape.matrix.map(n.point);
              out << ' ' << int(n.kind) << ' ' << p.x << ' ' << p.y;
            }
            out << ')';
          }
          out << '}';
        }
      }
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace effectfixtures
