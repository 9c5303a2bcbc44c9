#include "model/shape.h"
#include "model/bboxengine.h"

#include "model/outlineservices.h"
#include "model/transfer.h"

#include <cmath>
#include <utility>

namespace ku {

void Shape::initDefaults() {
  pen = Brush(Brush::None, Point(1, 1), Color(0, 0, 0, 0));
  body = Brush(Brush::Solid, Point(1, 1), Color(0, 0, 0, 1));
  opacity = 1.0;
}

Shape::Shape(const Shape& a, const Shape& b, int mode, double t, double ty) {
  initDefaults();
  if (a.contours.size() != b.contours.size()) return;
  contours.reserve(a.contours.size());
  for (std::size_t i = 0; i < a.contours.size(); ++i) contours.emplace_back(a.contours[i], b.contours[i], mode, t, ty);
}

Shape::Shape(const Shape& a, const Shape& b, double t, double ty) {
  initDefaults();
  Shape other(b);
  blendShapes(*this, a, other, t, ty);
}

Contour& Shape::addContour(const Contour& c) {
  contours.push_back(c);
  return contours.back();
}

Contour& Shape::addContour(Contour&& c) {
  contours.push_back(std::move(c));
  return contours.back();
}

void Shape::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  matrix.multiply(m);
}

Shape Shape::transformed(const Matrix& m) const {
  Shape s(*this);
  s.transform(m);
  return s;
}

Rect Shape::boundingBox(bool exact) const {
  Rect box;
  // The exact boxes of several contours are worked out together: most
  // glyphs' inner contours then need no walk of their curves.
  if (!exact || contours.size() < 2 || !exactContoursBox(contours.data(), contours.size(), box)) {
    box = Rect();
    for (const Contour& c : contours) {
      if (exact && c.open) continue;
      box.unite(c.boundingBox(exact));
    }
  }
  if (pen.kind != Brush::None && box.isValid()) {
    const double half = std::sqrt(pen.size.x * pen.size.x + pen.size.y * pen.size.y) / 2.0;
    box.x0 -= half;
    box.y0 -= half;
    box.x1 += half;
    box.y1 += half;
  }
  if (!picture.isEmpty()) box.unite(Rect(0, 0, picture.width(), picture.height()));
  return box;
}

double Shape::area() const {
  double sum = 0.0;
  for (const Contour& c : contours)
    if (!c.open) sum += c.area();
  return sum;
}

unsigned Shape::nodesCount() const {
  unsigned n = 0;
  for (const Contour& c : contours) n += static_cast<unsigned>(c.nodes.size());
  return n;
}

unsigned Shape::closedContoursCount() const {
  unsigned n = 0;
  for (const Contour& c : contours)
    if (!c.open) ++n;
  return n;
}

void Shape::reverse() {
  for (Contour& c : contours) c.reverse();
}

bool Shape::detectSmooth() {
  bool changed = false;
  for (Contour& c : contours) changed = c.detectSmooth() || changed;
  return changed;
}

bool Shape::detectExtremes() {
  bool changed = false;
  for (Contour& c : contours) changed = c.detectExtremes() || changed;
  return changed;
}

void Shape::transfer(Transfer* t) const {
  if (!t || !t->shape_begin(name, static_cast<int>(contours.size()), !picture.isEmpty())) return;
  t->shape_pen(pen);
  t->shape_body(body);
  if (!matrix.isIdentity()) matrix.transfer(t);
  if (opacity != 1.0) t->opacity(opacity);
  if (!picture.isEmpty()) t->picture(picture);
  for (const Contour& c : contours) c.transfer(t);
  t->shape_end();
}

}  // namespace ku
