/*
 * Receives a font's zones and stems and a glyph's outline as events, then runs the glyph's
 * TrueType commands on a copy of the points scaled to a ppm. Outline events append to fontPoints
 * in order, while hint events become links between on-curve points already received. Zones and
 * stems live until the next font_begin and are referred to by index, whereas points, links and
 * commands are cleared for each glyph. execute rescales the outline, runs the early commands,
 * interpolates the points they left untouched and then runs the late ones. Two phantom points, the
 * origin and the advance, follow the outline in currentPoints, so index n and n + 1 are valid for
 * n outline points.
 */
#include "hinting/truetype/ttinterpreter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/hint.h"
#include "model/programlog.h"

namespace ku {

namespace {

bool inRange(int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; }

// Saturates instead of wrapping, so an oversized 64-bit result keeps its sign.
int clampInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

// The position keeps its sign but the width loses it, so a zone given with width -12 yields 12.
void zoneCvtValues(const Zone& zone, std::int32_t& position, std::int32_t& width) {
  position = roundToInt32(zone.position);
  width = roundToInt32(std::fabs(zone.width));
}

// Commands are held by unique_ptr and cannot be copied member by member, so the work is left to
// operator=. A new member has to be added there to be copied at all.
ttInterpreter::ttInterpreter(const ttInterpreter& other) : Transfer(other) { *this = other; }

// Deep copy: each command is cloned and null entries are left out. The self-assignment test is
// essential, since clearing commands would otherwise destroy the source.
ttInterpreter& ttInterpreter::operator=(const ttInterpreter& other) {
  if (this == &other) return *this;
  commands.clear();
  commands.reserve(other.commands.size());
  for (const auto& c : other.commands)
    if (c) commands.push_back(c->clone());
  problems = other.problems;
  fontPoints = other.fontPoints;
  horizontalLinks = other.horizontalLinks;
  verticalLinks = other.verticalLinks;
  topZones = other.topZones;
  bottomZones = other.bottomZones;
  horizontalStems = other.horizontalStems;
  verticalStems = other.verticalStems;
  currentPoints = other.currentPoints;
  unhintedPoints = other.unhintedPoints;
  topZoneTable = other.topZoneTable;
  bottomZoneTable = other.bottomZoneTable;
  horizontalStemTable = other.horizontalStemTable;
  verticalStemTable = other.verticalStemTable;
  upmInt = other.upmInt;
  upm = other.upm;
  ppm = other.ppm;
  centreX = other.centreX;
  centreY = other.centreY;
  xMin = other.xMin;
  yMin = other.yMin;
  xMax = other.xMax;
  yMax = other.yMax;
  boxEmpty = other.boxEmpty;
  advance = other.advance;
  glyphLabel = other.glyphLabel;
  dropped_ = other.dropped_;
  // The sorted point order is not copied. Marking it stale makes onCurveOrder rebuild it from the
  // copied points.
  orderedPoints_[0] = orderedPoints_[1] = -1;
  return *this;
}

// ---------------------------------------------------------------------------
// Events

bool ttInterpreter::contour_begin(bool, int) { return true; }
bool ttInterpreter::shape_begin(const std::string&, int, bool) { return true; }
bool ttInterpreter::layer_begin(const std::string&, bool, bool, int) { return true; }

// All outline events add their points here, which keeps the sorted order and the bounding box in
// step with fontPoints. Off-curve points count too, so the box encloses the control points and may
// be larger than the drawn shape.
void ttInterpreter::addPoint(const Point& p, bool onCurve, bool contourStart) {
  fontPoints.emplace_back(p, onCurve, contourStart);
  orderedPoints_[0] = orderedPoints_[1] = -1;
  // An inverted box is treated like an empty one: the point becomes the whole box rather than
  // extending it.
  if (boxEmpty || xMin > xMax || yMin > yMax) {
    xMin = xMax = p.x;
    yMin = yMax = p.y;
    boxEmpty = false;
  } else {
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
}

void ttInterpreter::move(const Point& p, bool) { addPoint(p, true, true); }
void ttInterpreter::line(const Point& p, bool) { addPoint(p, true, false); }
void ttInterpreter::off(const Point& p, bool) { addPoint(p, false, false); }

void ttInterpreter::curve(const Point& c1, const Point& c2, const Point& p, bool) {
  addPoint(c1, false, false);
  addPoint(c2, false, false);
  addPoint(p, true, false);
}

bool ttInterpreter::glyph_begin(const std::string&, int) {
  clearGlyph();
  fontPoints.reserve(512);
  // clearGlyph leaves the box alone, so it is marked empty here and the first point of the new
  // glyph restarts it.
  boxEmpty = true;
  return true;
}

void ttInterpreter::glyph_metrics(const Point& a) { advance = a; }

// Returns (coordinate, point index) pairs of the on-curve points, sorted by y for axis 1 and by x
// for axis 0. The result is cached and considered current while the number of points is unchanged.
// A change that keeps the count would go unnoticed, so code that alters fontPoints must set
// orderedPoints_ to -1, which matches no size.
const std::vector<std::pair<std::int32_t, std::int32_t>>& ttInterpreter::onCurveOrder(int axis) {
  std::vector<std::pair<std::int32_t, std::int32_t>>& order = onCurveOrder_[axis];
  if (orderedPoints_[axis] == static_cast<long long>(fontPoints.size())) return order;
  order.clear();
  for (std::size_t i = 0; i < fontPoints.size(); ++i)
    if (fontPoints[i].onCurve) order.emplace_back(axis ? fontPoints[i].y : fontPoints[i].x, static_cast<std::int32_t>(i));
  std::sort(order.begin(), order.end());
  orderedPoints_[axis] = static_cast<long long>(fontPoints.size());
  return order;
}

// Turns one hint into at most one link. The nearest on-curve point is picked for each edge, then
// both picks are refined so that the two points also lie close to each other. Only points received
// before the hint can be found.
void ttInterpreter::hint(double position, double width, bool yHint) {
  Hint h(position, width, yHint);
  double e1 = 0, e2 = 0;
  bool single = h.edges(e1, e2);
  auto c = [&](std::size_t i) { return (yHint ? fontPoints[i].y : fontPoints[i].x) / 64.0; };
  // For each edge, the on-curve points within one unit of it, found in the
  // points ordered by coordinate: a glyph sends many hints, and a search of
  // every point for each of them was most of this event's cost. The
  // nearest and the refined choices below are the least (distance, point)
  // and (score, point): the same points a search in point order keeps.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& order = onCurveOrder(yHint ? 1 : 0);
  // Scratch lists that keep their storage between hints. Each call clears both before reading
  // them, so nothing carries over.
  thread_local std::vector<int> near[2];
  auto findNear = [&](double v, std::vector<int>& out) {
    out.clear();
    // Coordinates are 32-bit multiples of 1/64 unit: nothing lies within
    // one unit of a value this far out (or of one that is not a number).
    if (!(std::fabs(v) < 1e9)) return;
    // The integer window is one step wider than needed on both sides, so rounding cannot lose a
    // point; the exact test in the loop decides. For v = 10 it spans 575 to 705, and a point at
    // 575 (8.98 units) is then rejected.
    const auto from = static_cast<long long>(std::floor((v - 1) * 64)) - 1;
    const auto to = static_cast<long long>(std::ceil((v + 1) * 64)) + 1;
    auto at = std::lower_bound(order.begin(), order.end(), from,
                               [](const auto& entry, long long value) { return entry.first < value; });
    for (; at != order.end() && at->first <= to; ++at)
      if (!(std::fabs(at->first / 64.0 - v) > 1)) out.push_back(at->second);
  };
  findNear(e1, near[0]);
  if (single)
    near[1].clear();
  else
    findNear(e2, near[1]);
  const double edges[2] = {e1, e2};
  // The point nearest to the edge (the first of equal distances), or -1
  // when none lies within one unit.
  auto nearest = [&](int k) {
    int best = -1;
    double bestDistance = 0;
    for (int i : near[k]) {
      const double d = std::fabs(c(static_cast<std::size_t>(i)) - edges[k]);
      // Candidates come in coordinate order, not point order, so equal distances need the index
      // test. With an edge at 100, point 7 at 99.5 is seen before point 3 at 100.5, and point 3
      // must replace it.
      if (best < 0 || d < bestDistance || (d == bestDistance && i < best)) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  };
  auto distance = [&](std::size_t i, int j) {
    double dx = (fontPoints[i].x - fontPoints[j].x) / 64.0;
    double dy = (fontPoints[i].y - fontPoints[j].y) / 64.0;
    return std::sqrt(dx * dx + dy * dy);
  };
  // The point other than `other` within one unit of the edge that is
  // nearest to it, ties broken by the distance to `other`, then by the
  // first point.
  auto refine = [&](int k, int other) {
    int best = -1;
    double bestScore = 0;
    for (int i : near[k]) {
      if (i == other) continue;
      double d = std::fabs(c(static_cast<std::size_t>(i)) - edges[k]);
      // A step of 1/64 unit away from the edge costs 156.25, so it is outweighed only by a point
      // more than 156 units closer to `other`.
      double score = d * 10000 + distance(static_cast<std::size_t>(i), other);
      if (best < 0 || score < bestScore || (score == bestScore && i < best)) {
        best = i;
        bestScore = score;
      }
    }
    return best;
  };

  // `first` is the edge found first: the lower one, or the upper one when
  // the lower has no point near it.
  int first = 0;
  int a = nearest(0);
  if (a < 0) {
    if (single) return;
    first = 1;
    a = nearest(1);
    if (a < 0) return;
  }
  const int second = 1 - first;
  std::vector<Link>& links = yHint ? horizontalLinks : verticalLinks;
  // The same pair often follows from repeated hints; a link already in the list is not added
  // again.
  auto add = [&](Link link) {
    if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
  };
  if (single) {
    add({a, width == Hint::kGhostTop ? kLinkUpperOnly : kLinkLowerOnly});
    return;
  }
  int b = nearest(second);
  if (b < 0) {
    // Only one edge has a point. The edge values, not their indexes, tell which side it is: with
    // edges 0 and 50, a point found at 0 gives a lower-only link and one found at 50 an upper-only
    // link.
    add({a, edges[first] <= edges[second] ? kLinkLowerOnly : kLinkUpperOnly});
    return;
  }
  // The order matters: b is refined against the first choice of a, then a against the refined b. A
  // result of -1 means there is no other candidate, and the earlier choice stays.
  int nb = refine(second, a);
  if (nb >= 0) b = nb;
  int na = refine(first, b);
  if (na >= 0) a = na;
  add({a, b});
}

// The zone and stem events only append, so the lists must be emptied here or a second font's
// entries would follow the first's and shift every index.
bool ttInterpreter::font_begin(const std::string&, int) {
  topZones.clear();
  bottomZones.clear();
  horizontalStems.clear();
  verticalStems.clear();
  return true;
}

// Only code 0, the units per em, is used. Both forms are kept: scalePoints works with the exact
// value, buildZoneTables with the rounded one.
void ttInterpreter::font_value(int code, double value) {
  if (code != 0) return;
  upm = value;
  upmInt = roundToInt32(value);
}

// A skipped stem takes up no index, so the stems after it move down by one. Stem numbers in
// commands count only the stems kept here.
void ttInterpreter::stem(double width, bool horizontal, bool skip, const std::string& name, const DeltaMap& ppms) {
  if (skip) return;
  Stem s;
  s.name = name;
  s.width = width;
  s.ppms = ppms;
  (horizontal ? horizontalStems : verticalStems).push_back(std::move(s));
}

void ttInterpreter::zone(double position, double width, bool top, bool skip, bool, const std::string& name,
                         const DeltaMap& deltas) {
  if (skip) return;
  Zone z;
  z.name = name;
  z.position = position;
  z.width = width;
  z.top = top;
  z.deltas = deltas;
  (top ? topZones : bottomZones).push_back(std::move(z));
}

void ttInterpreter::glyph_tth(const std::vector<char>& bytes) { readCommands(bytes, 0); }

std::unique_ptr<ttCommand> ttInterpreter::createCommand(int code) { return makeCommand(code); }

// ---------------------------------------------------------------------------
// Glyph state

void ttInterpreter::clearCommands() { commands.clear(); }

// Resets the per-glyph state but not the box, the advance or the font's zones and stems. The
// dropped count is lost as well, so logDroppedCommands has to run before the next glyph begins.
void ttInterpreter::clearGlyph() {
  clearCommands();
  problems.clear();
  unhintedPoints.clear();
  fontPoints.clear();
  orderedPoints_[0] = orderedPoints_[1] = -1;
  horizontalLinks.clear();
  verticalLinks.clear();
  dropped_ = 0;
}

// With 10 outline points, index 10 gives the origin and 11 the advance point. Any other index
// outside the outline also gives the origin.
ttPoint ttInterpreter::fontUnitPoint(int i) const {
  if (inRange(i, fontPoints.size())) return fontPoints[i];
  if (i == static_cast<int>(fontPoints.size()) + 1) return ttPoint(Point(advance.x, 0), true, true);
  return ttPoint(Point(0, 0), true, true);
}

// A negative size keeps the current ppm. With upm 0 nothing can be scaled, and both point arrays
// stay as they were.
void ttInterpreter::scalePoints(double size) {
  if (size >= 0) ppm = size;
  if (upm == 0) return;
  currentPoints = fontPoints;
  currentPoints.reserve(fontPoints.size() + 2);
  for (ttPoint& p : currentPoints) p.scale(upm, ppm);
  // Both phantoms at the current size; the advance is scaled like every
  // other point, so that commands on it measure pixels.
  currentPoints.emplace_back(Point(0, 0), true, true);
  ttPoint adv(Point(advance.x, 0), true, true);
  adv.scale(upm, ppm);
  currentPoints.push_back(adv);
  // Snapshot taken before any command moves a point; untouchedPass needs these positions as its
  // reference.
  unhintedPoints = currentPoints;
}

// Rebuilds the four tables for one ppm, entry i belonging to zone or stem i. The fractional ppm is
// used for scaling, while its whole part selects the zone deltas.
void ttInterpreter::buildZoneTables(double size) {
  if (size >= 0) ppm = size;
  topZoneTable.clear();
  bottomZoneTable.clear();
  horizontalStemTable.clear();
  verticalStemTable.clear();
  // A units-per-em of 0 (or below) would divide by zero; such a font gets
  // tables of empty zones and one-pixel stems.
  const long long u = upmInt > 0 ? upmInt : 0;
  const double P = ppm;
  // Clamped first because converting a double beyond the integer's range is undefined.
  const long long p = static_cast<long long>(std::trunc(std::clamp(P, -1e9, 1e9)));
  auto zoneEntry = [&](const Zone& z) {
    ZoneInt e;
    if (u == 0) return e;
    long long d = 0;
    // The delta map has 16-bit keys; without this test a larger ppm would wrap round to another
    // size's delta.
    if (p >= 0 && p <= 0xFFFF) {
      auto it = z.deltas.find(static_cast<std::uint16_t>(p));
      if (it != z.deltas.end()) d = 8LL * it->second;
    }
    // Scales in 1/64 pixel and rounds to whole pixels. Position 700 at 12 ppm and 1000 units per
    // em gives s = 537600, v = 538, r = 8 and pos = 512. A delta counts eighths of a pixel, so -8
    // takes 64 off and leaves 448, or 7 pixels.
    long long s = roundToInt32(P * std::fabs(z.position * 64));
    long long v = (s + u / 2) / u;
    long long r = (v + 32) / 64;
    long long pos = 64 * r;
    // Rounding was done on the magnitude, so -700 mirrors 700 and gives -512.
    if (z.position < 0) pos = -pos;
    int position = clampInt(pos + d);
    roundToPixel(position);
    e.position = position;
    e.height = clampInt(roundToInt32(std::fabs(z.width) * P) / u);
    return e;
  };
  for (const Zone& z : topZones) topZoneTable.push_back(zoneEntry(z));
  for (const Zone& z : bottomZones) bottomZoneTable.push_back(zoneEntry(z));

  // Gives a stem's width in whole pixels. The first of five thresholds above the ppm decides
  // widths 0 to 4; past them all, the scaled width is used but never less than 5.
  auto stemEntry = [&](const Stem& s) {
    if (u == 0) return 1;
    int k[6];
    s.pixelPpms(k, upmInt);
    // Doubling both sides rounds to nearest in integers: width 80 at 70 ppm and 1000 units per em
    // is (11200 + 1000) / 2000 = 6, for an exact 5.6.
    long long w = (static_cast<long long>(roundToInt32(2 * s.width * P)) + u) / (2 * u);
    for (int i = 0; i < 5; ++i)
      if (P < k[i]) return i;
    return clampInt(std::max<long long>(w, 5));
  };
  for (const Stem& s : horizontalStems) horizontalStemTable.push_back(stemEntry(s));
  for (const Stem& s : verticalStems) verticalStemTable.push_back(stemEntry(s));
}

void ttInterpreter::contourRange(int i, int& start, int& end) const {
  // Finds the contour around point i, with both ends inclusive. An index past the points sets only
  // start, so the caller must have initialised end. The phantoms are flagged as contour starts, so
  // each forms a contour of its own.
  const int n = static_cast<int>(currentPoints.size());
  if (i >= n) {
    start = i;
    return;
  }
  if (i < 0) i = 0;
  start = i;
  while (start > 0 && !currentPoints[start].contourStart) --start;
  end = i + 1;
  while (end < n && !currentPoints[end].contourStart) ++end;
  --end;
}

// Drops a stem that fits the distance badly. It is kept from half to twice its width: for a width
// of 80 units (5120), distances from 2560 to 10240 in either direction pass. Negative values are
// not indexes and stay unchanged.
void ttInterpreter::checkVerticalStem(int& s, int distance) const {
  if (s < 0) return;
  if (!inRange(s, verticalStems.size())) {
    s = kStemNone;
    return;
  }
  long long w = static_cast<long long>(std::trunc(std::clamp(verticalStems[s].width * 64, -1e15, 1e15)));
  long long a = std::llabs(static_cast<long long>(distance));
  // The separate zero test matters for a stem of width 0, which would otherwise match a distance
  // of 0.
  if (std::llabs(a - w) > std::min(a, w) || distance == 0) s = kStemNone;
}

// Applies the same half-to-double rule to the horizontal stems.
void ttInterpreter::checkHorizontalStem(int& s, int distance) const {
  if (s < 0) return;
  if (!inRange(s, horizontalStems.size())) {
    s = kStemNone;
    return;
  }
  long long w = static_cast<long long>(std::trunc(std::clamp(horizontalStems[s].width * 64, -1e15, 1e15)));
  long long a = std::llabs(static_cast<long long>(distance));
  if (std::llabs(a - w) > std::min(a, w) || distance == 0) s = kStemNone;
}

// ---------------------------------------------------------------------------
// Running

void ttInterpreter::execute(bool sort, double size) {
  problems.clear();
  problems.reserve(256);
  // Commands run in list order, so sorting has to come before both loops.
  if (sort) sortCommands();
  // Written as a negation so that a size that is not a number also falls back to the current ppm.
  if (!(size >= 0)) size = ppm;
  // Starts again from the font-unit outline, so running twice does not add up the movements.
  scalePoints(size);
  for (auto& c : commands)
    if (c && c->code <= kCmdMiddleDeltaV) c->execute(*this);
  // Interpolation separates the two phases: it spreads the movements of the early commands to the
  // untouched points, and the commands with higher codes then work on that finished outline.
  untouchedPass(false);
  untouchedPass(true);
  for (auto& c : commands)
    if (c && c->code > kCmdMiddleDeltaV) c->execute(*this);
}

void ttInterpreter::untouchedPass(bool vertical) {
  const int n = static_cast<int>(currentPoints.size());
  // Both arrays are read with the same indexes, so a shorter snapshot means there is nothing to
  // interpolate from.
  if (static_cast<int>(unhintedPoints.size()) < n) return;
  auto touched = [&](int i) { return vertical ? currentPoints[i].touchedY : currentPoints[i].touchedX; };
  auto interpolate = [&](int p, int a, int b) {
    Point ua(unhintedPoints[a].x, unhintedPoints[a].y), ub(unhintedPoints[b].x, unhintedPoints[b].y);
    if (vertical)
      currentPoints[p].interpolateUntouchedY(unhintedPoints[p], currentPoints[a], currentPoints[b], ua, ub);
    else
      currentPoints[p].interpolateUntouchedX(unhintedPoints[p], currentPoints[a], currentPoints[b], ua, ub);
  };
  int s = 0;
  while (s < n) {
    int start = s, end = s;
    contourRange(s, start, end);
    int k = -1, l = -1;
    for (int i = start; i <= end; ++i)
      if (touched(i)) {
        if (k < 0) k = i;
        l = i;
      }
    // k and l are the first and last touched points; a contour without any stays as scaled.
    if (k >= 0) {
      // Points before k and after l lie on the stretch that wraps round the contour's end. With
      // points 0 to 9 touched at 2 and 6, points 0, 1 and 7 to 9 use the pair (6, 2), and 3 to 5
      // use (2, 6). A single touched point serves as both references.
      for (int i = start; i < k; ++i) interpolate(i, l, k);
      for (int i = l + 1; i <= end; ++i) interpolate(i, l, k);
      int c = k;
      for (int i = k + 1; i <= l; ++i) {
        if (!touched(i)) continue;
        for (int j = c + 1; j < i; ++j) interpolate(j, c, i);
        c = i;
      }
    }
    s = end + 1;
  }
}

// ---------------------------------------------------------------------------
// Checking

bool ttInterpreter::commandIsValid(const ttCommand& c, std::string* why) const {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (commandParamCount(c.code) == 0) return fail("unknown command");
  // Must precede the checks below, which index params without testing its size.
  if (static_cast<int>(c.params.size()) != commandParamCount(c.code)) return fail("wrong parameter count");
  // Points are checked against the outline plus the two phantoms.
  const long long pointCount = static_cast<long long>(fontPoints.size()) + 2;
  for (int i = 0; i < c.nodesCount(); ++i)
    if (c.params[i] < 0 || c.params[i] >= pointCount) return fail("point out of range");
  if (int zi = c.zoneIndex(); zi >= 0) {
    const auto& zones = c.code == kCmdAlignTop ? topZones : bottomZones;
    if (!inRange(c.params[zi], zones.size())) return fail("zone out of range");
  }
  if (int si = c.stemIndex(); si >= 0) {
    int s = c.params[si];
    // A horizontal command measures across vertical stems, hence the crossed choice.
    const auto& stems = c.isHorizontal() ? verticalStems : horizontalStems;
    if (s >= 0 ? !inRange(s, stems.size()) : (s != kStemNone && s != kStemRound)) return fail("stem out of range");
  }
  if (c.isDelta()) {
    int d = c.params[1];
    if (d < -8 || d > 8) return fail("delta out of range");
  }
  return true;
}

// Takes ownership; a rejected command is destroyed and counted, while a null one is not counted.
// Validity is judged against the present outline, zones and stems, so these must be loaded before
// the commands that refer to them.
bool ttInterpreter::addCommand(std::unique_ptr<ttCommand> command) {
  if (!command) return false;
  if (!commandIsValid(*command)) {
    ++dropped_;
    return false;
  }
  commands.push_back(std::move(command));
  return true;
}

// Writes one summary line instead of one per command, then resets the count so that a second call
// logs nothing.
void ttInterpreter::logDroppedCommands() {
  if (dropped_ == 0) return;
  logLine("TrueType hint commands of glyph '" + glyphLabel + "': " + std::to_string(dropped_) +
          " invalid command(s) dropped");
  dropped_ = 0;
}

}  // namespace ku
