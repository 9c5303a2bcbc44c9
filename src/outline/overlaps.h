#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "model/matrix.h"
#include "model/point.h"
#include "model/transfer.h"
#include "outline/limits.h"
#include "outline/pathengine.h"

namespace ku {
class Shape;
}

// Between the path boolean engine and the font model's shapes.
namespace outline {

// Builds a path from a shape's transfer events: lines, cubics, and
// quadratics (raised to cubics). Open contours only with `includeOpen`.
class BuildApuPath : public ku::Transfer {
public:
  BuildApuPath(Engine& e, const ku::Matrix& m, bool includeOpen) : e_(e), matrix_(m), includeOpen_(includeOpen) {}
  ~BuildApuPath() override = default;

  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void contour_end() override;
  bool shape_begin(const std::string& name, int contourCount, bool hasPicture) override;

  ApuPath* path() const { return path_; }

private:
  ku::Point map(const ku::Point& p) const { return p.transformed(matrix_); }
  void quadratic(const ku::Point& end);
  void finishSubpath();

  Engine& e_;
  ApuPath* path_ = nullptr;
  ku::Matrix matrix_;
  ku::Point current_;
  ku::Point start_;
  bool closed_ = false;
  bool started_ = false;
  bool pending_ = false;
  ku::Point lastOn_;
  ku::Point control_;
  bool includeOpen_ = false;
};

// The shape's contours as a path of the engine (null when it could not be
// made); with applyTransform the shape's matrix maps every point.
ApuPath* buildPathFromShape(Engine& e, const ku::Shape& shape, bool includeOpen, bool applyTransform);
// Appends the path's contours to the shape as closed contours of move, line
// and cubic-control nodes, then recomputes smooth and extreme flags.
void writePathToShape(Engine& e, ku::Shape& shape, const ApuPath* path);

// Work (Engine::steps) that many operations share: the overlap removals of
// one font, the fill resolutions of the pictures of one table or SVG font.
// One self-crossing contour keeps an operation busy for seconds within its
// own limits; the budget, tied to all the outlines' segments, bounds the
// sum. Each operation is given a share, and what it did is charged after.
class WorkBudget {
public:
  explicit WorkBudget(std::uint64_t steps) : left_(steps) {}
  // The budget of outlines of that many segments in all, each allowed
  // `perSegment` steps on top of the base.
  static WorkBudget forSegments(std::uint64_t segments, std::uint64_t perSegment = kSharedStepsPerSegment);

  std::uint64_t left() const { return left_; }
  void charge(std::uint64_t steps) { left_ -= std::min(left_, steps); }

  // Lets the engine's operations do `share` steps at most (at least one;
  // 0: no share, the engine's own limits alone).
  static void limit(Engine& e, std::uint64_t share) { e.stepLimit = share; }
  // The reason a log line gives for an operation stopped by its share.
  static const char* spentReason();

private:
  std::uint64_t left_;
};

// What removeOverlaps did.
struct OverlapReport {
  bool changed = false;         // the shape's contours were replaced
  int status = kPathOk;         // the engine's result code when it failed
  std::string reason;           // and why, for a log line
  std::uint64_t steps = 0;      // the work it took, for a WorkBudget
};

// How removeOverlaps searches crossings (Engine::careful): the plain way,
// the careful way, the careful way made lenient (below), or each of these
// in turn where the one before traced an outline wrongly (refused by the
// check, or a trace that did not close). The last keeps every outline the
// plain search resolves exactly as that search makes it, and every one
// the careful search resolves as that one makes it. Lenient, the check
// passes over samples that disagree right beside another edge of the
// input (a stroke's side running along the glyph's edge), where the grid
// and the snapping of ends decide their side, and the engine places
// contours by their boxes where the turns at shared vertices contradict
// them (Engine::lenient). It merges shapes the strict way refuses, but
// may make another outline of one the strict way merges, so a caller with
// several ways to try keeps it for the last.
enum class CrossingSearch { kPlain, kCareful, kCarefulLenient, kPlainThenCareful };

// Removes the overlaps of the shape's closed contours (non-zero rule) in
// place, in one engine of its own (one for each further pass). A shape in
// which nothing crosses, meets or hides another contour keeps its nodes,
// directions and order exactly; when the engine fails or refuses the
// outline the shape stays as it was and the report says why. Returns true
// when the shape has no closed contour. `share` (0: none) bounds its work,
// all passes together, as a WorkBudget's share.
bool removeOverlaps(ku::Shape& shape, OverlapReport* report = nullptr, std::uint64_t share = 0,
                    CrossingSearch search = CrossingSearch::kPlainThenCareful);

}  // namespace outline
