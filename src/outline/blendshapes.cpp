/*
 * Interpolates two outlines whose contours need not share nodes or start points. Closed contours
 * are copied under their matrices and put into matching pairs; each pair is sampled and handed to
 * a path finder, which is run for several start points of the second contour. The cheapest path is
 * then walked cell by cell, cutting both contours wherever either has a node. The resulting lists
 * of curve parts run in step, so they can be mixed part by part and written out as two contours
 * with equal node structure. One finder serves a whole pair: its samples, curves and last path are
 * shared state.
 */
#include "outline/blendshapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/numbers.h"
#include "model/outlineservices.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "outline/blendpathfinder.h"
#include "outline/limits.h"

namespace outline {

namespace {

// Cells the searches of one contour pair may evaluate before the start
// points are no longer all tried.
constexpr std::int64_t kShiftCellBudget = 8'000'000;
// Also the node count up to which every start point is tried, whatever one search costs.
constexpr std::size_t kMinCoarseShifts = 4;
constexpr int kMaxCoarseShifts = 32;

// Open contours are passed over because pairing drops them too. Nodes are tested after the matrix,
// since that is the form in which they are blended.
bool usableCoordinates(const ku::Shape& shape) {
  for (const ku::Contour& contour : shape.contours) {
    if (contour.open) continue;
    for (const ku::Node& node : contour.nodes) {
      const ku::Point p = node.point.transformed(shape.matrix);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
          std::fabs(p.y) > kMaxCoordinate)
        return false;
    }
  }
  return true;
}

double contourLength(const ku::Contour& contour) {
  CountLenTransfer count;
  contour.transfer(&count);
  return count.length;
}

// Gives a whole step of at least 1. The negated test also sends NaN to 1, and the cap at 1e9 keeps
// the cast within int.
int nominalStep(double value) {
  const double rounded = ku::roundHalfAway(value);
  if (!(rounded >= 2)) return 1;
  return static_cast<int>(std::min(rounded, 1e9));
}

// The part of segment k between t0 and 1 (or t1); a part starting at 1 or
// later is the segment's end point four times.
ku::Curve part(const std::vector<ku::Curve>& curves, int k, double t0, double t1) {
  const ku::Curve& c = curves[static_cast<std::size_t>(k)];
  if (t0 >= 1) return ku::Curve(c.p3, c.p3, c.p3, c.p3);
  return c.segment(t0, t1);
}

struct Search {
  double cost = std::numeric_limits<double>::infinity();
  int shift = 0;
  std::vector<CellIndex> path;
  int searches = 0;
};

void tryShift(BlendPathFinder& finder, Search& best, int shift) {
  finder.shift = shift;
  const double cost = finder.find();
  ++best.searches;
  // The first search is taken even at infinite cost, so shift and path come from a real search;
  // blendContour rejects a cost that is not finite.
  if (best.searches == 1 || cost < best.cost) {
    best.cost = cost;
    best.shift = shift;
    // Copied, because the finder is reused for the next shift.
    best.path = finder.path;
  }
}

// Searches the start points of the second contour (its node samples): all
// of them while their searches fit the budget, else a coarse pass over
// evenly spaced ones and a narrowing search around the best.
Search searchShifts(BlendPathFinder& finder) {
  Search best;
  const std::vector<std::int32_t>& nodes = finder.nodes2;
  const std::size_t n = nodes.size();
  if (n == 0) return best;
  // The first search tells what one costs.
  tryShift(finder, best, nodes[0]);
  // At least 1, as it divides the budget below.
  const std::int64_t perSearch = std::max<std::int64_t>(finder.cellsVisited, 1);
  if (static_cast<std::int64_t>(n) * perSearch <= kShiftCellBudget || n <= kMinCoarseShifts) {
    for (std::size_t k = 1; k < n; ++k) tryShift(finder, best, nodes[k]);
    return best;
  }
  // Half the budget goes to the coarse pass, leaving the rest for narrowing. With 200 nodes at
  // 100,000 cells a search, 20 million exceeds the budget; 8,000,000 / 100,000 / 2 is 40, clamped
  // to 32 start points.
  const int coarse = static_cast<int>(
      std::clamp<std::int64_t>(kShiftCellBudget / perSearch / 2, static_cast<std::int64_t>(kMinCoarseShifts), kMaxCoarseShifts));
  std::size_t bestIndex = 0;
  for (int k = 1; k < coarse; ++k) {
    const std::size_t index = n * static_cast<std::size_t>(k) / static_cast<std::size_t>(coarse);
    const double before = best.cost;
    tryShift(finder, best, nodes[index]);
    if (best.cost < before) bestIndex = index;
  }
  // Strides begin at half the coarse spacing and halve down to 1: for 200 nodes and 32 coarse
  // points, 3 and then 1.
  for (std::size_t stride = n / static_cast<std::size_t>(coarse) / 2; stride > 0; stride /= 2) {
    // Held fixed so that both neighbours are measured from the same centre even if the first one
    // improves the result. Adding n before subtracting keeps the unsigned index from wrapping
    // below zero.
    const std::size_t centre = bestIndex;
    for (std::size_t index : {(centre + n - stride) % n, (centre + stride) % n}) {
      const double before = best.cost;
      tryShift(finder, best, nodes[index]);
      if (best.cost < before) bestIndex = index;
    }
  }
  return best;
}

}  // namespace

