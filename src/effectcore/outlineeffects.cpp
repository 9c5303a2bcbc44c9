#include "effectcore/outlineeffects.h"

#include <QLineF>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "effectcore/naming.h"
#include "effectcore/offsetloop.h"
#include "effectcore/smoothsegment.h"
#include "layout/fontfeatures.h"
#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/matrix.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "model/workers.h"
#include "outline/geometry.h"
#include "outline/overlaps.h"
#include "outline/workshares.h"
#include "workspace2/shapepath.h"

namespace effects {

namespace {

constexpr double kPi = 3.14159265358979323846;

QPointF qt(const ku::Point& p) { return {p.x, p.y}; }
ku::Point ku(const QPointF& p) { return {p.x(), p.y()}; }
double dotProduct(const ku::Point& a, const ku::Point& b) { return a.x * b.x + a.y * b.y; }

// ---------------------------------------------------------------------------
// Corner walk

// The start tangent line of C; a zero-length first control falls back to
// the next point.
QLineF startLine(const smoothSegment& c) {
  QLineF line(qt(c.p0), qt(c.p1));
  if (line.length() == 0 && c.count >= 3) line = QLineF(qt(c.p0), qt(c.p2));
  if (line.length() == 0 && c.count == 4) line = QLineF(qt(c.p0), qt(c.p3));
  return line;
}

// Replaces the junction between P (from t0 on) and C; appends to R and
// returns the parameter on C where the next piece starts.
double junction(const smoothSegment& prev, const smoothSegment& cur, double t0, int kind, double q,
                SegmentList& out) {
  if (prev.count == 0) return 0;
  const QLineF endLine = prev.l1();
  const QLineF beginLine = startLine(cur);
  const double lP = endLine.length();
  const double lC = beginLine.length();
  double turn = endLine.angleTo(beginLine);
  if (turn > 180) turn -= 360;
  if (lP <= 5 || lC <= 5 || std::fabs(turn) <= 5) {
    out.push_back(prev.seg(t0, 1));
    return 0;
  }
  if (kind == kSmooth) {
    const ku::Point dP = prev.direction(0.5);
    const ku::Point mP = prev.point(0.5);
    const double a = (prev.end() - mP).length();
    const ku::Point dC = cur.direction(0.5);
    const ku::Point mC = cur.point(0.5);
    const double b = (mC - cur.p0).length();
    if (t0 != 0.5) out.push_back(prev.seg(t0, 0.5));
    out.emplace_back(mP, mP + dP * (a * q), mC - dC * (b * q), mC);
    return 0.5;
  }
  // Where a circle of radius |q| touches both lines.
  const double touch = std::fabs(q / std::tan((180 - turn) * kPi / 360));
  if (!(touch > 0) || std::isnan(touch)) {
    out.push_back(prev.seg(t0, 1));
    return 0;
  }
  const double cut = std::min({touch, lP / 2, lC / 2});
  const ku::Point dP = prev.direction(1);
  const double tP = prev.time(prev.end() - dP * cut);
  if (tP > t0) out.push_back(prev.seg(t0, tP));
  const ku::Point s0 = prev.point(tP);
  const ku::Point eP = prev.direction(tP);
  const ku::Point dC = cur.direction(0);
  const double tC = cur.time(cur.p0 + dC * cut);
  const ku::Point e = cur.point(tC);
  const ku::Point eC = cur.direction(tC);
  // The radius shrinks in proportion where a half length limited the cut.
  const double r = std::isinf(touch) ? 0.0 : cut / touch * q;
  if (kind == kRound) {
    const double k = r * 0.55197 * (1 - dotProduct(eP, eC));
    out.emplace_back(s0, s0 + eP * k, e - eC * k, e);
    return tC;
  }
  QPointF crossing;
  const QLineF along(qt(s0), qt(s0 + eP));
  const QLineF back(qt(e), qt(e - eC));
  if (along.intersects(back, &crossing) == QLineF::NoIntersection) return tC;
  const ku::Point m = (s0 + e) * 0.5;
  const ku::Point v = ku(crossing) - m;
  const ku::Point n = v.normalized();
  const double h = std::min(-7 * r, 2 * v.length());
  const ku::Point tip = m + n * h;
  // The tip is a flat 4 units wide, across the spike.
  const ku::Point u = ku::Point(n.y, -n.x) * 2.0;
  out.emplace_back(s0, s0 + eP * (h / 3), tip + u - n * (h / 4), tip + u);
  out.emplace_back(tip + u, tip - u);
  out.emplace_back(tip - u, tip - u - n * (h / 4), e - eC * (h / 3), e);
  return tC;
}

bool cornerWalk(ku::Contour& contour, int kind, double p) {
  if (contour.nodes.size() < 3) return false;
  SegmentList list;
  contourToSegments(list, contour);
  cleanSegments(list);
  if (list.size() < 2) return false;
  const double q = kind == kSharp ? -p : p;
  SegmentList out;
  smoothSegment prev = contour.open ? smoothSegment() : list.back();
  double t0 = 0;
  std::size_t firstJunction = 0;
  const std::size_t n = list.size();
  for (std::size_t j = 0; j <= n; ++j) {
    const smoothSegment& cur = list[j == n ? 0 : j];
    if (j == n && contour.open) {
      // An open contour has no junction after its last piece: only finish it.
      out.push_back(prev.seg(t0, 1));
      break;
    }
    const std::size_t before = out.size();
    const double t1 = junction(prev, cur, t0, kind, q, out);
    if (j == 0) firstJunction = out.size() - before;
    prev = cur;
    t0 = t1;
  }
  // A closed contour's first junction was made twice (at its start and
  // again at the end); the pieces made at the start go.
  if (!contour.open) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(firstJunction, out.size())));
  ku::Contour written(contour.open);
  segmentsToContour(out, written);
  contour.nodes = std::move(written.nodes);
  contour.name = {};
  return true;
}

