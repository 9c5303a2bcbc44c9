/*
 * Keeps the factor in one file-local variable, 1.0 until set.
 */
#include "appmodel/uizoom.h"

namespace {
double zoomFactor = 1.0;
}  // namespace

double uiZoom() { return zoomFactor; }

void setUiZoom(double zoom) { zoomFactor = zoom; }
