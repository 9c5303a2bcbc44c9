#include "model/bitmap.h"

#include "model/numbers.h"
#include "model/programlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace ku {

namespace {

std::uint8_t toByte(double c) {
  if (c > 1.0) return 255;
  if (!(c > 0.0)) return 0;  // negative components and NaN store 0
  return static_cast<std::uint8_t>(roundHalfAway(c * 255.0));
}

}  // namespace

std::int32_t Bitmap::rowBytesFor(std::int32_t width, std::int32_t bitsPerPixel) {
  const std::int64_t w = width;
  const std::int64_t r = bitsPerPixel == 1 ? (w + 7) / 8 : w * bitsPerPixel / 8;
  return r > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(r);
}

Bitmap::Bitmap(const Bitmap& other) {
  create(other.width_, other.height_, other.bitsPerPixel_);
  copyRowsFrom(other);
}

Bitmap::Bitmap(Bitmap&& o) noexcept
    : width_(o.width_), height_(o.height_), bitsPerPixel_(o.bitsPerPixel_), rowBytes_(o.rowBytes_),
      byteSize_(o.byteSize_), data_(o.data_), owned_(o.owned_) {
  o.data_ = nullptr;
  o.owned_ = false;
  o.clear();
}

Bitmap::Bitmap(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t bitsPerPixel,
               std::int32_t byteSize, std::uint8_t* data) {
  attach(width, height, rowBytes, bitsPerPixel, byteSize, data);
}

Bitmap::~Bitmap() {
  if (owned_) delete[] data_;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  assign(other);
  return *this;
}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
  if (this != &o) {
    clear();
    std::swap(width_, o.width_);
    std::swap(height_, o.height_);
    std::swap(bitsPerPixel_, o.bitsPerPixel_);
    std::swap(rowBytes_, o.rowBytes_);
    std::swap(byteSize_, o.byteSize_);
    std::swap(data_, o.data_);
    std::swap(owned_, o.owned_);
  }
  return *this;
}

void Bitmap::assign(const Bitmap& other) {
  // Creating the target would zero the very buffer the rows come from.
  if (&other == this) return;
  create(other.width_, other.height_, other.bitsPerPixel_);
  copyRowsFrom(other);
}

void Bitmap::copyRowsFrom(const Bitmap& other) {
  if (isEmpty() || other.isEmpty()) return;
  const std::int32_t len = std::min(rowBytes_, other.rowBytes_);
  if (len <= 0) return;
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::int64_t src = static_cast<std::int64_t>(y) * other.rowBytes_;
    const std::int64_t dst = static_cast<std::int64_t>(y) * rowBytes_;
    if (src + len > other.byteSize_ || dst + len > byteSize_) break;
    std::memcpy(data_ + dst, other.data_ + src, static_cast<std::size_t>(len));
  }
}

void Bitmap::clear() {
  if (owned_) delete[] data_;
  data_ = nullptr;
  owned_ = false;
  width_ = height_ = rowBytes_ = byteSize_ = 0;
  bitsPerPixel_ = 32;
}

void Bitmap::create(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) {
    clear();
    return;
  }
  const std::int32_t rowBytes = rowBytesFor(width, bitsPerPixel);
  const std::int64_t size = static_cast<std::int64_t>(rowBytes) * height;
  if (rowBytes <= 0 || size > std::numeric_limits<std::int32_t>::max()) {
    logLine("Bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " at " +
            std::to_string(bitsPerPixel) + " bits per pixel is too large");
    clear();
    return;
  }
  if (!(owned_ && data_ && byteSize_ == size)) {
    clear();
    data_ = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
    if (!data_) {
      logLine("Out of memory for a bitmap of " + std::to_string(width) + " x " + std::to_string(height));
      clear();
      return;
    }
    owned_ = true;
  }
  std::memset(data_, 0, static_cast<std::size_t>(size));
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  rowBytes_ = rowBytes;
  byteSize_ = static_cast<std::int32_t>(size);
}

void Bitmap::attach(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t bitsPerPixel,
                    std::int32_t byteSize, std::uint8_t* data) {
  if (data == data_) owned_ = false;  // re-attaching our own buffer must not free it
  clear();
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
  bitsPerPixel_ = bitsPerPixel;
  byteSize_ = byteSize;
  data_ = data;
  owned_ = data != nullptr;
}

void Bitmap::setData(const std::uint8_t* bytes, std::int32_t length) {
  if (length <= 0 || !bytes) {
    clear();
    return;
  }
  if (owned_ && data_ && byteSize_ == length) {
    std::memmove(data_, bytes, static_cast<std::size_t>(length));
    return;
  }
  auto* fresh = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)];
  if (!fresh) {
    logLine("Out of memory for " + std::to_string(length) + " bytes of bitmap data");
    clear();
    return;
  }
  std::memcpy(fresh, bytes, static_cast<std::size_t>(length));
  if (owned_) delete[] data_;
  data_ = fresh;
  owned_ = true;
  byteSize_ = length;
}

