#pragma once

// Helpers of the main-window tests.

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/dlglog.h"
#include "testsupport.h"
#include "qstringprint.h"

namespace windowsupport {

// The command that makes the window tests' fixtures with fontTools and
// ufoLib2 (convert_fixtures.py), followed by a space.
inline const std::string kFixtures =
    std::string("/usr/bin/python3 '") + KESTREL_WINDOW_TESTS_DIR + "/convert_fixtures.py' ";

// Settings as a user has them after accepting the first-run note once:
// tests that build a window start from this store (the note would wait
// for a click otherwise).
// Writes a settings folder under `configHome` (a program's XDG_CONFIG_HOME)
// in which the first-run note was accepted; false when it cannot. The
// update check is off there: a test's program reaches no server but the
// test's own.
inline bool writeAcceptedNote(const QString& configHome) {
  QDir(configHome).mkpath(QStringLiteral("Marwick"));
  QFile conf(configHome + QStringLiteral("/Marwick/Kestrel4.conf"));
  return conf.open(QIODevice::WriteOnly) && conf.write("[General]\nnoteAccepted=1\ncheckUpdates=false\n") > 0;
}

inline void freshSettings() {
  QSettings settings;
  settings.clear();
  settings.setValue(QStringLiteral("noteAccepted"), 1);
  settings.sync();
}

// Closes every modal dialog that opens while it lives (a modal dialog would
// block the test) with the user's own input, and keeps what it saw: the
// class name of each dialog and the text of each log dialog. A dialog is
// closed with Escape, or accepted with a click on its OK button (Return
// where it has none); a dialog that ignores that input fails the test (it
// is then closed directly, so the test goes on).
class ModalCloser {
 public:
  QStringList dialogs;
  QStringList logs;
  // Where each log dialog proposed to save its log.
  QStringList proposedPaths;

  // With `accept`, dialogs other than log dialogs are accepted instead,
  // after `prepare` (when given) has set them up.
  explicit ModalCloser(bool accept = false, std::function<void(QDialog*)> prepare = {}) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, accept, prepare] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (!dialog || !dialog->isVisible()) return;
      dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
      if (auto* log = qobject_cast<DlgLog*>(dialog)) {
        logs.append(log->textLog->toPlainText());
        proposedPaths.append(log->proposedPath);
      } else if (accept) {
        if (prepare) prepare(dialog);
        acceptByInput(dialog);
        return;
      }
      QTest::keyClick(dialog, Qt::Key_Escape);
      if (dialog->isVisible()) {
        ignored_.append(dialogs.back() + QStringLiteral(" (Escape)"));
        dialog->reject();
      }
    });
    timer_.start();
  }
  ~ModalCloser() {
    if (!ignored_.isEmpty()) ADD_FAILURE() << "dialogs ignored the user's input: " << ignored_.join(", ").toStdString();
  }
  ModalCloser(const ModalCloser&) = delete;
  ModalCloser& operator=(const ModalCloser&) = delete;

 private:
  void acceptByInput(QDialog* dialog) {
    QAbstractButton* ok = nullptr;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
      ok = box->button(QDialogButtonBox::Ok);
      if (!ok)
        for (QAbstractButton* button : box->buttons())
          if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) ok = button;
      if (ok) break;
    }
    if (ok && ok->isVisible() && ok->isEnabled())
      QTest::mouseClick(ok, Qt::LeftButton);
    else
      QTest::keyClick(dialog, Qt::Key_Return);
    // Dialogs of their own making (no button box, no default button) are
    // accepted directly: what counts here is what follows the acceptance.
    if (dialog->isVisible()) dialog->accept();
  }

  QTimer timer_;
  QStringList ignored_;
};

// A fresh window whose effect actions run with their dialog accepted (after
// `prepare`) or cancelled, keeping the class names of the dialogs that
// opened and the text of each log.
class EffectWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  void run(void (MainWindow::*slot)(), bool accept, std::function<void(QDialog*)> prepare = {}) {
    ModalCloser closer(accept, std::move(prepare));
    (window.get()->*slot)();
    dialogs = closer.dialogs;
    logs = closer.logs;
    window->updateActions();
  }

  std::unique_ptr<MainWindow> window;
  QStringList dialogs;
  QStringList logs;
};

