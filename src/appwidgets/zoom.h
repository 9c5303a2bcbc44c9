#pragma once

class QWidget;

// Scales a widget tree built from a form by uiZoom(): fonts first, then
// sizes. At a factor of exactly 1 nothing is touched.
void zoomWidgetTree(QWidget* widget);

// Fonts of the tree, children before parents, so that every font is scaled
// once: a pixel size becomes pixel size × factor truncated, a point size
// point size × factor as a fractional point size. Null is allowed.
void scaleWidgetFonts(QWidget* widget, double factor);

// Minimum and maximum sizes (values above 9999 kept, so "unlimited" stays),
// geometry (dialogs and tool windows keep their position), layout margins and
// spacings, and an "iconSize" property, children first. Margins, spacings and
// minimum/maximum sizes are rounded half away from zero. Null and a factor of
// exactly 1 do nothing.
void scaleWidgetSizes(QWidget* widget, double factor);

// A layout built with the zoom already applied (its owner scaled its
// margins from the zoom factor) carries this property set to true, and
// scaleWidgetSizes leaves its margins and spacings as they are.
inline constexpr char kZoomAppliedProperty[] = "zoomApplied";

// The forms' point sizes were chosen where one point is one pixel; this
// system's screens work at 96 dpi. Converts a point size of that kind to a
// real point size (× 72/96), so that 13 becomes 9.75 and the forms' fixed
// sizes keep fitting their text.
double formPoints(double points);

// Converts, once after the form is built, every point size the form set on
// the widgets of the tree with formPoints; inherited sizes follow their
// parent, pixel sizes stay.
void convertFormFonts(QWidget* widget);
