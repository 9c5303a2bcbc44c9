// The Edit menu: routing by keyboard focus, the window's clipboard of
// targets, one undo step per change, the selection commands, and nothing
// done to the list while a reading batch runs.

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/mainwindow.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const char* const kCantarellBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";
const char* const kCantarellLight = "/usr/share/fonts/opentype/cantarell/Cantarell-Light.otf";

// What makes two targets equal for the user: the names, link, weight,
// width and the font's source.
QString describe(const CTargetItem& t) {
  // The package id is left out, so a pasted copy can equal the target it was copied from.
  return QStringList{t.tfn, t.sgn, t.tsn, t.postScriptName, t.fullName, QString::number(t.slv),
                     QString::number(t.weight), QString::number(t.width),
                     QString::fromStdString(t.source.record.path)}
      .join(QLatin1Char('|'));
}

// Sorted, so a target that comes back at another place in the list still matches. Duplicates stay
// and count.
QStringList describe(const QList<CTargetItem*>& targets) {
  QStringList out;
  for (const CTargetItem* t : targets) out.append(describe(*t));
  out.sort();
  return out;
}

// Each test starts with a fresh window holding four targets in two families. Reading them leaves a
// step on the undo stack, so tests compare against the count kept in steps and not against zero.
class EditTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* font : {testsupport::fonts::kCantarell, kCantarellBold, kCantarellLight,
                             testsupport::fonts::kLiberationSerif})
      KESTREL_REQUIRE_FONT(font);
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    // Family Cantarell: groups "Cantarell" (Regular, Bold) and "Cantarell
    // Light"; family Liberation Serif.
    windowsupport::readSources(*window, {QString::fromUtf8(testsupport::fonts::kCantarell), kCantarellBold,
                                       kCantarellLight, QString::fromUtf8(testsupport::fonts::kLiberationSerif)});
    ASSERT_EQ(window->model.size(), 4);
    steps = window->undoStack.count();
  }
  // Also runs when SetUp ended early; resetting a null window does nothing.
  void TearDown() override { window.reset(); }

  // Gives null for an unknown name, and the first match in list order if several targets share
  // one.
  CTargetItem* target(const QString& fullName) const {
    for (CTargetItem* t : window->model.targetList)
      if (t->fullName == fullName) return t;
    return nullptr;
  }
  // An empty list matches no target and so clears the selection.
  void select(const QStringList& fullNames) {
    QList<CTargetItem*> targets;
    for (const QString& name : fullNames) targets.append(target(name));
    // A misspelt name shows up as null and fails before the selection changes. ASSERT leaves only
    // this helper: the calling test goes on with its earlier selection.
    ASSERT_FALSE(targets.contains(nullptr)) << fullNames.join(',').toStdString();
    windowsupport::selectTargets(*window, [&targets](CTargetItem* t) { return targets.contains(t); });
  }
  // As the user does: through the action, once the refresh timer has set
  // its enabled state.
  void run(QAction* action) {
    window->idleRefreshed = false;
    window->updateActions();
    // A disabled action ignores trigger(), so this path tests the enabled state along with the
    // slot. Tests that call the window's slots directly go past that state.
    action->trigger();
  }
  QStringList selectedNames() const {
    QStringList names;
    for (const CTargetItem* t : window->selection) names.append(t->fullName);
    // Expected lists have to be in alphabetical order to match.
    names.sort();
    return names;
  }
  // The glyph map shows the selected font and has the keyboard.
  void focusGlyphMap() {
    ASSERT_TRUE(windowsupport::activate(window.get()));
    window->glyphMapWindow->show();
    window->glyphMapWindow->widgetMap->setFocus();
    // Focus changes arrive as events, so they must be delivered before the check.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->glyphMapWindow->mapHasFocus());
  }
  void focusPreview() {
    // Set before the window is active: Qt remembers the focus widget of an inactive window and
    // gives it the keyboard on activation.
    window->widgetPreview->setFocus();
    ASSERT_TRUE(windowsupport::activate(window.get()));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), window->widgetPreview);
  }

  std::unique_ptr<MainWindow> window;
  int steps = 0;
};