// ---------------------------------------------------------------------------
// Stroke

void addSegments(QPainterPath& path, const SegmentList& list, bool open) {
  path.moveTo(qt(list.front().p0));
  for (const smoothSegment& s : list) s.addToPath(path);
  if (!open) path.closeSubpath();
}

// Twice the signed area the contour's pieces enclose (positive
// counter-clockwise with y up); quadratics and lines as the cubics they
// equal, integrated exactly by three-point Gauss quadrature.
double signedArea(const SegmentList& list) {
  static const double kNodes[3] = {0.1127016653792583, 0.5, 0.8872983346207417};
  static const double kWeights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double sum = 0;
  for (const smoothSegment& s : list) {
    ku::Point a = s.p0, b, c, d;
    if (s.count == 4) {
      b = s.p1, c = s.p2, d = s.p3;
    } else if (s.count == 3) {
      b = (s.p0 + 2.0 * s.p1) / 3.0, c = (2.0 * s.p1 + s.p2) / 3.0, d = s.p2;
    } else {
      b = a, c = s.p1, d = s.p1;
    }
    for (int i = 0; i < 3; ++i) {
      const double t = kNodes[i], u = 1 - t;
      const ku::Point p = a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
      const ku::Point v = (b - a) * (3 * u * u) + (c - b) * (6 * u * t) + (d - c) * (3 * t * t);
      sum += kWeights[i] * (p.x * v.y - p.y * v.x);
    }
  }
  return sum;
}

// How a closed contour bounds the shape's fill (non-zero), from samples just
// beside the middle of each piece: an adding contour has fill all along its
// inner side; a hole has none there and fill all along its outer side;
// anything else (contours of opposite directions cancelling, a contour
// crossing a hole, one looping over itself) is mixed. A crossing the
// samples miss between two adding contours does no harm: the union of
// their grown outlines is the grown union.
enum class Bounds { Adding, Hole, Mixed };

Bounds boundsOf(const SegmentList& list, bool innerLeft, const outline::WindingIndex& fill) {
  // Off the contour by less than any drawn detail, far more than the
  // winding test's own tolerance.
  constexpr double kAside = 1.0 / 32;
  bool innerFilled = true, innerEmpty = true, outerFilled = true, any = false;
  for (const smoothSegment& s : list) {
    const ku::Point m = s.point(0.5);
    const ku::Point d = s.direction(0.5);
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) + std::fabs(d.y) < 0.5) continue;
    const ku::Point left = m + ku::Point(-d.y, d.x) * kAside;
    const ku::Point right = m - ku::Point(-d.y, d.x) * kAside;
    const ku::Point& inner = innerLeft ? left : right;
    const ku::Point& outer = innerLeft ? right : left;
    const bool in = fill.winding(inner.x, inner.y) != 0;
    innerFilled = innerFilled && in;
    innerEmpty = innerEmpty && !in;
    // The outer side only tells a hole from a mixed contour.
    if (innerEmpty) outerFilled = outerFilled && fill.winding(outer.x, outer.y) != 0;
    any = true;
    if (!innerFilled && !(innerEmpty && outerFilled)) return Bounds::Mixed;
  }
  if (!any) return Bounds::Mixed;
  return innerFilled ? Bounds::Adding : Bounds::Hole;
}