// Counts the fonts read again from their sources while it lives; `onRead`
// (when given) runs before each such read.
class CountingReader {
 public:
  // A selected font is read again on a thread of its own: the counts may
  // be taken on either.
  std::atomic<int> reads = 0;
  // Those read on the thread that made the counter (the window's).
  std::atomic<int> readsOnOwnThread = 0;
  explicit CountingReader(std::function<void()> onRead = {}, SourceReader inner = CTargetSource::readThroughLoader) {
    QThread* own = QThread::currentThread();
    previous_ = CTargetSource::setSourceReader(
        [this, onRead, inner, own](const io::SourceRecord& record, io::ImportOptions* options) {
          ++reads;
          if (QThread::currentThread() == own) ++readsOnOwnThread;
          {
            const std::lock_guard<std::mutex> lock(mutex_);
            names_.append(QString::fromStdString(record.displayName()));
          }
          if (onRead) onRead();
          return inner(record, options);
        });
  }
  ~CountingReader() { CTargetSource::setSourceReader(previous_); }
  // The files read, sorted.
  QStringList names() {
    const std::lock_guard<std::mutex> lock(mutex_);
    QStringList sorted = names_;
    sorted.sort();
    return sorted;
  }

 private:
  SourceReader previous_;
  std::mutex mutex_;
  QStringList names_;
};

// A sample of a real font (testsupport::sampleFont: every 100th glyph and
// the named ones) for the tests whose point is what the window does with a
// font, not what an effect or writer does to each of its glyphs: under the
// sanitizers a whole font's effect costs many times the rest of the test.
// Fonts sampled with the same arguments keep the same glyph names (Regular
// and Bold of one family stay compatible). Empty when it could not be made.
inline QString sampleOf(const char* font, const std::string& glyphs = "A,V,a,n,o,space") {
  return QString::fromStdString(testsupport::sampleFont(font, 100, glyphs));
}

// Selects the targets the predicate picks, as the view would, and lets the
// window refresh its panels.
template <typename Pick>
void selectTargets(MainWindow& window, Pick pick) {
  for (CTargetItem* t : window.model.targetList) t->selected = pick(t);
  window.listFonts->restoreSelection();
  window.targetSelectionChanged();
}

inline void selectAllTargets(MainWindow& window) {
  selectTargets(window, [](CTargetItem*) { return true; });
}

// Reads the fonts as one batch (as the command line does); the class names
// of the dialogs that opened meanwhile.
inline QStringList readSources(MainWindow& window, const QStringList& paths) {
  ModalCloser closer;
  window.addSourcePaths(paths);
  return closer.dialogs;
}

// Selects the first n targets as the view would, then refreshes.
inline void selectFirst(MainWindow& window, int n) {
  const QList<CTargetItem*> first = window.model.targetList.mid(0, n);
  selectTargets(window, [&first](CTargetItem* t) { return first.contains(t); });
  window.updateActions();
}

// Runs `act` once, from the event passes of a running batch (or of a
// dialog's event loop), when `due` says so; polls every few milliseconds
// while it lives.
class DuringBatch {
 public:
  DuringBatch(std::function<bool()> due, std::function<void()> act) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, due, act] {
      if (done || !due()) return;
      done = true;
      act();
    });
    timer_.start();
  }
  bool done = false;

 private:
  QTimer timer_;
};

// A click as the platform hands it over: to the top-level window first,
// which passes it to the widget under the pointer.
inline void clickThroughWindow(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, widget->rect().center());
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void keyThroughWindow(QWidget* widget, Qt::Key key) { QTest::keyClick(widget->window()->windowHandle(), key); }

// Chooses a command from the window's menu bar as a user does: a click on
// the menu's title, then one on the command in the menu that opened. False
// when the menu or the command cannot be clicked (missing, hidden or
// disabled). What the command starts may run inside the click or after it.
inline bool chooseFromMenu(QMainWindow& window, const QString& title, QAction* command) {
  QMenuBar* bar = window.menuBar();
  QAction* menuAction = nullptr;
  for (QAction* action : bar->actions())
    if (action->text().remove(QLatin1Char('&')) == title) menuAction = action;
  if (!menuAction || !menuAction->menu() || !command || !command->isEnabled()) return false;
  QMenu* menu = menuAction->menu();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menuAction).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) return false;
  const QRect at = menu->actionGeometry(command);
  if (at.isEmpty()) return false;
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
  return true;
}

// Answers the next message box as a user does, with Escape through its
// window, and keeps what it said: its title, text and informative text, a
// line each. Under KESTREL_KEEP_SCREENSHOT a picture of it is kept too, its
// name ending in `picture`.
class MessageAnswer {
 public:
  explicit MessageAnswer(const QString& picture = QString())
      : during_([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                [this, picture] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  said = box->windowTitle() + QLatin1Char('\n') + box->text() + QLatin1Char('\n') +
                         box->informativeText();
                  const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT");
                  if (keep && !picture.isEmpty()) box->grab().save(QString::fromUtf8(keep) + picture);
                  keyThroughWindow(box, Qt::Key_Escape);
                  if (box->isVisible()) box->reject();
                }) {}
  bool done() const { return during_.done; }
  QString said;

 private:
  DuringBatch during_;
};

// Makes the window the active one (the keyboard goes to it); false when the
// platform did not.
inline bool activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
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

}  // namespace windowsupport
