#pragma once

#include "model/namehandle.h"
#include "model/point.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ku {

// One point of a contour with its role. Segment kinds follow from the node
// kinds: cubic controls followed by an on-curve node form a cubic segment, an
// off-curve node between on-curve nodes a quadratic one, consecutive
// off-curve nodes imply on-curve midpoints (TrueType rules), and two on-curve
// nodes in a row a straight segment.
class Node {
public:
  enum Kind : std::uint8_t {
    Move = 0,   // first point of a sub-path
    Line = 1,   // on-curve point (end of a cubic when two controls precede it)
    Off = 2,    // quadratic off-curve point
    Cubic = 3,  // cubic control point
  };
  // Bits of `extremes`.
  static constexpr std::uint8_t kHorizontalExtreme = 1;  // neighbours share its y
  static constexpr std::uint8_t kVerticalExtreme = 2;    // neighbours share its x

  // The point first and the small fields after it: a node is 24 bytes,
  // and outlines of big fonts hold millions of them.
  Point point;
  Kind kind = Move;
  bool smooth = false;
  std::uint8_t extremes = 0;
  NameHandle name;  // hints link to nodes by name

  Node() = default;
  Node(Kind k, const Point& p) : point(p), kind(k) {}
  Node(Kind k, double x, double y) : point(x, y), kind(k) {}

  bool isControl() const { return kind == Off || kind == Cubic; }
  bool operator==(const Node&) const = default;
};

static_assert(sizeof(Node) == 24 && std::is_trivially_copyable_v<Node>);

// Feeds the nodes to `sink` as the segments a Transfer receives: a cubic's
// two controls wait for its end point, and a curve still held at the next
// move or at the end closes its subpath back to the start. `onClose` runs
// just before such a closing curve, `onNode` after every node. A
// contour's replay and its exact box both read the nodes this way.
template <class Sink, class OnClose, class OnNode>
void replaySegments(const Node* nodes, std::size_t count, Sink& sink, OnClose onClose, OnNode onNode) {
  int held = 0;
  Point c1, c2, start;
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = nodes[i];
    if (i == 0 || node.kind == Node::Move) {
      if (held == 2) {
        onClose();
        sink.curve(c1, c2, start, false);
      }
      held = 0;
      sink.move(node.point, false);
      start = node.point;
    } else if (node.kind == Node::Line) {
      if (held == 2)
        sink.curve(c1, c2, node.point, false);
      else
        sink.line(node.point, false);
      held = 0;
    } else if (node.kind == Node::Off) {
      sink.off(node.point, false);
      held = 0;
    } else if (node.kind == Node::Cubic) {
      if (held == 0) {
        c1 = node.point;
        held = 1;
      } else {
        c2 = node.point;
        held = 2;
      }
    }
    onNode(node);
  }
  if (held == 2) {
    onClose();
    sink.curve(c1, c2, start, false);
  }
}

}  // namespace ku
