#pragma once

#include <QDialog>
#include <QString>

#include "ui_dlgmore.h"

// A titled text viewer for a long text (a font's description or licence).
// The text comes from the font, so markup is shown without loading any
// image or style sheet it names and without following its links.
class DlgMore : public QDialog, public Ui_DlgMore {
  Q_OBJECT

 public:
  explicit DlgMore(QWidget* parent = nullptr);

  // Sets the window title and shows the text: formatted when it looks like
  // markup, otherwise as plain text with its line breaks.
  void setContent(const QString& title, const QString& text);
};
