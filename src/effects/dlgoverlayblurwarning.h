#pragma once

#include <QDialog>

#include "ui_dlgoverlayblurwarning.h"

// Asks before an overlay build whose blurred layers would take long; its
// check box switches the question off for good.
class DlgOverlayBlurWarning : public QDialog, public Ui::DlgOverlayBlurWarning {
  Q_OBJECT

 public:
  explicit DlgOverlayBlurWarning(QWidget* parent = nullptr);

  bool doNotShowAgain() const { return checkBox->isChecked(); }
};
