/*
 * Paints a colour strip and reports the pixel under the pointer during a press. The picture is
 * cached at the widget's size, and both painting and picking read it through picture(), so the
 * reported colour matches the one shown. Press and move share one handler, gated by pressed_.
 */
#include "effects/ycolorbar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "effects/eyedropper.h"

YColorBar::YColorBar(QWidget* parent) : QWidget(parent) { setCursor(YEyedropperButton::eyedropperCursor()); }

void YColorBar::setFrameColor(QColor color) {
  frameColor_ = color;
  update();
}

QImage YColorBar::buildImage(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  // At width 200 the hues take columns 0 to 179, the greys 180 to 190 and the black and white
  // column 191 to 199. Below width 10 only hues remain.
  const int grey = width - width / 10;
  const int blackWhite = width - width / 20;
  const int half = height / 2;
  for (int y = 0; y < height; ++y) {
    // A strip one pixel high shows its top row.
    const double value = height > 1 ? 1.0 - static_cast<double>(y) / (height - 1) : 1.0;
    // At height 101, row 50 has saturation 1 and value 0.5. At height 1, half is 0 and the
    // comparison avoids dividing by it.
    const double saturation = y < half ? static_cast<double>(y) / half : 1.0;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      QColor c;
      if (x < grey)
        c = QColor::fromHsvF(grey > 1 ? static_cast<float>(x) / static_cast<float>(grey - 1) : 0.0f,
                             static_cast<float>(saturation), static_cast<float>(value), 1.0f);
      else if (x <= blackWhite)
        c = QColor::fromHsvF(0, 0, static_cast<float>(value), 1);
      else
        c = QColor::fromHsvF(0, 0, value >= 0.5 ? 1.0f : 0.0f, 1);
      row[x] = c.rgba();
    }
  }
  return image;
}

const QImage& YColorBar::picture() {
  if (image_.isNull() || image_.size() != size()) image_ = buildImage(width(), height());
  return image_;
}

QColor YColorBar::colorAt(const QPoint& position) {
  const QImage& image = picture();
  if (image.isNull()) return QColor(Qt::black);
  // A drag can leave the widget; it then reads the nearest edge pixel.
  const int x = std::clamp(position.x(), 0, image.width() - 1);
  const int y = std::clamp(position.y(), 0, image.height() - 1);
  QColor c = image.pixelColor(x, y);
  c.setAlpha(255);
  return c;
}

void YColorBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage& image = picture();
  if (!image.isNull()) p.drawImage(0, 0, image);
  p.setPen(QPen(frameColor_, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void YColorBar::mousePressEvent(QMouseEvent* event) {
  // Set before forwarding, since mouseMoveEvent ignores an unpressed pointer; a plain click thus
  // emits colorChanged and then colorSet.
  pressed_ = true;
  mouseMoveEvent(event);
}

void YColorBar::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_) emit colorChanged(colorAt(event->position().toPoint()));
}

void YColorBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QColor c = colorAt(event->position().toPoint());
  pressed_ = false;
  emit colorSet(c);
}
