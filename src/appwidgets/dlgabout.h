#pragma once

#include <QDialog>
#include <QPropertyAnimation>

#include "ui_dlgabout.h"

// The About box: a frameless, shaped window with the application picture,
// version and build, and credits that start scrolling by themselves. It is
// dragged by the picture and closes on a click or Escape.
class DlgAbout : public QDialog, public Ui_DlgAbout {
  Q_OBJECT
  Q_PROPERTY(int creditScroll READ creditScroll WRITE setCreditScroll)

 public:
  explicit DlgAbout(QWidget* parent = nullptr);

  int creditScroll() const { return lastScroll_; }
  const QPropertyAnimation& creditAnimation() const { return animation_; }

 public slots:
  // Scrolls by the change since the last value, so that the animation adds
  // its progress to wherever the credits stand.
  void setCreditScroll(int value);
  void beginScroll();

 private:
  QPropertyAnimation animation_;
  int lastScroll_ = 0;
};
