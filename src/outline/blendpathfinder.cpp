/*
 * Matches two closed contours point by point by finding the cheapest monotone path through a grid
 * of sample pairs. BlendPathFinder::init_data turns each contour into cubic segments, samples
 * them, and prepares the boxes, the local shapes and an empty price table; find must run after it,
 * because the costs read all of these. PathFinder::find relaxes cells outwards from (0, 0) inside
 * a diagonal band, asking the virtual get_cost for a cell's cost the first time it is needed, then
 * walks back from the far corner. Prices do not depend on where the second contour starts, so
 * searches with different shifts share them.
 */
#include "outline/blendpathfinder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "model/contour.h"
#include "model/node.h"

namespace outline {

namespace {

// Raising the degree is exact: the cubic traces the same curve. From (0,0) with control (3,3) to
// (6,0), the handles become (2,2) and (4,2).
ku::Curve raisedQuadratic(const ku::Point& q, const ku::Point& c, const ku::Point& p) {
  return ku::Curve(q, (q + 2.0 * c) / 3.0, (2.0 * c + p) / 3.0, p);
}

// Handles at the thirds make the point move evenly with the parameter, so samples taken at equal
// steps of t are evenly spaced on a line.
ku::Curve straight(const ku::Point& a, const ku::Point& b) {
  const ku::Point d = b - a;
  return ku::Curve(a, a + d / 3.0, a + d * (2.0 / 3.0), b);
}

// Shared by the length counter and the sampler so that both measure a segment alike. Simpson's
// rule needs an even number.
constexpr int kLengthSteps = 10;

// The signed bend of the polyline p -> c -> n: |f - g|^2 with the sign of
// cross(f, g), f and g the unit directions of the two legs.
double bend(const ku::Point& p, const ku::Point& c, const ku::Point& n) {
  const ku::Point f = (n - c).normalized();
  const ku::Point g = (c - p).normalized();
  const ku::Point diff = f - g;
  // For unit directions this is 2 - 2cos of the turning angle: 0 going straight on, 2 at a right
  // angle, 4 at a full reversal.
  const double size = ku::dot(diff, diff);
  return ku::cross(f, g) < 0 ? -size : size;
}

ku::Point at(const PointSpline& s) { return ku::Point(s.x, s.y); }

}  // namespace

// --- CountLenTransfer ---

bool CountLenTransfer::contour_begin(bool, int) {
  // The sum restarts with each contour, so a caller must read length before replaying the next
  // one.
  length = 0;
  pending_ = false;
  return true;
}

void CountLenTransfer::move(const ku::Point& p, bool) {
  start_ = current_ = p;
  pending_ = false;
}

void CountLenTransfer::line(const ku::Point& p, bool) {
  // A waiting control point means this point ends a quadratic, which is measured from lastOn_ and
  // not from current_.
  if (pending_) {
    length += raisedQuadratic(lastOn_, control_, p).length(kLengthSteps);
    pending_ = false;
  } else {
    length += (p - current_).length();
  }
  current_ = p;
}

void CountLenTransfer::off(const ku::Point& p, bool) {
  if (pending_) {
    // Two controls in a row imply an on-curve point halfway between them; it ends one quadratic
    // and starts the next.
    const ku::Point m = (control_ + p) * 0.5;
    length += raisedQuadratic(lastOn_, control_, m).length(kLengthSteps);
    lastOn_ = m;
    control_ = p;
  } else {
    lastOn_ = current_;
    control_ = p;
    pending_ = true;
  }
  current_ = p;
}

void CountLenTransfer::curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool) {
  length += ku::Curve(current_, c1, c2, p).length(kLengthSteps);
  current_ = p;
}

// The closing line adds nothing when the last point already lies on the start.
void CountLenTransfer::contour_end() { length += (current_ - start_).length(); }

// --- PathFinder ---

