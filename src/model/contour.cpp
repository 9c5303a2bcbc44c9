#include "model/contour.h"

#include "model/bboxengine.h"
#include "model/contourflags.h"
#include "model/transfer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ku {

namespace {

// Next node of the smooth and extreme walks, and whether it was taken past a
// duplicated start point.
struct Neighbour {
  std::size_t index;
  bool pastDuplicateStart;
};

Neighbour nextNode(const std::vector<Node>& nodes, std::size_t i, std::size_t start, bool open) {
  const std::size_t n = nodes.size();
  std::size_t next;
  if (i + 1 == n)
    next = start;
  else if (nodes[i + 1].kind == Node::Move)
    next = open ? i : start;
  else
    next = i + 1;
  if (next == start && !open && i != start && start + 1 < n && nodes[i].point == nodes[start].point)
    return {start + 1, true};
  return {next, false};
}

// The extreme bit of on-curve point p between the control points a and b:
// vertical when all three share x, horizontal when they share y, else none.
std::uint8_t extremeBit(const Point& a, const Point& p, const Point& b) {
  if (a.x == p.x && b.x == p.x) return Node::kVerticalExtreme;
  if (a.y == p.y && b.y == p.y) return Node::kHorizontalExtreme;
  return 0;
}

Curve quadraticAsCubic(const Point& start, const Point& control, const Point& end) {
  return Curve(start, (start + 2.0 * control) / 3.0, (end + 2.0 * control) / 3.0, end);
}

// The box of the points the box engine adds as they are (the first node,
// moves, and lines not ending a cubic); invalid unless every one of them is
// finite, as a NaN among them would make the engine's box depend on order.
Rect knownBox(const std::vector<Node>& nodes) {
  // Rect::add's comparisons on plain corners: every point taken is finite,
  // so the box is valid from its first point on and need not be asked.
  if (nodes.empty()) return Rect();
  const Point& first = nodes[0].point;
  if (!std::isfinite(first.x) || !std::isfinite(first.y)) return Rect();
  double x0 = first.x, x1 = first.x, y0 = first.y, y1 = first.y;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    const bool added = node.kind == Node::Move || (node.kind == Node::Line && nodes[i - 1].kind != Node::Cubic);
    if (!added) continue;
    const Point& p = node.point;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Rect();
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  return Rect(x0, y0, x1, y1);
}

}  // namespace

void Contour::transfer(Transfer* t) const {
  if (!t || !t->contour_begin(open, static_cast<int>(nodes.size()))) return;
  replaySegments(nodes.data(), nodes.size(), *t, [t] { t->closepath(); }, [t](const Node& node) {
    if (!node.name.empty()) t->node_name(node.name.str());
  });
  t->contour_end();
}

void Contour::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  for (Node& node : nodes) node.point.transform(m);
}

Contour Contour::transformed(const Matrix& m) const {
  Contour c(*this);
  c.transform(m);
  return c;
}

Rect Contour::boundingBox(bool exact) const {
  if (!exact) {
    Rect box;
    for (const Node& node : nodes) box.add(node.point);
    return box;
  }
  // The replay transfer would make, fed straight to the box engine: no node
  // names turned into text. Open contours add nothing, as the engine refuses
  // them.
  if (open) return Rect();
  Rect box;
  if (exactContourBox(nodes.data(), nodes.size(), box)) return box;
  BboxEngine engine;
  engine.setKnown(knownBox(nodes));
  replaySegments(nodes.data(), nodes.size(), engine, [] {}, [](const Node&) {});
  engine.contour_end();
  return engine.box;
}

bool Contour::hasCubic() const {
  return std::any_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.kind == Node::Cubic; });
}

Point Contour::averagePoint() const {
  if (nodes.empty()) return Point();
  Point sum;
  for (const Node& node : nodes) sum += node.point;
  return sum / static_cast<double>(nodes.size());
}