TEST_F(EditTest, CopyDeletePasteAndCutAreOneStepEach) {
  select({"Cantarell Regular", "Cantarell Bold"});
  // Kept as text, because the selection holds pointers and pasted targets are new objects that
  // could not equal them.
  const QStringList chosen = describe(window->selection);
  ASSERT_EQ(chosen.size(), 2);
  const QStringList all = describe(window->model.targetList);

  run(window->actionCopy);
  ASSERT_EQ(window->clipboard.size(), 2);
  // Copy fills the clipboard without touching the list, so there is nothing to undo.
  EXPECT_EQ(window->undoStack.count(), steps);

  run(window->actionBackspace);
  EXPECT_EQ(window->model.size(), 2);
  ASSERT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoStack.undoText(), "Delete Targets");
  EXPECT_TRUE(window->selection.isEmpty());

  // Back as equal targets, selected, in one step.
  run(window->actionPaste);
  ASSERT_EQ(window->undoStack.count(), steps + 2);
  EXPECT_EQ(window->undoStack.undoText(), "Paste Targets");
  EXPECT_EQ(describe(window->model.targetList), all);
  EXPECT_EQ(describe(window->selection), chosen);

  // Again: the clipboard's targets a second time (renamed by the organiser,
  // as the family holds their names already).
  window->triggeredPaste();
  // The 4 targets plus 2 more copies; only the new ones end up selected.
  EXPECT_EQ(window->model.size(), 6);
  EXPECT_EQ(window->undoStack.count(), steps + 3);
  EXPECT_EQ(window->selection.size(), 2);

  // Each step undoes alone.
  window->triggeredUndo();
  // The three undos go from 6 targets to 4 (second paste), to 2 (first paste) and back to 4
  // (deletion).
  EXPECT_EQ(describe(window->model.targetList), all);
  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 2);
  window->triggeredUndo();
  EXPECT_EQ(describe(window->model.targetList), all);

  // Cut: copied and deleted, one step; Paste brings it back.
  select({"Liberation Serif"});
  run(window->actionCut);
  EXPECT_EQ(window->model.size(), 3);
  // Cut has no step name of its own: the deletion is its only step.
  EXPECT_EQ(window->undoStack.undoText(), "Delete Targets");
  ASSERT_EQ(window->clipboard.size(), 1);
  EXPECT_EQ(window->clipboard[0].fullName, "Liberation Serif");
  window->triggeredPaste();
  EXPECT_EQ(describe(window->model.targetList), all);
}

TEST_F(EditTest, NothingSelectedNothingDone) {
  select({});
  for (QAction* action : {window->actionCut, window->actionCopy, window->actionBackspace, window->actionPaste})
    run(action);
  // Called without an action in front of it, so the function itself has to cope with an empty
  // selection.
  window->deleteSelectedPackages();
  EXPECT_EQ(window->model.size(), 4);
  EXPECT_EQ(window->undoStack.count(), steps);
  EXPECT_TRUE(window->clipboard.isEmpty());
}

TEST_F(EditTest, ViewsDeleteKeyAndDeleteSelectedPackages) {
  select({"Cantarell Light"});
  // Enters through the view's signal instead of the Edit action, so its connection to the window
  // is tested as well.
  emit window->listFonts->deleteClicked();
  EXPECT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoStack.undoText(), "Delete Targets");
  select({"Liberation Serif"});
  window->deleteSelectedPackages();
  EXPECT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoStack.count(), steps + 2);
}

