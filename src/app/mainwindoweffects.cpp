// The main window's effects: each action makes new fonts from the selected
// targets through the effects engine (in a dialog where the effect has one)
// and adds them as selected targets in one undo step; Auto Kerning puts
// kerned copies in the place of the targets it processed.

// Before any Qt header: the curve code has a member named emit, Qt's macro.
#include "outline/autokerner.h"

#include <QCoreApplication>
#include <QDateTime>

#include "app/effectrun.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "effectcore/outlineeffects.h"
#include "effectcore/styles.h"
#include "effectcore/perspective.h"
#include "effects/filterparameter.h"
#include "effects/filterperspective.h"
#include "model/font.h"
#include "model/style.h"

void MainWindow::on_actionGenerate_Styles_triggered() {
  if (selection.isEmpty()) return;
  EffectRun run(this, tr("Generate Styles"));
  if (!run.started()) return;
  // Only the first selected target counts: its group's missing members.
  std::vector<effects::Source> sources = run.sources({selection.first()});
  if (sources.empty()) return;
  const std::vector<effects::StyleVariant> variants = effects::missingStyles(sources.front().target.link);
  if (variants.empty()) return;
  run.begin();
  for (std::size_t i = 0; i < variants.size() && !run.stopped(); ++i)
    run.add(effects::generateStyleVariant(sources.front(), variants[i], run.progress(i, variants.size())));
  run.commit(41);
}

void MainWindow::on_actionAuto_Kerning_triggered() {
  if (selection.isEmpty() || kernPairs.empty()) return;
  EffectRun run(this, tr("Auto Kerning"));
  if (!run.started()) return;
  QList<CTargetItem*> targets;
  const std::vector<effects::Source> sources = run.sources(selection, &targets);
  if (sources.empty()) return;
  run.begin();
  // Only the targets whose kerned copy was made leave the list: a stop keeps
  // the ones not reached.
  QList<CTargetItem*> processed;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const QString label = targets[static_cast<qsizetype>(i)]->fullName;
    if (run.step(i, sources.size(), 0, label)) break;
    const effects::Source& source = sources[i];
    // The copy shares the glyph objects; its features, kerning and raw
    // tables are its own, so the source keeps its kerning.
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
    *style = *source.package.style;
    effects::applyTarget(*style, source.target);
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font(*source.package.font));
    ku::Package kerned(style.get(), font.get());
    bool stopped = false;
    const effects::ProgressCallback progress = run.progress(i, sources.size(), label);
    outline::autoKernFont(kerned, kernPairs, outline::AutoKerner::Options{},
                          [&](int stage, int percent) { return stopped = progress(stage, percent); });
    if (stopped) break;
    run.add(kerned);
    processed.append(targets[static_cast<qsizetype>(i)]);
  }
  run.commitReplacing(42, processed);
}

void MainWindow::applyParameterFilter(int kind, int code) {
  if (selection.isEmpty()) return;
  EffectRun run(this, ModelChangeCommand::changeText(code));
  if (!run.started()) return;
  QList<CTargetItem*> targets;
  const std::vector<effects::Source> sources = run.sources(selection, &targets);
  if (sources.empty()) return;
  FilterParameter dialog(&sources.front().package, kind, this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  run.begin();
  // One seed per run: Distort jitters each glyph the same whatever the
  // number of worker threads.
  const auto seed = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
  for (std::size_t i = 0; i < sources.size() && !run.stopped(); ++i) {
    const QString label = targets[static_cast<qsizetype>(i)]->fullName;
    run.add(effects::applyOutlineEffect(sources[i], kind, dialog.sliderValue(), seed,
                                        run.progress(i, sources.size(), label)),
            label);
  }
  run.commit(code);
}

void MainWindow::on_actionFilterSmooth_triggered() { applyParameterFilter(effects::kSmooth, 35); }
void MainWindow::on_actionFilterRound_triggered() { applyParameterFilter(effects::kRound, 36); }
void MainWindow::on_actionFilterSharp_triggered() { applyParameterFilter(effects::kSharp, 39); }
void MainWindow::on_actionFilterBold_triggered() { applyParameterFilter(effects::kWeight, 32); }
void MainWindow::on_actionFilterOutline_triggered() { applyParameterFilter(effects::kOutline, 37); }
void MainWindow::on_actionFilterTransform_triggered() { applyParameterFilter(effects::kWidth, 31); }
void MainWindow::on_actionFilterSlant_triggered() { applyParameterFilter(effects::kSlant, 38); }
void MainWindow::on_actionFilterTracking_triggered() { applyParameterFilter(effects::kTracking, 34); }
void MainWindow::on_actionFilterDistort_triggered() { applyParameterFilter(effects::kDistort, 40); }

void MainWindow::on_actionFilterPerspective_triggered() {
  if (selection.isEmpty()) return;
  EffectRun run(this, ModelChangeCommand::changeText(30));
  if (!run.started()) return;
  QList<CTargetItem*> targets;
  const std::vector<effects::Source> sources = run.sources(selection, &targets);
  if (sources.empty()) return;
  FilterPerspective dialog(targets.first(), this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  run.begin();
  for (std::size_t i = 0; i < sources.size() && !run.stopped(); ++i) {
    const QString label = targets[static_cast<qsizetype>(i)]->fullName;
    run.add(effects::perspectiveFont(sources[i], dialog.transform(), run.progress(i, sources.size(), label)), label);
  }
  run.commit(30);
}
