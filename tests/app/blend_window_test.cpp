// Blend Fonts in the window with Cantarell Regular and Bold: the blended
// font is a selected target in one undo step, an unreadable font is named
// and nothing opens, and a running reading batch refuses the action.

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "model/font.h"
#include "model/style.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const char* kBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";

// Each test starts with two targets, Regular and Bold, both selected, since the action wants two.
// gtest does not run the test body after a fatal failure in SetUp, so the tests can count on both.
class BlendWindowTest : public windowsupport::EffectWindowTest {
 protected:
  void SetUp() override {
    KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
    EffectWindowTest::SetUp();
    // Samples: the blend runs over every glyph.
    const QString regular = windowsupport::sampleOf(testsupport::fonts::kCantarell);
    const QString bold = windowsupport::sampleOf(kBold);
    ASSERT_FALSE(regular.isEmpty() || bold.isEmpty());
    ASSERT_TRUE(windowsupport::readSources(*window, {regular, bold}).isEmpty());
    ASSERT_EQ(window->model.size(), 2);
    windowsupport::selectFirst(*window, 2);
  }

  void blend(bool accept) { run(&MainWindow::on_actionBlend_Fonts_triggered, accept); }
};

TEST_F(BlendWindowTest, AddsTheBlendSelectedInOneStep) {
  EXPECT_TRUE(window->actionBlend_Fonts->isEnabled());
  const std::size_t glyphs = window->model.targetList.first()->package()->font->glyphs.size();
  const int steps = window->undoStack.index();
  blend(true);
  EXPECT_EQ(dialogs.value(0), "FilterBlend");
  ASSERT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoStack.index(), steps + 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Blend Fonts");
  const QList<CTargetItem*> made = window->model.selectedTargets();
  ASSERT_EQ(made.size(), 1);
  const std::optional<ku::Package> package = made.first()->package();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->font->glyphs.size(), glyphs);
  EXPECT_EQ(package->style->names.other, "Blended");
  // One target selected: Blend wants two.
  EXPECT_FALSE(window->actionBlend_Fonts->isEnabled());

  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 2);

  // Cancelled: nothing, no step.
  windowsupport::selectFirst(*window, 2);
  // The index is compared, not the count, because undo moves the index back but leaves the undone
  // command on the stack. With steps at 0, blend and undo give index 0 and count 1; a step pushed
  // now would replace the undone one, so the count would stay 1 while the index rose to 1.
  const int before = window->undoStack.index();
  blend(false);
  EXPECT_EQ(dialogs.value(0), "FilterBlend");
  EXPECT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoStack.index(), before);
}

TEST_F(BlendWindowTest, UnreadableFontIsNamedAndNoDialogOpens) {
  CTargetItem* target = window->model.targetList.first();
  // The reader is set through a static call and outlives this test, so the one it replaces is
  // kept.
  const SourceReader previous =
      CTargetSource::setSourceReader([](const io::SourceRecord&, io::ImportOptions*) { return std::nullopt; });
  // Drops what the target holds, so that the blend has to ask the failing reader.
  target->source.release();
  const int steps = window->undoStack.count();
  blend(true);
  // Put back before the checks: a failing ASSERT returns at once and would leave the failing
  // reader to later tests.
  CTargetSource::setSourceReader(previous);
  EXPECT_FALSE(dialogs.contains("FilterBlend"));
  EXPECT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoStack.count(), steps);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs.first().contains(QStringLiteral("Font left out: ") + target->fullName)) << logs.first().toStdString();
}

TEST_F(BlendWindowTest, RefusedDuringAReadingBatch) {
  QTemporaryDir dir;
  ASSERT_TRUE(windowsupport::makeFiveFontFolder(dir.path()));
  bool ranDuringBatch = false;
  QStringList dialogsDuring;
  // No model has size -1, so the last check fails if the timer never fired.
  int sizeDuring = -1;
  // Queued before the blocking read below, so that it fires when the running batch lets events
  // through.
  QTimer::singleShot(0, window.get(), [&] {
    ranDuringBatch = window->batchRunning();
    windowsupport::ModalCloser closer(true);
    window->on_actionBlend_Fonts_triggered();
    dialogsDuring = closer.dialogs;
    sizeDuring = window->model.size();
  });
  windowsupport::readSources(*window, {dir.filePath(QStringLiteral("five"))});
  // Guards the next check: dialogsDuring would also be empty if the timer had never fired.
  EXPECT_TRUE(ranDuringBatch);
  EXPECT_TRUE(dialogsDuring.isEmpty());
  EXPECT_EQ(sizeDuring, 2);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
