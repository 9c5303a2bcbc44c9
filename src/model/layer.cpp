/*
 * Queries add up or scan the layer's shapes and hints in list order. A new contour lands in the
 * front shape, and a transform is handed on to the shapes. The replay sends the shapes and then
 * the marks to a Transfer, between layer_begin and layer_end.
 */
#include "model/layer.h"

#include "model/transfer.h"

#include <algorithm>
#include <utility>

namespace ku {

void Layer::initDefaults() {
  firstFlag = true;
  secondFlag = false;
  thirdFlag = false;
  opacity = 1.0;
}

Contour& Layer::addContour(const Contour& c) {
  // front() needs at least one shape, so an empty layer gets a default one first.
  if (shapes.empty()) shapes.emplace_back();
  return shapes.front().addContour(c);
}

Contour& Layer::addContour(Contour&& c) {
  if (shapes.empty()) shapes.emplace_back();
  return shapes.front().addContour(std::move(c));
}

void Layer::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  for (Shape& s : shapes) s.transform(m);
}

Rect Layer::boundingBox(bool exact) const {
  Rect box;
  for (const Shape& s : shapes) {
    const Rect b = s.boundingBox(exact);
    if (!b.isValid()) continue;
    box.unite(b.transformed(s.matrix));
  }
  return box;
}

unsigned Layer::nodesCount() const {
  unsigned n = 0;
  for (const Shape& s : shapes) n += s.nodesCount();
  return n;
}

int Layer::closedContoursCount() const {
  int n = 0;
  for (const Shape& s : shapes) n += static_cast<int>(s.closedContoursCount());
  return n;
}

unsigned Layer::countPictures() const {
  return static_cast<unsigned>(
      std::count_if(shapes.begin(), shapes.end(), [](const Shape& s) { return !s.picture.isEmpty(); }));
}

bool Layer::hasPictures() const { return countPictures() > 0; }

bool Layer::hasColors() const {
  return std::any_of(shapes.begin(), shapes.end(), [](const Shape& s) {
    // One differing property is enough: a black shape at opacity 0.5 already counts as coloured.
    const bool plain = s.body.kind == Brush::Solid && s.body.color == Color(0, 0, 0, 1) &&
                       s.pen.kind == Brush::None && s.opacity == 1.0;
    return !plain;
  });
}

int Layer::countHints(bool horizontal) const {
  return static_cast<int>(
      std::count_if(hints.begin(), hints.end(), [&](const Hint& h) { return h.horizontal == horizontal; }));
}

void Layer::removeHints(bool horizontal) {
  std::erase_if(hints, [&](const Hint& h) { return h.horizontal == horizontal; });
}

int Layer::findHint(const Hint& hint) const {
  for (std::size_t i = 0; i < hints.size(); ++i) {
    const Hint& h = hints[i];
    // The stored hint decides how to match, and direction is not compared. An unlinked stored hint
    // at position 100 with width 20 also matches a linked hint with those numbers, but a linked
    // stored hint does not match an unlinked one.
    const bool match = h.firstNode.empty()
                           ? h.position == hint.position && h.width == hint.width
                           : !hint.firstNode.empty() && h.firstNode == hint.firstNode && h.secondNode == hint.secondNode;
    if (match) return static_cast<int>(i);
  }
  return -1;
}

int Layer::findNodeIndex(const std::string& nodeName) const {
  // No node can carry a text that no name holds.
  const auto wanted = NameHandle::find(nodeName);
  if (!wanted) return -1;
  int index = 0;
  for (const Shape& s : shapes)
    for (const Contour& c : s.contours)
      for (const Node& n : c.nodes) {
        // index holds the number of nodes already passed: with shapes of 4 and 3 nodes, the second
        // node of the second shape gives 5.
        if (n.name == *wanted) return index;
        ++index;
      }
  return -1;
}

void Layer::transfer(Transfer* t) const {
  // When layer_begin returns false the whole layer is skipped, layer_end included.
  if (!t || !t->layer_begin(name, firstFlag, secondFlag, static_cast<int>(shapes.size()))) return;
  if (!matrix.isIdentity()) matrix.transfer(t);
  if (opacity != 1.0) t->opacity(opacity);
  for (const Shape& s : shapes) s.transfer(t);
  for (const Guide& g : guides) g.transfer(t);
  for (const Hint& h : hints) h.transfer(t);
  for (const Anchor& a : anchors) t->anchor(a.x, a.y, a.name, Color(static_cast<double>(a.color)));
  t->layer_end();
}

}  // namespace ku
