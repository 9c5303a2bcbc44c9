/*
 * Polls the frame's screen position by timer while tracking is on, and signals only changes.
 */
#include "appwidgets/ytrackingframe.h"

namespace {
constexpr int kTrackingIntervalMs = 50;
}  // namespace

YTrackingFrame::YTrackingFrame(QWidget* parent) : YSearchFrame(parent), timer_(this) {
  connect(&timer_, &QTimer::timeout, this, &YTrackingFrame::timerTick);
}

QRect YTrackingFrame::screenRect() const {
  return QRect(mapToGlobal(QPoint(0, 0)), mapToGlobal(QPoint(width() - 1, height() - 1)));
}

void YTrackingFrame::startTracking() {
  // The starting position is stored before the timer runs, so the first tick reports only a move
  // made since then.
  last_ = screenRect();
  timer_.start(kTrackingIntervalMs);
}

void YTrackingFrame::stopTracking() { timer_.stop(); }

void YTrackingFrame::timerTick() {
  QRect now = screenRect();
  if (now == last_) return;
  last_ = now;
  emit newLocation(now);
}
