/*
 * Finds stems in a glyph outline by pairing nearly upright or level pieces that run in opposite
 * directions. The outline events turn lines and curve tangents into segments while the glyph is
 * walked in; run then merges segments at nearly the same coordinate into candidates, pairs these
 * into stems, adds ghost hints for level edges in alignment zones and sends the result to the
 * output. Units per em and zones must be set before run and outlast the glyph. The glyph's own
 * state is cleared by the first outline event after a run, not by run itself.
 */
#include "hinting/autohintglyphmarwick.h"

#include <algorithm>
#include <cmath>

#include "hinting/hintinglimits.h"
#include "model/numbers.h"

namespace {

int sign(double v) { return (v > 0) - (v < 0); }

// Coverage marks the cells of a 256-step scale that a candidate runs through; one shared cell is
// enough to count as facing each other.
bool coverageMeets(const AutohintGlyphMarwick::Candidate& a, const AutohintGlyphMarwick::Candidate& b) {
  for (std::size_t k = 0; k < a.coverage.size(); ++k)
    if (a.coverage[k] & b.coverage[k])
      return true;
  return false;
}

}  // namespace

AutohintGlyphMarwick::AutohintGlyphMarwick(const ku::Options::T1Autohint& hintOptions, ku::Transfer* hintOutput)
    : AutohintGlyph(&hintOptions, hintOutput) {
  // Clearing a vector keeps its room, so these reservations serve glyph after glyph.
  candidatesH.reserve(500);
  candidatesV.reserve(500);
  segmentsH.reserve(500);
  segmentsV.reserve(500);
  blueVectors.reserve(500);
  points.reserve(1024);
}

// Only the font-level values go over, and the copy starts without a glyph. During run the zone
// list holds two extra entries of the current glyph, so a clone has to be taken between runs.
std::unique_ptr<AutohintGlyph> AutohintGlyphMarwick::clone() const {
  auto copy = std::make_unique<AutohintGlyphMarwick>(*options, output);
  copy->unitsPerEm = unitsPerEm;
  copy->zones = zones;
  copy->blueFuzz = blueFuzz;
  copy->hintReplacement = hintReplacement;
  return copy;
}

void AutohintGlyphMarwick::font_value(int code, double value) {
  if (code == 0 && std::isfinite(value) && value > 0 && value <= 65536)
    unitsPerEm = value;
}

void AutohintGlyphMarwick::zone(double position, double width, bool top, bool postscript, bool family,
                                const std::string& /*name*/, const ku::DeltaMap& /*deltas*/) {
  // The font's own PostScript zones only (not the family's, not TrueType's).
  if (!postscript || family || !hinting::usableValue(position) || !hinting::usableValue(width))
    return;
  ku::Zone z;
  z.position = position;
  z.width = width;
  z.top = top;
  zones.push_back(z);
}

// Also drops the hints of the last run, which stay readable in hintsH and hintsV until the next
// outline event arrives.
void AutohintGlyphMarwick::startGlyph() {
  candidatesH.clear();
  candidatesV.clear();
  blueVectors.clear();
  hintsH.clear();
  hintsV.clear();
  segmentsH.clear();
  segmentsV.clear();
  points.clear();
  glyphBox = ku::Rect();
  segmentBox = ku::Rect();
  layerHints_.clear();
  fresh_ = false;
  closing_ = false;
  tooLarge_ = false;
  badValue_ = false;
  inShape_ = false;
  shapeMatrix_ = ku::Matrix();
  atStart_ = lastWasCurve_ = lastWasOff_ = firstIsCurve_ = hasOff_ = false;
}

// Each outline event but layer_begin comes through here, so the shapes and contours that follow
// one another before run add up to one glyph.
void AutohintGlyphMarwick::beginOutline() {
  if (fresh_)
    startGlyph();
}

bool AutohintGlyphMarwick::layer_begin(const std::string&, bool, bool, int) {
  startGlyph();
  return true;
}

