/*
 * Turns glyph outlines into a left and right edge per horizontal band, and measures how close two
 * such profiles come. Each closed contour is replayed node by node through RenderCurves, whose
 * curves are flattened to lines; addLine then records x at both ends and at each band boundary
 * crossed. The bands lie in one gapless vector whose index 0 stands for firstBand, so a band's
 * index is its number minus firstBand. bridgeConcavities edits the recorded bands, so it takes
 * effect only when run after the outlines are added and before distance compares.
 */
#include "outline/orrzones.h"

#include <algorithm>
#include <cmath>

#include "model/curve.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/limits.h"
#include "model/node.h"
#include "model/package.h"
#include "model/shape.h"
#include "outline/glyphshapes.h"

namespace outline {

namespace {

constexpr int kStepCap = 10;
constexpr std::size_t kReservedBands = 2048;

}  // namespace

// A height that is not positive and finite becomes 1, so dividing by it stays defined. The advance
// is kept as given; only the copy used for the window is held to 4 em either way. With an em of
// 1000 and an advance of 600 the window runs from -2000 to 2600 in x.
OrrZonesMaker::OrrZonesMaker(double advanceWidth, double height, double unitsPerEm)
    : bandHeight(height > 0 && std::isfinite(height) ? height : 1), advance(advanceWidth) {
  bands.reserve(kReservedBands);
  render_.reset();
  const double em = std::fabs(unitsPerEm) > 0 && std::isfinite(unitsPerEm) ? std::fabs(unitsPerEm) : 1000;
  const double adv = std::isfinite(advanceWidth) ? std::clamp(advanceWidth, -4 * em, 4 * em) : 0;
  windowX0_ = std::min(0.0, adv) - 2 * em;
  windowX1_ = std::max(0.0, adv) + 2 * em;
  windowY0_ = -2 * em;
  windowY1_ = 3 * em;
}

OrrZonesMaker::OrrZonesMaker(const ku::Glyph* glyph, const ku::Package& package, double advanceWidth,
                             double height)
    : OrrZonesMaker(advanceWidth, height, package.style ? package.style->metrics.unitsPerEm : 1000) {
  addGlyph(glyph, package);
}

void OrrZonesMaker::addGlyph(const ku::Glyph* glyph, const ku::Package& package) {
  if (!glyph || !package.font) return;
  forEachBodyShape(glyph, *package.font, ku::Matrix(),
                   [this](const ku::Shape& shape, const ku::Matrix& m) { addShape(shape, m); });
}

ku::Point OrrZonesMaker::clip(const ku::Point& p) {
  const ku::Point q(std::clamp(p.x, windowX0_, windowX1_), std::clamp(p.y, windowY0_, windowY1_));
  if (q != p) clipped = true;
  return q;
}

// The first node is replayed twice, as the move that opens the contour and as the line that closes
// it. Closing with a line node does not force a straight edge: a contour ending in two cubic
// controls still curves back to its start.
void OrrZonesMaker::addShape(const ku::Shape& shape, const ku::Matrix& m) {
  for (const ku::Contour& contour : shape.contours) {
    if (contour.open || contour.nodes.empty()) continue;
    ku::Node first = contour.nodes.front();
    first.kind = ku::Node::Move;
    render_.node(first, m);
    for (std::size_t i = 1; i < contour.nodes.size(); ++i) render_.node(contour.nodes[i], m);
    first.kind = ku::Node::Line;
    render_.node(first, m);
    render_.finish();
  }
}

void OrrZonesMaker::RenderCurves::node(const ku::Node& node, const ku::Matrix& m) {
  const ku::Point raw = node.point.transformed(m);
  if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) {
    maker_->clipped = true;
    return;
  }
  const ku::Point p = maker_->clip(raw);
  switch (node.kind) {
    case ku::Node::Move:
      current_ = p;
      start(p);
      pending_ = 0;
      maker_->addPoint(p);
      break;
    case ku::Node::Off:
      push(p, false);
      pending_ = 0;
      break;
    case ku::Node::Cubic:
      // A third control in a row overwrites the second, so the index stays inside the array.
      controls_[pending_ < 2 ? pending_++ : 1] = p;
      break;
    default:
      if (pending_ == 2)
        yield(ku::Curve(current_, controls_[0], controls_[1], p));
      else
        push(p, true);
      pending_ = 0;
      break;
  }
}

