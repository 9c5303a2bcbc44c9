#pragma once

#include <string>

#include "model/matrix.h"
#include "model/point.h"
#include "model/transfer.h"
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

// What removeOverlaps did.
struct OverlapReport {
  bool changed = false;  // the shape's contours were replaced
  int status = kPathOk;  // the engine's result code when it failed
  std::string reason;    // and why, for a log line
};

// Removes the overlaps of the shape's closed contours (non-zero rule) in
// place, in one engine of its own. A shape in which nothing crosses, meets
// or hides another contour keeps its nodes, directions and order exactly;
// when the engine fails or refuses the outline the shape stays as it was
// and the report says why. Returns true when the shape has no closed
// contour.
bool removeOverlaps(ku::Shape& shape, OverlapReport* report = nullptr);

}  // namespace outline