PathFinder::Range PathFinder::columnRows(int s) const {
  // The band's edges are lines parallel to the grid's diagonal, band_ cells away measured at right
  // angles to it. With 100 columns and 100 rows, band_ is 17 and column 50 gets rows 25 to 74,
  // which the limit at s cuts to 25 to 50.
  const double r = rows, c = columns;
  int lo = static_cast<int>((s - r * band_ / diagonal_) * r / c - c * band_ / diagonal_);
  int hi = static_cast<int>((s + r * band_ / diagonal_) * r / c + c * band_ / diagonal_);
  return {std::max(lo, 0), std::min({hi, s, rows - 1})};
}

PathFinder::Range PathFinder::rowColumns(int s) const {
  const double r = rows, c = columns;
  int lo = static_cast<int>((s - c * band_ / diagonal_) * c / r - r * band_ / diagonal_);
  int hi = static_cast<int>((s + c * band_ / diagonal_) * c / r + r * band_ / diagonal_);
  // Stopping at s - 1 leaves the corner cell (s, s) to columnRows, so no cell is processed twice.
  return {std::max(lo, 0), std::min({hi, s - 1, columns - 1})};
}

void PathFinder::prepareBand() {
  diagonal_ = std::sqrt(static_cast<double>(columns) * columns + static_cast<double>(rows) * rows);
  const int d = static_cast<int>(diagonal_);
  // Small grids get a half-width of 3, larger ones an eighth of the diagonal: 200 by 200 gives 282
  // / 8 = 35. The cap takes effect above a diagonal of about 512.
  band_ = std::min(d < 32 ? 3 : d / 8, kMaxBandHalfWidth);

  // The rows each column processes (their hull), then one more row below and
  // the rows its left neighbour reaches into it.
  std::vector<int> lo(columns, INT_MAX), hi(columns, -1);
  for (int c = 0; c < columns; ++c) {
    const Range range = columnRows(c);
    if (range.lo <= range.hi) {
      lo[c] = std::min(lo[c], range.lo);
      hi[c] = std::max(hi[c], range.hi);
    }
  }
  for (int s = 0; s < rows; ++s) {
    const Range range = rowColumns(s);
    for (int c = range.lo; c <= range.hi; ++c) {
      lo[c] = std::min(lo[c], s);
      hi[c] = std::max(hi[c], s);
    }
  }
  bandStart_.assign(columns, 0);
  bandLength_.assign(columns, 0);
  bandOffset_.assign(columns, 0);
  std::int64_t offset = 0;
  for (int c = 0; c < columns; ++c) {
    // The extra row is the target of the step from (c, r) to (c, r + 1) out of the last processed
    // row.
    int first = lo[c], last = hi[c] == -1 ? -1 : hi[c] + 1;
    // The left neighbour steps into this column at its own rows and, diagonally, one row further,
    // so those rows need storage as well.
    if (c > 0 && hi[c - 1] != -1) {
      first = std::min(first, lo[c - 1]);
      last = std::max(last, hi[c - 1] + 1);
    }
    // find writes to (0, 0) without testing the pointer, so this cell must have a slot.
    if (c == 0) first = 0;
    // The end cell must have a slot too, or its accumulated cost could not be kept and read back.
    if (c == columns - 1) last = std::max(last, rows - 1);
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    // A column without any rows gets length 0, so lookups in it fail the range test.
    if (first > last) first = last + 1;
    bandStart_[c] = first;
    bandLength_[c] = std::max(last - first + 1, 0);
    bandOffset_[c] = offset;
    offset += bandLength_[c];
  }
  // A negative value marks a cell as not reached or not yet priced. This relies on get_cost never
  // returning a negative cost.
  accumulated_.assign(static_cast<std::size_t>(offset), -1.0);
  cellCosts_.assign(static_cast<std::size_t>(offset), -1.0);
}

double* PathFinder::accumulated(int column, int row) {
  if (column < 0 || column >= columns) return nullptr;
  const int k = row - bandStart_[column];
  if (k < 0 || k >= bandLength_[column]) return nullptr;
  return &accumulated_[static_cast<std::size_t>(bandOffset_[column] + k)];
}

double* PathFinder::cellCost(int column, int row) {
  if (column < 0 || column >= columns) return nullptr;
  const int k = row - bandStart_[column];
  if (k < 0 || k >= bandLength_[column]) return nullptr;
  return &cellCosts_[static_cast<std::size_t>(bandOffset_[column] + k)];
}

