#pragma once

#include "model/matrix.h"
#include "model/namehandle.h"

namespace ku {

class Transfer;

// A stem hint. Horizontal hints measure y. A hint whose first node name is
// set is linked to named outline nodes; an unlinked one is known by position
// and width alone. Ghost hints follow the PostScript convention: an unlinked
// horizontal hint of width -20 marks a single top edge at its position, of
// width -21 a single bottom edge at position - 21; a linked hint without a
// second node name is a ghost too.
class Hint {
public:
  static constexpr double kGhostTop = -20.0;
  static constexpr double kGhostBottom = -21.0;

  double position = 0.0;
  double width = 0.0;
  NameHandle name;
  NameHandle firstNode;
  NameHandle secondNode;
  bool horizontal = false;

  Hint() = default;
  Hint(NameHandle first, NameHandle second, bool isHorizontal)
      : firstNode(first), secondNode(second), horizontal(isHorizontal) {}
  // An unlinked hint.
  Hint(double pos, double w, bool isHorizontal) : position(pos), width(w), horizontal(isHorizontal) {}
  Hint(const Hint&) = default;
  Hint& operator=(const Hint&) = default;

  bool isLinked() const { return !firstNode.empty(); }
  bool isGhost() const;
  // Low and high edge of the stem. For a single-edge ghost only `low` is set
  // (to that edge) and the result is true.
  bool edges(double& low, double& high) const;
  // The closed intervals spanned by the two hints intersect.
  bool overlaps(const Hint& other) const;
  void transform(const Matrix& m);
  Hint transformed(const Matrix& m) const;
  // The same stem seen from its other edge.
  void reverse();
  // Sends hint(position, width, horizontal).
  void transfer(Transfer* t) const;

  bool operator==(const Hint&) const = default;
};

// [min(a, b), max(a, b)] and [min(c, d), max(c, d)] intersect, with the ends
// truncated toward zero to integers.
bool rangesOverlap(double a, double b, double c, double d);

}  // namespace ku