// Weights act per axis and are not clamped: 0 keeps a, 1 gives b, and values outside that range
// extrapolate. With x going from 100 to 200 and wx 0.25, the result is 125.
ku::Curve blendCurve(const ku::Curve& a, const ku::Curve& b, double wx, double wy) {
  auto mix = [&](const ku::Point& p, const ku::Point& q) {
    const ku::Point d = q - p;
    return ku::Point(p.x + d.x * wx, p.y + d.y * wy);
  };
  return ku::Curve(mix(a.p0, b.p0), mix(a.p1, b.p1), mix(a.p2, b.p2), mix(a.p3, b.p3));
}

// Every false return comes before the rebuilding, so out is still untouched then.
bool blendContour(ku::Contour& out, const ku::Contour& a, ku::Contour& b, double wx, double wy) {
  if (a.nodes.empty() || b.nodes.empty()) return false;
  const double lengthA = contourLength(a);
  const double lengthB = contourLength(b);
  // Written as negated comparisons so that NaN lengths fail as well; lengthA is a divisor below.
  if (!(lengthA > 0) || !(lengthB > 0) || !std::isfinite(lengthA) || !std::isfinite(lengthB)) return false;
  // A third of the average length per node. Length 1200 with 12 nodes gives 33; a second contour
  // of length 2400 then gets 66, so both yield about the same number of samples.
  const int stepA = nominalStep(lengthA / static_cast<double>(a.nodes.size()) / 3.0);
  const int stepB = nominalStep(lengthB / lengthA * stepA);

  BlendPathFinder finder;
  if (!finder.init_data(a, b, stepA, stepB)) return false;
  Search best = searchShifts(finder);
  if (finder.samplesCapped || best.searches < static_cast<int>(finder.nodes2.size()))
    logLine("Blending: contours of " + std::to_string(a.nodes.size()) + " and " + std::to_string(b.nodes.size()) +
            " nodes matched with " + std::to_string(finder.columns) + " and " + std::to_string(finder.rows) +
            " samples, " + std::to_string(best.searches) + " of " + std::to_string(finder.nodes2.size()) +
            " start points searched");
  // Also catches a second contour without start points, for which the search returns its initial
  // infinite cost.
  if (!std::isfinite(best.cost) || best.path.empty()) return false;
  // The path's rows index samples2 directly from here on, so the samples must first be turned to
  // the winning shift, which need not be the last one tried.
  BlendPathFinder::rotate_contour(finder.samples2, best.shift);

  const std::vector<PointSpline>& sa = finder.samples1;
  const std::vector<PointSpline>& sb = finder.samples2;
  std::vector<ku::Curve> aParts, outParts;
  aParts.reserve(best.path.size());
  outParts.reserve(best.path.size());
  // The only place that adds parts, always one to each list, so equal indices stay counterparts.
  auto emit = [&](const ku::Curve& ap, const ku::Curve& bp) {
    aParts.push_back(ap);
    outParts.push_back(blendCurve(ap, bp, wx, wy));
  };
  // lastA and lastB name the segments whose end nodes are already used up; ta0 and tb0 tell how
  // far the current segments have been consumed. The front samples count as used, which is why the
  // walk starts at cell 1.
  int lastA = sa.front().segment, lastB = sb.front().segment;
  double ta0 = 0, tb0 = 0;
  // A side still on its last used segment contributes only that segment's end point, so the other
  // side's segment grows out of a point. If a stays on segment 3 while b moves from 5 to 6,
  // segment 6 is matched with the end of 3.
  auto bothAtNodes = [&](int ka, int kb) {
    if (kb == lastB) tb0 = 1;
    if (ka == lastA) ta0 = 1;
    emit(part(finder.curves1, ka, ta0, 1), part(finder.curves2, kb, tb0, 1));
    ta0 = tb0 = 0;
    lastA = ka;
    lastB = kb;
  };
  for (std::size_t c = 1; c < best.path.size(); ++c) {
    const PointSpline& pa = sa[static_cast<std::size_t>(best.path[c].column)];
    const PointSpline& pb = sb[static_cast<std::size_t>(best.path[c].row)];
    const bool nodeA = pa.t == 1.0, nodeB = pb.t == 1.0;
    // Only b is at a node, so a is cut there: at t 0.4 of segment 2, a's part ends at 0.4 and its
    // next one starts there. The lastB test stops a node from being emitted again while the path
    // stays on its row.
    if (!nodeA && nodeB && pb.segment != lastB) {
      emit(part(finder.curves1, pa.segment, ta0, pa.t), part(finder.curves2, pb.segment, tb0, 1));
      ta0 = pa.t;
      tb0 = 0;
      lastB = pb.segment;
    } else if (nodeA && !nodeB && pa.segment != lastA) {
      emit(part(finder.curves1, pa.segment, ta0, 1), part(finder.curves2, pb.segment, tb0, pb.t));
      tb0 = pb.t;
      ta0 = 0;
      lastA = pa.segment;
    } else if (nodeA && nodeB) {
      bothAtNodes(pa.segment, pb.segment);
    }
  }
  const CellIndex& last = best.path.back();
  // Closes the walk, and guarantees at least one part for rebuild. If the loop already used both
  // nodes, this adds a part that is a point on both sides, which is dropped below.
  bothAtNodes(sa[static_cast<std::size_t>(last.column)].segment, sb[static_cast<std::size_t>(last.row)].segment);

  auto rebuild = [](ku::Contour& contour, const std::vector<ku::Curve>& parts) {
    contour.nodes.clear();
    contour.open = false;
    contour.nodes.emplace_back(ku::Node::Move, parts.front().p0);
  };
  rebuild(b, aParts);
  rebuild(out, outParts);
  for (std::size_t k = 0; k < aParts.size(); ++k) {
    const ku::Curve& ap = aParts[k];
    const ku::Curve& op = outParts[k];
    // Both must be flat to become a line; otherwise both become cubics, keeping node types equal.
    // Likewise a part is skipped only when it is a point in both contours.
    if (ap.flat(0.1) && op.flat(0.1)) {
      if (ap.p0 == ap.p3 && op.p0 == op.p3) continue;
      b.nodes.emplace_back(ku::Node::Line, ap.p3);
      out.nodes.emplace_back(ku::Node::Line, op.p3);
    } else {
      // A cubic takes two Cubic nodes for its control points and a Line node for its end.
      b.nodes.emplace_back(ku::Node::Cubic, ap.p1);
      b.nodes.emplace_back(ku::Node::Cubic, ap.p2);
      b.nodes.emplace_back(ku::Node::Line, ap.p3);
      out.nodes.emplace_back(ku::Node::Cubic, op.p1);
      out.nodes.emplace_back(ku::Node::Cubic, op.p2);
      out.nodes.emplace_back(ku::Node::Line, op.p3);
    }
  }
  return true;
}

