// Glyph outline adapters: shapes to paths and back, and overlap removal of
// one shape.
#include <cmath>
#include <cstddef>

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"
#include "outline/geometry.h"
#include "outline/limits.h"
#include "outline/overlaps.h"

namespace outline {

bool BuildApuPath::shape_begin(const std::string&, int, bool) {
  if (path_) return false;
  path_ = newPath(e_);
  return path_ != nullptr;
}

bool BuildApuPath::contour_begin(bool open, int) {
  if (open && !includeOpen_) return false;
  closed_ = !open;
  started_ = false;
  pending_ = false;
  return true;
}

void BuildApuPath::quadratic(const ku::Point& end) {
  const ku::Point c1 = (lastOn_ + 2.0 * control_) / 3.0;
  const ku::Point c2 = (end + 2.0 * control_) / 3.0;
  const ku::Point a = map(c1), b = map(c2), p = map(end);
  pathCurveTo(e_, path_, a.x, a.y, b.x, b.y, p.x, p.y);
}

void BuildApuPath::finishSubpath() {
  if (!started_ || !closed_) return;
  if (pending_) {
    quadratic(start_);
    pending_ = false;
  }
  pathClosePath(e_, path_);
}

void BuildApuPath::move(const ku::Point& p, bool) {
  // A contour may hold several sub-paths; each closed one is closed.
  finishSubpath();
  current_ = start_ = p;
  pending_ = false;
  started_ = true;
  const ku::Point m = map(p);
  pathMoveTo(e_, path_, m.x, m.y);
}

void BuildApuPath::line(const ku::Point& p, bool) {
  if (pending_) {
    quadratic(p);
    pending_ = false;
  } else {
    const ku::Point m = map(p);
    pathLineTo(e_, path_, m.x, m.y);
  }
  current_ = p;
}

void BuildApuPath::off(const ku::Point& p, bool) {
  if (!pending_) {
    lastOn_ = current_;
    control_ = p;
    pending_ = true;
  } else {
    const ku::Point m = (current_ + p) / 2.0;
    quadratic(m);
    lastOn_ = m;
    control_ = p;
  }
  current_ = p;
}

void BuildApuPath::curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool) {
  const ku::Point a = map(c1), b = map(c2), m = map(p);
  pathCurveTo(e_, path_, a.x, a.y, b.x, b.y, m.x, m.y);
  current_ = p;
}

void BuildApuPath::contour_end() {
  finishSubpath();
  started_ = false;
}

ApuPath* buildPathFromShape(Engine& e, const ku::Shape& shape, bool includeOpen, bool applyTransform) {
  BuildApuPath builder(e, applyTransform ? shape.matrix : ku::Matrix(), includeOpen);
  shape.transfer(&builder);
  return e.failed() ? nullptr : builder.path();
}

namespace {

class ShapeWriter : public PathWalker {
public:
  explicit ShapeWriter(ku::Shape& shape) : shape_(shape) {}

  void moveTo(double x, double y) override {
    finish();
    shape_.contours.emplace_back();
    current_ = &shape_.contours.back();
    current_->nodes.emplace_back(ku::Node::Move, x, y);
  }
  void lineTo(double x, double y) override {
    if (current_) current_->nodes.emplace_back(ku::Node::Line, x, y);
  }
  void curveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    if (!current_) return;
    current_->nodes.emplace_back(ku::Node::Cubic, x1, y1);
    current_->nodes.emplace_back(ku::Node::Cubic, x2, y2);
    current_->nodes.emplace_back(ku::Node::Line, x, y);
  }
  void closePath() override {
    if (!current_) return;
    current_->open = false;
    // The closing segment joins the last node to the first: an on-curve
    // node repeating the start would be a zero-length segment.
    std::vector<ku::Node>& nodes = current_->nodes;
    if (nodes.size() > 2 && nodes.back().kind == ku::Node::Line && nodes.back().point == nodes.front().point)
      nodes.pop_back();
  }
  void finish() { current_ = nullptr; }

private:
  ku::Shape& shape_;
  ku::Contour* current_ = nullptr;
};

}  // namespace