// Weight: the shape united with its stroke is the shape grown by p/2. A
// stroke is two loops around each closed contour, offset to either side.
// Where a contour cleanly bounds the fill, its loop on the filled side lies
// in the fill or in the stroke of the other side and adds nothing to the
// union, and the contour itself lies inside its own band: only the loop on
// the empty side goes on (around an adding contour it fills what the
// contour encloses, inside a hole it leaves the hole's middle empty as the
// hole did). That loop is made here piece by piece, a cubic or a line for
// most pieces of the contour, so the union gets little more than the glyph
// to merge. False, with the shape unchanged, when a contour does not bound
// the fill cleanly.
bool growCleanly(ku::Shape& shape, const QPainterPathStroker& stroker, double tolerance) {
  outline::Engine engine(outline::Engine::arenaLimitFor(shape.nodesCount()));
  const outline::ApuPath* fillPath = outline::buildPathFromShape(engine, shape, false, false);
  if (!fillPath || engine.failed()) return false;
  const outline::WindingIndex fill(fillPath);
  std::vector<ku::Contour> grown;
  SegmentList list, drawn, loop;
  std::vector<ku::Contour> unstroked;
  for (const ku::Contour& c : shape.contours) {
    contourToSegments(list, c);
    cleanSegments(list);
    if (list.size() < 2) {
      unstroked.push_back(c);
      continue;
    }
    const double area = signedArea(list);
    // Sampled beside the contour as drawn: the cleaned pieces straighten
    // nearly flat curves by more than the samples' distance from them.
    contourToSegments(drawn, c);
    const Bounds bounds = c.open || area == 0 ? Bounds::Mixed : boundsOf(drawn, area > 0, fill);
    if (bounds == Bounds::Mixed) return false;
    // A hole narrower than the stroke in either direction closes: every
    // point of it lies within p/2 of its edge. (Its inner loop would turn
    // inside out and keep a hole of its own.)
    if (bounds == Bounds::Hole) {
      QPainterPath path;
      addSegments(path, list, c.open);
      const QRectF box = path.boundingRect();
      if (box.width() < stroker.width() || box.height() < stroker.width()) continue;
    }
    // The empty side: outside an adding contour, inside a hole; the right
    // side is the outside of a counter-clockwise contour.
    const bool emptyRight = (bounds == Bounds::Adding) == (area > 0);
    OffsetSettings settings;
    settings.distance = (emptyRight ? -0.5 : 0.5) * stroker.width();
    settings.tolerance = tolerance;
    settings.miterLimit = stroker.miterLimit();
    if (!offsetLoop(list, settings, loop)) return false;
    // Counter-clockwise around what it fills, as a stroke's loops run.
    if ((bounds == Bounds::Adding) != (area > 0)) reverseSegments(loop);
    segmentsToContour(loop, grown.emplace_back());
  }
  shape.contours = std::move(unstroked);
  const std::size_t first = shape.contours.size();
  for (ku::Contour& c : grown) shape.contours.push_back(std::move(c));
  // The loops run counter-clockwise around what they fill; the union
  // writes outlines the other way round, and a shape the union finds
  // nothing to merge in keeps its contours as they are: reversed here, so
  // every grown shape turns the same way whether merged or not.
  for (std::size_t i = first; i < shape.contours.size(); ++i) shape.contours[i].reverse();
  return true;
}

// Whether the line into `v` from `a` and the line on to `b` run back along
// each other within 10 degrees. The stroke's own corners are never that
// sharp: a mitre limit of 2.5 cuts every join sharper than about 23.6
// degrees square across.
bool turnsBack(const ku::Point& a, const ku::Point& v, const ku::Point& b) {
  const ku::Point in = v - a, out = b - v;
  const double lengths = in.length() * out.length();
  return lengths > 0 && dotProduct(in, out) < -0.985 * lengths;
}

