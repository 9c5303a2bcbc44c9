#pragma once

#include <QPolygonF>
#include <QTransform>
#include <string>

#include "effectcore/effect.h"

namespace ku {
class Glyph;
}

// The perspective effect: one projective map applied to every outline of a
// font, shaped by dragging the corners of a box around "m" or by tilting the
// glyphs about a horizontal axis.
namespace effects {

// Points whose divisor falls to this (or crosses 0) would be sent through
// infinity: a transform must keep it above this over the whole font box.
constexpr double kMinPerspectiveDivisor = 1e-3;
// No node may land further out than this, in font units.
constexpr double kMaxPerspectiveCoordinate = 1e7;

// The box the corners start as, around a glyph of advance `advance` in a
// font of `unitsPerEm`: left bottom, left top, right top, right bottom.
QPolygonF perspectiveBox(double advance, double unitsPerEm);
// The glyph the box is drawn around: "m" by name, else by U+006D; null.
ku::Glyph* perspectiveGlyph(const ku::Package& package);

// The wheel: `saved` tilted by `degrees` about the horizontal axis through
// the box's middle at a quarter em, then moved so that the origin keeps
// y = 0.
QTransform tiltTransform(const QTransform& saved, const QPolygonF& box, double unitsPerEm, double degrees);
// The dragged corners: the map from the box onto them; false when the
// corners give none.
bool cornersTransform(const QPolygonF& box, const QPolygonF& corners, QTransform& out);

// Maps every node of the glyph's native outline (under its shape's matrix,
// which becomes the identity) and drops the hint commands the old outline
// had. Components, advance and anchors stay.
void transformGlyph(ku::Glyph& glyph, const QTransform& transform);

// Whether the transform is usable over the font: its divisor stays above
// kMinPerspectiveDivisor over the font's box and no node lands beyond
// kMaxPerspectiveCoordinate. `why` says otherwise.
bool checkPerspective(const ku::Package& package, const QTransform& transform, std::string& why);

// A new font of every glyph of the source mapped by the transform:
// components are drawn out first (a projective map moves them apart), the
// TrueType data goes, the features are copied and the style is named
// "Perspective". Refused when checkPerspective refuses the transform or a
// node would land beyond kMaxPerspectiveCoordinate.
Result perspectiveFont(const Source& source, const QTransform& transform, const ProgressCallback& progress = {});

}  // namespace effects