// Gives -1 both outside the band and for an unreached cell, so callers need a single test for the
// two.
double PathFinder::accumulatedAt(int column, int row) const {
  if (column < 0 || column >= columns) return -1;
  const int k = row - bandStart_[column];
  if (k < 0 || k >= bandLength_[column]) return -1;
  return accumulated_[static_cast<std::size_t>(bandOffset_[column] + k)];
}

double PathFinder::costOf(int column, int row) {
  double* slot = cellCost(column, row);
  // A cell without a slot is priced afresh on each call and is not counted in cellsVisited.
  if (!slot) return get_cost(column, row);
  if (*slot < 0) {
    *slot = get_cost(column, row);
    ++cellsVisited;
  }
  return *slot;
}

void PathFinder::relax(int column, int row, double w) {
  if (column >= columns || row >= rows) return;
  double* slot = accumulated(column, row);
  if (!slot) return;
  // The cost of the cell being entered is added, whatever the direction of the step. The walk back
  // in find depends on this.
  const double value = costOf(column, row) + w;
  if (*slot < 0 || *slot > value) *slot = value;
}

double PathFinder::find() {
  path.clear();
  // The early returns leave an infinite total and an empty path, which is how a caller recognises
  // a failed search.
  total = std::numeric_limits<double>::infinity();
  cellsVisited = 0;
  if (columns <= 0 || rows <= 0) return total;
  prepareBand();
  *accumulated(0, 0) = 0;

  auto process = [&](int c, int r) {
    const double w = accumulatedAt(c, r);
    if (w < 0) return;
    relax(c + 1, r, w);
    relax(c, r + 1, w);
    relax(c + 1, r + 1, w);
  };
  const int shells = std::max(columns, rows);
  // Shell s holds the cells whose larger index is s. Row s must come before column s: the corner
  // (s, s) can be entered from (s - 1, s), and its value has to be final before it is passed on.
  // The other predecessors lie in earlier shells or just before the cell in the same run.
  for (int s = 0; s < shells; ++s) {
    if (s < rows) {
      const Range range = rowColumns(s);
      for (int c = range.lo; c <= range.hi; ++c) process(c, s);
    }
    if (s < columns) {
      const Range range = columnRows(s);
      for (int r = range.lo; r <= range.hi; ++r) process(s, r);
    }
  }

  const double last = accumulatedAt(columns - 1, rows - 1);
  if (last < 0 && (columns > 1 || rows > 1)) return total;  // the band never reached the end
  // The start was seeded with 0, so its own cost is added here. For a single cell this is the
  // whole total.
  total = std::max(last, 0.0) + costOf(0, 0);

  int c = columns - 1, r = rows - 1;
  path.push_back({c, r});
  while (c > 0 || r > 0) {
    if (c == 0) {
      --r;
    } else if (r == 0) {
      --c;
    } else {
      // Each step into a cell adds the same cost, so its best predecessor is simply the one with
      // the least accumulated value and no directions need storing.
      const double left = accumulatedAt(c - 1, r);
      const double up = accumulatedAt(c, r - 1);
      const double diagonalValue = accumulatedAt(c - 1, r - 1);
      const bool diagonalReached = diagonalValue >= 0;
      // An unreached diagonal gets a value above the total, so it loses to the predecessor the
      // best path came through.
      const double diagonal = diagonalReached ? diagonalValue : total + 1;
      // The strict comparisons settle ties: diagonal first, then up, then left. Three equal values
      // therefore give a diagonal step.
      const bool preferUp = up >= 0 && up < diagonal;
      const double preferred = preferUp ? up : diagonal;
      if (left >= 0 && left < preferred) {
        --c;
      } else if (preferUp) {
        --r;
      } else if (diagonalReached) {
        --c;
        --r;
      } else {
        break;
      }
    }
    path.push_back({c, r});
  }
  std::reverse(path.begin(), path.end());
  return total;
}

// --- BlendPathFinder ---

