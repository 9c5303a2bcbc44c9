// The Edit menu: each action goes to whoever has the keyboard focus. The
// glyph map's and the preview's paragraphs do their own text editing (with
// their own undo and the system clipboard); otherwise the action works on
// the conversion list, with a clipboard of targets kept by the window, and
// every change of the list is one undo step.

#include <QAction>
#include <QApplication>

#include "app/mainwindow.h"
#include "views/glyphmapwindow.h"
#include "views/viewitems.h"

namespace {

// Change codes of the whole-model undo.
constexpr int kDeleteTargets = 12;
constexpr int kPasteTargets = 14;

// The tile that shows the target in the list, if the view made one.
CTargetItemPanel* tileOf(const CTargetItem* target) {
  return target ? dynamic_cast<CTargetItemPanel*>(target->panel) : nullptr;
}

}  // namespace

void MainWindow::setupEditActions() {
  connect(actionPaste, &QAction::triggered, this, &MainWindow::triggeredPaste);
  connect(actionCut, &QAction::triggered, this, &MainWindow::triggeredCut);
  connect(actionCopy, &QAction::triggered, this, &MainWindow::triggeredCopy);
  connect(actionDelete, &QAction::triggered, this, &MainWindow::triggeredDelete);
  connect(actionBackspace, &QAction::triggered, this, &MainWindow::triggeredBackspace);
  connect(actionSelect_All, &QAction::triggered, this, &MainWindow::triggeredSelectAll);
  connect(listFonts, &CIconViewWidget::deleteClicked, this, &MainWindow::triggeredDelete);
}

MainWindow::EditFocus MainWindow::editFocus() const {
  if (glyphMapWindow->mapHasFocus()) return EditFocus::GlyphMap;
  if (QApplication::focusWidget() == widgetPreview) return EditFocus::Preview;
  return EditFocus::List;
}

bool MainWindow::editParagraph(bool (kuParagraphBlock::*action)(bool), bool glyphMapToo) {
  switch (editFocus()) {
    case EditFocus::GlyphMap:
      if (glyphMapToo) (glyphMapWindow->mapParagraph()->*action)(false);
      return true;
    case EditFocus::Preview:
      (widgetPreview->paragraph().*action)(false);
      return true;
    case EditFocus::List:
      break;
  }
  return false;
}

void MainWindow::triggeredCopy() {
  if (!editParagraph(&kuParagraphBlock::actionCopy, true)) copySelectedTargets();
}

void MainWindow::triggeredCut() {
  if (editFocus() == EditFocus::Preview) {
    widgetPreview->paragraph().actionCut(false);
    return;
  }
  if (selection.isEmpty() || batchRunning_) return;
  // With the glyph map focused this copies the map's text, and the targets
  // still go: the command is the list's as much as the map's.
  triggeredCopy();
  deleteSelectedTargets();
}

void MainWindow::triggeredPaste() {
  if (editFocus() == EditFocus::Preview) {
    widgetPreview->paragraph().actionPaste(false);
    return;
  }
  pasteTargets();
}

void MainWindow::triggeredDelete() {
  if (!editParagraph(&kuParagraphBlock::actionDelete, false)) deleteSelectedTargets();
}

void MainWindow::triggeredBackspace() {
  if (!editParagraph(&kuParagraphBlock::actionBackspace, false)) deleteSelectedTargets();
}

void MainWindow::triggeredSelectAll() {
  if (editParagraph(&kuParagraphBlock::actionSelectAll, true)) return;
  listFonts->selectAll();
  listFonts->update();
}

void MainWindow::triggeredUndo() {
  if (editParagraph(&kuParagraphBlock::actionUndo, false)) return;
  if (!batchRunning_ && undoStack.canUndo()) undoStack.undo();
}

void MainWindow::triggeredRedo() {
  if (editParagraph(&kuParagraphBlock::actionRedo, false)) return;
  if (!batchRunning_ && undoStack.canRedo()) undoStack.redo();
}

void MainWindow::deleteSelectedPackages() { deleteSelectedTargets(); }

void MainWindow::on_actionSelect_Family_triggered() {
  bool any = false;
  for (const CTargetItem* target : QList<CTargetItem*>(selection))
    if (CTargetItemPanel* tile = tileOf(target); tile && tile->group && tile->group->family) {
      tile->group->family->selectAll();
      any = true;
    }
  if (any) targetSelectionChanged();
}

void MainWindow::on_actionSelect_Styling_Group_triggered() {
  bool any = false;
  for (const CTargetItem* target : QList<CTargetItem*>(selection))
    if (CTargetItemPanel* tile = tileOf(target); tile && tile->group) {
      tile->group->selectAll();
      any = true;
    }
  if (any) targetSelectionChanged();
}

void MainWindow::copySelectedTargets() {
  // A disabled Copy (nothing selected) keeps what the clipboard holds.
  if (selection.isEmpty()) return;
  clipboard.clear();
  for (const CTargetItem* target : selection) {
    if (!target) continue;
    CTargetItem copy(*target);
    // The tile belongs to the view's current tree, which a rebuild frees;
    // the clipboard outlives it.
    copy.panel = nullptr;
    clipboard.append(copy);
  }
}

void MainWindow::deleteSelectedTargets() {
  if (batchRunning_ || model.selectedCount() == 0) return;
  storeUndo(kDeleteTargets);
  model.removeSelected();
  targetModelChanged(true, true, true);
}

void MainWindow::pasteTargets() {
  if (batchRunning_ || clipboard.isEmpty()) return;
  storeUndo(kPasteTargets);
  listFonts->deselect();
  for (const CTargetItem& entry : clipboard) {
    CTargetItem* copy = model.addCopy(entry);
    copy->panel = nullptr;
    copy->selected = true;
  }
  // The pasted targets are the new selection; the view's old one is not
  // stored over it.
  targetModelChanged(true, true, false);
}