bool AutohintGlyphMarwick::shape_begin(const std::string&, int, bool) {
  beginOutline();
  inShape_ = true;
  shapeMatrix_ = ku::Matrix();
  return true;
}

void AutohintGlyphMarwick::shape_end() {
  inShape_ = false;
  shapeMatrix_ = ku::Matrix();
}

void AutohintGlyphMarwick::matrix(const ku::Matrix& m) {
  // A shape's own matrix places its contours in the layer, where the hints
  // live; the layer's matrix applies to hints and outline alike.
  if (inShape_)
    shapeMatrix_ = m;
}

ku::Point AutohintGlyphMarwick::mapped(const ku::Point& p) const {
  return shapeMatrix_.isIdentity() ? p : p.transformed(shapeMatrix_);
}

bool AutohintGlyphMarwick::contour_begin(bool open, int) {
  beginOutline();
  atStart_ = lastWasCurve_ = lastWasOff_ = hasOff_ = false;
  return !open;
}

// The box takes in every usable point, even one that is not kept or is over the limit. The flags
// set here do not stop the walk; they make run refuse the whole glyph, which also discards
// segments already built from a bad point.
void AutohintGlyphMarwick::takePoint(const ku::Point& p, bool start, bool keep) {
  if (!hinting::usableValue(p.x) || !hinting::usableValue(p.y)) {
    badValue_ = true;
    return;
  }
  glyphBox.add(p);
  if (!keep)
    return;
  if (points.size() >= hinting::kMaxHintedPoints) {
    tooLarge_ = true;
    return;
  }
  points.push_back(ContourPoint{p, start});
}

// Keeps a piece only if it lies within about 4.6 degrees of an axis (a unit vector component below
// 0.08). Kind 0 is a straight line, kind 1 the tangent leaving a curve's start, kind 2 the tangent
// arriving at its end.
void AutohintGlyphMarwick::addSegment(const ku::Point& from, const ku::Point& to, int kind, bool extremum) {
  if (from == to || tooLarge_ || badValue_)
    return;
  // A tangent is stretched because the curve stays near it beyond the control point, more so at an
  // extremum. A start tangent running from 100 to 150 is taken as 100 to 165, or as 100 to 215 at
  // an extremum.
  const double f = extremum ? 2.3 : 1.3;
  const ku::Point u = (to - from).normalized();
  Segment s;
  // The same rule in both directions: "across" is the coordinate the
  // segment stands at, "along" the one it runs in.
  const auto place = [&](double fromAcross, double toAcross, double fromAlong, double toAlong, bool exact) {
    // Keeps its sign: the direction of travel is what later tells the two sides of a stem apart.
    const double d = toAlong - fromAlong;
    if (kind == 0) {
      s.position = (fromAcross + toAcross) / 2;
      s.from = fromAlong;
      s.to = toAlong;
    } else if (kind == 1) {
      s.position = fromAcross;
      s.from = fromAlong;
      s.to = fromAlong + f * d;
    } else {
      // An end tangent is anchored at the curve's on-curve end and stretched backward, the mirror
      // image of kind 1.
      s.position = toAcross;
      s.from = toAlong - f * d;
      s.to = toAlong;
    }
    // Set only for a piece exactly on the axis; run gives ghost hints to such edges alone.
    s.exact = exact;
  };
  bool vertical;
  if (std::fabs(u.x) < 0.08 && u.y != 0) {
    vertical = true;
    place(from.x, to.x, from.y, to.y, u.x == 0);
  } else if (std::fabs(u.y) < 0.08 && u.x != 0) {
    vertical = false;
    place(from.y, to.y, from.x, to.x, u.y == 0);
  } else {
    return;
  }
  if (vertical) {
    segmentsV.push_back(s);
    segmentBox.add(ku::Point(s.position, s.from));
    segmentBox.add(ku::Point(s.position, s.to));
  } else {
    segmentsH.push_back(s);
    segmentBox.add(ku::Point(s.from, s.position));
    segmentBox.add(ku::Point(s.to, s.position));
  }
}

