// The TrueType autohinter: hint commands for a glyph from its outline, the
// links made from its stem hints and the font's zones and stems.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"
#include "model/hint.h"
#include "model/programlog.h"

namespace ku {

namespace {

// The contour structure of the font-unit points, built once per use so that
// the many neighbour tests of a run stay constant-time.
class Outline {
public:
  // A contour's last index is known only when the next start is met, so it is filled in backwards.
  // Seven points with starts at 0 and 4 give first 0,0,0,0,4,4,4 and last 3,3,3,3,6,6,6. The
  // points are held by reference and must neither move nor change while the outline is in use.
  explicit Outline(const std::vector<ttPoint>& points) : points_(points), first_(points.size()), last_(points.size()) {
    const int n = size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && points[i].contourStart) {
        for (int k = start; k < i; ++k) last_[k] = i - 1;
        start = i;
      }
      first_[i] = start;
    }
    for (int k = start; k < n; ++k) last_[k] = n - 1;
  }

  int size() const { return static_cast<int>(points_.size()); }
  bool valid(int i) const { return i >= 0 && i < size(); }
  int first(int i) const { return first_[i]; }
  int last(int i) const { return last_[i]; }
  double x(int i) const { return points_[i].x / 64.0; }
  double y(int i) const { return points_[i].y / 64.0; }
  bool on(int i) const { return points_[i].onCurve; }
  // The coordinate in 1/64 unit, along y (vertical) or x.
  std::int32_t raw(int i, bool vertical) const { return vertical ? points_[i].y : points_[i].x; }

  // Steps between two points in index order, with the closing step from last to first counted as
  // 1. It does not look for the shorter way round: in a contour of points 0 to 9, 0 and 9 are 1
  // apart but 1 and 9 are 8. Points of different contours, or an index outside the glyph, give at
  // least 2, so they never pass as neighbours.
  [[gnu::always_inline]] int distance(int a, int b) const {
    if (a == b) return 0;
    const int d = std::abs(a - b);
    if (!valid(a) || !valid(b) || first_[a] != first_[b]) return std::max(d, 2);
    if (d == 1) return 1;
    if ((a == first_[a] && b == last_[a]) || (b == first_[a] && a == last_[a])) return 1;
    return d;
  }
  bool neighbours(int a, int b) const { return distance(a, b) == 1; }

  // The points before and after p around its contour, skipping a closing
  // point that repeats p; false when p is alone in its contour.
  bool around(int p, int& previous, int& next) const {
    const int f = first_[p], l = last_[p];
    if (f == l) return false;
    auto same = [this](int a, int b) { return points_[a].x == points_[b].x && points_[a].y == points_[b].y; };
    if (p == f) {
      previous = l;
      if (same(l, p)) previous = l - 1;
    } else {
      previous = p - 1;
    }
    if (p == l) {
      next = f;
      if (same(f, p)) next = f + 1;
    } else {
      next = p + 1;
    }
    return previous >= f && previous <= l && next >= f && next <= l;
  }

  // Whether the point lies on a horizontal (vertical) edge, remembered per
  // point: the autohinter asks again for every stem it places.
  bool isOnEdge(int p, bool vertical) const {
    if (!valid(p) || !on(p)) return false;
    std::vector<signed char>& known = onEdge_[vertical ? 1 : 0];
    // The table is sized on the first question about its direction, and a point's test then runs
    // at most once.
    if (known.empty()) known.assign(points_.size(), -1);
    if (known[p] < 0) known[p] = edgeTest(p, vertical) ? 1 : 0;
    return known[p] == 1;
  }

  // A point counts as lying on a curve if each neighbour is off the curve or at most 5 units away
  // (25 is the squared distance).
  bool isCurvePoint(int p) const {
    if (!valid(p) || !on(p)) return false;
    int prev, next;
    if (!around(p, prev, next)) return false;
    auto close = [&](int q) {
      const double dx = x(q) - x(p), dy = y(q) - y(p);
      return !on(q) || dx * dx + dy * dy <= 25;
    };
    return close(prev) && close(next);
  }

private:
  bool edgeTest(int p, bool vertical) const {
    int prev, next;
    if (!around(p, prev, next)) return false;
    const double gx = x(p) - x(prev), gy = y(p) - y(prev);
    const double nx = x(next) - x(p), ny = y(next) - y(p);
    // r is how many times longer a segment must be along the edge than across it. A step of 3 by
    // 16 counts as vertical at r = 4, since 16 / 4 > 3, but not at r = 6.
    double r = 4;
    if (gx * gx + gy * gy > 36 && nx * nx + ny * ny > 36) {
      const double ux = gx, uy = gy, vx = x(next) - x(prev), vy = y(next) - y(prev);
      const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
      // Where two segments longer than 6 units run on almost straight, the stricter ratio applies,
      // so that a point on a gentle slope is not taken for an edge.
      if (lu > 0 && lv > 0 && (ux * vx + uy * vy) / (lu * lv) > 0.9) r = 6;
    }
    if (vertical) return std::fabs(gy) / r > std::fabs(gx) || std::fabs(ny) / r > std::fabs(nx);
    return std::fabs(gy) < std::fabs(gx) / r || std::fabs(ny) < std::fabs(nx) / r;
  }

  const std::vector<ttPoint>& points_;
  std::vector<int> first_;
  std::vector<int> last_;
  mutable std::vector<signed char> onEdge_[2];  // per point: -1 not yet known
};

// ttInterpreter::addCounterDeltasH with the outline of the glyph's points
// already built (the autohinter's own, made once per run).
void counterDeltasH(ttInterpreter& in, const Outline& outline, int stem, int a, int b, int xa, int xb, bool left,
                    bool right);

// Keeps the lowest or highest value offered. The first offer is taken whatever its value, because
// point is still -1, and on a tie the earlier point stays.
struct Candidate {
  int point = -1;
  int value = 0;
  void offer(int p, int v, bool lower) {
    if (point < 0 || (lower ? v < value : v > value)) {
      point = p;
      value = v;
    }
  }
};

struct CollectedStem {
  int left = 0, right = 0;
  int leftX = 0, rightX = 0;
  int width() const { return rightX - leftX; }
};

