#pragma once

#include <QLabel>
#include <QPoint>
#include <QTimer>

// The About box's picture. Pressing an opaque part of it (alpha 200 or more)
// starts a drag that moves the box; a press and release that stay within a
// Manhattan distance of 5 count as a click and close the box. Eight seconds
// after it is built it asks the box, once, to start scrolling the credits.
class AboutContent : public QLabel {
  Q_OBJECT

 public:
  explicit AboutContent(QWidget* parent = nullptr);

  const QTimer& scrollTimer() const { return timer_; }
  bool dragging() const { return dragging_; }

 public slots:
  void on_mPress(QPoint global);
  void on_mMove(QPoint global);
  void on_mRelease(QPoint global);
  void startScroll();

 signals:
  void closeParent();
  void beginScroll();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTimer timer_;
  bool dragging_ = false;
  bool click_ = false;
  QPoint last_;
  QPoint pressed_;
};
