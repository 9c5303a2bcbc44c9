#pragma once

// The process-wide UI zoom factor. The main window reads it once from the
// setting "zoomUI" (default 1.0) when it is built; it stays fixed while the
// program runs. Code that paints by itself multiplies its sizes by it; widget
// trees built from forms are scaled by zoomWidgetTree (appwidgets/zoom.h).
double uiZoom();

// Sets the factor: at start-up, and in tests.
void setUiZoom(double zoom);