// Cantarell Light tells the two commands apart: it is in the family Cantarell but in a styling
// group of its own, so the family command takes it in and the group of Cantarell Regular leaves it
// out.
TEST_F(EditTest, SelectionCommands) {
  struct Case {
    const char* name;
    QStringList selected;
    void (MainWindow::*command)();
    QStringList expected;
  } cases[] = {
      {"family of one target", {"Cantarell Light"}, &MainWindow::on_actionSelect_Family_triggered,
       {"Cantarell Bold", "Cantarell Light", "Cantarell Regular"}},
      {"families of two targets", {"Cantarell Bold", "Liberation Serif"}, &MainWindow::on_actionSelect_Family_triggered,
       {"Cantarell Bold", "Cantarell Light", "Cantarell Regular", "Liberation Serif"}},
      {"styling group", {"Cantarell Regular"}, &MainWindow::on_actionSelect_Styling_Group_triggered,
       {"Cantarell Bold", "Cantarell Regular"}},
      {"nothing selected", {}, &MainWindow::on_actionSelect_Family_triggered, {}},
      {"select all", {"Cantarell Light"}, &MainWindow::triggeredSelectAll,
       {"Cantarell Bold", "Cantarell Light", "Cantarell Regular", "Liberation Serif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.selected);
    (window.get()->*c.command)();
    EXPECT_EQ(selectedNames(), c.expected);
  }
  // Selecting is no change to the list, so none of the commands adds a step.
  EXPECT_EQ(window->undoStack.count(), steps);
}

TEST_F(EditTest, GlyphMapFocused) {
  select({"Cantarell Bold"});
  focusGlyphMap();
  // The system clipboard outlives a test, so it is emptied to make sure that any format found
  // later comes from this cut.
  QGuiApplication::clipboard()->clear();

  // Delete and Backspace leave the list alone, and so do Undo and Redo.
  window->triggeredDelete();
  window->triggeredBackspace();
  window->triggeredUndo();
  // The size is what would reveal an undo here: a QUndoStack keeps its count when a step is
  // undone, so the next check alone would miss it.
  EXPECT_EQ(window->model.size(), 4);
  EXPECT_EQ(window->undoStack.count(), steps);

  // Cut copies the map's text and still deletes the selected target.
  window->glyphMapWindow->mapParagraph()->actionSelectAll(false);
  window->triggeredCut();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_FALSE(mime->formats().isEmpty());
  // The copy went to the system clipboard, so the window's own clipboard of targets stays empty.
  EXPECT_TRUE(window->clipboard.isEmpty());
  EXPECT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoStack.undoText(), "Delete Targets");
}

TEST_F(EditTest, PreviewFocusedUndoAndRedoAreThePreviews) {
  // The list has a step to redo, so that a wrong routing would show.
  select({"Liberation Serif"});
  window->triggeredDelete();
  window->triggeredUndo();
  ASSERT_TRUE(window->undoStack.canRedo());
  select({"Cantarell Regular"});
  // Unlike count(), index() moves with every undo and redo, so it shows whether the list's stack
  // was touched.
  const int index = window->undoStack.index();

  focusPreview();
  kuParagraphBlock& paragraph = window->widgetPreview->paragraph();
  const QString text = paragraph.reportedText();
  ASSERT_FALSE(text.isEmpty());
  // With the preview focused, this and the deletion act on its text. That gives the following undo
  // something to bring back while all four targets stay listed.
  window->triggeredSelectAll();
  window->triggeredDelete();
  EXPECT_TRUE(paragraph.reportedText().isEmpty());
  window->triggeredUndo();
  EXPECT_EQ(paragraph.reportedText(), text);
  window->triggeredRedo();
  EXPECT_TRUE(paragraph.reportedText().isEmpty());
  EXPECT_EQ(window->undoStack.index(), index);
  EXPECT_EQ(window->model.size(), 4);
}

TEST_F(EditTest, NoChangeWhileABatchRuns) {
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  QTemporaryDir dir;
  ASSERT_TRUE(windowsupport::makeFiveFontFolder(dir.path()));
  select({"Cantarell Regular"});
  // Filled beforehand, so that a paste getting through during the batch would really add a target.
  window->triggeredCopy();
  ASSERT_EQ(window->clipboard.size(), 1);

  bool ranDuringBatch = false;
  // No real size or count is -1, so the checks also fail if the timer never fires.
  int sizeDuring = -1;
  int stepsDuring = -1;
  // A timer of 0 ms fires at the next pass of the event loop, which comes while readSources()
  // below is at work. That puts the commands in the middle of the batch.
  QTimer::singleShot(0, window.get(), [&] {
    ranDuringBatch = window->batchRunning();
    // These slots are called directly, past any disabled action, so each has to refuse by itself.
    for (auto command : {&MainWindow::triggeredDelete, &MainWindow::triggeredPaste, &MainWindow::triggeredCut,
                         &MainWindow::triggeredBackspace, &MainWindow::deleteSelectedPackages,
                         &MainWindow::triggeredUndo})
      (window.get()->*command)();
    // Paste once more through its action, whose enabled state is refreshed first.
    run(window->actionPaste);
    // Noted here and checked after the run. The expected 4 also means that the batch has not
    // listed its own fonts yet.
    sizeDuring = window->model.size();
    stepsDuring = window->undoStack.count();
  });
  windowsupport::readSources(*window, {dir.filePath(QStringLiteral("five"))});
  EXPECT_TRUE(ranDuringBatch);
  EXPECT_EQ(sizeDuring, 4);
  EXPECT_EQ(stepsDuring, steps);
  // The batch itself is the one step.
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoStack.undoText(), "Add Sources");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
