#pragma once

#include "model/point.h"

#include <cstdint>
#include <string>

namespace ku {

// One point of a contour with its role. Segment kinds follow from the node
// kinds: cubic controls followed by an on-curve node form a cubic segment, an
// off-curve node between on-curve nodes a quadratic one, consecutive
// off-curve nodes imply on-curve midpoints (TrueType rules), and two on-curve
// nodes in a row a straight segment.
class Node {
public:
  enum Kind : std::int32_t {
    Move = 0,   // first point of a sub-path
    Line = 1,   // on-curve point (end of a cubic when two controls precede it)
    Off = 2,    // quadratic off-curve point
    Cubic = 3,  // cubic control point
  };
  // Bits of `extremes`.
  static constexpr std::int32_t kHorizontalExtreme = 1;  // neighbours share its y
  static constexpr std::int32_t kVerticalExtreme = 2;    // neighbours share its x

  Kind kind = Move;
  Point point;
  bool smooth = false;
  std::string name;  // hints link to nodes by name
  std::int32_t extremes = 0;

  Node() = default;
  Node(Kind k, const Point& p) : kind(k), point(p) {}
  Node(Kind k, double x, double y) : kind(k), point(x, y) {}

  bool isControl() const { return kind == Off || kind == Cubic; }
  bool operator==(const Node&) const = default;
};

}  // namespace ku