double Contour::area() const {
  if (open || nodes.empty()) return 0.0;
  Point start = nodes[0].point;
  Point prev = start;
  double sum = 0.0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    if (node.kind == Node::Move) {
      sum += cross(prev, start);
      start = prev = node.point;
      continue;
    }
    sum += cross(prev, node.point);
    prev = node.point;
  }
  if (prev != start) sum += cross(prev, start);
  return sum;
}

bool Contour::contains(const Point& p, bool nonZero) const {
  if (nodes.empty()) return false;
  std::vector<Point> ring;
  ring.reserve(nodes.size() * 10);
  ring.push_back(nodes[0].point);

  bool quad = false, cubic = false;
  int controls = 0;
  Point segStart, q1, c1, c2;
  auto finishAt = [&](const Point& end) {
    if (quad)
      appendCurvePoints(ring, quadraticAsCubic(segStart, q1, end));
    else if (cubic)
      appendCurvePoints(ring, Curve(segStart, c1, controls == 2 ? c2 : c1, end));
    else
      return false;
    quad = cubic = false;
    controls = 0;
    return true;
  };

  Point prev = nodes[0].point;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    switch (node.kind) {
      case Node::Line:
        if (!finishAt(node.point)) ring.push_back(node.point);
        break;
      case Node::Off:
        if (quad) {
          const Point mid = (q1 + node.point) * 0.5;
          appendCurvePoints(ring, quadraticAsCubic(segStart, q1, mid));
          segStart = mid;
        } else {
          cubic = false;
          controls = 0;
          quad = true;
          segStart = prev;
        }
        q1 = node.point;
        break;
      case Node::Cubic:
        if (!cubic) {
          cubic = true;
          segStart = prev;
          c1 = node.point;
          controls = 1;
        } else {
          c2 = node.point;
          controls = 2;
        }
        break;
      case Node::Move:
        break;
    }
    prev = node.point;
  }
  if (!finishAt(nodes[0].point) && nodes.back().point != nodes[0].point) ring.push_back(nodes[0].point);
  ring.pop_back();  // the ring closes implicitly

  if (ring.empty()) return false;
  int winding = 0;
  bool odd = false;
  Point a = ring.back();
  for (const Point& b : ring) {
    if ((a.y >= p.y) != (b.y >= p.y)) {
      bool counts = false;
      if (a.x >= p.x && b.x >= p.x)
        counts = true;
      else if ((a.x >= p.x) != (b.x >= p.x))
        counts = p.x <= b.x - (b.y - p.y) * (a.x - b.x) / (a.y - b.y);
      if (counts) {
        winding += a.y < p.y ? 1 : -1;
        odd = !odd;
      }
    }
    a = b;
  }
  return nonZero ? winding != 0 : odd;
}

void appendCurvePoints(std::vector<Point>& points, const Curve& curve) {
  Point flat[Curve::kMaxSteps];
  const int n = curve.flatten(flat, 10);
  for (int i = 0; i < n; ++i)
    if (points.empty() || points.back() != flat[i]) points.push_back(flat[i]);
}

bool Contour::detectSmooth() {
  const std::size_t n = nodes.size();
  if (n < 2) return false;
  // Whether any flag changes, without a copy of them: a node's flag is set
  // once, at its own step, except a subpath's start node, which the end of
  // the subpath may set again; its old flag is kept until then.
  bool changed = false;
  std::size_t start = 0;
  bool startBefore = nodes[0].smooth;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && nodes[i].kind == Node::Move) {
      if (nodes[start].smooth != startBefore) changed = true;
      start = i;
      startBefore = nodes[i].smooth;
    }
    const std::size_t prev = i == 0 ? 0 : i - 1;
    Node& node = nodes[i];
    const bool before = node.smooth;
    node.smooth = false;
    const Neighbour next = nextNode(nodes, i, start, open);
    bool smooth = false;
    if (node.kind == Node::Line && (nodes[prev].isControl() || nodes[next.index].isControl())) {
      const Point in = node.point - nodes[prev].point;
      const Point out = nodes[next.index].point - node.point;
      smooth = dot(in, in) > 1.0 && dot(out, out) > 1.0 && in.isParallel(out);
    }
    node.smooth = smooth;
    if (i != start && smooth != before) changed = true;
    if (next.pastDuplicateStart) nodes[start].smooth = smooth;
  }
  return changed || nodes[start].smooth != startBefore;
}