// The stroker closes the inner side of a corner with a line out to the
// corner itself and back: a needle, often a fraction of a unit wide, whose
// nearly coincident sides, crossed by the sides of the stroke there, the
// overlap removal cannot sort out, and so keeps every overlap of the glyph.
// The needle lies within half the stroke's width of the corner, inside the
// band the other pieces of the stroke fill: the contour goes straight
// across instead (where the needle's foot then turns back along the
// crossing side, that goes too). Linear: each node is looked at a bounded
// number of times.
void dropNeedles(ku::Contour& contour) {
  if (contour.open) return;
  std::vector<ku::Node>& nodes = contour.nodes;
  for (int pass = 0; pass < 4 && nodes.size() > 3; ++pass) {
    std::vector<ku::Node> kept;
    kept.reserve(nodes.size());
    bool dropped = false;
    const std::size_t n = nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const ku::Node& v = nodes[i];
      // After the last node comes the first one kept.
      const ku::Node& b = i + 1 < n ? nodes[i + 1] : (kept.empty() ? nodes[0] : kept.front());
      const ku::Node* a = kept.empty() ? &nodes[n - 1] : &kept.back();
      // Lines on both sides: the nodes before and after are on the curve.
      if (!v.isControl() && !a->isControl() && !b.isControl() && n - (i + 1) + kept.size() >= 3 &&
          turnsBack(a->point, v.point, b.point)) {
        dropped = true;
        continue;
      }
      kept.push_back(v);
    }
    if (!dropped) break;
    // The contour starts with a move wherever its first node now is.
    kept.front().kind = ku::Node::Move;
    nodes = std::move(kept);
  }
}

// The shape and both sides of its stroke, for the union to sort out;
// returns the position of the stroke's first contour.
std::size_t appendStroke(ku::Shape& shape, const QPainterPathStroker& stroker, bool append) {
  QPainterPath path;
  SegmentList list;
  for (const ku::Contour& c : shape.contours) {
    contourToSegments(list, c);
    cleanSegments(list);
    if (list.size() >= 2) addSegments(path, list, c.open);
  }
  const std::size_t first = append ? shape.contours.size() : 0;
  pathToShape(shape, stroker.createStroke(path), append);
  return first;
}

// Grows the shape by half the stroke's width; returns the position of the
// first contour of a stroke left for the union to sort out (the contour
// count when there is none).
std::size_t growOutline(ku::Shape& shape, const QPainterPathStroker& stroker, double tolerance,
                        outline::ShareOfWork& work) {
  if (growCleanly(shape, stroker, tolerance)) return shape.contours.size();
  // Contours that cross, cancel or loop over themselves: their overlaps
  // go first, after which every contour bounds the fill cleanly. (The
  // stroke alone cannot stand for a contour whose fill winds the other
  // way: its band would cancel that fill.)
  ku::Shape merged = shape;
  outline::OverlapReport report;
  work.removeOverlaps(merged, report, outline::CrossingSearch::kPlain);
  if (report.status == outline::kPathOk && report.changed && growCleanly(merged, stroker, tolerance)) {
    shape = std::move(merged);
    return shape.contours.size();
  }
  return appendStroke(shape, stroker, true);
}

// `tolerance`: how far a grown outline may stray from the true offset;
// `work` holds what is left of the glyph's share of the font's work.
void strokeShape(ku::Shape& shape, int kind, double p, double tolerance, bool preview, outline::ShareOfWork& work,
                 GlyphOutcome& outcome) {
  if (shape.area() < 0)
    for (ku::Contour& c : shape.contours) c.reverse();
  QPainterPathStroker stroker;
  stroker.setWidth(p);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(2.5);
  const std::size_t stroke = kind == kWeight && !preview ? growOutline(shape, stroker, tolerance, work)
                                                         : appendStroke(shape, stroker, kind == kWeight);
  if (preview) return;
  // The union of the stroke as drawn, then once more without the stroker's
  // needles (each form trips the union on glyphs the other passes, so the
  // needles stay where they do no harm); first with the plain crossing
  // search, then with the careful one, so that every glyph the plain
  // search merges keeps the outline it makes; last the careful search with
  // the lenient check.
  outline::OverlapReport report;
  for (const outline::CrossingSearch search : {outline::CrossingSearch::kPlain, outline::CrossingSearch::kCareful,
                                               outline::CrossingSearch::kCarefulLenient}) {
    work.removeOverlaps(shape, report, search);
    if (report.status == outline::kPathOk) break;
    if (stroke >= shape.contours.size()) continue;
    ku::Shape straight = shape;
    for (std::size_t i = stroke; i < straight.contours.size(); ++i) dropNeedles(straight.contours[i]);
    outline::OverlapReport again;
    work.removeOverlaps(straight, again, search);
    if (again.status == outline::kPathOk) {
      shape = std::move(straight);
      report = again;
      break;
    }
  }
  if (report.status != outline::kPathOk) {
    outcome.refused = true;
    if (outcome.reason.empty()) outcome.reason = "overlaps kept: " + report.reason;
  }
}