void writePathToShape(Engine& e, ku::Shape& shape, const ApuPath* path) {
  if (!path) return;
  ShapeWriter writer(shape);
  walkPath(e, path, writer);
  shape.detectSmooth();
  shape.detectExtremes();
}

namespace {

// Twice the signed area of a cubic's sweep from the origin: x y' - y x'
// is a polynomial of degree 5, which three-point Gauss-Legendre integrates
// exactly.
double sweep(const Bez& q) {
  const Pt a = q.c1 * 3 - q.c2 * 3 + q.p3 - q.p0, b = q.p0 * 3 - q.c1 * 6 + q.c2 * 3, c = (q.c1 - q.p0) * 3;
  static const double kNodes[3] = {0.1127016653792583, 0.5, 0.8872983346207417};
  static const double kWeights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const double t = kNodes[i];
    const Pt p = ((a * t + b) * t + c) * t + q.p0;
    const Pt d = (a * (3 * t) + b * 2) * t + c;
    sum += kWeights[i] * cross(p, d);
  }
  return sum;
}

// The sum of the contours' unsigned areas and of their chord lengths.
void measure(const ApuPath* path, double& area, double& length) {
  area = length = 0;
  for (const ApuContour* c = path ? path->first : nullptr; c; c = c->next) {
    double a = 0;
    const ApuSegment* prev = c->first;
    for (const ApuSegment* s = prev->next; s; prev = s, s = s->next) {
      const Bez q = segmentCurve(prev, s);
      a += sweep(q);
      length += std::hypot(q.p3.x - q.p0.x, q.p3.y - q.p0.y);
    }
    area += std::fabs(a);
  }
}

// Whether the input's fill changes within `d` of p: a corner of the square
// of half side d around p lies across any edge that passes closer.
bool nextToEdge(const WindingIndex& winding, Pt p, double d) {
  const bool filled = winding.winding(p.x, p.y) != 0;
  for (const Pt& o : {Pt{-d, -d}, Pt{d, -d}, Pt{d, d}, Pt{-d, d}})
    if ((winding.winding(p.x + o.x, p.y + o.y) != 0) != filled) return true;
  return false;
}

// Whether the result fills what the input fills (non-zero rule) beside
// every input segment, with no region covered twice: a sample on each side
// of each segment, far enough from it (50 eps) that moving crossings onto
// the grid or snapping ends cannot change the answer. A sample may still
// fall on another edge (a stroke's side running along the glyph's, an
// edge through the middle of a needle), where those moves decide its side;
// with `besideEdges` a sample that disagrees there is passed over.
bool fillsLikeInput(const ApuPath* input, const ApuPath* result, bool besideEdges) {
  const WindingIndex inputWinding(input), resultWinding(result);
  for (const ApuContour* c = input->first; c; c = c->next) {
    const ApuSegment* prev = c->first;
    for (const ApuSegment* s = prev->next; s; prev = s, s = s->next) {
      Pt sides[2];
      // Off the middle: there a ray would run through vertices of outlines
      // drawn on a coarse grid.
      if (!sidePoints(segmentCurve(prev, s), 0.43718, 50 * kEps, sides[0], sides[1])) continue;
      for (const Pt& p : sides) {
        const int w = resultWinding.winding(p.x, p.y);
        if (w > 1 || w < -1) return false;
        if ((w != 0) == (inputWinding.winding(p.x, p.y) != 0)) continue;
        // Snapped ends move an edge by up to 3 eps.
        if (!besideEdges || !nextToEdge(inputWinding, p, 5 * kEps)) return false;
      }
    }
  }
  return true;
}

}  // namespace

