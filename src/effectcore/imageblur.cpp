#include "effectcore/imageblur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace effects {

namespace {

// Bytes of an RGBA8888 pixel.
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3;

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};

// The box of the pixels with alpha above 0.
Box visibleBox(const QImage& image) {
  Box box;
  box.x0 = image.width();
  box.y0 = image.height();
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (row[4 * x + kAlpha] == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    box.x0 = std::min(box.x0, first);
    box.x1 = std::max(box.x1, last);
    box.y0 = std::min(box.y0, y);
    box.y1 = std::max(box.y1, y);
  }
  return box;
}

// Whether every visible pixel has the same colour (then only alpha and
// coverage need blurring); `colour` gets it.
bool singleColour(const QImage& image, const Box& box, std::uint32_t& colour) {
  bool found = false;
  for (int y = box.y0; y <= box.y1; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = box.x0; x <= box.x1; ++x) {
      const uchar* p = row + 4 * x;
      if (p[kAlpha] == 0) continue;
      const std::uint32_t c = p[kRed] | (p[kGreen] << 8) | (p[kBlue] << 16);
      if (!found) {
        colour = c;
        found = true;
      } else if (c != colour) {
        return false;
      }
    }
  }
  return true;
}

std::uint8_t toByte(double v) {
  // Truncated like the integer mean it stands for; a hair added so that a
  // float sum a rounding step below a whole number gives that number.
  const double t = std::floor(v + 1e-3);
  return static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
}

void gaussian(QImage& image, double radius) {
  const int width = image.width();
  const int height = image.height();
  const Box visible = visibleBox(image);
  if (visible.empty()) return;
  const int w = gaussianKernelWidth(radius);
  const int h = w / 2;
  std::vector<float> kernel(static_cast<std::size_t>(w));
  // Weights in 1/256 steps, as an integer kernel holds them: a small
  // radius's outer weights stay what the square kernel gives them.
  for (int i = -h; i <= h; ++i)
    kernel[static_cast<std::size_t>(i + h)] =
        static_cast<float>(std::round(256 * std::exp(-double(i) * i / (radius * radius))) / 256);
  // Output: the visible box grown by the kernel, inside the image.
  Box out{std::max(0, visible.x0 - h - 1), std::max(0, visible.y0 - h - 1), std::min(width - 1, visible.x1 + h + 1),
          std::min(height - 1, visible.y1 + h + 1)};
  const int outWidth = out.x1 - out.x0 + 1;
  const int rows = visible.y1 - visible.y0 + 1;
  std::uint32_t colour = 0;
  const bool oneColour = singleColour(image, visible, colour);
  // Channels: alpha, coverage (weight of visible pixels), then red, green
  // and blue weighted by coverage when colours differ.
  const int channels = oneColour ? 2 : 5;
  const std::size_t stride = static_cast<std::size_t>(outWidth);
  std::vector<float> across(static_cast<std::size_t>(rows) * channels * stride, 0.0f);
  std::vector<float> source(static_cast<std::size_t>(channels) * (visible.x1 - visible.x0 + 1));
  const int visibleWidth = visible.x1 - visible.x0 + 1;
  // Horizontal pass over the visible rows (the other rows are all zero).
  for (int r = 0; r < rows; ++r) {
    const uchar* row = image.constScanLine(visible.y0 + r);
    for (int x = 0; x < visibleWidth; ++x) {
      const uchar* p = row + 4 * (visible.x0 + x);
      const float a = p[kAlpha];
      const float m = p[kAlpha] ? 1.0f : 0.0f;
      source[static_cast<std::size_t>(x)] = a;
      source[static_cast<std::size_t>(visibleWidth + x)] = m;
      if (!oneColour) {
        source[static_cast<std::size_t>(2 * visibleWidth + x)] = m * p[kRed];
        source[static_cast<std::size_t>(3 * visibleWidth + x)] = m * p[kGreen];
        source[static_cast<std::size_t>(4 * visibleWidth + x)] = m * p[kBlue];
      }
    }
    for (int c = 0; c < channels; ++c) {
      float* dest = &across[(static_cast<std::size_t>(r) * channels + c) * stride];
      const float* src = &source[static_cast<std::size_t>(c) * visibleWidth];
      for (int i = -h; i <= h; ++i) {
        const float k = kernel[static_cast<std::size_t>(i + h)];
        // Output x takes source x + i: only where that lies in the visible box.
        const int first = std::max(out.x0, visible.x0 - i);
        const int last = std::min(out.x1, visible.x1 - i);
        for (int x = first; x <= last; ++x) dest[x - out.x0] += k * src[x + i - visible.x0];
      }
    }
  }
  // The weight of the cells inside the image, per column and per row.
  auto inside = [&](int at, int size) {
    double total = 0;
    for (int i = -h; i <= h; ++i)
      if (at + i >= 0 && at + i < size) total += kernel[static_cast<std::size_t>(i + h)];
    return total;
  };
  std::vector<double> columnWeight(stride);
  for (int x = out.x0; x <= out.x1; ++x) columnWeight[static_cast<std::size_t>(x - out.x0)] = inside(x, width);
  // Vertical pass, one output row at a time; rows above are read no more,
  // so each row is written in place.
  std::vector<float> sums(static_cast<std::size_t>(channels) * stride);
  for (int y = out.y0; y <= out.y1; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int j = -h; j <= h; ++j) {
      const int r = y + j - visible.y0;
      if (r < 0 || r >= rows) continue;
      const float k = kernel[static_cast<std::size_t>(j + h)];
      for (int c = 0; c < channels; ++c) {
        const float* src = &across[(static_cast<std::size_t>(r) * channels + c) * stride];
        float* dest = &sums[static_cast<std::size_t>(c) * stride];
        for (std::size_t x = 0; x < stride; ++x) dest[x] += k * src[x];
      }
    }
    const double rowWeight = inside(y, height);
    uchar* row = image.scanLine(y);
    for (std::size_t x = 0; x < stride; ++x) {
      uchar* p = row + 4 * (out.x0 + static_cast<int>(x));
      p[kAlpha] = toByte(sums[x] / (rowWeight * columnWeight[x]));
      const float coverage = sums[stride + x];
      if (coverage <= 0) {
        p[kRed] = p[kGreen] = p[kBlue] = 0;
      } else if (oneColour) {
        p[kRed] = colour & 0xFF;
        p[kGreen] = (colour >> 8) & 0xFF;
        p[kBlue] = (colour >> 16) & 0xFF;
      } else {
        p[kRed] = toByte(sums[2 * stride + x] / coverage);
        p[kGreen] = toByte(sums[3 * stride + x] / coverage);
        p[kBlue] = toByte(sums[4 * stride + x] / coverage);
      }
    }
  }
}

}  // namespace