// A done flag means that the point needs no interpolation along that axis.
struct Cusp {
  int point;
  bool doneX;
  bool doneY;
};

// One run of the autohinter over the interpreter's current glyph.
class Autohinter {
public:
  Autohinter(ttInterpreter& interpreter, const Options::TTAutohint& options)
      : I(interpreter), O(options), outline(interpreter.fontPoints), n(outline.size()),
        handledX(n, false), handledY(n, false), topRanges(rangesOf(interpreter.topZones)),
        bottomRanges(rangesOf(interpreter.bottomZones)) {
    // The tolerance is a thousandth part of the em, cut to whole units: 2048 units with a setting
    // of 10 give 20. The product is formed in 64 bits so that it cannot overflow an int.
    T = static_cast<double>((static_cast<long long>(I.upmInt) * options.edgeTolerance) / 1000);
  }

  void run();

private:
  // Coordinates of a point in font units; the phantoms are the origin and
  // the advance.
  [[gnu::always_inline]] double x(int i) const {
    // Index n is the origin and n + 1 the advance, so links to either can be measured like links
    // between outline points.
    return outline.valid(i) ? outline.x(i) : i == n + 1 ? std::trunc(I.advance.x) : 0;
  }
  [[gnu::always_inline]] double y(int i) const { return outline.valid(i) ? outline.y(i) : 0; }
  int xi(int i) const { return static_cast<int>(x(i)); }
  int yi(int i) const { return static_cast<int>(y(i)); }
  bool nearY(int i, double v) const { return std::fabs(y(i) - v) <= T; }
  bool nearX(int i, double v) const { return std::fabs(x(i) - v) <= T; }
  // The on-curve points within T of v1 or v2 along y (vertical) or x, in
  // point order. Every link scans the glyph for the points level with its
  // edges; the points sorted by coordinate, made once per run, give those
  // without a look at every point. The list is reused by the next call.
  const std::vector<int>& nearPoints(bool vertical, double v1, double v2);

  // Appending can move the vector's storage but not the commands, which live on the heap. A loop
  // that adds while it scans must therefore go by index, though a reference to a command stays
  // valid.
  template <class C, class... A>
  void add(A... args) {
    I.commands.push_back(std::make_unique<C>(args...));
  }

  // A zone's rounded range in font units (Zone::roundedRange).
  struct ZoneRange {
    int64_t low = 0;
    int64_t high = 0;
  };
  static std::vector<ZoneRange> rangesOf(const std::vector<Zone>& zones) {
    std::vector<ZoneRange> ranges(zones.size());
    for (std::size_t k = 0; k < zones.size(); ++k) zones[k].roundedRange(ranges[k].low, ranges[k].high);
    return ranges;
  }
  // The margin widens the range on both sides, and where ranges overlap the lowest index wins.
  static int firstZone(const std::vector<ZoneRange>& ranges, int v, int margin) {
    for (std::size_t k = 0; k < ranges.size(); ++k)
      if (v >= ranges[k].low - margin && v <= ranges[k].high + margin) return static_cast<int>(k);
    return -1;
  }
  // The first zone holding v, bottom zones first (top zones numbered after
  // them), from the ranges made for this glyph.
  int zoneAt(int v) const {
    const int bottom = firstZone(bottomRanges, v, 0);
    if (bottom >= 0) return bottom;
    const int top = firstZone(topRanges, v, 0);
    return top >= 0 ? static_cast<int>(bottomRanges.size()) + top : -1;
  }

  // Returns 1 or 2 for the end of the double link that is level with v and at most one step from
  // p, else 0. The caller gets the matching parameter as the result minus 1.
  int nearDoubleLink(const ttCommand& c, int code, int p, double v, double tol, bool vertical) const {
    if (c.code != code) return 0;
    for (int k = 0; k < 2; ++k) {
      const int q = c.param(k);
      // The level first: it is the test that nearly always fails.
      if (std::fabs((vertical ? y(q) : x(q)) - v) <= tol && outline.distance(q, p) <= 1) return k + 1;
    }
    return 0;
  }
  int nearDoubleLinkV(const ttCommand& c, int p, double v, double tol) const {
    return nearDoubleLink(c, kCmdDoubleLinkV, p, v, tol, true);
  }
  int nearDoubleLinkH(const ttCommand& c, int p, double v, double tol) const {
    return nearDoubleLink(c, kCmdDoubleLinkH, p, v, tol, false);
  }

  int stemOr(int stem) const { return stem < 0 ? kStemRound : stem; }
  int twoPixelSize(const std::vector<Stem>& stems, int stem) const {
    return stems[stem].pixelPpm(1, I.upm);
  }
  template <class Delta>
  void addDeltas(int point, int d1, int d2, int stem, const std::vector<Stem>& stems) {
    int o = 23;
    if (stem >= 0 && stem < static_cast<int>(stems.size())) o = twoPixelSize(stems, stem) - 1;
    else stem = -1;
    auto one = [&](int d, int a, int b) {
      // A stem that reaches two pixels below the first delta size needs none.
      if (a <= b) add<Delta>(point, d, a, b);
    };
    if (stem < 0 || o - 9 >= 5) {
      one(d1, 9, o - 2);
      one(d2, o - 1, o);
    } else {
      one(d1, 9, o);
    }
  }

  void sortHorizontalLinks(std::vector<Link>& links) const;
  void singleEdge(int p1);
  void twoPoints(int p1, int p2);
  void zoneCase(bool bottom, int& L, int& U, int zone, int stem);
  void freeCase(int L, int U, int stem);
  void verticalExtremes();
  void horizontal();
  bool threeStems(std::vector<CollectedStem>& stems);
  bool twoStems(std::vector<CollectedStem>& stems);
  void stemEdgePoints(const CollectedStem& s);
  void generalCase();
  void linkEdgePoints(int a, int b);
  void horizontalExtremes();
  void cusps();