std::int64_t Bitmap::pixelOffset(std::int32_t x, std::int32_t y) const {
  if (!data_ || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  const std::int64_t bits = bitsPerPixel_ == 1 ? 1 : bitsPerPixel_;
  const std::int64_t off = static_cast<std::int64_t>(y) * rowBytes_ + (x * bits) / 8;
  const std::int64_t bytes = bitsPerPixel_ <= 8 ? 1 : bitsPerPixel_ / 8;
  if (off < 0 || off + bytes > byteSize_) return -1;
  return off;
}

Color Bitmap::getPixel(std::int32_t x, std::int32_t y) const {
  const std::int64_t off = pixelOffset(x, y);
  if (off < 0) return Color();
  const std::uint8_t* p = data_ + off;
  switch (bitsPerPixel_) {
    case 1:
      return Color(0, 0, 0, (*p >> (7 - x % 8)) & 1 ? 1.0 : 0.0);
    case 8:
      return Color(0, 0, 0, p[0] / 255.0);
    case 24:
      return Color(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0);
    case 32:
      return Color(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
    default:
      return Color();
  }
}

void Bitmap::setPixel(std::int32_t x, std::int32_t y, const Color& c) {
  const std::int64_t off = pixelOffset(x, y);
  if (off < 0) return;
  std::uint8_t* p = data_ + off;
  switch (bitsPerPixel_) {
    case 1: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      if (c.alpha >= 0.5)
        *p |= bit;
      else
        *p &= static_cast<std::uint8_t>(~bit);
      break;
    }
    case 8:
      p[0] = toByte(c.alpha);
      break;
    case 24:
      p[0] = toByte(c.red);
      p[1] = toByte(c.green);
      p[2] = toByte(c.blue);
      break;
    case 32:
      p[0] = toByte(c.red);
      p[1] = toByte(c.green);
      p[2] = toByte(c.blue);
      p[3] = toByte(c.alpha);
      break;
    default:
      break;
  }
}

bool Bitmap::isRowTransparent(std::int32_t y, std::int32_t x0, std::int32_t x1) const {
  for (std::int32_t x = x0; x < x1; ++x)
    if (getPixel(x, y).alpha != 0.0) return false;
  return true;
}

void Bitmap::copyRect(const Bitmap& source, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (&source == this) {
    // Clearing the target first would discard the source.
    const Bitmap copy(source);
    copyRect(copy, x, y, w, h);
    return;
  }
  const std::int64_t cx0 = std::max<std::int64_t>(x, 0);
  const std::int64_t cy0 = std::max<std::int64_t>(y, 0);
  const std::int64_t cx1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, source.width_);
  const std::int64_t cy1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, source.height_);
  clear();
  if (cx1 <= cx0 || cy1 <= cy0 || source.isEmpty()) return;
  const auto x0 = static_cast<std::int32_t>(cx0), y0 = static_cast<std::int32_t>(cy0);
  create(static_cast<std::int32_t>(cx1 - cx0), static_cast<std::int32_t>(cy1 - cy0), source.bitsPerPixel_);
  if (isEmpty()) return;
  if (bitsPerPixel_ == 1) {
    for (std::int32_t r = 0; r < height_; ++r)
      for (std::int32_t col = 0; col < width_; ++col) setPixel(col, r, source.getPixel(x0 + col, y0 + r));
    return;
  }
  const std::int64_t start = static_cast<std::int64_t>(x0) * bitsPerPixel_ / 8;
  for (std::int32_t r = 0; r < height_; ++r) {
    const std::int64_t src = static_cast<std::int64_t>(y0 + r) * source.rowBytes_ + start;
    const std::int64_t avail = std::min<std::int64_t>(rowBytes_, source.byteSize_ - src);
    if (avail <= 0) break;
    std::memcpy(data_ + static_cast<std::int64_t>(r) * rowBytes_, source.data_ + src,
                static_cast<std::size_t>(avail));
  }
}

void Bitmap::flipVertical() {
  if (!data_ || height_ < 2 || rowBytes_ <= 0) return;
  if (static_cast<std::int64_t>(height_) * rowBytes_ > byteSize_) return;
  for (std::int32_t k = 0; k < height_ / 2; ++k)
    std::swap_ranges(data_ + static_cast<std::int64_t>(k) * rowBytes_,
                     data_ + static_cast<std::int64_t>(k + 1) * rowBytes_,
                     data_ + static_cast<std::int64_t>(height_ - 1 - k) * rowBytes_);
}

void Bitmap::print(std::ostream& out) const {
  out << "Picture: " << width_ << " x " << height_ << ", BPP = " << bitsPerPixel_ << "\n";
  if (isEmpty()) return;
  const std::int32_t rows = std::min(height_, 20);
  const std::int32_t cols = std::min(width_, 20);
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = 0; x < cols; ++x) out << (getPixel(x, y).alpha * 255.0 >= 128.0 ? "[]" : "  ");
    out << "\n";
  }
}

}  // namespace ku
