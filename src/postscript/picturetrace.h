#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/shape.h"

namespace ku {
class Glyph;
class KumoData;
class Layer;
}  // namespace ku

namespace ps {

// Pictures become outlines for the PostScript roads (Type 1, and both ways
// of writing the 'CFF ' table): each picture-only shape of a glyph's
// outline layer is traced with the writers' options into a shape that
// takes the picture's matrix (it maps the picture's downward pixel rows
// into the glyph).

// A shape with no contours and a non-empty picture.
bool isPictureShape(const ku::Shape& shape);
// A layer that has a closed contour of its own: its pictures are already
// drawn by that outline (a font written with traced pictures and read back)
// and are not traced again.
bool drawsOutline(const ku::Layer& layer);
// The layer those writers draw: "Body", else the first one; null for none.
const ku::Layer* outlineLayer(const ku::KumoData& data);

struct TracedShape {
  std::size_t index = 0;  // of the picture shape in the outline layer
  ku::Shape outline;
};

// Traces the picture shapes of every glyph's outline layer, on the worker
// pool; per glyph the outlines that replace them (none for a glyph without
// pictures). A picture without ink, or one the tracer refuses, stays as it
// is; such glyphs are named in one log line that begins with `output`.
std::vector<std::vector<TracedShape>> traceGlyphPictures(const std::vector<const ku::Glyph*>& glyphs,
                                                         const std::string& output);

// Whether a font is too large or elaborate for the PostScript autohinter,
// which then leaves every glyph with the hints it brings: more than 300
// nodes or 30 contours per glyph on average, or a traced picture among its
// glyphs (a tracer's many small curves give stems that only blur it).
bool isComplexFont(double averageNodes, double averageContours, bool tracedPicture);

// The one log line of an output that names the glyphs whose pictures gave
// no outline (nothing for none); it begins with `output`.
void logUntracedPictures(const std::string& output, const std::vector<std::string>& glyphNames);

// Whether the glyphs hold pictures and none of them draws anything: no
// component, no point or node in any layer, and no picture with ink (by its
// own coverage). Every road that writes outlines refuses such a font with
// the one line of logNothingDrawn, rather than write a font of empty
// glyphs.
bool picturesDrawNothing(const std::vector<const ku::Glyph*>& glyphs);
void logNothingDrawn();

}  // namespace ps
