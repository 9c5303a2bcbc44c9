#pragma once

#include <QDialog>

#include "updater/appcast.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The news of a newer version: its version beside the program's own, its
// release notes as plain text, and buttons to skip it, to be reminded at
// the next check, to read the release notes and to open its download page,
// both in the user's browser. Only http and https pages are ever opened.
class FvUpdateWindow : public QDialog {
  Q_OBJECT

 public:
  FvUpdateWindow(const fv::AppcastItem& release, const QString& currentVersion, const QString& productName,
                 QWidget* parent = nullptr);

  QLabel* heading = nullptr;
  QLabel* info = nullptr;
  QPlainTextEdit* notes = nullptr;
  QPushButton* skipButton = nullptr;
  QPushButton* laterButton = nullptr;
  QPushButton* notesButton = nullptr;
  QPushButton* downloadButton = nullptr;

 signals:
  // "Skip This Version" was pressed; the window closes after.
  void skipRequested();
};
