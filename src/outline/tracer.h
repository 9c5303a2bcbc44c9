#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/shape.h"

// The bitmap tracer: the ink of a raster becomes closed outlines. Every
// boundary between ink and background is walked on the pixel lattice,
// reduced to a polygon through the centres of its edge pixels and fitted
// with cubic or quadratic segments.
//
// A pixel is ink when its alpha is at least 0.5 and its colour is dark
// enough (0.3 R + 0.59 G + 0.11 B <= 0.7); pixels outside the bitmap are
// background. Coordinates are the bitmap's pixels: x to the right, y
// downwards; mapping them into a glyph is the caller's business.
//
// Reentrant: each call keeps all of its state to itself, so pictures can be
// traced on several threads at once.
namespace tracer {

struct TraceOptions {
  // Lattice step and scan stride in pixels; also the unit the fitting
  // distances are judged in. Below 1 is refused.
  std::int32_t step = 1;
  // Greatest distance in pixels between a fitted segment and the traced
  // vertices and side midpoints.
  double tolerance = 7.0;
  // Turns between two slanted sides below this angle (degrees) count as
  // straight.
  std::int32_t cornerAngle = 3;
  // 3 cubic segments, 2 quadratic ones, anything else straight sides only.
  std::int32_t curveMode = 3;
  // On-curve points at the horizontal and vertical extremes.
  bool extremes = true;
};

// What the font writers trace pictures with, and what the blur effect
// traces its blurred raster with.
inline constexpr TraceOptions kExportTraceOptions{1, 7.0, 3, 3, true};
inline constexpr TraceOptions kBlurTraceOptions{1, 2.0, 1, 3, true};

// Most nodes one trace may add: a TrueType glyph holds at most 65 535
// points, and a detailed picture (a checkerboard) would otherwise make
// millions of contours.
inline constexpr std::size_t kTraceNodeBudget = 65535;
// Most lattice points one boundary walk may hold (12 bytes each).
inline constexpr std::size_t kTraceWalkBudget = std::size_t(1) << 24;
// Most points one trace may examine while it reduces boundaries to
// polygons. Long runs whose points all lie on one line through the vertex
// (diagonal stripes) make that search quadratic in the run's length; real
// pictures stay far below.
inline constexpr std::int64_t kTraceWorkBudget = std::int64_t(1) << 26;

// Traces the bitmap's ink and appends one closed contour per boundary to
// the shape's contours (those already there stay); then the smooth and
// extreme flags are detected over the whole shape. Outer contours and holes
// run in opposite directions. An empty or inkless bitmap adds nothing and
// gives true. A step below 1, a trace past the budgets or running out of
// memory gives false with one log line, the shape unchanged.
bool traceBitmap(const TraceOptions& options, ku::Shape& shape, const ku::Bitmap& bitmap);

// Traces the picture of a picture shape with the shape's own coverage:
// by the ink test below for Coverage::kDarkInk, else the pixels whose
// named channel is at least 0.5. Otherwise as traceBitmap.
bool tracePicture(const TraceOptions& options, ku::Shape& outline, const ku::Shape& pictureShape);

// The picture's coverage in one channel as an 8-bit bitmap of the same
// size whose ink is exactly the pixels where that channel is at least 0.5
// (kDarkInk: where the ink test below holds).
ku::Bitmap coverageInk(const ku::Bitmap& picture, ku::Shape::Coverage coverage);

// Whether tracePicture finds any ink in the picture shape.
bool hasInk(const ku::Shape& pictureShape);

// The ink test used everywhere in the tracer.
bool isInk(const ku::Bitmap& bitmap, std::int32_t x, std::int32_t y);

// One boundary before fitting: its polygon's vertices (consecutive repeats
// removed, cyclically) and whether it encloses a hole (its first point is
// background). For tests and diagnostics.
struct Boundary {
  struct Vertex {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool ink = false;
  };
  std::vector<Vertex> vertices;
  bool hole = false;
  // Walked lattice points with the boundary's own ink.
  std::int32_t count = 0;
};
// Every boundary of the bitmap in the order the tracer meets them; false
// for a step below 1 or past the walk budget.
bool traceBoundaries(const ku::Bitmap& bitmap, std::int32_t step, std::vector<Boundary>& boundaries);

}  // namespace tracer
