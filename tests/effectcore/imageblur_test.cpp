/*
 * Checks a glyph image blur against a slow, direct calculation of the same result. A synthetic
 * image with a ring, a bar and a lone corner pixel goes through both, and the two outputs are
 * compared pixel by pixel. Further tests cover radii that must leave the image alone, another
 * 32-bit format, the colour given to spread pixels, and an exponential blur that may change alpha
 * but not colour. The pixel helpers read four bytes with alpha last, so the images compared must
 * both be RGBA8888 and of equal size.
 */
#include "effectcore/imageblur.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The blur computed directly: one square kernel of integer weights
// round(256 exp(-(i^2 + j^2) / r^2)); alpha is the weighted mean over the
// cells inside the image, colour the weighted mean over the visible cells;
// written over the visible box grown by the half width plus one.
QImage referenceBlur(const QImage& source, double r) {
  QImage in = source.convertToFormat(QImage::Format_RGBA8888);
  QImage out = in;
  // The width is odd so that the kernel has a centre cell: r = 2.3 rounds up to 3, giving w = 7
  // and h = 3.
  const int w = 2 * static_cast<int>(std::ceil(r)) + 1;
  const int h = w / 2;
  std::vector<int> kernel(static_cast<std::size_t>(w * w));
  for (int j = -h; j <= h; ++j)
    for (int i = -h; i <= h; ++i)
      kernel[static_cast<std::size_t>((j + h) * w + i + h)] =
          static_cast<int>(std::lround(256 * std::exp(-(double(i) * i + double(j) * j) / (r * r))));
  // The box starts inverted, so an image with no visible pixel leaves x1 at -1 and is returned
  // unchanged below.
  int x0 = in.width(), y0 = in.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < in.width(); ++x)
      if (in.constScanLine(y)[4 * x + 3]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return out;
  // A pixel h + 1 away from the box reaches no visible cell, so it is written as transparent
  // black. Beyond that ring, out keeps the bytes copied from the source.
  for (int y = std::max(0, y0 - h - 1); y <= std::min(in.height() - 1, y1 + h + 1); ++y) {
    for (int x = std::max(0, x0 - h - 1); x <= std::min(in.width() - 1, x1 + h + 1); ++x) {
      long long total = 0, alpha = 0, colourWeight = 0, rgb[3] = {0, 0, 0};
      for (int j = -h; j <= h; ++j) {
        for (int i = -h; i <= h; ++i) {
          const int sx = x + i, sy = y + j;
          // Skipped before total is raised, so a pixel at the border is averaged over fewer cells
          // instead of fading towards the edge.
          if (sx < 0 || sy < 0 || sx >= in.width() || sy >= in.height()) continue;
          const int k = kernel[static_cast<std::size_t>((j + h) * w + i + h)];
          const uchar* p = in.constScanLine(sy) + 4 * sx;
          total += k;
          alpha += k * p[3];
          // An invisible cell has already counted towards alpha but must not count towards colour,
          // or its hidden RGB would tint the result.
          if (!p[3]) continue;
          colourWeight += k;
          for (int c = 0; c < 3; ++c) rgb[c] += k * p[c];
        }
      }
      uchar* q = out.scanLine(y) + 4 * x;
      // With no visible cell in reach, colourWeight and the sums are 0; the test against 1 avoids
      // the division by zero and leaves black.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uchar>(std::clamp(colourWeight > 1 ? rgb[c] / colourWeight : rgb[c], 0LL, 255LL));
      q[3] = static_cast<uchar>(std::clamp(total > 1 ? alpha / total : alpha, 0LL, 255LL));
    }
  }
  return out;
}

