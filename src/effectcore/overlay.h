#pragma once

#include <QColor>
#include <QPointF>
#include <cstddef>
#include <string>
#include <vector>

#include "effectcore/effect.h"

// The overlay effect: fonts stacked as coloured layers into one colour
// font. The last layer is the base: it gives the glyph set, the advances,
// the style and the units per em; the first layer is drawn on top.
namespace effects {

// Alignment of a layer's glyph within the base glyph's advance.
enum OverlayAlign : int { kAlignLeft = 1, kAlignRight = 2, kAlignCenter = 4 };

// The raster size never exceeds this many pixels per em.
constexpr int kOverlayMaxPixelsPerEm = 48;
// A blurred layer's radius in pixels may not exceed this: the kernel grows
// with its square.
constexpr double kOverlayMaxBlurPixels = 64;
// The blurred pictures of one overlay, estimated before any is made, may
// not exceed this.
constexpr double kOverlayMaxPictureBytes = 1024.0 * 1024.0 * 1024.0;
// Above this load a blur warning is due (see overlayWarningLoad).
constexpr double kOverlayWarningLoad = 40000;

struct OverlayLayer {
  explicit OverlayLayer(const Source& layerSource) : source(layerSource) {}

  Source source;
  // Given to plain black shapes and to the blurred picture; alpha is the
  // layer's opacity.
  QColor color = QColor(0, 0, 0);
  // Whole font units of a 1000-unit em.
  QPointF offset;
  // 1.0 is 100 %.
  double scale = 1.0;
  // OverlayAlign; any other value acts as left.
  int align = kAlignLeft;
  // The stored blur (half the dialog's field); read rounded, halves upward.
  double blur = 0;
};

// The blur a layer is built with: the stored value rounded, halves upward.
int overlayBlur(double blur);
// Pixels per em of the blurred pictures for the "overlayPPM" setting: half
// of it below 96, else 48; 0 or less counts as the default 300.
int overlayPixelsPerEm(int ppm);
// The warning rule's load: the sum of sqrt(blur) over the layers times the
// sum of their glyph counts. A warning is due above kOverlayWarningLoad.
double overlayWarningLoad(const std::vector<OverlayLayer>& layers);
bool overlayWantsWarning(const std::vector<OverlayLayer>& layers);

// Builds the colour font of the layers (the first drawn on top, the last
// the base). Refused for no layers, a font that cannot be read or scaled, a
// blur that is negative, not a number or wider than kOverlayMaxBlurPixels,
// a scale that is not positive, or pictures estimated above
// kOverlayMaxPictureBytes. Layer glyphs too large to draw as a picture
// count as refused and are named in the log.
Result overlayFonts(const std::vector<OverlayLayer>& layers, int ppm, const ProgressCallback& progress = {});

}  // namespace effects
