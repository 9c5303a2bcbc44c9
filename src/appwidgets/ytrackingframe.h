#pragma once

#include <QRect>
#include <QTimer>

#include "appwidgets/ysearchframe.h"

// A search frame that reports when it moves on the screen, so that a popup
// anchored to it can follow: while tracking, a 50 ms timer compares the
// frame's screen rectangle with the last one and emits newLocation() when it
// changed.
class YTrackingFrame : public YSearchFrame {
  Q_OBJECT

 public:
  explicit YTrackingFrame(QWidget* parent = nullptr);

  // From the global position of the top-left pixel to that of the
  // bottom-right one.
  QRect screenRect() const;

 public slots:
  void startTracking();
  void stopTracking();
  void timerTick();

 signals:
  void newLocation(QRect rect);

 private:
  QTimer timer_;
  QRect last_;
};