bool Contour::detectExtremes() {
  const std::size_t n = nodes.size();
  if (n < 2) return false;
  bool marked = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && nodes[i].kind == Node::Move) start = i;
    const std::size_t prev = i == 0 ? 0 : i - 1;
    Node& node = nodes[i];
    const Neighbour next = nextNode(nodes, i, start, open);
    if (node.kind != Node::Line || !nodes[prev].isControl() || !nodes[next.index].isControl()) continue;
    const std::int32_t bit = extremeBit(nodes[prev].point, node.point, nodes[next.index].point);
    if (!bit) continue;
    node.extremes |= bit;
    if (next.pastDuplicateStart) nodes[start].extremes |= bit;
    marked = true;
  }
  return marked;
}

void detectSmoothAndExtremes(Contour& contour) {
  std::vector<Node>& nodes = contour.nodes;
  const bool open = contour.open;
  const std::size_t n = nodes.size();
  if (n < 2) return;
  // The two walks above in one: both look at the same neighbours, and
  // neither reads what the other writes. Only on-curve nodes can be
  // smooth or extreme; the others are cleared, as detectSmooth clears
  // them (what it writes to a subpath's start from an off-curve end is
  // false, and the start is false then already).
  Node* const d = nodes.data();
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Node& node = d[i];
    if (i > 0 && node.kind == Node::Move) start = i;
    if (node.kind != Node::Line) {
      node.smooth = false;
      continue;
    }
    const std::size_t prev = i == 0 ? 0 : i - 1;
    std::size_t next;
    bool pastDuplicateStart = false;
    if (i + 1 < n && d[i + 1].kind != Node::Move) {
      next = i + 1;
    } else {
      const Neighbour nb = nextNode(nodes, i, start, open);
      next = nb.index;
      pastDuplicateStart = nb.pastDuplicateStart;
    }
    const bool prevControl = d[prev].isControl(), nextControl = d[next].isControl();
    bool smooth = false;
    if (prevControl || nextControl) {
      const Point in = node.point - d[prev].point;
      const Point out = d[next].point - node.point;
      // in.isParallel(out), written out: the call costs as much as the test.
      smooth = dot(in, in) > 1.0 && dot(out, out) > 1.0 &&
               2.0 * std::fabs(in.x * out.y - in.y * out.x) <
                   std::fabs(in.x) + std::fabs(in.y) + std::fabs(out.x) + std::fabs(out.y);
    }
    node.smooth = smooth;
    if (pastDuplicateStart) d[start].smooth = smooth;
    if (!prevControl || !nextControl) continue;
    const std::uint8_t bit = extremeBit(d[prev].point, node.point, d[next].point);
    if (!bit) continue;
    node.extremes |= bit;
    if (pastDuplicateStart) d[start].extremes |= bit;
  }
}

bool Contour::closeIfEndsMeet() {
  if (!open || nodes.size() < 2 || nodes.back().point != nodes.front().point) return false;
  open = false;
  return true;
}

void Contour::reverse() {
  if (nodes.size() < 2) return;
  // The node that closes the contour becomes the start of the reversed
  // one: the last on-curve node, or a new one at the start point. A start
  // that the new closing node repeats before an off-curve node goes.
  const ReversedEnds ends = reversedEnds();
  if (ends.startsAtLast) {
    nodes.back().kind = Node::Move;
    if (!ends.endsAtFirst) {
      if (!nodes.front().name.empty() && nodes.back().name.empty()) nodes.back().name = nodes.front().name;
      nodes.erase(nodes.begin());
    } else {
      nodes.front().kind = Node::Line;
    }
  } else if (!ends.endsAtFirst) {
    // The new closing node would take the start's place and name.
    Node closing(Node::Move, nodes.front().point);
    closing.name = nodes.front().name;
    std::rotate(nodes.begin(), nodes.begin() + 1, nodes.end());
    nodes.back() = closing;
  } else {
    nodes.front().kind = Node::Line;
    if (nodes.capacity() == nodes.size()) nodes.reserve(nodes.size() + 1);
    nodes.emplace_back(Node::Move, nodes.front().point);
  }
  std::reverse(nodes.begin(), nodes.end());
}

