// The main window's Blend Fonts action: the first two selected targets go to
// the blend dialog, and the blended font becomes a selected target in one
// undo step.

#include "app/effectrun.h"
#include "appwidgets/zoom.h"
#include "effects/filterblend.h"

void MainWindow::on_actionBlend_Fonts_triggered() {
  if (selection.size() < 2) return;
  EffectRun run(this, ModelChangeCommand::changeText(26));
  if (!run.started()) return;
  // An unreadable target is named in the log and left out; the blend needs
  // both fonts, so without them the dialog does not open.
  QList<CTargetItem*> targets;
  run.sources(selection.mid(0, 2), &targets);
  if (targets.size() < 2) return;
  FilterBlend dialog(targets[0], targets[1], this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted || !dialog.result) return;
  run.begin();
  // The target's package shares the dialog's style and font.
  run.add(ku::Package(*dialog.result));
  run.commit(26);
}
