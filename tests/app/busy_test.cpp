// The window while a batch works and after it: the stop button answers a
// click that comes through the window as the platform delivers it, the rest
// of the window takes no input, and the dialog a batch opens at its end is
// the user's (closed by Escape, Return or a click on OK). Routine notes of a
// good conversion open no error box; they wait behind the banner's link.

#include <QActionGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/mainwindow.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using windowsupport::clickThroughWindow;
using windowsupport::keyThroughWindow;

using windowsupport::DuringBatch;

// The files in a folder, sorted.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class BusyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    windowsupport::freshSettings();
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    out = dir.filePath(QStringLiteral("out"));
    freshWindow();
  }
  // A new window on screen, writing to `out`.
  void freshWindow() {
    window.reset();
    window = std::make_unique<MainWindow>();
    window->show();
    window->destinationMode = 3;
    window->organizeMode = 0;
    window->destinationFolder.setPath(out);
  }
  void TearDown() override { window.reset(); }

  // Whether the stop button can be clicked now: the overlay is up and laid
  // out, and the button is the widget under its own centre.
  bool stopButtonReady() const {
    QPushButton* stop = window->progressWidget->buttonStop;
    if (!window->progressWidget->isVisible() || !stop->isVisible()) return false;
    return window->childAt(stop->mapTo(window.get(), stop->rect().center())) == stop;
  }

  void profile(int position) { window->profileSelected(window->profileGroup->actions()[position]); }

  QTemporaryDir dir;
  QString out;
  std::unique_ptr<MainWindow> window;
};