int Contour::reversedNodesChange() const {
  // Only the node that closes the contour is ever added or removed.
  if (nodes.size() < 2) return 0;
  const ReversedEnds ends = reversedEnds();
  return (ends.startsAtLast ? -1 : 0) + (ends.endsAtFirst ? 1 : 0);
}

// --- Blending ---------------------------------------------------------------

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kParallelAngle = 0.03490658503988659;  // 2 degrees

Vector blendSegments(const Vector& a, const Vector& b, double t) {
  const double la = a.length(), lb = b.length();
  const Point mid = a.middle() + t * (b.middle() - a.middle());
  const double len = la + t * (lb - la);
  double angle;
  if (la == 0.0 && lb == 0.0) {
    angle = 0.0;
  } else if (lb == 0.0) {
    angle = a.angle();
  } else if (la == 0.0) {
    angle = b.angle();
  } else {
    double aa = a.angle(), ab = b.angle();
    if (std::fabs(aa - ab) > std::numbers::pi) {
      if (aa > std::numbers::pi)
        aa -= kTwoPi;
      else
        ab -= kTwoPi;
    }
    angle = aa + t * (ab - aa);
  }
  return Vector(mid, len, angle);
}

}  // namespace

Point blendNodePoint(const Vector& aIn, const Vector& aOut, const Vector& bIn, const Vector& bOut, int mode,
                     double t, double ty) {
  const Point a = aIn.end, b = bIn.end;
  if (mode == 0) return Point(a.x + t * (b.x - a.x), a.y + ty * (b.y - a.y));
  const Point linear = a + t * (b - a);
  const Vector in = blendSegments(aIn, bIn, t);
  const Vector out = blendSegments(aOut, bOut, t);
  if (in.length() == 0.0 || out.length() == 0.0) return linear;
  if (std::fabs(in.angle() - out.angle()) < kParallelAngle) return linear;
  Point hit;
  // Parallel lines (directions differing by pi) have no intersection.
  if (!in.intersect(out, hit)) return linear;
  return hit;
}

Contour::Contour(const Contour& a, const Contour& b, int mode, double t, double ty) {
  init();
  const std::size_t n = a.nodes.size();
  if (n != b.nodes.size() || n == 0) return;
  nodes.reserve(n);
  auto emit = [&](std::size_t i, std::size_t pa, std::size_t pb, std::size_t na, std::size_t nb) {
    const Node& node = a.nodes[i];
    Node out = node;
    out.point = blendNodePoint(Vector(a.nodes[pa].point, node.point), Vector(node.point, a.nodes[na].point),
                               Vector(b.nodes[pb].point, b.nodes[i].point),
                               Vector(b.nodes[i].point, b.nodes[nb].point), mode, t, ty);
    nodes.push_back(out);
  };
  if (n == 1) {
    // No distinct neighbours: the segments are empty and the blend is linear.
    emit(0, 0, 0, 0, 0);
    return;
  }
  const bool duplicatedStart =
      a.nodes.back().point == a.nodes.front().point && b.nodes.back().point == b.nodes.front().point;
  const std::size_t firstPrev = duplicatedStart ? n - 2 : n - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t prev = i == 0 ? firstPrev : i - 1;
    std::size_t next = i + 1;
    if (i + 1 == n) {
      const bool atStart = a.nodes[i].point == a.nodes[0].point && b.nodes[i].point == b.nodes[0].point;
      next = atStart ? 1 : 0;
    }
    emit(i, prev, prev, next, next);
  }
}

}  // namespace ku
