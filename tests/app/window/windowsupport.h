#pragma once

// Helpers of the main-window tests.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "app/mainwindow.h"
#include "app/model/ctargetsource.h"
#include "app/widgets/dlglog.h"
#include "testsupport.h"

// Skips where the shell command (a check that tools are there) fails; on
// CI they must be there.
#define KESTREL_REQUIRE_TOOLS(check, what)                                   \
  do {                                                                       \
    if (testsupport::run(check).first != 0) {                                \
      if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")     \
        FAIL() << what << " is missing";                                     \
      GTEST_SKIP() << what << " is missing";                                 \
    }                                                                        \
  } while (0)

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

// Makes the window the active one (the keyboard goes to it); false when the
// platform did not.
inline bool activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// Reads the fonts as one batch (as the command line does); the class names
// of the dialogs that opened meanwhile (all closed).
inline QStringList readSources(MainWindow& window, const QStringList& paths) {
  ModalCloser closer;
  window.addSourcePaths(paths);
  return closer.dialogs;
}

// Selects these targets as the view would (their tiles), then lets the
// window take the selection in.
inline void selectTargets(MainWindow& window, const QList<CTargetItem*>& targets) {
  for (CTargetItem* target : window.model.targetList) target->selected = targets.contains(target);
  window.listFonts->restoreSelection();
  window.targetSelectionChanged();
}

// Selects the first n targets as the view would, then refreshes.
inline void selectFirst(MainWindow& window, int n) {
  selectTargets(window, window.model.targetList.mid(0, n));
  window.updateActions();
}

// A folder "five" in `folder` holding five DejaVu fonts: a reading batch
// long enough to act in while it runs.
inline bool makeFiveFontFolder(const QString& folder) {
  if (!QDir(folder).mkdir(QStringLiteral("five"))) return false;
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf",
                           "DejaVuSans-Oblique.ttf"})
    if (!QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name),
                     folder + QStringLiteral("/five/") + QLatin1String(name)))
      return false;
  return true;
}

// Counts the fonts read again from their sources while it lives.
class CountingReader {
 public:
  int reads = 0;
  CountingReader() {
    previous_ = CTargetSource::setSourceReader([this](const io::SourceRecord& record, io::ImportOptions* options) {
      ++reads;
      return CTargetSource::readThroughLoader(record, options);
    });
  }
  ~CountingReader() { CTargetSource::setSourceReader(previous_); }
  CountingReader(const CountingReader&) = delete;
  CountingReader& operator=(const CountingReader&) = delete;

 private:
  SourceReader previous_;
};

}  // namespace windowsupport
