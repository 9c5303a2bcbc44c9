#pragma once

// Entry points of the outline algorithms that the model itself calls. The
// outline library sits above the model, so it plugs its implementation in
// through the hook below; until it does, the call logs that the service is
// missing and fails.

namespace ku {
class Shape;
}

// Pairs the contours of a with those of b by contour matching, then rebuilds
// b's contours in pairing order and appends the blended contours to result
// (when w1 >= 0). On failure result and b are both left without contours.
bool blendShapes(ku::Shape& result, const ku::Shape& a, ku::Shape& b, double w1, double w2);

using BlendShapesFunction = bool (*)(ku::Shape& result, const ku::Shape& a, ku::Shape& b, double w1, double w2);
// Set by the outline library; null while contour matching is not available.
extern BlendShapesFunction blendShapesImplementation;