// Adds the end tangent of the curve before the current point, if there was one. It must run before
// current_ and the last controls are overwritten. With check set, p and q are the next curve's two
// controls, and the result tells the caller whether to stretch that curve's start tangent as well.
bool AutohintGlyphMarwick::endCurve(bool check, const ku::Point& p, const ku::Point& q) {
  if (!lastWasCurve_)
    return false;
  bool extremum = false;
  // An extremum needs a smooth join along an axis with both curves bending to the same side. At y
  // 700, outer controls at 600 and 620 give equal signs and count; 600 and 760 give opposite
  // signs, an inflection, and do not.
  if (check && (current_ - lastControl2_).isParallel(p - current_)) {
    const ku::Point u = (p - lastControl2_).normalized();
    if (u.y == 0 && u.x != 0)
      extremum = sign(current_.y - lastControl1_.y) == sign(current_.y - q.y);
    else if (u.x == 0 && u.y != 0)
      extremum = sign(current_.x - lastControl1_.x) == sign(current_.x - q.x);
  }
  addSegment(lastControl2_, current_, 2, extremum);
  return extremum;
}

void AutohintGlyphMarwick::move(const ku::Point& point, bool) {
  beginOutline();
  const ku::Point p = mapped(point);
  // The first controls fall back to the start point, so contour_end has defined values even when
  // the contour does not open with a curve.
  contourStart_ = current_ = firstControl1_ = firstControl2_ = p;
  firstIsCurve_ = closing_ = lastWasOff_ = lastWasCurve_ = hasOff_ = false;
  atStart_ = true;
  takePoint(p, true);
}

void AutohintGlyphMarwick::line(const ku::Point& point, bool) {
  beginOutline();
  const ku::Point p = mapped(point);
  endCurve(false, p, p);
  // After quadratic off-curve points the piece ending here is the curve's end
  // tangent, from the last off-curve point.
  if (hasOff_)
    addSegment(lastOff_, p, 2, false);
  else
    addSegment(current_, p, 0, false);
  current_ = p;
  atStart_ = lastWasCurve_ = lastWasOff_ = hasOff_ = false;
  takePoint(p, false);
  closing_ = false;
}

void AutohintGlyphMarwick::off(const ku::Point& point, bool) {
  beginOutline();
  const ku::Point p = mapped(point);
  endCurve(false, p, p);
  if (hasOff_) {
    // Two off-curve points in a row imply an on-curve point between them,
    // where the curve runs along the line joining them.
    const ku::Point middle = (lastOff_ + p) * 0.5;
    // The implied point ends one curve and starts the next. For off-curve points at x 0 and 100 on
    // one level, the middle is 50 and the stretched pieces are -15 to 50 and 50 to 115. The middle
    // is not passed to takePoint, since point numbers count received points only.
    addSegment(lastOff_, middle, 2, false);
    addSegment(middle, p, 1, false);
  } else {
    addSegment(current_, p, 1, false);
  }
  lastOff_ = p;
  hasOff_ = true;
  lastWasOff_ = true;
  atStart_ = lastWasCurve_ = false;
  takePoint(p, false);
  closing_ = false;
}

void AutohintGlyphMarwick::curve(const ku::Point& control1, const ku::Point& control2, const ku::Point& end, bool) {
  beginOutline();
  const ku::Point c1 = mapped(control1), c2 = mapped(control2), e = mapped(end);
  // Both tangents at the join share this verdict, so the previous curve has to be finished before
  // its controls are replaced below.
  const bool x = endCurve(true, c1, c2);
  addSegment(current_, c1, 1, x);
  if (atStart_) {
    firstControl1_ = c1;
    firstControl2_ = c2;
    firstIsCurve_ = true;
  }
  lastWasCurve_ = true;
  atStart_ = lastWasOff_ = hasOff_ = false;
  lastControl1_ = c1;
  lastControl2_ = c2;
  current_ = e;
  takePoint(c1, false);
  takePoint(c2, false);
  // A curve closing the contour ends on its first point, already taken.
  takePoint(e, false, !closing_);
  closing_ = false;
}

