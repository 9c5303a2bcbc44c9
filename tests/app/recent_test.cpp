// The recent-files submenu, and the fresh start with Alt held.

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/mainwindow.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Gives each test a window with an empty recent list and a temporary folder for its files. Tests
// compare two views of the list: what the submenu shows and what the settings hold.
class RecentFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    ASSERT_TRUE(dir.isValid());
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  // An existing file of that name (its content does not matter here).
  QString file(const QString& name) {
    const QString path = dir.filePath(name);
    QFile out(path);
    // Opening for writing creates the file, which must exist or canonicalFilePath() would return
    // an empty string. EXPECT is used because a fatal assertion cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    return QFileInfo(path).canonicalFilePath();
  }
  QStringList stored() const { return QSettings().value(QStringLiteral("recentFileList")).toStringList(); }
  // The captions of the entries the submenu shows.
  QStringList shown() const {
    QStringList captions;
    // The submenu keeps a fixed set of actions and hides the unused ones, so visibility decides
    // what counts as an entry.
    for (const QAction* action : window->menuRecentFonts->actions())
      if (action->isVisible() && !action->isSeparator() && action->text() != "Clear Menu")
        captions.append(action->text());
    return captions;
  }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

// The cases run in order on one window, and each starts from the list the one before it left.
TEST_F(RecentFilesTest, Table) {
  QStringList nine;
  // One file more than the submenu has room for, so the oldest, f1, must drop out.
  for (int i = 1; i <= 9; ++i) nine.append(file(QStringLiteral("f%1.otf").arg(i)));
  struct Case {
    const char* name;
    // Runs in the loop below, not while the table is built, so files made inside it appear only
    // when their case is reached.
    std::function<void()> act;
    QStringList captions;
    bool enabled;
  } cases[] = {
      {"nine files: the eight newest, newest first",
       [&] {
         for (const QString& path : nine) window->addRecentFile(path);
       },
       {"&1 f9.otf", "&2 f8.otf", "&3 f7.otf", "&4 f6.otf", "&5 f5.otf", "&6 f4.otf", "&7 f3.otf", "&8 f2.otf"},
       true},
      {"one read again moves to the front, once",
       [&] { window->addRecentFile(dir.filePath(QStringLiteral("sub/../f5.otf"))); },
       {"&1 f5.otf", "&2 f9.otf", "&3 f8.otf", "&4 f7.otf", "&5 f6.otf", "&6 f4.otf", "&7 f3.otf", "&8 f2.otf"},
       true},
      {"Font.otf and font.otf are two files",
       [&] {
         // Empties the list first, so that the two spellings are its only entries.
         window->clearRecentFiles();
         window->addRecentFile(file(QStringLiteral("Font.otf")));
         window->addRecentFile(file(QStringLiteral("font.otf")));
       },
       {"&1 font.otf", "&2 Font.otf"},
       true},
      {"a file that does not exist is not listed",
       [&] { window->addRecentFile(dir.filePath(QStringLiteral("missing.otf"))); },
       {"&1 font.otf", "&2 Font.otf"},
       true},
      {"Clear Menu empties and disables the submenu",
       [&] {
         // Looks the action up by its caption and triggers it, taking the same path as a click in
         // the menu.
         for (QAction* action : window->menuRecentFonts->actions())
           if (action->text() == "Clear Menu") action->trigger();
       },
       {},
       false},
  };
  // The second case names its file as sub/../f5.otf, which the file system resolves only if sub
  // exists. It must count as the f5.otf already listed.
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(shown(), c.captions);
    EXPECT_EQ(window->menuRecentFonts->isEnabled(), c.enabled);
    // The stored list is bounded like the shown one: after nine files it holds eight.
    EXPECT_EQ(stored().size(), c.captions.size());
    // "Clear Menu" keeps its place at the end, after a separator.
    const QList<QAction*> actions = window->menuRecentFonts->actions();
    // Eight file slots, the separator and Clear Menu, however many files are listed; even the
    // empty list keeps all ten.
    ASSERT_EQ(actions.size(), 10);
    EXPECT_TRUE(actions[8]->isSeparator());
    EXPECT_EQ(actions[9]->text(), "Clear Menu");
    EXPECT_TRUE(actions[9]->isVisible());
  }
  // A new window shows what was stored.
  window->addRecentFile(nine[0]);
  // The last case emptied the list, so f1.otf, added just before, is the only entry the new window
  // can show.
  window = std::make_unique<MainWindow>();
  EXPECT_EQ(shown(), QStringList{"&1 f1.otf"});
  EXPECT_TRUE(window->menuRecentFonts->isEnabled());
}

