#include "effects/eyedropper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <cmath>

namespace {

constexpr char kCursorImage[] = ":/images/resources/eyedropper_icon.png";

}  // namespace

YEyedropperButton::YEyedropperButton(QWidget* parent) : QToolButton(parent) {
  connect(this, &QToolButton::clicked, this, &YEyedropperButton::_clicked);
  if (!captureAvailable()) {
    setEnabled(false);
    setToolTip(tr("This display does not let programs read screen colours"));
  }
}

YEyedropperButton::~YEyedropperButton() {
  if (picking_) QApplication::restoreOverrideCursor();
}

QCursor YEyedropperButton::eyedropperCursor() { return QCursor(QPixmap(QString::fromLatin1(kCursorImage)), 2, 13); }

bool YEyedropperButton::captureAvailable() {
  const QString platform = QGuiApplication::platformName();
  // Offscreen "captures" only the program's own backing stores, and Wayland
  // gives programs no screen content at all.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
      platform.startsWith(QLatin1String("wayland")))
    return false;
  return !grabScreen(QRect(0, 0, 1, 1)).isNull();
}

QPixmap YEyedropperButton::grabScreen(const QRect& rect) {
  if (rect.isEmpty()) return {};
  const QList<QScreen*> screens = QGuiApplication::screens();
  double scale = 1;
  for (QScreen* screen : screens)
    if (screen->geometry().intersects(rect)) scale = std::max(scale, screen->devicePixelRatio());
  QPixmap result(static_cast<int>(std::lround(rect.width() * scale)),
                 static_cast<int>(std::lround(rect.height() * scale)));
  result.fill(Qt::transparent);
  bool any = false;
  QPainter painter(&result);
  for (QScreen* screen : screens) {
    const QRect geometry = screen->geometry();
    const QRect part = geometry.intersected(rect);
    if (part.isEmpty()) continue;
    // The screen takes coordinates of its own and answers in device pixels.
    QPixmap piece = screen->grabWindow(0, part.x() - geometry.x(), part.y() - geometry.y(), part.width(),
                                       part.height());
    if (piece.isNull()) continue;
    piece.setDevicePixelRatio(1);
    const QPoint at(static_cast<int>(std::lround((part.x() - rect.x()) * scale)),
                    static_cast<int>(std::lround((part.y() - rect.y()) * scale)));
    painter.drawPixmap(at, piece);
    any = true;
  }
  painter.end();
  return any ? result : QPixmap();
}

void YEyedropperButton::_clicked() {
  if (picking_) return;
  emit lookForColor(true);
  picking_ = true;
  grabMouse();
  QApplication::setOverrideCursor(eyedropperCursor());
  timer_.start(kTickMs, this);
}

void YEyedropperButton::endPicking() {
  QApplication::restoreOverrideCursor();
  emit lookForColor(false);
  picking_ = false;
  releaseMouse();
  setChecked(false);
  timer_.stop();
}

void YEyedropperButton::mousePressEvent(QMouseEvent* event) {
  if (!picking_) {
    QToolButton::mousePressEvent(event);
    return;
  }
  // One pixel is all a pick needs: capturing the whole desktop for it costs
  // hundreds of megabytes across large screens.
  const QPoint global = event->globalPosition().toPoint();
  const QPixmap grab = grabScreen(QRect(global, QSize(1, 1)));
  if (grab.isNull()) return;  // nothing captured: the next press tries again
  QColor colour = grab.toImage().pixelColor(0, 0);
  colour.setAlpha(255);
  endPicking();
  emit colorSelected(colour);
}

void YEyedropperButton::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QToolButton::timerEvent(event);
    return;
  }
  if (picking_ && !QApplication::widgetAt(QCursor::pos())) endPicking();
}