// The left edge of the layer's exact box; false when the layer draws
// nothing. Where an on-curve point lies leftmost among the closed contours'
// nodes it is the edge (a curve stays within its controls), which spares
// tracing the curves.
bool leftEdge(const ku::Layer& body, double& left) {
  bool plain = true, any = false, onCurve = false;
  double least = 0;
  for (const ku::Shape& s : body.shapes) {
    plain = plain && s.matrix.isIdentity() && s.pen.kind == ku::Brush::None && s.picture.isEmpty();
    for (const ku::Contour& c : s.contours) {
      if (c.open) continue;
      for (const ku::Node& n : c.nodes) {
        plain = plain && std::isfinite(n.point.x) && std::isfinite(n.point.y);
        if (!any || n.point.x < least) {
          least = n.point.x;
          onCurve = !n.isControl();
          any = true;
        } else if (n.point.x == least && !n.isControl()) {
          onCurve = true;
        }
      }
    }
  }
  if (plain && any && onCurve) {
    left = least;
    return true;
  }
  const ku::Rect box = body.boundingBox(true);
  left = box.x0;
  return box.isValid();
}

// ---------------------------------------------------------------------------
// Distort

class Jitter {
public:
  explicit Jitter(std::uint64_t seed) : engine_(seed) {}
  // Uniform in -1..1 from a 31-bit draw, as the C library's rand gives.
  double next() { return 2.0 * static_cast<double>(engine_() >> 33) / 2147483647.0 - 1.0; }

private:
  std::mt19937_64 engine_;
};

void jitter(smoothSegment& s, double p, Jitter& random) {
  for (int i = 1; i < s.count; ++i) {
    ku::Point& point = s.at(i);
    point.x += p * random.next();
    point.y += p * random.next();
  }
}

// Nodes a piece adds when written: its controls and its end point.
std::size_t nodesOf(int count) { return count > 1 ? static_cast<std::size_t>(count - 1) : 1; }

void distortLayer(ku::Layer& body, double p, Jitter& random, GlyphOutcome& outcome) {
  std::size_t total = body.nodesCount();
  SegmentList list;
  SegmentList out;
  for (ku::Shape& shape : body.shapes) {
    for (ku::Contour& contour : shape.contours) {
      if (contour.nodes.size() < 3) continue;
      contourToSegments(list, contour);
      cleanSegments(list);
      if (list.size() < 2) continue;
      // Count what the contour would become before making any of it.
      double planned = 1;
      for (const smoothSegment& g : list) {
        const double length = g.length();
        if (2 * p > length || !std::isfinite(length))
          planned += static_cast<double>(nodesOf(g.count));
        else
          planned += std::trunc(length / p) * 3;
      }
      const double after = static_cast<double>(total) - static_cast<double>(contour.nodes.size()) + planned;
      if (after > static_cast<double>(kDistortNodeBudget)) {
        outcome.refused = true;
        if (outcome.reason.empty()) outcome.reason = "more than 65535 nodes";
        continue;
      }
      out.clear();
      for (const smoothSegment& g : list) {
        const double length = g.length();
        if (2 * p > length || !std::isfinite(length)) {
          out.push_back(g);
          jitter(out.back(), p, random);
          continue;
        }
        const auto pieces = static_cast<std::size_t>(length / p);
        for (std::size_t k = 1; k <= pieces; ++k) {
          out.push_back(g.seg(static_cast<double>(k - 1) / static_cast<double>(pieces),
                              static_cast<double>(k) / static_cast<double>(pieces)));
          jitter(out.back(), p, random);
        }
      }
      total = total - contour.nodes.size();
      contour.nodes.clear();
      segmentsToContour(out, contour);
      total += contour.nodes.size();
      outcome.changed = true;
    }
  }
}