int gaussianKernelWidth(double radius) {
  if (!(radius > 0)) return 3;
  return 2 * static_cast<int>(std::ceil(radius)) + 1;
}

void blurGlyphImage(QImage& image, double radius) {
  if (image.isNull() || !std::isfinite(radius) || radius <= 0) return;
  const QImage::Format format = image.format();
  if (format != QImage::Format_RGBA8888) image = image.convertToFormat(QImage::Format_RGBA8888);
  try {
    gaussian(image, radius);
  } catch (const std::bad_alloc&) {
    exponentialBlur(image, static_cast<int>(std::lround(radius)));
  }
  if (format != QImage::Format_RGBA8888) image = image.convertToFormat(format);
}

void exponentialBlur(QImage& image, int radius) {
  static const int kCoefficients[] = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};
  if (image.isNull() || image.height() == 0) return;
  const QImage::Format format = image.format();
  if (format != QImage::Format_RGBA8888) image = image.convertToFormat(QImage::Format_RGBA8888);
  const int a = radius < 1 ? 16 : radius > 17 ? 1 : kCoefficients[radius - 1];
  const int width = image.width();
  const int height = image.height();
  auto alpha = [&](int x, int y) -> uchar& { return image.scanLine(y)[4 * x + kAlpha]; };
  auto pass = [&](int lines, int length, auto at) {
    for (int line = 0; line < lines; ++line) {
      int z = at(line, 0) * 16;
      for (int i = 1; i < length; ++i) {
        uchar& value = at(line, i);
        z += ((value * 16 - z) * a) / 16;
        value = static_cast<uchar>(z / 16);
      }
    }
  };
  pass(width, height, [&](int x, int i) -> uchar& { return alpha(x, i); });
  pass(height, width, [&](int y, int i) -> uchar& { return alpha(i, y); });
  pass(width, height, [&](int x, int i) -> uchar& { return alpha(x, height - 1 - i); });
  pass(height, width, [&](int y, int i) -> uchar& { return alpha(width - 1 - i, y); });
  if (format != QImage::Format_RGBA8888) image = image.convertToFormat(format);
}

}  // namespace effects
