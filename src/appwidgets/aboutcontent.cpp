/*
 * Turns mouse input on a picture label into a drag of its window or a click that asks for closing.
 * The slots take global positions, so the label's own events and another widget's signals can feed
 * the same press, move and release sequence. dragging_ marks an accepted press, click_ whether it
 * still counts as a click.
 */
#include "appwidgets/aboutcontent.h"

#include <QImage>
#include <QMouseEvent>

namespace {

constexpr int kScrollDelayMs = 8000;
// Presses on parts more transparent than this fall through to nothing.
constexpr int kOpaqueAlpha = 200;
// A press that moves farther than this (Manhattan distance) is a drag.
constexpr int kClickDistance = 5;

}  // namespace

AboutContent::AboutContent(QWidget* parent) : QLabel(parent), timer_(this) {
  connect(&timer_, &QTimer::timeout, this, &AboutContent::startScroll);
  timer_.start(kScrollDelayMs);
}

void AboutContent::startScroll() {
  // The timer repeats by default; stopping it makes the signal come once.
  timer_.stop();
  emit beginScroll();
}

void AboutContent::on_mPress(QPoint global) {
  // Cleared before the dragging_ test, so a second button pressed during a drag also cancels the
  // click.
  click_ = false;
  if (dragging_) return;
  QPoint local = mapFromGlobal(global);
  QImage image = pixmap().toImage();
  if (!image.rect().contains(local)) return;
  if (image.pixelColor(local).alpha() < kOpaqueAlpha) return;
  dragging_ = true;
  pressed_ = global;
  last_ = global;
  click_ = true;
  grabMouse();
}

void AboutContent::on_mMove(QPoint global) {
  if (!dragging_ || global == last_) return;
  // Moving back does not restore the click. An offset of 3 right and 3 down is 6, already a drag.
  if ((global - pressed_).manhattanLength() > kClickDistance) click_ = false;
  QWidget* box = window();
  box->move(box->pos() + (global - last_));
  last_ = global;
}

void AboutContent::on_mRelease(QPoint) {
  releaseMouse();
  if (dragging_ && click_) emit closeParent();
  dragging_ = false;
}

void AboutContent::mousePressEvent(QMouseEvent* event) { on_mPress(event->globalPosition().toPoint()); }

void AboutContent::mouseMoveEvent(QMouseEvent* event) { on_mMove(event->globalPosition().toPoint()); }

void AboutContent::mouseReleaseEvent(QMouseEvent* event) { on_mRelease(event->globalPosition().toPoint()); }

void AboutContent::keyPressEvent(QKeyEvent*) { emit closeParent(); }