// Component placements follow an affine change of the glyphs they draw, so
// a composite draws like its decomposed form: placement' = m^-1, placement, m.
void transformComponents(ku::Glyph& glyph, const ku::Matrix& m) {
  const ku::Matrix inverse = m.inverted();
  for (ku::Component& component : glyph.components) {
    ku::Matrix placement = inverse;
    placement.multiply(component.matrix);
    placement.multiply(m);
    component.matrix = placement;
  }
}

}  // namespace

double weightSqueeze(const ku::Package& package, double p) {
  double height = 1000;
  if (package.style) {
    const ku::Style::Metrics& metrics = package.style->metrics;
    height = std::trunc(metrics.ascender);
    // An ascender of 0 or below would flatten or mirror the glyphs, and
    // divide by zero where it equals -p: the em stands in for it.
    if (!(height > 0)) height = std::trunc(metrics.unitsPerEm);
  }
  if (!(height > 0) || !std::isfinite(height)) height = 1000;
  return height / (height + p);
}

SliderRange sliderRange(int kind) {
  switch (kind) {
    case kWidth:
      return {50, 200, 125};
    case kSlant:
      return {-20, 20, 0};
    case kTracking:
      return {-200, 250, 25};
    default:
      return {1, 100, 50};
  }
}

bool makesAFont(int kind, double value) { return kind != kSlant || value != 0; }

double parameterValue(int kind, double value, double unitsPerEm) {
  const SliderRange range = sliderRange(kind);
  const double t = (value - range.minimum) / (range.maximum - range.minimum);
  switch (kind) {
    case kSmooth:
      return 1 - 0.7 * t;
    case kRound:
    case kSharp:
    case kWeight:
    case kOutline:
    case kTracking:
    case kDistort:
      return unitsPerEm * value / 1000;
    case kWidth:
      return value / 100;
    case kSlant:
      return value;
    default:
      return t;
  }
}

int outlineKindFromWord(const std::string& word) {
  static const char* const kWords[] = {"smooth",  "round", "sharp", "weight",   "",
                                       "outline", "width", "slant", "tracking", "distort"};
  for (int i = 0; i < 10; ++i)
    if (*kWords[i] && word == kWords[i]) return i;
  return -1;
}

