#pragma once

#include "model/anchor.h"
#include "model/guide.h"
#include "model/hint.h"
#include "model/hintcommand.h"
#include "model/matrix.h"
#include "model/point.h"
#include "model/rect.h"
#include "model/shape.h"

#include <string>
#include <vector>

namespace ku {

class TrueTypeData;
class Transfer;

// One named drawing plane of a glyph's outline data: its shapes and the
// marks of that plane (guides, hints, hint commands, anchors). "Body" is the
// outline that writers export, "Mask" a background layer.
class Layer {
public:
  std::string name;
  Matrix matrix;  // applied after each shape's own matrix
  double opacity = 1.0;
  // Counts as glyph content in the non-exact queries; sent with layer_begin.
  bool firstFlag = true;
  // Sent with layer_begin; nothing in the model reads it.
  bool secondFlag = false;
  // Not the glyph's own drawing ("Mask", set-aside or variation outlines);
  // not replayed.
  bool thirdFlag = false;
  Point referencePoint;
  std::vector<Shape> shapes;
  std::vector<Guide> guides;
  std::vector<Hint> hints;
  std::vector<HintCommand> hintCommands;
  std::vector<Anchor> anchors;

  Layer() { initDefaults(); }
  explicit Layer(const std::string& layerName) : name(layerName) { initDefaults(); }
  Layer(const Layer&) = default;
  Layer(Layer&&) = default;
  Layer& operator=(const Layer&) = default;
  Layer& operator=(Layer&&) = default;

  void initDefaults();

  // Appends a copy to the first shape (a default shape is created when there
  // is none); the reference stays valid until the next addition.
  Contour& addContour(const Contour& c);
  Contour& addContour(Contour&& c);
  // Every shape's matrix becomes shape matrix followed by m; the layer's own
  // matrix and its marks stay.
  void transform(const Matrix& m);
  // Union of the shape boxes mapped through their own matrices; the layer's
  // matrix is not applied.
  Rect boundingBox(bool exact) const;
  unsigned nodesCount() const;
  int closedContoursCount() const;
  unsigned countPictures() const;
  bool hasPictures() const;
  // Whether any shape is painted other than solid opaque black without pen
  // at full opacity.
  bool hasColors() const;
  int countHints(bool horizontal) const;
  void removeHints(bool horizontal);
  // Linked hints match by node names, unlinked ones by position and width.
  int findHint(const Hint& hint) const;
  // Index of the first node with that name, counting every node of every
  // contour of every shape from 0; -1 when none.
  int findNodeIndex(const std::string& nodeName) const;
  // Replaces the shapes by the outline of TrueType glyph data (defined with
  // the glyph data).
  void loadTrueTypeOutline(const TrueTypeData* data);
  void transfer(Transfer* t) const;
};

}  // namespace ku