// Arrives before the piece that closes the contour, and the next point event uses up the mark.
void AutohintGlyphMarwick::closepath() { closing_ = true; }

void AutohintGlyphMarwick::contour_end() {
  // When the outline has come back to its start, the last curve is checked against the first one;
  // otherwise the gap to the start is closed with a piece of its own.
  if (current_ == contourStart_ && !hasOff_) {
    endCurve(firstIsCurve_, firstControl1_, firstControl2_);
  } else {
    endCurve(false, contourStart_, contourStart_);
    if (hasOff_)
      addSegment(lastOff_, contourStart_, 2, false);
    else
      addSegment(current_, contourStart_, lastWasOff_ ? 2 : 0, false);
  }
  hasOff_ = false;
  closing_ = false;
}

// Does not start a glyph: what is collected while fresh_ is set gets cleared by the next outline
// event.
void AutohintGlyphMarwick::hint(double position, double width, bool horizontal) {
  if (!collectHints_)
    return;
  if (!hinting::usableValue(position) || !hinting::usableValue(width)) {
    badValue_ = true;
    // An unusable hint still gets an entry, with -1 for its place, so the entries stay in step
    // with the hints received.
    layerHints_.emplace_back(horizontal, -1);
    return;
  }
  std::vector<ku::Hint>& list = horizontal ? hintsH : hintsV;
  layerHints_.emplace_back(horizontal, static_cast<int>(list.size()));
  list.emplace_back(position, width, horizontal);
}

int AutohintGlyphMarwick::cell(double v, double scale, double offset) const {
  // Only the scaled value is rounded, the offset is added as it is. For a box starting at 100 with
  // scale 0.5 the offset is -50, and 101 gives 51 - 50 = cell 1.
  double c = ku::roundHalfAway(v * scale) + offset;
  // Clamped before the conversion: the pieces' ends may lie off the box by
  // the tangent factor.
  c = std::clamp(c, -2.0, 258.0);
  return static_cast<int>(std::trunc(c));
}