bool pairContours(std::vector<ku::Contour>& first, std::vector<ku::Contour>& second, const ku::Shape& a,
                  const ku::Shape& b) {
  first.clear();
  second.clear();
  if (a.nodesCount() == 0 || b.nodesCount() == 0) return false;
  const ku::Rect boxA = a.boundingBox(false), boxB = b.boundingBox(false);
  if (!boxA.isValid() || !boxB.isValid()) return false;
  const double sx = boxA.width() != 0 ? boxB.width() / boxA.width() : 1.0;
  const double sy = boxA.height() != 0 ? boxB.height() / boxA.height() : 1.0;
  for (const ku::Contour& c : a.contours)
    if (!c.open) first.push_back(c.transformed(a.matrix));
  for (const ku::Contour& c : b.contours)
    if (!c.open) second.push_back(c.transformed(b.matrix));
  // The lists stay filled on this return, so callers must go by the result.
  if (first.size() != second.size()) return false;

  // The key is the contour's average node point, far off for the negative
  // group, and its size: contours that overlap with one centre (the bars of
  // a plus sign, as variable fonts keep them) differ by their size alone.
  struct Key {
    double x = 0, y = 0;
    double width = 0, height = 0;
    bool negative = false;
  };
  auto keysOf = [&](const std::vector<ku::Contour>& list) {
    std::vector<Key> keys(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
      const ku::Point p = list[k].averagePoint();
      const ku::Rect box = list[k].boundingBox(false);
      // The 10000 offset keeps the signs apart while outlines are much smaller than that: a hole
      // centred at 300 gets 10300.
      keys[k] = {p.x * sx, p.y * sy, box.width() * sx, box.height() * sy, list[k].area() < 0};
      if (keys[k].negative) keys[k].x += 10000;
    }
    return keys;
  };
  std::vector<Key> keysA = keysOf(first), keysB = keysOf(second);
  auto negatives = [](const std::vector<Key>& keys) {
    return std::count_if(keys.begin(), keys.end(), [](const Key& k) { return k.negative; });
  };
  // With unequal counts the signs cannot be paired off, so the second list keeps its own order.
  if (negatives(keysA) != negatives(keysB)) return true;

  // Nested contours get keys far apart by depth, so that a counter pairs
  // with the counter at the same depth.
  auto separateNesting = [](const std::vector<ku::Contour>& list, std::vector<Key>& keys) {
    for (bool negative : {false, true}) {
      if (std::count_if(keys.begin(), keys.end(), [&](const Key& k) { return k.negative == negative; }) < 2)
        continue;
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (keys[k].negative != negative || list[k].nodes.empty()) continue;
        const ku::Point p = list[k].nodes.front().point;
        // Each enclosing contour of the same sign shifts the key once, so one inside two others
        // moves by 10000. Only the first node is tested.
        for (std::size_t o = 0; o < list.size(); ++o)
          if (o != k && keys[o].negative == negative && list[o].contains(p, true))
            keys[k].y += negative ? -5000 : 5000;
      }
    }
  };
  separateNesting(first, keysA);
  separateNesting(second, keysB);

  std::vector<bool> taken(second.size(), false);
  std::vector<ku::Contour> reordered;
  reordered.reserve(second.size());
  // Greedy: each contour takes the nearest one left, and earlier choices are not revisited. Equal
  // list sizes ensure that one is left.
  for (std::size_t k = 0; k < first.size(); ++k) {
    std::size_t chosen = second.size();
    double nearest = 0;
    for (std::size_t o = 0; o < second.size(); ++o) {
      if (taken[o]) continue;
      const Key& ka = keysA[k];
      const Key& kb = keysB[o];
      // Truncation makes 12.3 and 12.9 tie at 12, and the strict comparison then keeps the earlier
      // contour.
      const double d = std::trunc(std::hypot(ka.x - kb.x, ka.y - kb.y) + std::fabs(ka.width - kb.width) +
                                  std::fabs(ka.height - kb.height));
      if (chosen == second.size() || d < nearest) {
        chosen = o;
        nearest = d;
      }
    }
    taken[chosen] = true;
    reordered.push_back(second[chosen]);
  }
  second = std::move(reordered);
  return true;
}

bool blendShapes(ku::Shape& result, const ku::Shape& a, ku::Shape& b, double wx, double wy) {
  std::vector<ku::Contour> first, second;
  bool paired = false;
  if (!usableCoordinates(a) || !usableCoordinates(b))
    logLine("Blending: an outline has coordinates that are not finite or too large; it is not blended");
  else
    paired = pairContours(first, second, a, b);
  // Must follow the pairing, which reads b's contours and matrix.
  b.contours.clear();
  // The copies carry b's matrix already.
  b.matrix = ku::Matrix();
  result.contours.clear();
  if (!paired) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    ku::Contour blended;
    // A pair that fails adds nothing to result, yet b still receives its contour and the function
    // returns true. A negative wx rebuilds b alone.
    const bool ok = blendContour(blended, first[i], second[i], wx, wy);
    if (ok && wx >= 0) result.addContour(std::move(blended));
    b.addContour(std::move(second[i]));
  }
  return true;
}

void registerBlendShapes() { blendShapesImplementation = &outline::blendShapes; }

}  // namespace outline