TEST_F(BusyTest, StopButtonTakesAClickThroughTheWindow) {
  ASSERT_TRUE(windowsupport::makeFiveFontFolder(dir.path()));
  struct Case {
    const char* batch;
    std::function<void()> run;
    // Whether the batch got to its end.
    std::function<bool()> finished;
  };
  const QString five = dir.filePath(QStringLiteral("five"));
  const Case cases[] = {
      {"reading a folder", [&] { window->addSourcePaths({five}); }, [&] { return window->model.size() == 5; }},
      // The web-font kit of five fonts, stopped inside a writer (its thin
      // bar shows): no part of a stopped kit stays.
      {"converting", [&] { window->on_actionConvert_Fonts_triggered(); },
       [&] { return filesIn(out).size() == 5 * 6; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    const bool converting = std::string(c.batch) == "converting";
    freshWindow();
    if (converting) {
      windowsupport::readSources(*window, {five});
      ASSERT_EQ(window->model.size(), 5);
      profile(3);
    }
    bool held = false;
    bool listEnabled = true;
    bool menuEnabled = true;
    windowsupport::ModalCloser closer;
    DuringBatch click(
        [&] {
          return window->batchRunning() && stopButtonReady() &&
                 (!converting || window->progressWidget->progressCallback->isVisible());
        },
        [&] {
          held = window->inputHeld();
          listEnabled = window->listFonts->isEnabled();
          menuEnabled = window->QMainWindow::menuBar()->isEnabled();
          clickThroughWindow(window->progressWidget->buttonStop);
        });
    c.run();
    EXPECT_TRUE(click.done);
    EXPECT_TRUE(window->stopRequested);
    EXPECT_FALSE(c.finished());
    EXPECT_TRUE(held);
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(menuEnabled);
    // After the batch the window is the user's again, and nothing is half
    // written.
    EXPECT_FALSE(window->batchRunning());
    EXPECT_FALSE(window->inputHeld());
    EXPECT_TRUE(window->listFonts->isEnabled());
    EXPECT_TRUE(window->QMainWindow::menuBar()->isEnabled());
    EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
    if (converting) {
      QMap<QString, int> kit;
      for (const QString& file : filesIn(out)) {
        EXPECT_FALSE(file.endsWith(QLatin1String(".tmp"))) << file.toStdString();
        ++kit[file.left(file.indexOf(QLatin1Char('.')))];
      }
      // Every kit written is whole: .ttf, .eot, .woff, .svg, .css, .html.
      for (auto it = kit.cbegin(); it != kit.cend(); ++it) EXPECT_EQ(it.value(), 6) << it.key().toStdString();
    }
  }
}

// The window's refresh (every quarter of a second) brings its actions up
// to date with the selection; while a batch holds the input it leaves what
// the hold disabled alone, and the hold's end gives it back.
TEST_F(BusyTest, RefreshLeavesTheHoldOfABatchAlone) {
  ASSERT_TRUE(windowsupport::makeFiveFontFolder(dir.path()));
  const QString five = dir.filePath(QStringLiteral("five"));
  windowsupport::readSources(*window, {five});
  ASSERT_EQ(window->model.size(), 5);
  // A window in the background is refreshed once only.
  ASSERT_TRUE(windowsupport::activate(window.get()));
  windowsupport::selectFirst(*window, 1);
  QList<QAction*> enabled;
  for (QAction* action : window->actions())
    if (action->isEnabled()) enabled.append(action);
  ASSERT_FALSE(enabled.isEmpty());
  QStringList enabledDuring;
  DuringBatch refresh([&] { return window->batchRunning() && window->inputHeld(); },
                      [&] {
                        // The refresh timer runs a few times meanwhile.
                        QTest::qWait(600);
                        for (QAction* action : window->actions())
                          if (action->isEnabled()) enabledDuring.append(action->objectName());
                      });
  windowsupport::readSources(*window, {five});
  EXPECT_TRUE(refresh.done);
  EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(' ').toStdString();
  for (QAction* action : enabled) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(BusyTest, DialogAfterABatchClosesByTheUsersInput) {
  // A file the loader refuses, and a destination that cannot be written.
  const QString cut = dir.filePath(QStringLiteral("Cut.ttf"));
  {
    QFile in(QString::fromUtf8(testsupport::fonts::kDejaVuSans));
    QFile file(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
    file.write(in.read(900));
  }
  windowsupport::readSources(*window, {QString::fromUtf8(testsupport::fonts::kDejaVuSans)});
  ASSERT_EQ(window->model.size(), 1);

  enum class Input { Escape, Return, ClickOk };
  struct Case {
    const char* batch;
    Input input;
  };
  const Case cases[] = {
      {"reading", Input::Escape},    {"reading", Input::Return},    {"reading", Input::ClickOk},
      {"converting", Input::Escape}, {"converting", Input::Return}, {"converting", Input::ClickOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.batch) + " " + std::to_string(static_cast<int>(c.input)));
    const bool reading = std::string(c.batch) == "reading";
    window->destinationFolder.setPath(dir.filePath(QStringLiteral("missing/folder")));
    bool seen = false;
    bool batchOver = false;
    bool inputFree = false;
    bool closed = false;
    QString text;
    DuringBatch answer([] { return qobject_cast<DlgLog*>(QApplication::activeModalWidget()) != nullptr; },
                       [&] {
                         auto* log = qobject_cast<DlgLog*>(QApplication::activeModalWidget());
                         seen = true;
                         text = log->textLog->toPlainText();
                         batchOver = !window->batchRunning();
                         inputFree = !window->inputHeld() && window->listFonts->isEnabled();
                         switch (c.input) {
                           case Input::Escape:
                             keyThroughWindow(log, Qt::Key_Escape);
                             break;
                           case Input::Return:
                             keyThroughWindow(log, Qt::Key_Return);
                             break;
                           case Input::ClickOk:
                             clickThroughWindow(log->buttonBox->button(QDialogButtonBox::Ok));
                             break;
                         }
                         closed = !log->isVisible();
                         // A dialog that ignored the input would wait for ever.
                         if (log->isVisible()) log->reject();
                       });
    if (reading)
      window->addSourcePaths({cut});
    else
      window->on_actionConvert_Fonts_triggered();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(batchOver);
    EXPECT_TRUE(inputFree);
    EXPECT_TRUE(closed);
    // The failing item is named above its lines.
    if (reading)
      EXPECT_TRUE(text.startsWith(QFileInfo(cut).canonicalFilePath() + ":\n")) << text.toStdString();
    else
      EXPECT_TRUE(text.startsWith(window->model.targetList.first()->fullName + ":\n")) << text.toStdString();
  }
}

// A conversion into a folder per family that is stopped (a click on the
// stop button) or ended by closing the window leaves no folder it made
// empty, and its banner says it was stopped and what it wrote.
TEST_F(BusyTest, AStoppedConversionLeavesNoEmptyFolderItMade) {
  const QString sans = windowsupport::sampleOf(testsupport::fonts::kDejaVuSans);
  const QString serif = windowsupport::sampleOf(testsupport::fonts::kDejaVuSerif);
  ASSERT_FALSE(sans.isEmpty());
  ASSERT_FALSE(serif.isEmpty());
  struct Case {
    const char* how;
    int organize;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"stop button, a folder per family", 2, [&] { clickThroughWindow(window->progressWidget->buttonStop); }},
      {"stop button, a folder per styling group", 1,
       [&] { clickThroughWindow(window->progressWidget->buttonStop); }},
      // The window system's close, as its title bar's button sends it.
      {"window closed", 2, [&] { window->windowHandle()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    freshWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    windowsupport::readSources(*window, {sans, serif});
    ASSERT_EQ(window->model.size(), 2);
    window->organizeMode = c.organize;
    profile(3);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // Inside the first font's writer: its folder is made, its files not
    // yet.
    DuringBatch end([&] { return stopButtonReady() && window->progressWidget->progressCallback->isVisible(); },
                    c.end);
    {
      windowsupport::ModalCloser closer;
      window->on_actionConvert_Fonts_triggered();
    }
    EXPECT_TRUE(end.done);
    EXPECT_TRUE(window->stopRequested);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(window->labelInfo->text(), QStringLiteral("Stopped: None of 2 fonts converted: "));
  }
}

// A family folder that was there before the conversion is the user's: left
// empty when the conversion ends (here its font's files were taken away
// while the next font was written), it stays, while the conversion's own
// folder, left empty by the stop, goes.
TEST_F(BusyTest, AFolderThereBeforeStaysWhenTheConversionsOwnEmptyFolderGoes) {
  const QString sans = windowsupport::sampleOf(testsupport::fonts::kDejaVuSans);
  const QString serif = windowsupport::sampleOf(testsupport::fonts::kDejaVuSerif);
  ASSERT_FALSE(sans.isEmpty());
  ASSERT_FALSE(serif.isEmpty());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  windowsupport::readSources(*window, {sans, serif});
  ASSERT_EQ(window->model.size(), 2);
  window->organizeMode = 2;  // a folder per family
  profile(3);
  const auto folderOf = [](const CTargetItem* t) {
    return t->postScriptName.left(t->postScriptName.indexOf(QLatin1Char('-')));
  };
  const QString before = QDir(out).filePath(folderOf(window->model.targetList[0]));
  const QString made = QDir(out).filePath(folderOf(window->model.targetList[1]));
  ASSERT_NE(before, made);
  ASSERT_TRUE(QDir().mkpath(before));
  // Inside the second font's writer: its folder is made, the first font's
  // files are written.
  int taken = 0;
  DuringBatch end(
      [&] {
        return stopButtonReady() && window->progressWidget->progressCallback->isVisible() &&
               QFileInfo(made).isDir();
      },
      [&] {
        for (const QString& file : filesIn(before)) taken += QFile::remove(QDir(before).filePath(file));
        clickThroughWindow(window->progressWidget->buttonStop);
      });
  {
    windowsupport::ModalCloser closer;
    window->on_actionConvert_Fonts_triggered();
  }
  EXPECT_TRUE(end.done);
  EXPECT_GT(taken, 0);
  EXPECT_TRUE(window->stopRequested);
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(before).fileName()});
  EXPECT_TRUE(QDir(before).isEmpty());
}

// A conversion that goes well opens no box, whatever its writers noted; the
// notes, grouped under each font's name, open from the banner's link.
TEST_F(BusyTest, NotesOfAGoodConversionWaitBehindTheBanner) {
  const QString teams = QStringLiteral("/usr/share/fonts/X11/Type1/teams.pfb");
  KESTREL_REQUIRE_FONT(teams.toStdString());
  windowsupport::readSources(*window, {teams, QString::fromUtf8(testsupport::fonts::kDejaVuSans)});
  ASSERT_EQ(window->model.size(), 2);
  profile(1);
  {
    windowsupport::ModalCloser closer;
    window->on_actionConvert_Fonts_triggered();
    EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
  }
  EXPECT_EQ(filesIn(out).size(), 2u);
  ASSERT_FALSE(window->batchNotes.isEmpty()) << "the conversion noted nothing; the test needs a font it notes";
  // Each group of lines stands under the name of its font.
  const QStringList lines = window->batchNotes.split(QLatin1Char('\n'));
  bool headed = false;
  for (const CTargetItem* target : window->model.targetList)
    headed = headed || lines.contains(target->fullName + QLatin1Char(':'));
  EXPECT_TRUE(headed) << window->batchNotes.toStdString();
  EXPECT_FALSE(window->batchNotes.contains(QLatin1String("4294967295"))) << window->batchNotes.toStdString();
  ASSERT_TRUE(window->selectorNotes->isVisible());
  EXPECT_TRUE(window->selectorNotes->text().endsWith(QLatin1String(" notes")) ||
              window->selectorNotes->text() == QLatin1String("1 note"))
      << window->selectorNotes->text().toStdString();

  // The link opens them, as notes, not as errors.
  QString title;
  QString shown;
  DuringBatch look([] { return qobject_cast<DlgLog*>(QApplication::activeModalWidget()) != nullptr; },
                   [&] {
                     auto* log = qobject_cast<DlgLog*>(QApplication::activeModalWidget());
                     title = log->windowTitle();
                     shown = log->textLog->toPlainText();
                     keyThroughWindow(log, Qt::Key_Escape);
                     if (log->isVisible()) log->reject();
                   });
  // The banner's row is laid out anew for the link.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* notes = window->selectorNotes;
  ASSERT_EQ(window->childAt(notes->mapTo(window.get(), notes->rect().center())), notes);
  clickThroughWindow(notes);
  EXPECT_EQ(title, "Notes");
  EXPECT_EQ(shown, window->batchNotes);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