QImage glyphLike(bool colours) {
  QImage image(90, 70, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath ring;
  ring.addEllipse(QPointF(30, 35), 20, 25);
  // Both ellipses are in one path, and the default odd-even fill leaves the inner one empty, which
  // makes the ring.
  ring.addEllipse(QPointF(30, 35), 10, 14);
  painter.fillPath(ring, colours ? QColor(200, 30, 60) : Qt::black);
  // The half-pixel left edge gives columns of partial alpha, so the blur also meets input that is
  // neither opaque nor empty.
  painter.fillRect(QRectF(55.5, 2, 9, 66), colours ? QColor(20, 180, 250, 180) : Qt::black);
  // A pixel at the very corner: the border keeps only inside neighbours.
  painter.fillRect(QRect(89, 69, 1, 1), colours ? QColor(10, 250, 10) : Qt::black);
  return image;
}

// Largest difference per channel, the colour as it shows (premultiplied by
// alpha): the colour of a nearly transparent pixel is a mean over very few,
// very light weights, which the square kernel rounds to 0 at its corners.
double largestDifference(const QImage& a, const QImage& b) {
  double worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const uchar* p = a.constScanLine(y) + 4 * x;
      const uchar* q = b.constScanLine(y) + 4 * x;
      worst = std::max(worst, double(std::abs(p[3] - q[3])));
      // At alpha 1, colours 200 and 100 differ by just 100 / 255, about 0.39, so barely visible
      // pixels cannot fail the comparison.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] * p[3] - q[c] * q[3]) / 255.0);
    }
  }
  return worst;
}

TEST(ImageBlur, TwoPassesMatchTheSquareKernel) {
  for (bool colours : {false, true}) {
    for (double r : {0.5, 1.0, 2.3, 5.0, 10.0}) {
      SCOPED_TRACE(std::to_string(r) + (colours ? " colours" : " black"));
      const QImage source = glyphLike(colours);
      QImage blurred = source;
      effects::blurGlyphImage(blurred, r);
      EXPECT_EQ(blurred.size(), source.size());
      EXPECT_EQ(blurred.format(), source.format());
      EXPECT_LE(largestDifference(blurred, referenceBlur(source, r)), 1.0);
    }
  }
}

TEST(ImageBlur, RadiusCases) {
  EXPECT_EQ(effects::gaussianKernelWidth(0.5), 3);
  EXPECT_EQ(effects::gaussianKernelWidth(5.0), 11);
  const QImage source = glyphLike(false);
  // NaN compares false with every number, so a plain r <= 0 check would let it through, as it
  // would infinity.
  for (double r : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(r);
    QImage image = source;
    effects::blurGlyphImage(image, r);
    EXPECT_EQ(image, source);
  }
  QImage transparent(20, 20, QImage::Format_RGBA8888);
  transparent.fill(Qt::transparent);
  QImage copy = transparent;
  effects::blurGlyphImage(copy, 3);
  EXPECT_EQ(copy, transparent);
  // Other 32-bit formats are blurred the same and keep their format.
  QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  effects::blurGlyphImage(argb, 2.3);
  EXPECT_EQ(argb.format(), QImage::Format_ARGB32);
  QImage rgba = source;
  effects::blurGlyphImage(rgba, 2.3);
  // The two formats hold the same 8-bit channels in a different order, so converting loses nothing
  // and exact equality can be asked for.
  EXPECT_EQ(argb.convertToFormat(QImage::Format_RGBA8888), rgba);
}

TEST(ImageBlur, SpreadPixelStaysBlack) {
  QImage image(9, 9, QImage::Format_RGBA8888);
  // The transparent surroundings hold white. If their colour were averaged in, the pixels around
  // the black one would turn grey.
  image.fill(QColor(255, 255, 255, 0));
  image.setPixelColor(4, 4, Qt::black);
  effects::blurGlyphImage(image, 1.5);
  const QColor neighbour = image.pixelColor(5, 4);
  EXPECT_GT(neighbour.alpha(), 0);
  EXPECT_EQ(neighbour.red(), 0);
  EXPECT_EQ(neighbour.green(), 0);
  EXPECT_EQ(neighbour.blue(), 0);
}

TEST(ImageBlur, ExponentialBlurChangesAlphaOnly) {
  QImage image(12, 12, QImage::Format_RGBA8888);
  // The format is not premultiplied, so the colour survives at alpha 0, and the loop below can
  // check it on transparent pixels too.
  image.fill(QColor(10, 20, 30, 0));
  image.setPixelColor(6, 6, QColor(10, 20, 30, 255));
  QImage unchanged = image;
  effects::exponentialBlur(unchanged, 0);
  EXPECT_EQ(unchanged, image);
  QImage smoothed = image;
  effects::exponentialBlur(smoothed, 1);
  EXPECT_NE(smoothed, image);
  EXPECT_GT(smoothed.pixelColor(6, 7).alpha(), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const QColor c = smoothed.pixelColor(x, y);
      EXPECT_EQ(c.red(), 10);
      EXPECT_EQ(c.blue(), 30);
    }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
