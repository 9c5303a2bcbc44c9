/*
 * Paints a colour fading in over a checkerboard and turns the pointer's column into an opacity.
 * The blended picture is cached, while the marker is drawn over it on each paint, so moving it
 * needs no rebuild. Pointer handlers update opacity_ before they emit, so a listener reading
 * opacity() sees the reported value.
 */
#include "effects/yopacitybar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "effects/eyedropper.h"

YOpacityBar::YOpacityBar(QWidget* parent) : QWidget(parent) { setCursor(YEyedropperButton::eyedropperCursor()); }

void YOpacityBar::setColor(QColor c) {
  color_ = c;
  // Rebuilt here because paintEvent compares only sizes and would keep showing the old colour.
  image_ = buildImage(width(), height(), color_);
  update();
}

void YOpacityBar::setOpacity(double o) {
  // A stored value outside the strip would put the marker outside it.
  opacity_ = std::isfinite(o) ? std::clamp(o, 0.0, 1.0) : 1.0;
  update();
}

void YOpacityBar::setFrameColor(QColor color) {
  frameColor_ = color;
  update();
}

QImage YOpacityBar::buildImage(int width, int height, const QColor& color) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Bit 3 of x ^ y makes 8-pixel squares: (8,0) is grey, (8,8) is white again.
    for (int x = 0; x < width; ++x) row[x] = ((x ^ y) & 8) == 0 ? qRgb(255, 255, 255) : qRgb(225, 225, 225);
  }
  QImage ramp(width, height, QImage::Format_ARGB32);
  const QColor base = color.isValid() ? color : QColor(Qt::black);
  for (int x = 0; x < width; ++x) {
    // At width 101, column 50 gets alpha 127; a single column is opaque, which avoids dividing by
    // zero.
    const int alpha = width > 1 ? 255 * x / (width - 1) : 255;
    const QRgb pixel = qRgba(base.red(), base.green(), base.blue(), alpha);
    for (int y = 0; y < height; ++y) reinterpret_cast<QRgb*>(ramp.scanLine(y))[x] = pixel;
  }
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(0, 0, ramp);
  return image;
}

// Inverse of opacityAt up to truncation: at width 101, opacity 0.5 gives column 50, and column 50
// gives 0.5.
int YOpacityBar::markerColumn(int width, double opacity) { return static_cast<int>((width - 1) * opacity); }

double YOpacityBar::opacityAt(const QPoint& position) const {
  if (width() <= 1) return 1.0;
  return static_cast<double>(std::clamp(position.x(), 0, width() - 1)) / (width() - 1);
}

void YOpacityBar::paintEvent(QPaintEvent*) {
  if (image_.isNull() || image_.size() != size()) image_ = buildImage(width(), height(), color_);
  QPainter p(this);
  if (!image_.isNull()) p.drawImage(0, 0, image_);
  const int x = markerColumn(width(), opacity_);
  // Faint white lines on either side keep the red marker visible on dark or reddish colours; full
  // opacity must return before the red line and frame.
  p.setOpacity(0.4);
  p.setPen(Qt::white);
  p.drawLine(x - 1, 0, x - 1, height());
  p.drawLine(x + 1, 0, x + 1, height());
  p.setOpacity(1);
  p.setPen(Qt::red);
  p.drawLine(x, 0, x, height());
  p.setPen(QPen(frameColor_, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void YOpacityBar::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  mouseMoveEvent(event);
}

void YOpacityBar::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  opacity_ = opacityAt(event->position().toPoint());
  update();
  emit opacityChanged(opacity_);
}

void YOpacityBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  opacity_ = opacityAt(event->position().toPoint());
  pressed_ = false;
  update();
  emit opacitySet(opacity_);
}
