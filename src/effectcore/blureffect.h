#pragma once

// The blur effect: each glyph is rendered, blurred, cut back to ink at a
// brightness threshold and traced into new outlines.

#include <QImage>

#include "effectcore/effect.h"
#include "model/matrix.h"

class QColor;

namespace ku {
class Glyph;
struct Package;
}  // namespace ku

namespace effects {

// Largest blur radius in pixels at the effect's 150 pixels per em (the
// dialog's slider reaches 100, a tenth of a pixel per step).
inline constexpr double kMaxBlurRadius = 10.0;
inline constexpr int kBlurPixelsPerEm = 150;
inline constexpr int kBlurMargin = 40;

// Renders the glyph's drawable parts (components first) at `ppem` pixels
// per em into an RGBA8888 image, the glyph's box `margin` pixels from every
// side, upside down (y grows with the rows). `m` gets the font-units to
// pixels map used. Parts are filled with `colour` when given (and stroked
// with their pen when it has a width), else with their own brush. A null
// image for a null glyph, a glyph without a body of its own or an empty
// box; also, with `tooLarge` set, when a side would exceed 4096 pixels.
QImage rasterizeGlyph(const ku::Package& package, const ku::Glyph* glyph, ku::Matrix& m, int ppem, int margin,
                      const QColor* colour, bool* tooLarge = nullptr);

// A new glyph with the source's name, code points and advance whose outline
// is the ink of the image: pixels whose alpha reaches the threshold become
// opaque black and are traced, everything else is background (the image is
// changed; pass a copy). Outlines are mapped back to font units through the
// inverse of `m`. Null only for a null glyph; `refused` is set when the
// tracer gave up (the glyph then has no outline).
ku::Glyph* traceGlyphImage(const ku::Glyph* glyph, QImage& image, int threshold, const ku::Matrix& m,
                           bool* refused = nullptr);

// The blurred glyph (new, the caller's): a composite without outlines of its
// own is copied with its components; any other glyph is rendered at 150
// pixels per em with a 40-pixel margin, blurred by `radius` pixels and
// traced at the brightness threshold. `refused` is set when the glyph is
// too large to render or could not be traced: it keeps name, code points
// and advance without outline. Null for a null glyph.
ku::Glyph* blurGlyph(const ku::Package& package, const ku::Glyph* glyph, int brightness, double radius,
                     bool* refused = nullptr);

// A new font of every source glyph through blurGlyph, named with "Blur";
// a radius outside 0..10 pixels (or not finite) or a brightness outside
// 10..250 is refused.
Result applyBlurEffect(const Source& source, double radius, int brightness, const ProgressCallback& progress = {});

}  // namespace effects