bool BlendPathFinder::init_curves(std::vector<ku::Curve>& curves, const ku::Contour& contour) {
  curves.clear();
  const std::vector<ku::Node>& nodes = contour.nodes;
  if (nodes.empty()) return false;
  // The first node's position serves as the start whatever its kind.
  ku::Point current = nodes[0].point;
  ku::Point cubic[2];
  int cubicCount = 0;
  bool quadratic = false;
  ku::Point control;
  auto endAt = [&](const ku::Point& p) {
    if (quadratic)
      curves.push_back(raisedQuadratic(current, control, p));
    else if (cubicCount == 2)
      curves.push_back(ku::Curve(current, cubic[0], cubic[1], p));
    else
      curves.push_back(straight(current, p));
    current = p;
    quadratic = false;
    cubicCount = 0;
  };
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const ku::Node& node = nodes[i];
    switch (node.kind) {
      case ku::Node::Cubic:
        // A third control in a row overwrites the second, so the array is never overrun.
        cubic[cubicCount < 2 ? cubicCount++ : 1] = node.point;
        break;
      case ku::Node::Off:
        if (quadratic) {
          const ku::Point m = (control + node.point) * 0.5;
          curves.push_back(raisedQuadratic(current, control, m));
          current = m;
        }
        quadratic = true;
        control = node.point;
        cubicCount = 0;
        break;
      default:
        endAt(node.point);
        break;
    }
  }
  const ku::Point& first = nodes[0].point;
  // Closes the contour with any waiting controls, or with a line if the end is off the start. A
  // lone node yields no segment, and the result is then false.
  if (quadratic || cubicCount == 2 || current != first) endAt(first);
  return !curves.empty();
}

std::int64_t BlendPathFinder::render_curves(const std::vector<ku::Curve>& curves, std::vector<PointSpline>& samples,
                                            std::vector<std::int32_t>& nodes, std::int64_t step, int maxSamples) {
  samples.clear();
  nodes.clear();
  if (curves.empty()) return step;
  const std::size_t count = curves.size();
  // Lengths in thousandths, 64-bit: 32 bits overflow past 2.1 million units.
  std::vector<std::int64_t> lengths(count);
  std::int64_t longest = 0;
  for (std::size_t k = 0; k < count; ++k) {
    lengths[k] = std::llround(1000.0 * curves[k].length(kLengthSteps));
    longest = std::max(longest, lengths[k]);
  }
  step = std::max<std::int64_t>(step, 1);
  std::int64_t minimum = 2;
  auto intervals = [&](std::int64_t length, std::int64_t s) {
    // Rounds up, so intervals are no longer than the step on average: a length of 25.5 at step 10
    // gives (25500 + 9999) / 10000 = 3.
    return std::max(minimum, (length + 1000 * s - 1) / (1000 * s));
  };
  auto total = [&](std::int64_t s) {
    std::int64_t sum = 0;
    for (std::int64_t length : lengths) sum += intervals(length, s);
    return sum;
  };
  if (total(step) > maxSamples) {
    if (static_cast<std::int64_t>(2 * count) > maxSamples) {
      // Too many segments for interior samples: one sample per node.
      minimum = 1;
      // This step exceeds the longest segment, so each segment gets one interval and the total
      // equals the segment count, even if that is above maxSamples.
      step = longest / 1000 + 1;
    } else {
      // Finds the smallest step that fits. The total never grows as the step grows, and at the
      // upper end each segment has two intervals, which the test above has shown to fit.
      std::int64_t low = step, high = longest / 1000 + 1;
      while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (total(mid) > maxSamples)
          low = mid + 1;
        else
          high = mid;
      }
      step = low;
    }
  }
  samples.reserve(static_cast<std::size_t>(total(step)));
  const ku::Curve& firstCurve = curves.front();
  // The first node is also the end of the closing segment, so it is stored as t = 1 on the last
  // segment. The loop leaves that end out, which keeps it from appearing twice.
  samples.push_back({firstCurve.p0.x, firstCurve.p0.y, 1.0, static_cast<std::int32_t>(count - 1)});
  nodes.push_back(0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t n = intervals(lengths[k], step);
    for (std::int64_t i = 1; i < n; ++i) {
      // Here t stays below 1, so comparing t with 1.0 is an exact test for a node. The spacing is
      // even in the parameter, not in arc length.
      const double t = static_cast<double>(i) / static_cast<double>(n);
      const ku::Point p = curves[k].point(t);
      samples.push_back({p.x, p.y, t, static_cast<std::int32_t>(k)});
    }
    if (k + 1 < count) {
      nodes.push_back(static_cast<std::int32_t>(samples.size()));
      samples.push_back({curves[k].p3.x, curves[k].p3.y, 1.0, static_cast<std::int32_t>(k)});
    }
  }
  return step;
}