void OrrZonesMaker::RenderCurves::yield(const ku::Curve& c) {
  ku::Point steps[ku::Curve::kMaxSteps];
  const int n = c.flatten(steps, kStepCap);
  for (int i = 0; i < n; ++i) {
    maker_->addLine(current_, steps[i]);
    current_ = steps[i];
  }
  current_ = c.p3;
}

void OrrZonesMaker::RenderCurves::yield(const ku::Point& p) {
  maker_->addLine(current_, p);
  current_ = p;
}

// Truncation moves negative values towards zero, so they are taken one band lower. With a height
// of 10, y = 25 falls in band 2, y = -5 in band -1, and y = -20, on a boundary, in band -3.
std::int64_t OrrZonesMaker::bandOf(double y) const {
  const double k = std::trunc(y / bandHeight);
  return static_cast<std::int64_t>(k) - (y < 0 ? 1 : 0);
}

// With bands 3 to 5 present, asking for band 1 inserts two unset bands in front and moves
// firstBand to 1. That shifts the existing indices, so compute an index only after this call.
void OrrZonesMaker::createZone(std::int64_t band) {
  if (bands.empty()) {
    firstBand = band;
    bands.emplace_back();
    return;
  }
  if (band < firstBand) {
    bands.insert(bands.begin(), static_cast<std::size_t>(firstBand - band), KernZoneRec{});
    firstBand = band;
  } else if (band >= firstBand + static_cast<std::int64_t>(bands.size())) {
    bands.resize(static_cast<std::size_t>(band - firstBand + 1));
  }
}

void OrrZonesMaker::record(KernZoneRec& zone, double x) {
  if (!zone.set) {
    zone = {true, x, x};
  } else {
    zone.minX = std::min(zone.minX, x);
    zone.maxX = std::max(zone.maxX, x);
  }
}