void AutohintGlyphMarwick::addCandidate(std::vector<Candidate>& list,
                                        std::unordered_map<long long, std::vector<int>>& buckets,
                                        const Segment& s, double scale, double offset) {
  // The first candidate running the same way within the merge distance. The
  // buckets of width mergeDistance keep the search to three of them.
  const double length = s.to - s.from;
  // Each candidate's index sits in the bucket of its present position. At a merge distance of 12,
  // positions 100 and 110 fall into buckets 8 and 9, so the neighbours must be searched too.
  const long long key = static_cast<long long>(std::floor(s.position / mergeDistance));
  int found = -1;
  for (long long k = key - 1; k <= key + 1; ++k) {
    auto bucket = buckets.find(k);
    if (bucket == buckets.end())
      continue;
    for (int index : bucket->second) {
      const Candidate& c = list[static_cast<std::size_t>(index)];
      if ((found < 0 || index < found) && c.total != 0 && sign(c.total) == sign(length) &&
          std::fabs(c.position - s.position) < mergeDistance)
        found = index;
    }
  }
  if (found < 0) {
    found = static_cast<int>(list.size());
    Candidate c;
    c.position = s.position;
    c.exact = s.exact;
    list.push_back(c);
    buckets[key].push_back(found);
  } else {
    Candidate& c = list[static_cast<std::size_t>(found)];
    // A segment longer than all merged so far takes over the position. The candidate then has to
    // change buckets, or later searches would miss it and the erase below would not find its
    // index.
    if (std::fabs(length) > std::fabs(c.total) && c.position != s.position) {
      const long long oldKey = static_cast<long long>(std::floor(c.position / mergeDistance));
      if (oldKey != key) {
        std::vector<int>& old = buckets[oldKey];
        old.erase(std::find(old.begin(), old.end(), found));
        buckets[key].push_back(found);
      }
      c.position = s.position;
    }
    if (!s.exact)
      c.exact = false;
  }
  Candidate& c = list[static_cast<std::size_t>(found)];
  const int a = cell(s.from, scale, offset), b = cell(s.to, scale, offset);
  // One cell is dropped at each end, so pieces that merely touch do not meet: 10 to 20 marks 11 to
  // 19. A span of two cells or less marks nothing; it adds to the total but cannot make the
  // candidate a partner.
  const int lo = std::clamp(std::min(a, b) + 1, 0, 255), hi = std::clamp(std::max(a, b) - 1, 0, 255);
  // Cells lo to hi, a word of them at a time.
  for (int word = lo / 64; lo < hi && word <= hi / 64; ++word) {
    // For cells 60 to 70, word 0 gets bits 60 to 63 and word 1 gets bits 0 to 6. The clamping of
    // lo and hi keeps both shifts within 0 to 63.
    const int from = std::max(lo - 64 * word, 0), to = std::min(hi - 64 * word, 63);
    c.coverage[static_cast<std::size_t>(word)] |= (~std::uint64_t(0) << from) & (~std::uint64_t(0) >> (63 - to));
  }
  c.total += length;
}

void AutohintGlyphMarwick::addPairHint(const Candidate& a, const Candidate& b, bool horizontal) {
  ku::Hint h(a.position, b.position - a.position, horizontal);
  // Every paired stem runs upward: a width of -20 or -21 must not turn it
  // into a ghost.
  if (h.width < 0) {
    h.position += h.width;
    h.width = -h.width;
  }
  std::vector<ku::Hint>& list = horizontal ? hintsH : hintsV;
  // The forward and backward passes often find the same stem; the second find is dropped here.
  for (const ku::Hint& old : list)
    if (old.position == h.position && old.width == h.width)
      return;
  list.push_back(h);
}