  ttInterpreter& I;
  const Options::TTAutohint& O;
  // Members are initialised in the order they are declared, so outline must precede n, and n the
  // two handled lists that are sized from it.
  Outline outline;
  int n;
  double T = 0;
  std::vector<char> handledX, handledY;
  // The on-curve points by coordinate (1/64 unit) and index, along x (0)
  // and y (1), made on first use; and the list nearPoints gives.
  std::vector<std::pair<std::int32_t, int>> byCoordinate_[2];
  std::vector<int> near_;
  Candidate lowY, highY, lowX, highX;
  // The font's zones rounded once per glyph: every link looks them up.
  std::vector<ZoneRange> topRanges, bottomRanges;
};

void Autohinter::sortHorizontalLinks(std::vector<Link>& links) const {
  // Invalid links take no part; the rest are ordered by a key built from the
  // rules (single edges first, farthest from the centre first; pairs with
  // their lower edge in a bottom zone, then their upper edge in a top zone,
  // then the farthest from the centre), keeping the order of equal keys.
  std::vector<Link> valid;
  for (const Link& l : links)
    if (outline.valid(l.first) && l.second < n) valid.push_back(l);
  const int bottoms = static_cast<int>(I.bottomZones.size());
  // Tuples compare from left to right, and the distance is negated so that the farthest sorts
  // first. With the centre at 350, a single edge at 700 gets (0, 0, 0, -350) and comes before any
  // pair, whose key starts with 1.
  auto key = [&](const Link& l) {
    if (l.second < 0) return std::make_tuple(0, 0, 0, -std::fabs(yi(l.first) - I.centreY));
    const int a = yi(l.first), b = yi(l.second);
    const int lo = std::min(a, b), hi = std::max(a, b);
    const int zl = zoneAt(lo), zh = zoneAt(hi);
    const int loRank = zl >= 0 && zl < bottoms ? 0 : 1;
    const int hiRank = zh >= bottoms ? 0 : 1;
    return std::make_tuple(1, loRank, hiRank, -std::fabs(lo - I.centreY));
  };
  std::vector<std::pair<std::tuple<int, int, int, double>, Link>> keyed;
  keyed.reserve(valid.size());
  for (const Link& l : valid) keyed.emplace_back(key(l), l);
  // Only the key is compared, and the stable sort keeps links with equal keys in their given
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  links.clear();
  for (const auto& k : keyed) links.push_back(k.second);
}

const std::vector<int>& Autohinter::nearPoints(bool vertical, double v1, double v2) {
  std::vector<std::pair<std::int32_t, int>>& order = byCoordinate_[vertical ? 1 : 0];
  if (order.empty()) {
    for (int i = 0; i < n; ++i)
      if (outline.on(i)) order.emplace_back(outline.raw(i, vertical), i);
    std::sort(order.begin(), order.end());
  }
  near_.clear();
  auto near = [&](int i, double v) { return vertical ? nearY(i, v) : nearX(i, v); };
  for (const double v : {v1, v2}) {
    // A coordinate one step either side of the window, each point tested
    // as the scans test it.
    constexpr double kFar = 1e12;
    // The window is found in 1/64 units: v = 100 with T = 2 gives 6271 to 6529, one step wider
    // than needed on each side. The near test then decides, so rounding here cannot lose a point.
    // The clamp keeps the conversion to an integer defined for huge values.
    const auto from = static_cast<long long>(std::floor(std::clamp((v - T) * 64, -kFar, kFar))) - 1;
    const auto to = static_cast<long long>(std::ceil(std::clamp((v + T) * 64, -kFar, kFar))) + 1;
    auto at = std::lower_bound(order.begin(), order.end(), from,
                               [](const std::pair<std::int32_t, int>& e, long long c) { return e.first < c; });
    for (; at != order.end() && at->first <= to; ++at)
      if (near(at->second, v)) near_.push_back(at->second);
    if (v1 == v2) break;
  }
  // Callers depend on point order, and a point within reach of both levels must appear once.
  std::sort(near_.begin(), near_.end());
  near_.erase(std::unique(near_.begin(), near_.end()), near_.end());
  return near_;
}

// The steps build on one another through I.commands and the handled flags, since each looks at
// earlier commands before adding its own. The vertical direction comes first; the cusps come last
// because they are interpolated between links and extremes that must already exist. Sorting has to
// wait until no step reads or adds commands.
void Autohinter::run() {
  I.clearCommands();
  // The centres have to be set before the links are sorted, because the sort key measures from
  // centreY.
  I.centreX = (I.xMin + I.xMax) / 2;
  I.centreY = (I.yMin + I.yMax) / 2;

  std::vector<Link> links = I.horizontalLinks;
  sortHorizontalLinks(links);
  for (const Link& l : links) {
    if (!outline.valid(l.first)) continue;
    if (l.second < 0)
      singleEdge(l.first);
    else
      twoPoints(l.first, l.second);
  }
  verticalExtremes();
  horizontal();
  horizontalExtremes();
  if (O.cusps) cusps();
  I.sortCommands();
}

// Aligns the points level with p1, to a zone if one lies within 2 units and otherwise on their
// own. Of two neighbouring points on the same edge only one is aligned.
void Autohinter::singleEdge(int p1) {
  const double y1 = y(p1);
  const int ti = firstZone(topRanges, static_cast<int>(y1), 2);
  const int bi = firstZone(bottomRanges, static_cast<int>(y1), 2);
  for (const int i : nearPoints(true, y1, y1)) {
    if (handledY[i]) continue;
    // A distance of 0 is p1 itself, which stays in; only its direct neighbours are passed over.
    if (outline.distance(i, p1) == 1) continue;
    bool skip = false;
    for (const auto& c : I.commands) {
      const bool matching = (c->code == kCmdAlignTop && c->param(1) == ti) ||
                            (c->code == kCmdAlignBottom && c->param(1) == bi) || c->code == kCmdAlignV;
      if (!matching) continue;
      const int q = c->param(0);
      if (q == i || (outline.neighbours(q, i) && std::fabs(y(q) - y(i)) <= T)) {
        skip = true;
        break;
      }
    }
    if (skip) continue;
    // If the height falls in both a top and a bottom zone, the last branch takes the bottom one.
    if (ti == -1 && bi == -1)
      add<ttCommandAlignV>(i, 0);
    else if (bi == -1)
      add<ttCommandAlignTop>(i, ti);
    else
      add<ttCommandAlignBottom>(i, bi);
    handledY[i] = true;
  }
}

