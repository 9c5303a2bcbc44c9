// The window's Overlay Fonts and Blur actions with real fonts: an accepted
// dialog adds one selected target in one undo step, a cancelled one leaves
// the list and the undo stack alone (and frees its result), an unreadable
// target is named and left out.

#include <QSlider>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "effects/filterblur.h"
#include "effects/filteroverlay.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const QString kCantarellRegular = QString::fromUtf8(testsupport::fonts::kCantarell);
const QString kNimbusSans = QString::fromUtf8(testsupport::fonts::kNimbusSans);
const QString kSymbols = QString::fromUtf8(testsupport::fonts::kStandardSymbols);

using OverlayWindowTest = windowsupport::EffectWindowTest;

TEST_F(OverlayWindowTest, AcceptedOverlayAddsOneSelectedTargetInOneStep) {
  ASSERT_TRUE(windowsupport::readSources(*window, {kNimbusSans, kCantarellRegular}).isEmpty());
  windowsupport::selectFirst(*window, 2);
  ASSERT_TRUE(window->actionOverlay_Fonts->isEnabled());
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionOverlay_Fonts_triggered, true);
  EXPECT_EQ(dialogs, QStringList{"FilterOverlay"});
  ASSERT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Overlay Fonts");
  const QList<CTargetItem*> made = window->model.selectedTargets();
  ASSERT_EQ(made.size(), 1);
  const std::optional<ku::Package> package = made.first()->package();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->style->names.other, "Layers");
  EXPECT_EQ(package->style->sourceKind, 16);
  // Red and green layers: the base glyph "H" carries shapes of both.
  ku::Glyph* h = package->font->findGlyph("H");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->findKumoData(), nullptr);

  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 2);
}

TEST_F(OverlayWindowTest, CancelledOverlayChangesNothing) {
  ASSERT_TRUE(windowsupport::readSources(*window, {kNimbusSans}).isEmpty());
  windowsupport::selectFirst(*window, 1);
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionOverlay_Fonts_triggered, false);
  // The dialog built its result before it was cancelled; leak checks at the
  // end of the run see that it was freed.
  EXPECT_EQ(dialogs, QStringList{"FilterOverlay"});
  EXPECT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->undoStack.count(), steps);
}

TEST_F(OverlayWindowTest, OverlayLeavesOutAnUnreadableFont) {
  ASSERT_TRUE(windowsupport::readSources(*window, {kNimbusSans, kCantarellRegular}).isEmpty());
  windowsupport::selectFirst(*window, 2);
  CTargetItem* lost = window->model.targetList.first();
  const SourceReader previous =
      CTargetSource::setSourceReader([](const io::SourceRecord&, io::ImportOptions*) { return std::nullopt; });
  lost->source.release();
  const QString lostName = lost->fullName;
  int rows = -1;
  run(&MainWindow::on_actionOverlay_Fonts_triggered, true,
      [&](QDialog* dialog) { rows = static_cast<FilterOverlay*>(dialog)->listFonts->count(); });
  EXPECT_EQ(rows, 1);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs.first().contains(QStringLiteral("Font left out: ") + lostName)) << logs.first().toStdString();

  EXPECT_EQ(window->model.size(), 3);

  // With no readable font left, no dialog opens and no step is pushed.
  window->selection.clear();
  for (CTargetItem* target : window->model.targetList)
    if (target->fullName == lostName) window->selection.append(target);
  ASSERT_EQ(window->selection.size(), 1);
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionOverlay_Fonts_triggered, true);
  CTargetSource::setSourceReader(previous);
  EXPECT_FALSE(dialogs.contains("FilterOverlay"));
  EXPECT_EQ(window->undoStack.count(), steps);
  EXPECT_EQ(window->model.size(), 3);
}

TEST_F(OverlayWindowTest, BlurMakesOneFontPerTargetInOneStep) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kStandardSymbols);
  ASSERT_TRUE(windowsupport::readSources(*window, {kSymbols}).isEmpty());
  windowsupport::selectFirst(*window, 1);
  ASSERT_TRUE(window->actionFilterBlur->isEnabled());
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionFilterBlur_triggered, true,
      [](QDialog* dialog) { static_cast<FilterBlur*>(dialog)->sliderRadius->setValue(20); });
  EXPECT_EQ(dialogs, QStringList{"FilterBlur"});
  ASSERT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Blur Filter");
  const QList<CTargetItem*> made = window->model.selectedTargets();
  ASSERT_EQ(made.size(), 1);
  const std::optional<ku::Package> package = made.first()->package();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->style->names.other, "Blur");
  ku::Glyph* alpha = package->font->findGlyph("alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->flags["no_autohinting"]);
  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 1);

  // Cancelled: nothing.
  run(&MainWindow::on_actionFilterBlur_triggered, false);
  EXPECT_EQ(window->model.size(), 1);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
