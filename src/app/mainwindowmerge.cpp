// The main window's Merge Fonts action: the dialog merges the readable
// selected targets, and its result becomes one selected target in one undo
// step.

#include "app/effectrun.h"
#include "appwidgets/zoom.h"
#include "effects/filtermerge.h"

void MainWindow::on_actionMerge_Fonts_triggered() {
  if (selection.size() < 2) return;
  EffectRun run(this, tr("Merge Fonts"));
  if (!run.started()) return;
  // Unreadable targets are named in the log and left out; fewer than two
  // readable fonts leave nothing to merge, and the dialog does not open.
  QList<CTargetItem*> fonts;
  run.sources(selection, &fonts);
  if (fonts.size() < 2) return;
  FilterMerge dialog(fonts, this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted || !dialog.result) return;
  run.begin();
  run.add(*dialog.result);
  run.commit(28);
}
