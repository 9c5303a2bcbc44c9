#pragma once

#include "model/namehandle.h"
#include "model/point.h"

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

}  // namespace ku
