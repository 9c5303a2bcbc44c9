#pragma once

#include <cstdint>
#include <vector>

#include "outline/tracer.h"

// The tracer's two halves as they meet inside the library: the boundary
// walk hands each polygon to the curve fitter, which gives back the points
// of one closed contour.
namespace tracer::detail {

struct FitSettings {
  double tolerance = 7.0;
  double sinCorner = 0;   // sine of the corner angle
  double cornerCos = 0.1;  // turns whose cosine is at most this are corners
  double stepLength = 1;
  bool extremes = true;
  std::int32_t curveMode = 3;  // 2, 3, or 0 for straight sides only
};

FitSettings fitSettings(const TraceOptions& options);

struct OutPoint {
  double x = 0;
  double y = 0;
  bool control = false;
};

// Fits one boundary's polygon and appends the points of its contour to
// `out` in drawing order: the start point first and again last, outer
// boundaries and holes in opposite directions. Nothing for a one-vertex
// boundary outside the curve modes.
void fitBoundary(const FitSettings& settings, const std::vector<Boundary::Vertex>& polygon, bool hole,
                 std::vector<OutPoint>& out);

}  // namespace tracer::detail