TEST_F(RecentFilesTest, ReadFilesAreRecentAndAVanishedOneIsQuiet) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
  const QString font = dir.filePath(QStringLiteral("Cantarell-Regular.otf"));
  // A copy, because the test deletes the file later.
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(testsupport::fonts::kCantarell), font));
  // The missing file is part of the same batch, and only the font that was read may enter the
  // list.
  windowsupport::readSources(*window, {font, dir.filePath(QStringLiteral("missing.otf"))});
  ASSERT_EQ(stored(), QStringList{QFileInfo(font).canonicalFilePath()});

  // Opening it from the menu reads it again (a copy of its target).
  const int steps = window->undoStack.count();
  // The same action is triggered twice, before and after the file is removed. Reading the font
  // again keeps it at the front, so the action still stands for it.
  QAction* first = window->menuRecentFonts->actions().first();
  ASSERT_TRUE(first->isVisible());
  first->trigger();
  // The first reading gave one target; this one adds its copy, in one more undo step.
  EXPECT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoStack.count(), steps + 1);

  // Gone: no message, no step.
  ASSERT_TRUE(QFile::remove(font));
  // Set up before the trigger, so that a message box would be recorded and closed instead of
  // blocking the test.
  windowsupport::ModalCloser closer;
  first->trigger();
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
  EXPECT_EQ(window->undoStack.count(), steps + 1);
}

TEST(FreshStart, AltHeldRestoresNothingAndShowsTheNote) {
  windowsupport::freshSettings();
  {
    // A layout to restore: a size of its own, no preview panel, the map shown.
    MainWindow first(nullptr, Qt::NoModifier);
    first.resize(640, 420);
    first.close();
    QSettings settings;
    // Written after close(), so that nothing the window stores while closing replaces it. Both
    // values are the opposite of what a fresh start shows, so every check below can tell the two
    // apart.
    settings.setValue(QStringLiteral("showPreview"), false);
    settings.setValue(QStringLiteral("showMap"), true);
  }
  struct Case {
    // Handed to the constructor, so no real key has to be held. Alt with Shift is a case too: Alt
    // counts even when it is not the only modifier.
    Qt::KeyboardModifiers held;
    bool restored;
  } cases[] = {{Qt::NoModifier, true}, {Qt::AltModifier, false}, {Qt::AltModifier | Qt::ShiftModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.held));
    // Must exist before the window, because the note comes up inside the window's constructor.
    windowsupport::ModalCloser closer;
    MainWindow window(nullptr, c.held);
    EXPECT_EQ(window.size() == QSize(640, 420), c.restored) << window.width() << "x" << window.height();
    // isVisibleTo() tells whether the panel would show along with its window, so the window itself
    // need not be on screen.
    EXPECT_EQ(window.panelPreview->isVisibleTo(&window), !c.restored);
    EXPECT_EQ(window.glyphMapWindow->isVisibleTo(&window), c.restored);
    // The note although it was accepted (the closer declines it).
    EXPECT_EQ(closer.dialogs.contains(QStringLiteral("DlgNote")), !c.restored) << closer.dialogs.join(',').toStdString();
    // Declining is remembered in this window alone; the stored acceptance is still 1 below.
    EXPECT_EQ(window.noteDeclined, !c.restored);
    // Nothing was erased.
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("noteAccepted")).toInt(), 1);
    EXPECT_TRUE(settings.contains(QStringLiteral("geometry")));
    // Still the stored false, although a window started with Alt shows the panel. The third case
    // also proves that the Alt window before it left the settings alone when it was destroyed.
    EXPECT_FALSE(settings.value(QStringLiteral("showPreview")).toBool());
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