void OrrZonesMaker::recordExtent(double x) {
  if (!extentSet) {
    extentSet = true;
    minX = maxX = x;
  } else {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
}

std::int64_t OrrZonesMaker::addPoint(const ku::Point& p) {
  recordExtent(p.x);
  const std::int64_t band = bandOf(p.y);
  createZone(band);
  record(bands[static_cast<std::size_t>(band - firstBand)], p.x);
  return band;
}

void OrrZonesMaker::addLine(const ku::Point& a, const ku::Point& b) {
  // Adding both ends first also creates the bands between them, which the loop below indexes
  // without a check.
  const std::int64_t ba = addPoint(a);
  const std::int64_t bb = addPoint(b);
  if (ba == bb) return;
  const ku::Point& lower = ba < bb ? a : b;
  const ku::Point& upper = ba < bb ? b : a;
  const std::int64_t from = std::min(ba, bb), to = std::max(ba, bb);
  // Ends in different bands differ in y, so the division by dy never meets zero.
  const double dy = std::fabs(lower.y - upper.y);
  // Each boundary crossing belongs to the band on either side of it. With a height of 10, a line
  // from (0, 5) to (20, 25) crosses at x = 5 and x = 15, so band 1 gets 5 to 15 though no end
  // point lies in it.
  for (std::int64_t k = from; k < to; ++k) {
    const double y = bandHeight * static_cast<double>(k + 1);
    const double x = upper.x + std::fabs(y - upper.y) * (lower.x - upper.x) / dy;
    recordExtent(x);
    record(bands[static_cast<std::size_t>(k - firstBand)], x);
    record(bands[static_cast<std::size_t>(k + 1 - firstBand)], x);
  }
}

// Splits each edge into rising and falling runs and pulls the bands inside a run out to the
// straight chord between its ends. Right edges of 100, 60, 50, 40 become 100, 80, 60, 40. The scan
// goes up and then down over the same values, so the second pass sees the first one's results.
void OrrZonesMaker::bridgeConcavities() {
  const int n = static_cast<int>(bands.size());
  if (n < 2) return;
  for (bool rightEdge : {true, false}) {
    auto value = [&](int k) -> double& {
      return rightEdge ? bands[static_cast<std::size_t>(k)].maxX : bands[static_cast<std::size_t>(k)].minX;
    };
    auto isSet = [&](int k) { return bands[static_cast<std::size_t>(k)].set; };
    for (int d : {1, -1}) {
      int a = d > 0 ? 0 : n - 1;
      int i = a;
      while (d > 0 ? i < n - 1 : i > 0) {
        // The anchor restarts beyond an unset band, so no chord spans a gap in the outline.
        if (!isSet(i)) {
          a = i + d;
          i += d;
          continue;
        }
        enum { kUndecided, kRising, kFalling } state = kUndecided;
        double high = value(i), low = value(i);
        int extreme = i;
        int j = i + d;
        for (; j >= 0 && j < n && isSet(j); j += d) {
          const double v = value(j);
          if (v >= high) {
            if (state == kFalling) break;
            // Steps of up to one unit neither set a direction nor move the extreme, but slow drift
            // adds up, since high stays put until it is exceeded by more than one.
            if (v - high > 1) {
              high = v;
              extreme = j;
              state = kRising;
            }
          } else if (v <= low) {
            if (state == kRising) break;
            if (low - v > 1) {
              low = v;
              extreme = j;
              state = kFalling;
            }
          } else if (state != kUndecided) {
            break;
          }
        }
        const int last = j - d;
        if (std::abs(last - a) >= 2) {
          const int lo = std::min(a, last), hi = std::max(a, last);
          const double vlo = value(lo), vhi = value(hi);
          for (int k = lo + 1; k < hi; ++k) {
            const double chord = vlo + (k - lo) * (vhi - vlo) / (hi - lo);
            double& v = value(k);
            v = rightEdge ? std::max(v, chord) : std::min(v, chord);
          }
        }
        // The next chord starts at the turning point, not at the band where the reversal was
        // noticed.
        a = extreme;
        i = j;
      }
    }
  }
}

OrrZonesMaker::Distance OrrZonesMaker::distance(const OrrZonesMaker& left, const OrrZonesMaker& right) {
  Distance result{(left.advance - left.minX) + right.minX, false};
  const std::int64_t from = std::max(left.firstBand, right.firstBand);
  const std::int64_t to = std::min(left.firstBand + static_cast<std::int64_t>(left.bands.size()),
                                   right.firstBand + static_cast<std::int64_t>(right.bands.size()));
  if (left.bandHeight == right.bandHeight && from < to) {
    for (std::int64_t k = from; k < to; ++k) {
      const KernZoneRec& l = left.bands[static_cast<std::size_t>(k - left.firstBand)];
      const KernZoneRec& r = right.bands[static_cast<std::size_t>(k - right.firstBand)];
      // A band without ink on one side falls back to that profile's far extent, which leaves the
      // widest gap and so rarely decides the minimum.
      const double leftSpace = l.set ? left.advance - l.maxX : left.advance - left.minX;
      const double rightSpace = r.set ? r.minX : right.maxX;
      const double t = leftSpace + rightSpace;
      if (t < result.value) result = {t, l.set && r.set};
    }
  } else {
    // Without common bands of equal height there is nothing to compare row by row, so only the
    // overall extents count.
    result.value = std::min(result.value, left.advance - left.maxX + right.maxX);
    result.bothInked = false;
  }
  return result;
}

}  // namespace outline