WorkBudget WorkBudget::forSegments(std::uint64_t segments, std::uint64_t perSegment) {
  return WorkBudget(kSharedStepsBase + perSegment * segments);
}

const char* WorkBudget::spentReason() { return "the work allowed for the outlines of the whole font is spent"; }

namespace {

// One overlap removal in an engine of its own; returns the number of
// closed contours of the path it made.
std::int64_t resolveShape(ku::Shape& shape, OverlapReport& r, std::uint64_t share, bool careful, bool lenient) {
  r = OverlapReport();
  std::size_t closedContours = 0;
  bool hasOpen = false;
  for (const ku::Contour& c : shape.contours) {
    if (c.open)
      hasOpen = true;
    else
      ++closedContours;
  }
  Engine e(Engine::arenaLimitFor(shape.nodesCount()));
  WorkBudget::limit(e, share);
  e.careful = careful;
  e.lenient = lenient;
  ApuPath* path = buildPathFromShape(e, shape, false, false);
  std::int64_t closed = 0;
  countPathContours(path, nullptr, &closed);
  if (path && path->count > 0) {
    ApuPath* result = simplifyPath(e, path, 1);
    if (result) {
      // Nothing crossed, met or was dropped: the shape is already free of
      // overlaps and keeps its own nodes (quadratics, start points, order).
      // Nothing overlapped when no segment was dropped (none lay inside
      // filled area, ran along another or doubled one) and the closed
      // contours came through with their area, which removing an overlap
      // always reduces beyond what moving crossings onto the eps grid can
      // change. Contours that only touch at points (a vertex on another's
      // edge, a shared corner) are split or joined there by the engine,
      // but keep their own nodes; contours that share an edge are merged.
      bool untouched = !hasOpen && static_cast<std::size_t>(closed) == closedContours && e.discarded == 0;
      if (untouched && (e.crossings || e.junctions || result->count != closed)) {
        double before = 0, after = 0, length = 0, unused = 0;
        measure(path, before, length);
        measure(result, after, unused);
        untouched = std::fabs(before - after) <= kEps * length;
      }
      if (!untouched && path->fillRule == 1 && !fillsLikeInput(path, result, lenient)) {
        // The merged outline is checked before it replaces the shape: an
        // arrangement the engine traced wrongly is refused, not written.
        e.fail(kPathCheckFailed, "the merged outline does not cover what the contours cover");
      } else if (!untouched) {
        shape.contours.clear();
        writePathToShape(e, shape, result);
        r.changed = true;
      }
      freePath(e, result);
    }
  }
  r.steps = e.steps;
  if (e.failed()) {
    r.status = e.status();
    r.reason = share && e.stepLimit && e.steps > e.stepLimit ? WorkBudget::spentReason() : e.reason();
  }
  return closed;
}

}  // namespace

bool removeOverlaps(ku::Shape& shape, OverlapReport* report, std::uint64_t share, CrossingSearch search) {
  OverlapReport local;
  OverlapReport& r = report ? *report : local;
  const bool careful = search == CrossingSearch::kCareful || search == CrossingSearch::kCarefulLenient;
  const std::int64_t closed = resolveShape(shape, r, share, careful, search == CrossingSearch::kCarefulLenient);
  if (search != CrossingSearch::kPlainThenCareful) return closed == 0;
  // The shape is as it was after a failure; each further pass gets what is
  // left of the share, and the report counts the work of all (and gives
  // the first pass's reason when none succeeds).
  int last = r.status;
  for (const bool lenient : {false, true}) {
    if (last != kPathCheckFailed && last != kPathTraceTooLong) break;
    if (share && r.steps >= share) break;
    OverlapReport again;
    resolveShape(shape, again, share ? share - r.steps : 0, true, lenient);
    again.steps += r.steps;
    last = again.status;
    if (again.status == kPathOk)
      r = again;
    else
      r.steps = again.steps;
  }
  return closed == 0;
}

}  // namespace outline
