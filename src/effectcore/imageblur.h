#pragma once

// Blurring of glyph renderings: a Gaussian whose alpha is the weighted mean
// over the pixels inside the image and whose colour is the weighted mean
// over the visible pixels only, so transparent pixels darken nothing.

class QImage;

namespace effects {

// Kernel width for a radius: 2 ceil(r) + 1 (3 for r <= 0).
int gaussianKernelWidth(double radius);

// Blurs the image in place with weights exp(-(i^2 + j^2) / r^2) over a
// square of gaussianKernelWidth(r), run as two one-dimensional passes over
// the visible pixels' box grown by the kernel; the image keeps its size and
// format (32-bit formats are worked in RGBA8888). A null image or a radius
// that is not finite or not above 0 changes nothing; callers bound the
// radius (the kernel grows with it). When memory runs out the alpha alone
// is blurred with exponentialBlur.
void blurGlyphImage(QImage& image, double radius);

// A cheap blur of the alpha alone: four exponential passes (down, right, up,
// left) with a coefficient from the radius; radius 0 changes nothing.
void exponentialBlur(QImage& image, int radius);

}  // namespace effects