bool BlendPathFinder::init_data(const ku::Contour& first, const ku::Contour& second, int step1, int step2) {
  if (!init_curves(curves1, first) || !init_curves(curves2, second)) return false;
  const std::int64_t used1 = render_curves(curves1, samples1, nodes1, step1);
  const std::int64_t used2 = render_curves(curves2, samples2, nodes2, step2);
  // render_curves lifts a step below 1 to 1, so that adjustment must not count as a cap.
  samplesCapped = used1 != std::max(step1, 1) || used2 != std::max(step2, 1);
  columns = static_cast<int>(samples1.size());
  rows = static_cast<int>(samples2.size());
  fill_bboxes();
  describe(samples1, shape1_);
  describe(samples2, shape2_);
  // Above the limit, prices are computed on each request instead of being stored.
  pricesKept_ = static_cast<std::int64_t>(columns) * rows <= kMaxPriceEntries;
  prices_.clear();
  if (pricesKept_) prices_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1.0);
  return columns > 0 && rows > 0;
}

void BlendPathFinder::fill_bboxes() {
  auto fill = [](const std::vector<PointSpline>& samples, Box& box, double& sx, double& sy) {
    box = Box();
    for (const PointSpline& s : samples) {
      if (box.empty) {
        box = {s.x, s.y, s.x, s.y, false};
      } else {
        box.x0 = std::min(box.x0, s.x);
        box.y0 = std::min(box.y0, s.y);
        box.x1 = std::max(box.x1, s.x);
        box.y1 = std::max(box.y1, s.y);
      }
    }
    // A flat axis (or no samples) keeps scale 1: 1000 / 0 would turn the
    // position term into 0 x infinity.
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Scales each box to 1000 by 1000, so size and proportions drop out of the position term: a
    // width of 500 gives 2.
    sx = !box.empty && w > 0 ? 1000.0 / w : 1.0;
    sy = !box.empty && h > 0 ? 1000.0 / h : 1.0;
  };
  fill(samples1, box1, sx1, sy1);
  fill(samples2, box2, sx2, sy2);
}

int BlendPathFinder::wrap1(int i) const {
  const int n = static_cast<int>(samples1.size());
  // The remainder keeps the sign of i, so -1 with 5 samples stays -1 and needs n added to become
  // 4. There must be at least one sample.
  i %= n;
  return i < 0 ? i + n : i;
}

int BlendPathFinder::wrap2(int j) const {
  const int n = static_cast<int>(samples2.size());
  j %= n;
  return j < 0 ? j + n : j;
}

double BlendPathFinder::get_cost(int column, int row) {
  double e = 0;
  const double a = columns > 1 ? static_cast<double>(column) / (columns - 1) : 0.0;
  const double b = rows > 1 ? static_cast<double>(row) / (rows - 1) : 0.0;
  // Charges for straying from the diagonal: column 30 against row 50, with 101 of each, costs 2 x
  // |0.3 - 0.5| = 0.4. It depends on the unshifted row, so it is kept out of the price table.
  e = 2.0 * std::fabs(a - b);
  if ((samples1[static_cast<std::size_t>(column)].t == 1.0) != (samples2[static_cast<std::size_t>(row)].t == 1.0))
    e *= 1.5;
  return get_price(column, row) + e;
}

double BlendPathFinder::get_price(int column, int row) {
  if (!pricesKept_) return get_cost_shifted(column, row);
  // The key is the sample's real index on the second contour, so an entry stays valid when shift
  // changes. New samples need init_data again.
  const int shifted = wrap2(row + shift);
  double& slot = prices_[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) +
                         static_cast<std::size_t>(shifted)];
  if (slot < 0) slot = get_cost_shifted(column, row);
  return slot;
}