void Autohinter::twoPoints(int p1, int p2) {
  // Points at the same height have no lower and upper edge, so everything below can rely on L
  // lying strictly under U.
  if (p2 >= n || y(p1) == y(p2)) return;
  int L = y(p1) < y(p2) ? p1 : p2;
  int U = L == p1 ? p2 : p1;
  int stem = I.findStem(false, x(L) - x(U), y(L) - y(U));
  if (stem == -1) stem = kStemRound;
  const int ti = firstZone(topRanges, yi(U), 2);
  const int bi = firstZone(bottomRanges, yi(L), 2);
  // A bottom zone wins over a top zone. Only one edge is aligned to a zone, and the other follows
  // at the stem width, so the stem keeps its thickness.
  if (bi >= 0)
    zoneCase(true, L, U, bi, stem);
  else if (ti >= 0)
    zoneCase(false, L, U, ti, stem);
  else
    freeCase(L, U, stem);
}

// Works in two passes: the first aligns the points of the anchored edge to the zone, the second
// links the points of the opposite edge to them. L and U are references because the anchor may be
// moved to a point that is already aligned.
void Autohinter::zoneCase(bool bottom, int& L, int& U, int zone, int stem) {
  const int alignCode = bottom ? kCmdAlignBottom : kCmdAlignTop;
  int& anchor = bottom ? L : U;
  const double anchorY = y(anchor);
  // Zone scan on the anchored edge.
  for (const int i : nearPoints(true, anchorY, anchorY)) {
    if (handledY[i]) continue;
    bool skip = false;
    for (const auto& c : I.commands)
      if (c->code == alignCode && c->param(1) == zone && c->param(0) == i) {
        skip = true;
        break;
      }
    if (skip) continue;
    // A level neighbour that is already aligned stands for the whole edge, so it becomes the
    // anchor and i gets no command of its own.
    for (const auto& c : I.commands)
      if (c->code == alignCode && c->param(1) == zone && outline.neighbours(c->param(0), i) &&
          nearY(c->param(0), y(i))) {
        anchor = c->param(0);
        skip = true;
        break;
      }
    if (skip) continue;
    if (bottom)
      add<ttCommandAlignBottom>(i, zone);
    else
      add<ttCommandAlignTop>(i, zone);
    handledY[i] = true;
  }

  // Edge scan on the other edge.
  const double otherY = bottom ? y(U) : y(L);
  int prev = -1;
  for (const int i : nearPoints(true, otherY, otherY)) {
    if (handledY[i] || !outline.isOnEdge(i, false)) continue;
    // The link starts from the aligned point of this zone that is nearest in x; the anchor serves
    // if none is found.
    int best = anchor;
    bool haveBest = false;
    double bestDistance = 0;
    bool skip = false;
    for (const auto& c : I.commands) {
      if (c->code == alignCode && c->param(1) == zone) {
        const int q = c->param(0);
        const double d = std::fabs(x(q) - x(i));
        if (!haveBest || d < bestDistance) {
          best = q;
          bestDistance = d;
          haveBest = true;
        }
        continue;
      }
      if (nearDoubleLinkV(*c, i, y(i), T) != 0) skip = true;
      if (c->code == kCmdSingleLinkV) {
        const int base = c->param(0), linked = c->param(1);
        if (linked == i) skip = true;
        if ((base == best || base == prev) && outline.neighbours(linked, i) && nearY(linked, y(i))) skip = true;
      }
      if (skip) break;
    }
    if (skip || i == best) continue;
    // The first point on the far edge carries the stem width. Later ones are on the same edge
    // already, so they hang on the point before them without a stem.
    if (prev == -1)
      add<ttCommandSingleLinkV>(best, i, stem, -1);
    else
      add<ttCommandSingleLinkV>(prev, i, -1, y(i) == otherY ? -1 : 0);
    handledY[i] = true;
    // Only the point that carries the stem width gets deltas, and their sign depends on which edge
    // is anchored.
    if (O.middleDeltas && prev == -1 && outline.isCurvePoint(i))
      addDeltas<ttCommandMiddleDeltaV>(i, bottom ? -1 : 1, bottom ? -2 : 2, stem, I.horizontalStems);
    prev = i;
  }
}

// Handles a stem that touches no zone. If an earlier command already places one edge, the other is
// linked from it, which ties the two stems together; only if neither edge is placed does the stem
// get a double link.
void Autohinter::freeCase(int L, int U, int stem) {
  const double yL = y(L), yU = y(U);
  bool stopped = false;
  // The loop ends at the first command that places an edge, even if the opposite edge was handled
  // before and nothing is added.
  for (std::size_t k = 0; k < I.commands.size() && !stopped; ++k) {
    const ttCommand& c = *I.commands[k];
    auto linksOrAligns = [&](int p) {
      return c.isVertical() && ((c.code == kCmdSingleLinkV && c.param(1) == p) || (c.isAlign() && c.param(0) == p));
    };
    if (int r = nearDoubleLinkV(c, L, yL, 0)) {
      stopped = true;
      if (!handledY[U]) {
        // r is 1 or 2, so r - 1 selects the end of the double link that matched L, which may be a
        // neighbour of L rather than L itself.
        const int from = c.param(r - 1);
        add<ttCommandSingleLinkV>(from, U, stem, -1);
        handledY[U] = true;
      }
    } else if (linksOrAligns(L)) {
      stopped = true;
      if (!handledY[U]) {
        add<ttCommandSingleLinkV>(L, U, stem, -1);
        handledY[U] = true;
      }
    } else if (int r2 = nearDoubleLinkV(c, U, yU, 0)) {
      stopped = true;
      if (!handledY[L]) {
        const int from = c.param(r2 - 1);
        add<ttCommandSingleLinkV>(from, L, stem, -1);
        handledY[L] = true;
      }
    } else if (linksOrAligns(U)) {
      stopped = true;
      if (!handledY[L]) {
        add<ttCommandSingleLinkV>(U, L, stem, -1);
        handledY[L] = true;
      }
    }
  }
  if (!stopped && !handledY[L] && !handledY[U]) {
    add<ttCommandDoubleLinkV>(L, U, stem);
    handledY[L] = handledY[U] = true;
  }

  // Points level with neither edge: nothing below can link them.
  for (const int i : nearPoints(true, yL, yU)) {
    if (handledY[i] || outline.distance(i, L) <= 1 || outline.distance(i, U) <= 1 || !outline.isOnEdge(i, false))
      continue;
    for (int edge : {L, U}) {
      if (handledY[i] || !nearY(i, y(edge))) continue;
      bool skip = false;
      for (const auto& c : I.commands) {
        if (nearDoubleLinkV(*c, i, y(i), T) != 0) skip = true;
        if (c->code == kCmdSingleLinkV) {
          const int base = c->param(0), linked = c->param(1);
          // The middle test keeps out a link back to a point from which the edge itself is placed,
          // which would close a circle.
          if (linked == i || (linked == edge && base == i) ||
              (base == edge && outline.neighbours(linked, i) && nearY(linked, y(i))))
            skip = true;
        }
        if (skip) break;
      }
      if (skip) continue;
      add<ttCommandSingleLinkV>(edge, i, -1, y(i) == y(edge) ? -1 : 0);
      handledY[i] = true;
    }
  }
}

