#pragma once

#include <QFrame>
#include <QPoint>

// A frame that turns its mouse events into signals carrying global screen
// positions, so that what lies below it (the About box's picture) can be
// dragged through it.
class YTransparentLabel : public QFrame {
  Q_OBJECT

 public:
  explicit YTransparentLabel(QWidget* parent = nullptr);

 signals:
  void mPress(QPoint global);
  void mMove(QPoint global);
  void mRelease(QPoint global);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
