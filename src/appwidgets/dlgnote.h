#pragma once

#include <QDialog>

#include "ui_dlgnote.h"

// The first-run note about the use of fonts. It can only be accepted while
// its box is checked: accept() refuses otherwise, so neither Return nor a
// default button gets past it. Rejecting it (Escape, closing) makes the
// caller end the program.
class DlgNote : public QDialog, public Ui_DlgNote {
  Q_OBJECT

 public:
  explicit DlgNote(QWidget* parent = nullptr);

 public slots:
  void checkBoxClicked(bool checked);
  void accept() override;

 protected:
  // Opens tall enough for the whole text where the screen has room for it
  // (the fonts are known only now, after the UI zoom); elsewhere the text
  // scrolls.
  void showEvent(QShowEvent* event) override;

 private:
  bool sized_ = false;
};