// Only aligned points count here. If there are none, lowY and highY stay empty and the cusps get
// no vertical fallback.
void Autohinter::verticalExtremes() {
  for (const auto& c : I.commands)
    if (c->isVertical() && c->isAlign()) {
      const int p = c->param(0);
      lowY.offer(p, yi(p), true);
      highY.offer(p, yi(p), false);
    }
}

void Autohinter::horizontal() {
  std::vector<CollectedStem> stems;
  // With more than three links nothing is collected, and the general case takes them all.
  if (I.verticalLinks.size() <= 3)
    for (const Link& l : I.verticalLinks) {
      if (!outline.valid(l.first) || !outline.valid(l.second)) break;
      CollectedStem s;
      s.left = l.first;
      s.right = l.second;
      if (x(s.right) < x(s.left)) std::swap(s.left, s.right);
      s.leftX = xi(s.left);
      s.rightX = xi(s.right);
      stems.push_back(s);
    }
  std::stable_sort(stems.begin(), stems.end(),
                   [](const CollectedStem& a, const CollectedStem& b) { return a.leftX < b.leftX; });
  // Both special cases make their checks before they add any command, so a refusal leaves nothing
  // behind for the next one to trip over.
  if (stems.size() == 3 && O.threeStems && threeStems(stems)) return;
  if (stems.size() == 2 && twoStems(stems)) return;
  generalCase();
}

bool Autohinter::threeStems(std::vector<CollectedStem>& s) {
  // The outer stems must be equally wide and the middle one centred between their inner edges.
  // Stems at 50-130, 250-330 and 450-530 qualify, since 250 + 330 = 130 + 450.
  if (s[0].width() != s[2].width() || s[1].leftX + s[1].rightX != s[0].rightX + s[2].leftX) return false;
  auto stemOf = [&](const CollectedStem& st) {
    return stemOr(I.findStem(true, x(st.left) - x(st.right), y(st.left) - y(st.right)));
  };
  const int stemA = stemOf(s[0]);
  add<ttCommandAlignH>(n, 0);
  add<ttCommandSingleLinkH>(s[0].left, s[0].right, stemA, -1);
  add<ttCommandSingleLinkH>(s[2].left, s[2].right, stemA, -1);
  const int stemB = stemOf(s[1]);
  add<ttCommandSingleLinkH>(s[1].left, s[1].right, stemB, -1);
  // Left edges are linked in a chain, so each gap is rounded in the same way; linking from the
  // origin would round them separately.
  add<ttCommandSingleLinkH>(s[0].left, s[1].left, kStemRound, -1);
  add<ttCommandSingleLinkH>(s[1].left, s[2].left, kStemRound, -1);
  if (O.linkToAdvance) add<ttCommandSingleLinkH>(s[2].right, n + 1, kStemRound, -1);
  for (const CollectedStem& st : s) handledX[st.left] = handledX[st.right] = true;

  // Keep the three stems equally spaced where rounding would pull the last
  // one away; the tables follow each size and are put back afterwards.
  const double savedPpm = I.ppm;
  for (int p = 9; p <= 24; ++p) {
    I.buildZoneTables(p);
    I.execute(true, p);
    const int m = I.currentPoints[s[2].left].x - I.unhintedPoints[s[2].left].x;
    // m is in 1/64 pixel, so the deltas are added once the last stem has moved by about 0.8 pixel.
    // The middle stem gets the same delta, which opposes the shift, and both apply at this size
    // only.
    if (std::abs(m) >= 52) {
      const int d = m > 0 ? -8 : 8;
      add<ttCommandMiddleDeltaH>(s[1].left, d, p, p);
      add<ttCommandMiddleDeltaH>(s[2].left, d, p, p);
    }
  }
  I.buildZoneTables(savedPpm);
  I.scalePoints(savedPpm);
  // Problems reported during the trial runs say nothing about the finished commands, so they are
  // dropped.
  I.problems.clear();
  for (const CollectedStem& st : s) stemEdgePoints(st);
  return true;
}

