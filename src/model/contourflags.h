#pragma once

#include "model/contour.h"

namespace ku {

// contour.detectSmooth() then contour.detectExtremes(), in one walk over
// the nodes: for readers that build many contours and mark each once.
void detectSmoothAndExtremes(Contour& contour);

}  // namespace ku