std::uint64_t glyphSeed(std::uint64_t runSeed, std::uint64_t position) {
  // splitmix64 of the pair: neighbouring glyphs get unrelated streams.
  std::uint64_t z = runSeed + 0x9E3779B97F4A7C15ull * (position + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

GlyphOutcome processGlyph(const ku::Package& package, ku::Glyph* glyph, int kind, bool preview, double p,
                          std::uint64_t seed, std::uint64_t share) {
  GlyphOutcome outcome;
  if (!glyph) return outcome;
  ku::KumoData* data = glyph->findKumoData();
  if (kind == kDistort) glyph->flags["no_autohinting"] = true;
  const bool affine = kind == kScale || kind == kWidth || kind == kSlant || kind == kTracking || kind > kDistort ||
                      kind < kSmooth;
  // A glyph without outline of its own (a composite, a space) still takes
  // the affine kinds: its advance and its components' placements.
  if (!data && !affine) return outcome;
  ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  switch (kind) {
    case kSmooth:
    case kRound:
    case kSharp:
      if (body)
        for (ku::Shape& shape : body->shapes)
          for (ku::Contour& contour : shape.contours) outcome.changed = cornerWalk(contour, kind, p) || outcome.changed;
      break;
    case kWeight:
    case kOutline: {
      if (!body) break;
      double left = 0;
      if (!leftEdge(*body, left)) return outcome;
      const double unitsPerEm = package.style ? std::trunc(package.style->metrics.unitsPerEm) : 1000;
      // An eighth of a unit at 512 per em: below what the written whole
      // units show.
      const double tolerance = std::max(unitsPerEm, 16.0) / 4096;
      outline::ShareOfWork work(share);
      for (ku::Shape& shape : body->shapes) strokeShape(shape, kind, p, tolerance, preview, work, outcome);
      outcome.steps = work.steps();
      outcome.changed = true;
      if (kind == kWeight) {
        // Squeeze the grown outline back to the ascender: the band from
        // -p/2 to H + p/2 maps onto 0..H, horizontally half as strongly from
        // the box's left edge.
        const double v = weightSqueeze(package, p);
        ku::Matrix m;
        m.a = (1 + v) / 2;
        m.d = v;
        m.e = (1 - m.a) * left;
        m.f = v * p / 2;
        body->transform(m);
      }
      break;
    }
    case kDistort:
      if (body && p > 0 && std::isfinite(p)) {
        Jitter random(seed);
        distortLayer(*body, p, random, outcome);
      }
      break;
    default: {
      ku::Matrix m;
      if (kind == kSlant) {
        m.c = std::tan(p * kPi / 180);
      } else if (kind == kTracking) {
        m.e = p / 2;
      } else {
        m.a = p;
      }
      if (data) data->transform(m);
      transformComponents(*glyph, m);
      if (kind == kTracking) glyph->advance.x += p;
      if (kind != kSlant && kind != kTracking) glyph->advance.transform(m);
      outcome.changed = true;
      break;
    }
  }
  if (outcome.changed) dropHints(*glyph);
  glyph->dataUpdated(ku::kKumoGlyphData);
  return outcome;
}

Result applyOutlineEffect(const Source& source, int kind, double value, std::uint64_t runSeed,
                          const ProgressCallback& progress) {
  if (std::string why = unusableFont(source.package); !why.empty()) return Result::refuse(why);
  const SliderRange range = sliderRange(kind);
  if (!std::isfinite(value) || value < range.minimum || value > range.maximum)
    return Result::refuse("value " + std::to_string(value) + " is outside " + std::to_string(range.minimum) +
                          ".." + std::to_string(range.maximum));
  if (!makesAFont(kind, value)) return Result::refuse("a slant of 0 degrees leaves the font as it is");
  makeSourceOutlines(source.package);
  ku::Font& sourceFont = *source.package.font;
  const double p = parameterValue(kind, value, source.package.style->metrics.unitsPerEm);

  Result result;
  result.package = makeResultPackage(source.package, source.target);
  ku::Style& style = *result.package->style;
  static const char* const kWords[] = {"Smooth", "Round", "Sharp", "", "", "Outline", "", "", "Tracked", "Distorted"};
  if (kind >= 0 && kind <= 9 && *kWords[kind]) style.names.other = kWords[kind];
  if (kind == kWeight) applyWeight(style, p * 5 + baseWeight(source.target));
  if (kind == kSlant) {
    style.flags.italic = true;
    style.names.slope = "Oblique";
    style.metrics.italicAngle = -p;
  }
  nameTransformedFont(style, {});

  // The copies, their names and the features are made before the glyphs
  // are worked on: one thread copies the kerning's many small records
  // fastest while no worker thread has been started yet, and a worker
  // then only changes its glyph.
  const std::vector<ku::Glyph*> glyphs = sourceGlyphs(sourceFont);
  ku::Font& font = *result.package->font;
  std::vector<ku::Glyph*> copies;
  copies.reserve(glyphs.size());
  for (const ku::Glyph* g : glyphs) {
    copies.push_back(new ku::Glyph(*g));
    appendGlyph(font, copies.back());
  }
  font.rebuildGlyphMaps();
  ku::registerGlyphs(font.features);
  ku::registerGlyphs(sourceFont.features);
  font.features.copyFrom(sourceFont.features);
  std::vector<GlyphOutcome> outcomes(glyphs.size());
  const ku::Package& reading = *result.package;
  outline::WorkShares shares = overlapWorkOf(glyphs);
  const std::size_t done = forEachGlyphJob(
      shares,
      [&](std::size_t at, std::uint64_t share) {
        outcomes[at] = processGlyph(reading, copies[at], kind, false, p, glyphSeed(runSeed, at), share);
        return outcomes[at].steps;
      },
      progress, kind == kWeight || kind == kOutline ? 200 : 20);
  result.stopped = done < glyphs.size();
  if (result.stopped) {
    dropGlyphsFrom(font, done);
    font.rebuildGlyphMaps();
  }
  widenSafeBox(*result.package);
  result.made = done;
  result.total = glyphs.size();
  result.refused = logKeptContours(sourceFont.path, glyphs, outcomes, done);
  return result;
}

std::size_t logKeptContours(const std::string& fontPath, const std::vector<ku::Glyph*>& glyphs,
                            const std::vector<GlyphOutcome>& outcomes, std::size_t done) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < done; ++i)
    if (outcomes[i].refused) kept.push_back(glyphs[i]->name + " (" + outcomes[i].reason + ")");
  logGlyphNames("Warning: contours kept as they were in", fontPath, kept);
  return kept.size();
}

}  // namespace effects