bool Autohinter::twoStems(std::vector<CollectedStem>& s) {
  const int w0 = s[0].width(), w1 = s[1].width();
  // The widths may differ by at most half the narrower one: 80 and 110 pass, as 30 is not above
  // 40, while 80 and 130 do not.
  if (std::abs(w0 - w1) > std::min(w0, w1) / 2 ||
      rangesOverlap(s[0].leftX, s[0].rightX, s[1].leftX, s[1].rightX))
    return false;
  auto stemOf = [&](const CollectedStem& st) {
    return stemOr(I.findStem(true, x(st.left) - x(st.right), y(st.left) - y(st.right)));
  };
  const int stemA = stemOf(s[0]);
  add<ttCommandAlignH>(n, 0);
  add<ttCommandSingleLinkH>(n, s[0].left, -1, 0);
  add<ttCommandSingleLinkH>(s[0].left, s[0].right, stemA, -1);
  if (O.middleDeltas && outline.isCurvePoint(s[0].left) && outline.isCurvePoint(s[0].right))
    addDeltas<ttCommandMiddleDeltaH>(s[0].right, -2, -3, stemA, I.verticalStems);
  const int stemB = stemOf(s[1]);
  // The right stem is either aligned by its own left edge or, with anchorRightStem, hung from the
  // advance by its right edge. The stem link runs away from the anchored side in both cases.
  if (!O.anchorRightStem) {
    add<ttCommandAlignH>(s[1].left, 0);
    add<ttCommandSingleLinkH>(s[1].left, s[1].right, stemB, -1);
    // With an advance of 600, the link to the advance is made only if the right edge lies beyond
    // 450.
    if (O.linkToAdvance && s[1].rightX > (3 * static_cast<int>(std::trunc(I.advance.x))) / 4)
      add<ttCommandSingleLinkH>(s[1].right, n + 1, kStemRound, -1);
  } else {
    add<ttCommandAlignH>(n + 1, 0);
    add<ttCommandSingleLinkH>(n + 1, s[1].right, kStemRound, -1);
    add<ttCommandSingleLinkH>(s[1].right, s[1].left, stemB, -1);
  }
  // The inner edges of the two stems get deltas of opposite sign, negative on the left stem and
  // positive on the right.
  if (O.middleDeltas && outline.isCurvePoint(s[1].left) && outline.isCurvePoint(s[1].right))
    addDeltas<ttCommandMiddleDeltaH>(s[1].left, 2, 3, stemB, I.verticalStems);
  for (const CollectedStem& st : s) handledX[st.left] = handledX[st.right] = true;
  for (const CollectedStem& st : s) stemEdgePoints(st);
  return true;
}

// Ties further points level with a stem's edges to that edge, so that they move with it. Direct
// neighbours of the two stem points are left out, and so is a point whose level neighbour is
// already linked.
void Autohinter::stemEdgePoints(const CollectedStem& s) {
  // Points near neither edge: nothing below links them.
  for (const int i : nearPoints(false, s.leftX, s.rightX)) {
    if (handledX[i] || i == s.left || i == s.right || outline.distance(i, s.left) <= 1 ||
        outline.distance(i, s.right) <= 1)
      continue;
    for (int side = 0; side < 2; ++side) {
      const int edge = side == 0 ? s.left : s.right;
      const int edgeX = side == 0 ? s.leftX : s.rightX;
      // Tested for each side, because a point within reach of both edges of a narrow stem may have
      // been linked on the first pass.
      if (handledX[i] || !nearX(i, edgeX)) continue;
      bool skip = false;
      for (const auto& c : I.commands) {
        if (nearDoubleLinkH(*c, i, x(i), T) != 0) skip = true;
        if (c->code == kCmdSingleLinkH) {
          const int linked = c->param(1);
          if (linked == i || (outline.neighbours(linked, i) && nearX(linked, x(i)))) skip = true;
        }
        if (skip) break;
      }
      if (skip) continue;
      add<ttCommandSingleLinkH>(edge, i, -1, x(i) == edgeX ? -1 : 0);
      handledX[i] = true;
    }
  }
}

// Places stems one after the other, each fitted to the commands already there. A stem that shares
// an edge with an earlier link is linked from that edge, one that overlaps a double link is
// resolved against it if the option is on, and any other gets its own double link.
void Autohinter::generalCase() {
  Candidate rightmost;
  const std::vector<Link> links = I.verticalLinks;
  for (const Link& link : links) {
    int a = link.first, b = link.second;
    if (!outline.valid(a) || !outline.valid(b) || x(a) == x(b)) continue;
    const double lo = std::min(x(a), x(b)), hi = std::max(x(a), x(b));
    const int A = static_cast<int>(std::trunc(std::fabs(I.advance.x)));
    // A link nearly as wide as the advance spans the glyph rather than a stem. With an advance of
    // 600, widths from 481 to 719 are passed over, provided the advance exceeds a third of the em.
    if (std::fabs((hi - lo) - A) < A / 5 && A > I.upmInt / 3) continue;
    int stem = stemOr(I.findStem(true, x(a) - x(b), y(a) - y(b)));

    // Shared edges with links made before.
    bool skipLink = false, linked = false;
    ttCommand* overlapped = nullptr;
    // Goes by index because linkFrom appends to the list; the loop is left straight after that.
    for (std::size_t k = 0; k < I.commands.size(); ++k) {
      ttCommand& c = *I.commands[k];
      if (c.code != kCmdSingleLinkH && c.code != kCmdDoubleLinkH) continue;
      const int c0 = c.param(0), c1 = c.param(1);
      const double x0 = x(c0), x1 = x(c1);
      auto linkFrom = [&](int from, int to) {
        add<ttCommandSingleLinkH>(from, to, stem, -1);
        handledX[to] = true;
        linked = true;
      };
      // Each branch asks which edge is shared and, if the opposite edge is still free, links it
      // from the point already placed. If that edge is placed too, the stem is dropped.
      if (nearX(b, x0)) {
        if (nearX(a, x1) || handledX[a]) skipLink = true;
        else linkFrom(c0, a);
      } else if (nearX(a, x0)) {
        if (nearX(b, x1) || handledX[b]) skipLink = true;
        else linkFrom(c0, b);
      } else if (nearX(a, x1)) {
        if (handledX[b]) skipLink = true;
        else linkFrom(c1, b);
      } else if (nearX(b, x1)) {
        if (handledX[a]) skipLink = true;
        else linkFrom(c1, a);
      } else if (c.code == kCmdDoubleLinkH && rangesOverlap(x(a), x(b), x0, x1)) {
        // The overlap is only noted and the search goes on, since an edge shared with a later
        // command takes precedence.
        overlapped = &c;
        continue;
      } else {
        continue;
      }
      break;
    }
    // This also leaves out linkEdgePoints, so a dropped stem gathers no further points.
    if (skipLink) continue;

    if (!linked) {
      if (handledX[a] || handledX[b]) continue;
      auto plain = [&] {
        add<ttCommandDoubleLinkH>(a, b, stem);
        handledX[a] = handledX[b] = true;
        if (O.middleDeltas) counterDeltasH(I, outline, stem, a, b, xi(a), xi(b), true, true);
      };
      if (!O.resolveDoubleLinks || !overlapped) {
        plain();
      } else {
        // The values are copied first because the command they come from may be erased below.
        const int o1 = overlapped->param(0), o2 = overlapped->param(1), oStem = overlapped->param(2);
        const double olo = std::min(x(o1), x(o2)), ohi = std::max(x(o1), x(o2));
        // True if an edge of the new stem lies inside the old one: with the old at 200-300 and the
        // new at 250-400, the edge at 250 is interpolated within the old stem and the one at 400
        // is linked from it.
        if (olo <= lo || hi <= ohi) {
          const int P = olo <= x(a) && x(a) <= ohi ? a : b;
          const int Q = P == a ? b : a;
          add<ttCommandInterpolateH>(P, o1, o2, 0);
          handledX[P] = true;
          if (O.middleDeltas) counterDeltasH(I, outline, stem, P, Q, xi(P), xi(Q), true, false);
          add<ttCommandSingleLinkH>(P, Q, stem, -1);
          handledX[Q] = true;
          a = P;
          b = Q;
        } else {
          // The new stem encloses the old one, as 100-400 does 200-300, so the roles change: the
          // new one gets the double link, the old one is interpolated inside it and keeps its
          // width through a single link.
          plain();
          add<ttCommandInterpolateH>(o1, a, b, 0);
          handledX[o1] = true;
          add<ttCommandSingleLinkH>(o1, o2, oStem, -1);
          handledX[o2] = true;
          // The old double link must go, or its points would be placed twice. It is found by
          // address because only the pointer was kept.
          auto it = std::find_if(I.commands.begin(), I.commands.end(),
                                 [&](const std::unique_ptr<ttCommand>& c) { return c.get() == overlapped; });
          if (it != I.commands.end()) I.commands.erase(it);
        }
      }
      // Only stems placed on their own are offered here; a stem linked from a shared edge does not
      // affect the link to the advance.
      rightmost.offer(a, xi(a), false);
      rightmost.offer(b, xi(b), false);
    }
    linkEdgePoints(a, b);
  }
  if (O.linkToAdvance && rightmost.point > 0 && rightmost.value > 0.75 * I.advance.x)
    add<ttCommandSingleLinkH>(rightmost.point, n + 1, kStemRound, -1);
}

