#pragma once

#include <cstdint>
#include <vector>

#include "model/matrix.h"
#include "model/point.h"
#include "model/rect.h"
#include "model/transfer.h"

namespace ku {

// A box in whole pixels: each of x0, y0, width and height rounded half away
// from zero; an empty rectangle gives four zeros.
struct BBox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;

  BBox() = default;
  explicit BBox(const Rect& r);
};

namespace Raster {
// One outline point for the scan converter, in 1/64 pixel: flags 0x01 on
// the curve, 0x02 a quadratic control, 0x10 the first point of a contour.
struct RenderPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t flags = 0;
};
}  // namespace Raster

}  // namespace ku

// The raster side of automatic kerning: glyphs rendered as 1-bit bitmaps
// and every pixel row reduced to where its ink starts and ends.
namespace outline {

// Collects a contour's points for the scan converter: transformed, cubics
// flattened, quadratic controls kept as they are. Transformed points that
// are not finite are skipped.
class RasterRender : public ku::Transfer {
public:
  RasterRender(std::vector<ku::Point>& out, std::vector<std::uint16_t>& flags, const ku::Matrix& m)
      : out_(out), flags_(flags), matrix_(m) {}

  // Takes every contour it is given (the caller leaves open ones out).
  bool contour_begin(bool, int) override { return true; }
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;

  static constexpr int kStepCap = 10;

private:
  void append(const ku::Point& p, std::uint16_t flags);

  std::vector<ku::Point>& out_;
  std::vector<std::uint16_t>& flags_;
  ku::Matrix matrix_;
  ku::Point current_;
};

// A rendered glyph: 1 bit per pixel, row 0 the lowest, rows of whole
// 16-bit words.
struct RasterBitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rowBytes = 0;
  std::vector<std::uint8_t> bits;

  bool empty() const { return bits.empty(); }
  // Outside the bitmap reads as no ink.
  bool pixel(std::int32_t x, std::int32_t y) const;
};

// One pixel row: the first ink column, the space after the last ink, the
// number of ink pixels (see RasterProfile::scanRow).
struct StatBitmapString {
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t count = 0;
};

class RasterProfile {
public:
  RasterProfile() = default;
  RasterProfile(const ku::BBox& box, const RasterBitmap* bitmap) : box(box), bitmap(bitmap) {}

  // One entry per row 0 .. box.height; rows without ink take the values of
  // the nearest inked row below (above, below the lowest).
  void build();
  StatBitmapString scanRow(std::int32_t row) const;
  // Limits the left (right) values to the line between the mean values of
  // the lowest and highest thirds, plus the offset.
  void capLeft(int offset);
  void capRight(int offset);
  bool hasInk(const StatBitmapString& s) const { return s.left != box.width + 1 || s.right != box.width + 1; }

  ku::BBox box;
  const RasterBitmap* bitmap = nullptr;
  std::vector<StatBitmapString> rows;

private:
  void cap(int offset, std::int32_t StatBitmapString::*field);
};

}  // namespace outline
