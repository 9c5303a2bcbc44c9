#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QRect>
#include <QToolButton>

// A checkable tool button that takes the colour of any screen pixel: after a
// click the next press anywhere (the button holds the mouse grab) reads the
// pixel under the pointer; a timer tick that finds the pointer over no
// window of the program cancels. Where the display offers no screen capture
// (Wayland, offscreen) the button is disabled and says why in its tool tip.
class YEyedropperButton : public QToolButton {
  Q_OBJECT

 public:
  // How often the pointer is checked while picking.
  static constexpr int kTickMs = 3000;

  explicit YEyedropperButton(QWidget* parent = nullptr);
  ~YEyedropperButton() override;

  bool picking() const { return picking_; }
  // The eyedropper cursor of the button and the colour strips.
  static QCursor eyedropperCursor();
  // The screen content of the global rectangle at device pixels: each
  // screen the rectangle touches gives its part, placed at its global
  // position times the device pixel ratio. Null when nothing was captured.
  static QPixmap grabScreen(const QRect& rect);
  // Whether this display lets a program read screen pixels.
  static bool captureAvailable();

 public slots:
  void _clicked();

 signals:
  void colorSelected(QColor color);
  void lookForColor(bool looking);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Leaves picking mode: cursor, grab, check state and timer restored.
  void endPicking();

  bool picking_ = false;
  QBasicTimer timer_;
};