// Unlike stemEdgePoints, this takes only points that lie on a vertical edge, and a level neighbour
// blocks a point only if it is linked from the same edge.
void Autohinter::linkEdgePoints(int a, int b) {
  const double xa = x(a), xb = x(b);
  for (const int i : nearPoints(false, xa, xb)) {
    if (handledX[i] || outline.distance(i, a) <= 1 || outline.distance(i, b) <= 1 || !outline.isOnEdge(i, true))
      continue;
    for (int edge : {a, b}) {
      if (handledX[i] || !nearX(i, x(edge))) continue;
      bool skip = false;
      for (const auto& c : I.commands) {
        if (nearDoubleLinkH(*c, i, x(i), T) != 0) skip = true;
        if (c->code == kCmdSingleLinkH) {
          const int base = c->param(0), linked = c->param(1);
          // A point from which the edge itself is linked is left out, since a link back to it
          // would be circular.
          if (linked == i || (linked == edge && base == i) ||
              (base == edge && outline.neighbours(linked, i) && nearX(linked, x(i))))
            skip = true;
        }
        if (skip) break;
      }
      if (skip) continue;
      add<ttCommandSingleLinkH>(edge, i, -1, x(i) == x(edge) ? -1 : 0);
      handledX[i] = true;
    }
  }
}

void Autohinter::horizontalExtremes() {
  for (const auto& c : I.commands) {
    if (!c->isHorizontal() || !c->isLink()) continue;
    const int p = c->param(0), q = c->param(1);
    // Links to the origin or the advance are left out, so the extremes are outline points between
    // which a cusp can be interpolated.
    if (!outline.valid(p) || !outline.valid(q)) continue;
    for (int e : {p, q}) {
      lowX.offer(e, xi(e), true);
      highX.offer(e, xi(e), false);
    }
  }
}

// Finds sharp turns that no link has placed and interpolates them between the ends of a link
// around them, or else between the outermost placed points, so that they do not stay behind when
// the stems move.
void Autohinter::cusps() {
  std::vector<Cusp> found;
  double px = 0, py = 0;
  for (int i = 0; i < n; ++i) {
    if (i == outline.first(i)) {
      px = x(outline.last(i));
      py = y(outline.last(i));
    }
    const int next = i == outline.last(i) ? outline.first(i) : i + 1;
    const double nx = x(next) - x(i), ny = y(next) - y(i);
    // A following segment of 6 units or less is stepped over without moving px and py, so the
    // incoming direction at the next point is measured across it and tiny segments do not hide a
    // turn.
    if (nx * nx + ny * ny <= 36) continue;
    double ux = x(i) - px, uy = y(i) - py;
    const double lu = std::hypot(ux, uy);
    px = x(i);
    py = y(i);
    if (lu == 0) continue;
    const double lv = std::hypot(nx, ny);
    // The cosine limit of -0.25 means a turn of more than about 104 degrees. Coming in along (100,
    // 0) and leaving along (-60, 80) gives -0.6, a cusp, while a right angle gives 0.
    if ((ux * nx + uy * ny) / (lu * lv) < -0.25 && outline.on(i))
      found.push_back({i, static_cast<bool>(handledX[i]), static_cast<bool>(handledY[i])});
  }
  if (found.empty()) return;

  for (std::size_t k = 0; k < I.commands.size(); ++k) {
    const ttCommand& c = *I.commands[k];
    if (!c.isLink()) continue;
    const int p = c.param(0), q = c.param(1);
    if (!outline.valid(p) || !outline.valid(q)) continue;
    const bool horizontal = c.isHorizontal();
    // A link whose ends are less than 3 units apart joins points on one edge and has no inside to
    // interpolate in.
    if ((horizontal ? std::fabs(x(p) - x(q)) : std::fabs(y(p) - y(q))) < 3) continue;
    for (Cusp& r : found) {
      // A point next to a link's end counts as placed along that axis, so it gets no command.
      if (outline.neighbours(r.point, p) || outline.neighbours(r.point, q)) {
        (horizontal ? r.doneX : r.doneY) = true;
      } else if (!r.doneX && horizontal && std::min(x(p), x(q)) < x(r.point) && x(r.point) < std::max(x(p), x(q))) {
        add<ttCommandInterpolateH>(r.point, p, q, -1);
        r.doneX = true;
      } else if (!r.doneY && !horizontal && std::min(y(p), y(q)) < y(r.point) &&
                 y(r.point) < std::max(y(p), y(q))) {
        add<ttCommandInterpolateV>(r.point, p, q, -1);
        r.doneY = true;
      }
    }
  }
  for (const Cusp& r : found) {
    // The comparison is strict, so a cusp level with or beyond the outermost points is left alone.
    if (!r.doneX && lowX.point >= 0 && highX.point >= 0 && lowX.value < x(r.point) && x(r.point) < highX.value)
      add<ttCommandInterpolateH>(r.point, lowX.point, highX.point, -1);
    if (!r.doneY && lowY.point >= 0 && highY.point >= 0 && lowY.value < y(r.point) && y(r.point) < highY.value)
      add<ttCommandInterpolateV>(r.point, lowY.point, highY.point, -1);
  }
}

}  // namespace

