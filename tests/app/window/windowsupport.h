#pragma once

// Helpers of the main-window tests.

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "app/mainwindow.h"
#include "app/widgets/dlglog.h"

// Failure messages show QStrings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace windowsupport {

// Settings as a user has them after accepting the first-run note once:
// tests that build a window start from this store (the note would wait
// for a click otherwise).
inline void freshSettings() {
  QSettings settings;
  settings.clear();
  settings.setValue(QStringLiteral("noteAccepted"), 1);
  settings.sync();
}

// Closes every modal dialog that opens while it lives (a modal dialog would
// block the test) and keeps what it saw: the class name of each dialog and
// the text of each log dialog.
class ModalCloser {
 public:
  QStringList dialogs;
  QStringList logs;
  // Where each log dialog proposed to save its log.
  QStringList proposedPaths;

  ModalCloser() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (!dialog) return;
      dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
      if (auto* log = qobject_cast<DlgLog*>(dialog)) {
        logs.append(log->textLog->toPlainText());
        proposedPaths.append(log->proposedPath);
      }
      dialog->reject();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Reads the fonts as one batch (as the command line does); the class names
// of the dialogs that opened meanwhile.
inline QStringList readSources(MainWindow& window, const QStringList& paths) {
  ModalCloser closer;
  window.addSourcePaths(paths);
  return closer.dialogs;
}

// Selects the first n targets as the view would, then refreshes.
inline void selectFirst(MainWindow& window, int n) {
  for (int i = 0; i < window.model.targetList.size(); ++i) window.model.targetList[i]->selected = i < n;
  window.listFonts->restoreSelection();
  window.targetSelectionChanged();
  window.updateActions();
}

}  // namespace windowsupport
