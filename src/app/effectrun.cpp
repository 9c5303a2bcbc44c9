#include "app/effectrun.h"

#include <QCoreApplication>

#include <algorithm>

#include "appmodel/addtargets.h"
#include "appwidgets/progresswidget.h"
#include "model/programlog.h"

MainWindow::EffectRun::EffectRun(MainWindow* window, const QString& title)
    : window_(window), title_(title), log_(window->log) {
  // Effects may be asked for inside another batch's event passes (reading,
  // converting, another effect): they wait for its end, refused.
  if (window_->batchRunning_) return;
  started_ = true;
  window_->batchRunning_ = true;
  window_->stopRequested = false;
  window_->resetLog();
}

MainWindow::EffectRun::~EffectRun() {
  if (!started_) return;
  endWork();
  window_->batchRunning_ = false;
  // Taken before the error box: the window's refresh clears the flag.
  const bool stopped = window_->stopRequested;
  log_.finish();
  const QString errors = log_.errors();
  // A run that never began (a dialog cancelled) leaves the notes of the
  // last batch as they were, unless it has errors to tell.
  if (!begun_ && errors.isEmpty()) return;
  window_->keepBatchNotes(log_, title_);
  if (!errors.isEmpty()) window_->showErrorBox(title_, errors, desktopFolder(), tr("Kestrel_Effect_Errors_%1.log"));
  // The banner comes after the box, so that its notes link is there when
  // the user is back in the window. Every run that began says what it
  // made, notes or none.
  if (!begun_) return;
  QString text;
  if (stoppedOne_)
    text = tr("%1 stopped after %2 of %3 glyphs").arg(title_).arg(stoppedAt_).arg(stoppedOf_);
  else
    text = committed_ == 0   ? tr("No font made")
           : committed_ == 1 ? tr("One font made")
                             : tr("%1 fonts made").arg(committed_);
  window_->selectorResults->hide();
  // Stopped inside a font, the text says after how many glyphs; between
  // two fonts, the window's banner says it was stopped.
  window_->showBatchBanner(text, stoppedOne_ || log_.noteCount() > 0, stopped && !stoppedOne_);
}

std::vector<effects::Source> MainWindow::EffectRun::sources(const QList<CTargetItem*>& targets,
                                                            QList<CTargetItem*>* kept) {
  std::vector<effects::Source> out;
  for (CTargetItem* target : targets) {
    if (!target) continue;
    std::optional<ku::Package> package = target->package();
    std::string why = package ? effects::unusableFont(*package) : std::string("it cannot be read");
    if (!why.empty()) {
      // A font left out makes nothing: an error of that font.
      log_.beginItem();
      log(tr("Font left out: %1 (%2): %3")
              .arg(target->fullName, target->source.record.path.empty()
                                         ? QStringLiteral("no source file")
                                         : QString::fromStdString(target->source.record.path),
                   QString::fromStdString(why)));
      log_.endItem(target->fullName, true);
      continue;
    }
    out.emplace_back(*package, target->toTarget());
    if (kept) kept->append(target);
  }
  return out;
}

void MainWindow::EffectRun::log(const QString& line) { logLine(line.toStdString()); }

void MainWindow::EffectRun::begin() {
  if (!started_ || working_) return;
  working_ = true;
  begun_ = true;
  window_->stopRequested = false;
  window_->holdInput(true);
  ProgressWidget* overlay = window_->progressWidget;
  overlay->setIcon(QStringLiteral(":/images/factory.png"));
  overlay->setRange(101);  // 0 .. 100 percent
  overlay->setValue(0);
  overlay->setMessage(title_);
  overlay->showProgress(true);
  clock_.start();
}

void MainWindow::EffectRun::showOverlayWhenDue() {
  if (overlayShown_ || !overlayDue(clock_.elapsed())) return;
  overlayShown_ = true;
  ProgressWidget* overlay = window_->progressWidget;
  overlay->setGeometry(0, 0, window_->width(), window_->height());
  overlay->raise();
  overlay->show();
}

bool MainWindow::EffectRun::step(std::size_t item, std::size_t count, int percent, const QString& label) {
  if (!working_) return window_->stopRequested;
  const std::size_t n = std::max<std::size_t>(1, count);
  const int overall = static_cast<int>((std::min(item, n) * 100 + std::clamp(percent, 0, 100)) / n);
  ProgressWidget* overlay = window_->progressWidget;
  overlay->setMessage(label.isEmpty() ? title_ : title_ + QLatin1Char('\n') + label);
  if (overall != overlay->value()) overlay->setValue(overall);
  showOverlayWhenDue();
  QCoreApplication::processEvents();
  return window_->stopRequested;
}

effects::ProgressCallback MainWindow::EffectRun::progress(std::size_t item, std::size_t count, const QString& label) {
  return [this, item, count, label](int, int percent) { return step(item, count, percent, label); };
}

bool MainWindow::EffectRun::stopped() const { return started_ && window_->stopRequested; }

void MainWindow::EffectRun::add(effects::Result result, const QString& label) {
  // The lines logged since the last item were logged while this result was
  // made.
  if (!result.package) {
    if (!result.refusal.empty()) log(QString::fromStdString(result.refusal));
    log_.endItem(label.isEmpty() ? title_ : label, true);
    return;
  }
  if (result.stopped) {
    // Kept as it stands, and said so: most of its glyphs may be missing.
    log(tr("Stopped after %1 of %2 glyphs: the new font holds only the glyphs done").arg(result.made).arg(result.total));
    stoppedOne_ = true;
    stoppedAt_ = result.made;
    stoppedOf_ = result.total;
  }
  add(*result.package);
}

void MainWindow::EffectRun::add(const ku::Package& package) {
  if (!package.style || !package.font) return;
  // The notes are about the new font, under the name it is listed by.
  const QString heading = QString::fromStdString(package.style->names.fullName);
  log_.endItem(heading, false);
  results_.push_back(package);
  resultHeadings_.push_back(heading);
}

bool MainWindow::EffectRun::commit(int code) { return commitReplacing(code, {}); }

bool MainWindow::EffectRun::commitReplacing(int code, const QList<CTargetItem*>& replaced) {
  endWork();
  if (!started_ || results_.empty()) return false;
  window_->storeUndo(code);
  if (!replaced.isEmpty()) window_->model.removeTargets(replaced);
  window_->model.clearSelection();
  window_->packagesToTargets(results_, true, &log_, resultHeadings_);
  committed_ = results_.size();
  results_.clear();
  resultHeadings_.clear();
  return true;
}

void MainWindow::EffectRun::endWork() {
  if (!working_) return;
  working_ = false;
  window_->holdInput(false);
  window_->progressWidget->hide();
  window_->progressWidget->setCallbackValue(-1);
}
