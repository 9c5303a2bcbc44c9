#include "model/outlineservices.h"

#include "model/programlog.h"
#include "model/shape.h"

BlendShapesFunction blendShapesImplementation = nullptr;

bool blendShapes(ku::Shape& result, const ku::Shape& a, ku::Shape& b, double w1, double w2) {
  if (blendShapesImplementation) return blendShapesImplementation(result, a, b, w1, w2);
  logLine("Blending shapes by contour matching is not available yet");
  result.contours.clear();
  b.contours.clear();
  return false;
}
