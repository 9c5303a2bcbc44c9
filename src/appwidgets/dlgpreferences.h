#pragma once

#include <QActionGroup>
#include <QButtonGroup>
#include <QDialog>

#include "ui_dlgpreferences.h"

// The preferences: nine user settings read when the dialog is built and
// written, all of them, when it is accepted; Cancel writes nothing. The
// consumers read the keys at their own times ("zoomUI" at the next start).
class DlgPreferences : public QDialog, public Ui_DlgPreferences {
  Q_OBJECT

 public:
  explicit DlgPreferences(QWidget* parent = nullptr);

  // The radio button (0 "50%" … 5 "200%") that shows a stored zoom: the
  // step of its interval, with "200%" beginning above 161 %.
  static int zoomButtonId(double zoom);
  // The conflict mode: 0 rename, 1 overwrite, 2 skip, or a stored value
  // outside them, which is written back unchanged.
  int conflictMode() const { return conflictMode_; }

 public slots:
  void accept() override;
  // Asks the shared updater for a check that answers in its own window
  // (newer version, up to date, or why it could not check); the dialog
  // stays usable meanwhile.
  void checkForUpdates();
  void conflictActivated(QAction* action);

 private:
  QButtonGroup zoomGroup_;
  QActionGroup conflictGroup_;
  int conflictMode_ = 0;
  // The stored pixels-per-em, kept when the field holds no usable number.
  int overlayPPM_ = 0;
};
