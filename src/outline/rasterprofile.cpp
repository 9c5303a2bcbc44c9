/*
 * Turns outline points into device-space point and flag lists, and reduces a rendered bitmap to
 * per-row ink margins. RasterRender carries the transformed pen position from call to call, since
 * a curve starts where the previous call ended. RasterProfile reads its bitmap in build(), which
 * fills the rows through scanRow(); capLeft() and capRight() then lower those stored values in
 * place, so build() must run first.
 */
#include "outline/rasterprofile.h"

#include <algorithm>
#include <cmath>

#include "model/curve.h"
#include "model/numbers.h"

namespace ku {

BBox::BBox(const Rect& r) {
  if (!r.isValid()) return;
  x = roundToInt32(r.x0);
  y = roundToInt32(r.y0);
  // The difference is rounded, not the edges: x0 0.4 and x1 1.6 give width 1, though the edges
  // round to 0 and 2.
  width = roundToInt32(r.x1 - r.x0);
  height = roundToInt32(r.y1 - r.y0);
}

}  // namespace ku

namespace outline {

void RasterRender::append(const ku::Point& p, std::uint16_t flags) {
  // Dropping the point before either push keeps both lists the same length.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  out_.push_back(p);
  flags_.push_back(flags);
}

void RasterRender::move(const ku::Point& p, bool) {
  current_ = p.transformed(matrix_);
  append(current_, 0x11);
}

void RasterRender::line(const ku::Point& p, bool) {
  current_ = p.transformed(matrix_);
  append(current_, 0x01);
}

void RasterRender::off(const ku::Point& p, bool) {
  current_ = p.transformed(matrix_);
  append(current_, 0x02);
}

void RasterRender::curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool) {
  // current_ is already transformed, so only the three new points go through the matrix.
  const ku::Curve c(current_, c1.transformed(matrix_), c2.transformed(matrix_), p.transformed(matrix_));
  ku::Point steps[ku::Curve::kMaxSteps];
  const int n = c.flatten(steps, kStepCap);
  for (int i = 0; i < n; ++i) append(steps[i], 0x01);
  current_ = c.p3;
}

bool RasterBitmap::pixel(std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes) + static_cast<std::size_t>(x / 8);
  return (bits[at] >> (7 - x % 8)) & 1;
}

StatBitmapString RasterProfile::scanRow(std::int32_t row) const {
  const std::int32_t w = box.width;
  // A left and right of w + 1 mark a row without ink, which is what hasInk() tests; columns run
  // from 0 to w inclusive.
  StatBitmapString s{w + 1, w + 1, 0};
  std::int32_t last = -1;
  if (bitmap && row >= 0 && row < bitmap->height) {
    // Whole empty bytes are passed over eight pixels at a time.
    const std::uint8_t* line = bitmap->bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap->rowBytes);
    const std::int32_t end = std::min(w, bitmap->width - 1);
    for (std::int32_t x = 0; x <= end;) {
      if (x % 8 == 0 && line[x / 8] == 0) {
        x += 8;
        continue;
      }
      if ((line[x / 8] >> (7 - x % 8)) & 1) {
        if (s.count == 0) s.left = x;
        last = x;
        ++s.count;
      }
      ++x;
    }
  }
  if (s.count > 0) s.right = last == w ? 0 : w + 1 - last;
  return s;
}

void RasterProfile::build() {
  const std::int32_t n = std::max(box.height + 1, 1);
  rows.assign(static_cast<std::size_t>(n), StatBitmapString{});
  for (std::int32_t i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = scanRow(i);
  // This upward pass leaves only the rows below the lowest ink unfilled; the downward pass fills
  // those.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!hasInk(rows[i])) rows[i] = rows[i - 1];
  for (std::size_t i = rows.size() - 1; i-- > 0;)
    if (!hasInk(rows[i])) rows[i] = rows[i + 1];
}

void RasterProfile::cap(int offset, std::int32_t StatBitmapString::*field) {
  const int n = static_cast<int>(rows.size());
  if (n == 0) return;
  const int k = n < 3 ? 1 : n / 3;
  // A profile of one or two rows caps with the rows it has.
  auto value = [&](int i) { return rows[static_cast<std::size_t>(std::clamp(i, 0, n - 1))].*field; };
  std::int64_t lowSum = 0, highSum = 0;
  // Row 0 and the top row stay out of the means when n is at least 3: nine rows average 1 to 3 and
  // 5 to 7.
  for (int i = 1; i <= k; ++i) lowSum += value(i);
  for (int i = n - 2; i >= n - k - 1; --i) highSum += value(i);
  const std::int64_t low = lowSum / k, high = highSum / k;
  for (int i = 0; i < n; ++i) {
    // With n 9, low 4, high 10 and offset 2, row 3 rises by 2 and is limited to 8.
    const double rise = ku::roundHalfAway(static_cast<double>(i) / n * static_cast<double>(high - low));
    const std::int64_t limit = offset + low + static_cast<std::int64_t>(rise);
    std::int32_t& v = rows[static_cast<std::size_t>(i)].*field;
    if (v > limit) v = static_cast<std::int32_t>(limit);
  }
}

void RasterProfile::capLeft(int offset) { cap(offset, &StatBitmapString::left); }

void RasterProfile::capRight(int offset) { cap(offset, &StatBitmapString::right); }

}  // namespace outline