// The list must be sorted by position: the search takes the next partner in the list as the
// nearest one.
void AutohintGlyphMarwick::pairCandidates(std::vector<Candidate>& list, bool horizontal, double minW, double maxW,
                                double ratio) {
  const int n = static_cast<int>(list.size());
  auto partners = [&](int a, int b) {
    return sign(list[a].total) != sign(list[b].total) && coverageMeets(list[a], list[b]);
  };
  auto sameSign = [&](int a, int b) { return sign(list[a].total) == sign(list[b].total); };
  // The outcome for a candidate pair at distance d: 0 too wide, 1 too
  // narrow, 2 too long for its edges, 3 a stem.
  auto judge = [&](int a, int b) {
    const double d = std::fabs(list[a].position - list[b].position);
    if (d > maxW)
      return 0;
    if (d < minW)
      return 1;
    // The longer edge decides: 80 units between edges of 30 and 40 gives a ratio of 2. The test
    // for zero comes first to guard the division.
    const double edge = std::trunc(std::max(std::fabs(list[a].total), std::fabs(list[b].total)));
    if (edge <= 0 || d / edge > ratio)
      return 2;
    return 3;
  };

  // Forward: from the lowest candidate with a partner above it, each
  // candidate of its direction pairs with its nearest fitting partner above.
  auto partnerAbove = [&](int a, int from) {
    for (int k = from; k < n; ++k)
      if (partners(a, k))
        return k;
    return -1;
  };
  int i = 0, j = -1;
  for (; i < n - 1; ++i)
    if ((j = partnerAbove(i, i + 1)) >= 0)
      break;
  // Moves on to a candidate running the same way as the current one, so a whole pass keeps the
  // direction of its first candidate. Without a successor j becomes -1, which ends the loop.
  auto advanceUp = [&]() {
    for (int k = i + 1; k < n - 1; ++k) {
      if (!sameSign(k, i))
        continue;
      const int p = partnerAbove(k, k + 1);
      if (p >= 0) {
        i = k;
        j = p;
        return;
      }
    }
    j = -1;
  };
  while (i < n - 1 && j >= 0) {
    // Only a too narrow pair tries the next partner, as that one may be far enough away. After too
    // wide, too long or a stem, the candidate is done. With a minimum of 30, an edge at 0 facing
    // edges at 20 and 80 skips 20 and takes 80.
    const int verdict = judge(i, j);
    if (verdict == 1) {
      j = partnerAbove(i, j + 1);
      if (j < 0)
        advanceUp();
      continue;
    }
    if (verdict == 3)
      addPairHint(list[i], list[j], horizontal);
    advanceUp();
  }

  // Backward: the same from the highest candidate downward.
  auto partnerBelow = [&](int a, int from) {
    for (int k = from; k >= 0; --k)
      if (partners(a, k))
        return k;
    return -1;
  };
  // This pass can add stems the first one leaves out. With an edge at 0 facing edges at 80 and
  // 100, forward gives 0 to 80 only; backward starts at 100 and adds 0 to 100.
  i = n - 1;
  j = -1;
  for (; i >= 1; --i)
    if ((j = partnerBelow(i, i - 1)) >= 0)
      break;
  auto advanceDown = [&]() {
    for (int k = i - 1; k >= 1; --k) {
      if (!sameSign(k, i))
        continue;
      const int p = partnerBelow(k, k - 1);
      if (p >= 0) {
        i = k;
        j = p;
        return;
      }
    }
    j = -1;
  };
  while (i >= 1 && j >= 0) {
    const int verdict = judge(i, j);
    if (verdict == 1) {
      j = partnerBelow(i, j - 1);
      if (j < 0)
        advanceDown();
      continue;
    }
    if (verdict == 3)
      addPairHint(list[i], list[j], horizontal);
    advanceDown();
  }
}

bool AutohintGlyphMarwick::glyphUsable() {
  refused_ = tooLarge_ || badValue_;
  return !refused_;
}

