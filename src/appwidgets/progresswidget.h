#pragma once

#include <QString>
#include <QWidget>

#include "ui_progresswidget.h"

// The dark, half-transparent panel that covers a window while a long loop
// runs: icon, message, progress bar with a stop button, and a thin bar that
// follows the writer busy with the current font. It holds no work: its
// owner drives it and sets its stop flag on stop(); stopping is cooperative.
class ProgressWidget : public QWidget, public Ui_ProgressWidget {
  Q_OBJECT

 public:
  explicit ProgressWidget(QWidget* parent = nullptr);

  int value() const;
  // The owner took a click on stop: "Stopping…" stays in place of the
  // message until the overlay hides, however long the loop takes to end.
  void showStopping();

 public slots:
  void setMessage(QString message);
  void setValue(int value);
  // n steps: 0 .. n - 1, and 0 .. 1 below 2.
  void setRange(int steps);
  void setIcon(QString name);
  void showProgress(bool show);
  // Negative hides the thin bar. Otherwise shows it, sets the value when it
  // changed, and always lets the event loop process pending events once, so
  // that a click on stop, repaints and window moves come through while a
  // writer is busy inside one font.
  void setCallbackValue(int value);
  void stopClicked();

 signals:
  void stop();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  bool stopping_ = false;
};
