// The window's Merge Fonts action with real fonts: an accepted dialog adds
// one selected target in one undo step that Undo takes back; a cancelled
// one changes nothing; an unreadable target is named in the log and left
// out, and without two readable fonts no dialog opens and no step is made.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "effects/filtermerge.h"
#include "model/font.h"
#include "model/style.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const QString kCantarellRegular = QString::fromUtf8(testsupport::fonts::kCantarell);
const QString kNimbusSans = QString::fromUtf8(testsupport::fonts::kNimbusSans);
const QString kDejaVuSans = QString::fromUtf8(testsupport::fonts::kDejaVuSans);

class MergeWindowTest : public windowsupport::EffectWindowTest {
 protected:
  void merge(bool accept, std::function<void(QDialog*)> prepare = {}) {
    run(&MainWindow::on_actionMerge_Fonts_triggered, accept, std::move(prepare));
  }
};

TEST_F(MergeWindowTest, MergeOfThreeFontsAddsOneSelectedTargetInOneStep) {
  ASSERT_TRUE(windowsupport::readSources(*window, {kNimbusSans, kCantarellRegular, kDejaVuSans}).isEmpty());
  windowsupport::selectFirst(*window, 1);
  EXPECT_FALSE(window->actionMerge_Fonts->isEnabled());
  windowsupport::selectFirst(*window, 3);
  ASSERT_TRUE(window->actionMerge_Fonts->isEnabled());
  std::size_t sum = 0;
  for (CTargetItem* target : window->model.targetList) sum += target->package()->font->glyphs.size();
  const int steps = window->undoStack.count();
  merge(true);
  EXPECT_EQ(dialogs, QStringList{"FilterMerge"});
  ASSERT_EQ(window->model.size(), 4);
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Merge Fonts");
  const QList<CTargetItem*> made = window->model.selectedTargets();
  ASSERT_EQ(made.size(), 1);
  const std::optional<ku::Package> package = made.first()->package();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->style->names.other, "Merged");
  // The list sorts Cantarell, DejaVu Sans, Nimbus Sans: the last is the base.
  EXPECT_EQ(package->style->names.family, "Nimbus Sans DejaVu Cantarell");
  const std::size_t glyphs = package->font->glyphs.size();
  EXPECT_GT(glyphs, window->model.targetList.first()->package()->font->glyphs.size());
  EXPECT_LT(glyphs, sum);

  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 3);

  // Cancelled: nothing.
  windowsupport::selectFirst(*window, 3);
  const int before = window->undoStack.count();
  merge(false);
  EXPECT_EQ(dialogs, QStringList{"FilterMerge"});
  EXPECT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoStack.count(), before);
}

TEST_F(MergeWindowTest, AnUnreadableTargetIsNamedAndLeftOut) {
  ASSERT_TRUE(windowsupport::readSources(*window, {kNimbusSans, kCantarellRegular, kDejaVuSans}).isEmpty());
  windowsupport::selectFirst(*window, 3);
  CTargetItem* lost = window->model.targetList.first();
  const QString lostName = lost->fullName;
  const SourceReader previous =
      CTargetSource::setSourceReader([](const io::SourceRecord&, io::ImportOptions*) { return std::nullopt; });
  lost->source.release();
  int rows = -1;
  merge(true, [&](QDialog* dialog) { rows = static_cast<FilterMerge*>(dialog)->listFonts->count(); });
  EXPECT_EQ(rows, 2);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs.first().contains(QStringLiteral("Font left out: ") + lostName)) << logs.first().toStdString();
  ASSERT_EQ(window->model.size(), 4);
  EXPECT_EQ(window->model.selectedTargets().first()->package()->style->names.family, "Nimbus Sans DejaVu");

  // The unreadable one and one other: one readable font is nothing to
  // merge, so no dialog, no target and no step.
  window->selection.clear();
  for (CTargetItem* target : window->model.targetList.mid(0, 2)) window->selection.append(target);
  const int steps = window->undoStack.count();
  merge(true);
  CTargetSource::setSourceReader(previous);
  EXPECT_FALSE(dialogs.contains("FilterMerge"));
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs.first().contains(lostName));
  EXPECT_EQ(window->undoStack.count(), steps);
  EXPECT_EQ(window->model.size(), 4);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
