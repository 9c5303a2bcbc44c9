// The main window's Overlay Fonts and Blur actions: each runs its dialog on
// the readable selected targets and adds what it made as a selected target
// in one undo step.

#include <QCoreApplication>

#include "app/effectrun.h"
#include "appwidgets/zoom.h"
#include "effectcore/blureffect.h"
#include "effects/filterblur.h"
#include "effects/filteroverlay.h"

void MainWindow::on_actionOverlay_Fonts_triggered() {
  if (selection.isEmpty()) return;
  EffectRun run(this, tr("Overlay Fonts"));
  if (!run.started()) return;
  // Unreadable targets are named in the log and left out; without a
  // readable one the dialog does not open.
  QList<CTargetItem*> layers;
  run.sources(selection, &layers);
  if (layers.isEmpty()) return;
  FilterOverlay dialog(layers, this);
  zoomWidgetTree(&dialog);
  // A result the user did not accept goes with the dialog.
  if (dialog.exec() != QDialog::Accepted || !dialog.result) return;
  run.begin();
  run.add(*dialog.result);
  run.commit(27);
}

void MainWindow::on_actionFilterBlur_triggered() {
  if (selection.isEmpty()) return;
  EffectRun run(this, tr("Blur Filter"));
  if (!run.started()) return;
  QList<CTargetItem*> targets;
  const std::vector<effects::Source> sources = run.sources(selection, &targets);
  if (sources.empty()) return;
  // The dialog shows the first font; its settings serve every font.
  FilterBlur dialog(&sources.front().package, this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const double radius = dialog.radius();
  const int brightness = static_cast<int>(dialog.brightness());
  run.begin();
  for (std::size_t i = 0; i < sources.size() && !run.stopped(); ++i) {
    const QString label = targets[static_cast<qsizetype>(i)]->fullName;
    run.add(effects::applyBlurEffect(sources[i], radius, brightness, run.progress(i, sources.size(), label)), label);
  }
  run.commit(29);
}