void AutohintGlyphMarwick::run(bool horizontal, bool vertical) {
  // Whatever happens, the next outline event starts the next glyph.
  fresh_ = true;
  if (!glyphUsable())
    return;
  // Distances and lengths in the options are given for 1000 units per em. At 2048 the merge
  // distance becomes 24.576; the ratios need no scaling.
  const double em = unitsPerEm / 1000.0;
  mergeDistance = 12 * em;
  if (!glyphBox.isValid())
    return;
  candidatesH.clear();
  candidatesV.clear();
  blueVectors.clear();
  if (segmentBox.isValid()) {
    // A box without width or height maps its one coordinate to cell 0.
    const double w = segmentBox.width(), h = segmentBox.y1 - segmentBox.y0;
    // Stretches the box over cells 0 to 255: a width of 510 gives a scale of 0.5. Level segments
    // run along x and use scaleX, upright ones use scaleY.
    scaleX = w > 0 ? 255.0 / w : 1.0;
    offsetX = -segmentBox.x0 * scaleX;
    scaleY = h > 0 ? 255.0 / h : 1.0;
    offsetY = -segmentBox.y0 * scaleY;
  }
  // The glyph's own lowest and highest edges act as zones one unit deep for this run. They stand
  // behind the font's zones, so a font zone that also fits wins. No return may come between here
  // and the resize at the end, or they would stay on for later glyphs.
  const std::size_t fontZones = zones.size();
  {
    ku::Zone bottom, top;
    bottom.position = glyphBox.y0;
    bottom.width = 1;
    top.position = glyphBox.y1;
    top.width = 1;
    top.top = true;
    zones.push_back(bottom);
    zones.push_back(top);
  }
  auto emptyBuckets = [this] {
    for (auto& [key, bucket] : buckets_)
      bucket.clear();
  };
  emptyBuckets();
  if (vertical)
    for (const Segment& s : segmentsV)
      addCandidate(candidatesV, buckets_, s, scaleY, offsetY);
  // The buckets hold indices into one candidate list, so they must be emptied before the other
  // direction uses them.
  emptyBuckets();
  if (horizontal)
    for (const Segment& s : segmentsH)
      addCandidate(candidatesH, buckets_, s, scaleX, offsetX);

  const ku::Options::T1Autohint defaults;
  const ku::Options::T1Autohint& o = options ? *options : defaults;
  const double minLengthV = o.minSegmentV * em, minLengthH = o.minSegmentH * em;
  // Removing candidates shifts the rest, so the bucket indices are stale from here on.
  std::erase_if(candidatesV, [&](const Candidate& c) { return std::fabs(c.total) < minLengthV; });
  std::erase_if(candidatesH, [&](const Candidate& c) { return std::fabs(c.total) < minLengthH; });
  for (const Candidate& c : candidatesH) {
    if (!c.exact)
      continue;
    for (std::size_t z = 0; z < zones.size(); ++z) {
      const ku::Zone& zone = zones[z];
      // A top zone of 700 with width 15 takes 700 to 715, a bottom zone of 0 with width 15 takes
      // -15 to 0, both ends included.
      const bool inside = zone.top ? zone.position <= c.position && c.position <= zone.position + zone.width
                                   : zone.position - zone.width <= c.position && c.position <= zone.position;
      if (inside) {
        blueVectors.push_back(BlueVector{static_cast<int>(z), c.position});
        break;
      }
    }
  }
  auto byPosition = [](const Candidate& a, const Candidate& b) { return a.position < b.position; };
  std::stable_sort(candidatesV.begin(), candidatesV.end(), byPosition);
  std::stable_sort(candidatesH.begin(), candidatesH.end(), byPosition);

  if (vertical) {
    pairCandidates(candidatesV, false, o.minStemV * em, o.maxStemV * em, o.maxRatioV);
    // Vertical hints go out first and hints are numbered as sent: after 3 vertical ones the first
    // horizontal hint is number 3.
    if (output)
      for (const ku::Hint& h : hintsV)
        output->hint(h.position, h.width, false);
  }
  if (horizontal) {
    pairCandidates(candidatesH, true, o.minStemH * em, o.maxStemH * em, o.maxRatioH);
    for (const BlueVector& b : blueVectors) {
      // An edge that a stem already holds needs no ghost. Positions are compared exactly, which
      // works because both come unchanged from the same candidate or its stem.
      const bool onStem = std::any_of(hintsH.begin(), hintsH.end(), [&](const ku::Hint& h) {
        return h.position == b.position || h.position + h.width == b.position;
      });
      if (onStem)
        continue;
      // A bottom ghost's edge is its position plus its negative width, so the width is taken off
      // first: with -21, an edge at 0 is stored at position 21.
      const ku::Hint ghost = zones[static_cast<std::size_t>(b.zone)].top
                                 ? ku::Hint(b.position, ku::Hint::kGhostTop, true)
                                 : ku::Hint(b.position - ku::Hint::kGhostBottom, ku::Hint::kGhostBottom, true);
      const bool known = std::any_of(hintsH.begin(), hintsH.end(), [&](const ku::Hint& h) {
        return h.position == ghost.position && h.width == ghost.width;
      });
      if (!known)
        hintsH.push_back(ghost);
    }
    if (output)
      for (const ku::Hint& h : hintsH)
        output->hint(h.position, h.width, true);
  }
  // Has to come after the ghosts, which look their zones up by index.
  zones.resize(fontZones);
  if (horizontal && vertical && hintReplacement)
    emitReplacement(nullptr);
}
