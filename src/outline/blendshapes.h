#pragma once

#include <vector>

#include "model/contour.h"
#include "model/curve.h"

namespace ku {
class Shape;
}

// Blending of two outlines whose contours differ in node count, start point
// and segment structure, by matching the contours sample by sample.
namespace outline {

// Pairs the closed contours of a with those of b, finds the least-cost
// correspondence of every pair, re-splits both at the corresponding points
// and writes the interpolation a + (b - a) * (wx, wy) into result (only when
// wx >= 0). b's contours are replaced by a's re-split ones, so that with
// weights (1, 1) result holds b's outline and b holds a's, both in one node
// structure. False when the contours cannot be paired (different numbers of
// closed contours, no nodes, empty boxes, coordinates that are not finite):
// result and b are then left without contours.
bool blendShapes(ku::Shape& result, const ku::Shape& a, ku::Shape& b, double wx, double wy);

// Copies of the closed contours of both shapes (under their matrices), the
// second list reordered to match the first by area sign, nesting and
// position. False when the lists differ in length or a shape is empty.
bool pairContours(std::vector<ku::Contour>& first, std::vector<ku::Contour>& second, const ku::Shape& a,
                  const ku::Shape& b);

// Blends one pair into out (a closed contour of move, line and cubic nodes)
// and rebuilds b in the common structure. False for a contour without
// nodes or of zero length.
bool blendContour(ku::Contour& out, const ku::Contour& a, ku::Contour& b, double wx, double wy);

ku::Curve blendCurve(const ku::Curve& a, const ku::Curve& b, double wx, double wy);

// Plugs blendShapes into the font model's blending hook (the blending Shape
// constructor). Programs call it once at start-up: a static initialiser in
// this library would be dropped by the linker.
void registerBlendShapes();

}  // namespace outline