bool ttInterpreter::autohint(const Options::TTAutohint& options) {
  // Cleared before the limit is tested, so a glyph that is too large ends up with no commands
  // instead of those of an earlier call.
  clearCommands();
  // The checks cost points x commands; such glyphs keep only stored hints.
  if (fontPoints.size() > static_cast<std::size_t>(kAutohintPointLimit)) return false;
  Autohinter(*this, options).run();
  return true;
}

// This and the next two calls build the contour table anew, which costs a pass over the points
// each time; loops should keep an Outline of their own, as Autohinter does.
int ttInterpreter::contourDistance(int a, int b) const { return Outline(fontPoints).distance(a, b); }

bool ttInterpreter::isOnEdge(int p, bool vertical) const { return Outline(fontPoints).isOnEdge(p, vertical); }

bool ttInterpreter::isCurvePoint(int p) const { return Outline(fontPoints).isCurvePoint(p); }

int ttInterpreter::nearDoubleLinkV(const ttCommand& c, int p, double y, double tol) const {
  if (c.code != kCmdDoubleLinkV) return 0;
  const Outline outline(fontPoints);
  for (int k = 0; k < 2; ++k) {
    const int q = c.param(k);
    const double qy = outline.valid(q) ? outline.y(q) : 0;
    if (outline.distance(q, p) <= 1 && std::fabs(qy - y) <= tol) return k + 1;
  }
  return 0;
}

int ttInterpreter::nearDoubleLinkH(const ttCommand& c, int p, double x, double tol) const {
  if (c.code != kCmdDoubleLinkH) return 0;
  const Outline outline(fontPoints);
  for (int k = 0; k < 2; ++k) {
    const int q = c.param(k);
    // Unlike the vertical test, this resolves the point through fontUnitPoint and so leaves
    // indexes outside the outline to that function.
    const double qx = fontUnitPoint(q).x / 64.0;
    if (outline.distance(q, p) <= 1 && std::fabs(qx - x) <= tol) return k + 1;
  }
  return 0;
}

// Picks the stem whose width is nearest to the distance, the earlier one on a tie. The horizontal
// direction measures along x and so searches the vertical stems.
int ttInterpreter::findStem(bool horizontalDirection, double dx, double dy) const {
  const std::vector<Stem>& stems = horizontalDirection ? verticalStems : horizontalStems;
  const double d = std::fabs(horizontalDirection ? dx : dy);
  int best = -1;
  for (std::size_t k = 0; k < stems.size(); ++k)
    if (best < 0 || std::fabs(d - stems[k].width) < std::fabs(d - stems[best].width)) best = static_cast<int>(k);
  if (best < 0) return -1;
  const long long D = std::llabs(static_cast<long long>(std::trunc(d)) * 64);
  const long long W = static_cast<long long>(std::trunc(stems[best].width * 64));
  // The difference may not exceed the smaller of the two, so the distance must lie between half
  // and double the width. For a width of 80, 40 and 160 are accepted, 39 and 161 are not. A
  // distance below one unit finds nothing.
  if (D == 0 || std::llabs(D - W) > std::min(D, W)) return -1;
  return best;
}

void ttInterpreter::addCounterDeltasH(int stem, int a, int b, int xa, int xb, bool left, bool right) {
  counterDeltasH(*this, Outline(fontPoints), stem, a, b, xa, xb, left, right);
}

namespace {

void counterDeltasH(ttInterpreter& in, const Outline& outline, int stem, int a, int b, int xa, int xb, bool left,
                    bool right) {
  if (!outline.isCurvePoint(a) || !outline.isCurvePoint(b)) return;
  const std::vector<Stem>& verticalStems = in.verticalStems;
  int o = 23;
  if (stem >= 0 && stem < static_cast<int>(verticalStems.size())) o = verticalStems[stem].pixelPpm(1, in.upm) - 1;
  // Comparing sums with twice the centre avoids halving, which could drop half a unit.
  const bool rightOfCentre = xa + xb > 2 * in.centreX;
  int p, d1, d2;
  if (rightOfCentre && left) {
    // The edge facing the centre gets the deltas: the left edge of a stem on the right side,
    // otherwise the right edge. The flags let the caller rule out either case, and then nothing is
    // added.
    p = xa <= xb ? a : b;
    d1 = 2;
    d2 = 3;
  } else if (!rightOfCentre && right) {
    p = xa <= xb ? b : a;
    d1 = -2;
    d2 = -3;
  } else {
    return;
  }
  auto one = [&](int d, int from, int to) {
    if (from <= to) in.commands.push_back(std::make_unique<ttCommandMiddleDeltaH>(p, d, from, to));
  };
  // The split is the one addDeltas makes: fewer than five sizes above 9 get a single value, and
  // otherwise the last two sizes get the stronger one.
  if (o - 9 < 5) {
    one(d1, 9, o);
  } else {
    one(d1, 9, o - 2);
    one(d2, o - 1, o);
  }
}

}  // namespace

}  // namespace ku
