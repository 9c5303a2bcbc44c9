#pragma once

#include "model/color.h"

#include <cstdint>
#include <iosfwd>

namespace ku {

// Raster image of the model: shape pictures, bitmap strikes, rendered and
// traced images. Rows run from the first to the last, each rowBytes() long.
// Pixel formats: 1 bit (coverage, most significant bit first), 8 bits
// (coverage/alpha byte), 24 bits (red, green, blue), 32 bits (red, green,
// blue, alpha). The bitmap owns its pixel buffer; copies never share data.
// Buffers handed over to the bitmap must come from `new std::uint8_t[]`.
class Bitmap {
public:
  Bitmap() = default;
  Bitmap(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  // Adopts the buffer (owned from then on).
  Bitmap(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t bitsPerPixel,
         std::int32_t byteSize, std::uint8_t* data);
  ~Bitmap();

  Bitmap& operator=(const Bitmap& other);
  Bitmap& operator=(Bitmap&& other) noexcept;
  // Becomes a copy of `other`; assigning a bitmap to itself leaves it intact.
  void assign(const Bitmap& other);

  // Frees the data and becomes the empty bitmap.
  void clear();
  bool isEmpty() const { return !data_ || byteSize_ == 0; }

  // A zero-filled bitmap; width or height <= 0 gives the empty bitmap. The
  // buffer is kept when its size already matches.
  void create(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel);
  // Frees the current data and adopts the buffer.
  void attach(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t bitsPerPixel,
              std::int32_t byteSize, std::uint8_t* data);
  // Replaces the pixel bytes with a copy; geometry unchanged. Length 0 gives
  // the empty bitmap.
  void setData(const std::uint8_t* bytes, std::int32_t length);

  // All components 0 outside the bitmap.
  Color getPixel(std::int32_t x, std::int32_t y) const;
  // Nothing outside the bitmap. Components above 1 store 255, below 0 store 0.
  void setPixel(std::int32_t x, std::int32_t y, const Color& c);
  // Every pixel x0 <= x < x1 of row y has alpha 0.
  bool isRowTransparent(std::int32_t y, std::int32_t x0, std::int32_t x1) const;
  // Becomes the part of `source` inside the rectangle, clipped to the source.
  void copyRect(const Bitmap& source, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void flipVertical();
  // Diagnostic dump: a header line and up to 20 x 20 cells.
  void print(std::ostream& out) const;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t bitsPerPixel() const { return bitsPerPixel_; }
  std::int32_t rowBytes() const { return rowBytes_; }
  std::int32_t byteSize() const { return byteSize_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* data() { return data_; }
  bool owned() const { return owned_; }

  static std::int32_t rowBytesFor(std::int32_t width, std::int32_t bitsPerPixel);

private:
  void copyRowsFrom(const Bitmap& other);
  // Offset of pixel (x, y)'s first byte, or -1 when it lies outside the data.
  std::int64_t pixelOffset(std::int32_t x, std::int32_t y) const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bitsPerPixel_ = 32;
  std::int32_t rowBytes_ = 0;
  std::int32_t byteSize_ = 0;
  std::uint8_t* data_ = nullptr;
  bool owned_ = false;
};

}  // namespace ku