ku::Point BlendPathFinder::V1(int i) const { return shape1_[static_cast<std::size_t>(wrap1(i))].tangent; }

ku::Point BlendPathFinder::V2(int j) const { return shape2_[static_cast<std::size_t>(wrap2(j))].tangent; }

// The row is a plain index into the second contour; get_cost_shifted has already added the shift.
ku::Point BlendPathFinder::P05(int column, int row) const {
  return (at(samples1[static_cast<std::size_t>(wrap1(column))]) + at(samples2[static_cast<std::size_t>(wrap2(row))])) *
         0.5;
}

void BlendPathFinder::describe(const std::vector<PointSpline>& samples, std::vector<SampleShape>& out) {
  const int n = static_cast<int>(samples.size());
  out.assign(samples.size(), SampleShape{});
  if (n == 0) return;
  auto wrap = [n](int k) { return ((k % n) + n) % n; };
  auto point = [&](int k) { return at(samples[static_cast<std::size_t>(k)]); };
  for (int k = 0; k < n; ++k) {
    SampleShape& s = out[static_cast<std::size_t>(k)];
    const ku::Point p = point(k);
    s.tangent = (point(wrap(k + 1)) - point(wrap(k - 1))).normalized();
    // Neighbours closer than 3 units are passed over: their directions say little.
    s.next = wrap(k + 1);
    // At most one neighbour is passed over; the distance to the one after it is not tested.
    if ((point(s.next) - p).length() < 3) s.next = wrap(k + 2);
    s.prev = wrap(k - 1);
    if ((point(s.prev) - p).length() < 3) s.prev = wrap(k - 2);
    s.bend = bend(point(s.prev), p, point(s.next));
  }
}

double BlendPathFinder::get_cost_shifted(int column, int row) {
  const int i = column;
  const int j = wrap2(row + shift);
  const PointSpline& a = samples1[static_cast<std::size_t>(i)];
  const PointSpline& b = samples2[static_cast<std::size_t>(j)];
  const SampleShape& sa = shape1_[static_cast<std::size_t>(i)];
  const SampleShape& sb = shape2_[static_cast<std::size_t>(j)];
  const ku::Point t = sa.tangent - sb.tangent;
  // The squared difference of two unit tangents runs from 0 to 4, so this term is at most 0.8.
  double cost = 0.2 * ku::dot(t, t);

  // The bend of the halfway outline at this pair, built from the midpoints of the paired samples
  // and of their neighbours.
  const double bendM = bend(P05(sa.prev, sb.prev), P05(i, j), P05(sa.next, sb.next));
  const double q = std::fabs(sa.bend - bendM) + std::fabs(sb.bend - bendM);
  cost += q;
  const bool nodeA = a.t == 1.0, nodeB = b.t == 1.0;
  // Bends of 0.5 and 0.1 around a halfway bend of 0.3 give q = 0.4, which costs 4.4, or 6.4 if
  // exactly one sample is a node.
  if (q > 0.26) cost += nodeA != nodeB ? 6 : 4;

  const ku::Point pa((a.x - box1.x0) * sx1, (a.y - box1.y0) * sy1);
  const ku::Point pb((b.x - box2.x0) * sx2, (b.y - box2.y0) * sy2);
  // Positions are compared inside the scaled boxes: 100 apart adds 0.5.
  cost += 0.005 * (pa - pb).length();
  // Halving the whole sum draws the path towards pairing nodes with nodes: 4.9 becomes 2.45.
  if (nodeA && nodeB) cost /= 2;
  return cost;
}

void BlendPathFinder::rotate_contour(std::vector<PointSpline>& samples, int shift) {
  if (shift == 0 || samples.empty()) return;
  const int n = static_cast<int>(samples.size());
  shift %= n;
  if (shift < 0) shift += n;
  // The sample at index shift becomes the first; with 5 samples, -1 turns into 4 and brings the
  // last one to the front. Shapes, node indices and prices made from the old order do not follow.
  std::rotate(samples.begin(), samples.begin() + shift, samples.end());
}

}  // namespace outline
