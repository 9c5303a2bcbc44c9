#include "app/effectrun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "appmodel/addtargets.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "model/programlog.h"

MainWindow::EffectRun::EffectRun(MainWindow* window, const QString& title) : window_(window), title_(title) {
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
  const QString text = QString::fromStdString(window_->log.str());
  if (text.isEmpty()) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  DlgLog dialog(title_, text, window_);
  dialog.proposedPath = QDir(folder).filePath(
      tr("Kestrel_Effect_Errors_%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))));
  zoomWidgetTree(&dialog);
  dialog.exec();
}

std::vector<effects::Source> MainWindow::EffectRun::sources(const QList<CTargetItem*>& targets,
                                                            QList<CTargetItem*>* kept) {
  std::vector<effects::Source> out;
  for (CTargetItem* target : targets) {
    if (!target) continue;
    std::optional<ku::Package> package = target->package();
    std::string why = package ? effects::unusableFont(*package) : std::string("it cannot be read");
    if (!why.empty()) {
      log(tr("Font left out: %1 (%2): %3")
              .arg(target->fullName, target->source.record.path.empty()
                                         ? QStringLiteral("no source file")
                                         : QString::fromStdString(target->source.record.path),
                   QString::fromStdString(why)));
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
  if (result.package) {
    results_.push_back(*result.package);
  } else if (!result.refusal.empty()) {
    log(label.isEmpty() ? QString::fromStdString(result.refusal)
                        : tr("%1: %2").arg(label, QString::fromStdString(result.refusal)));
  }
}

void MainWindow::EffectRun::add(const ku::Package& package) {
  if (package.style && package.font) results_.push_back(package);
}

bool MainWindow::EffectRun::commit(int code) { return commitReplacing(code, {}); }

bool MainWindow::EffectRun::commitReplacing(int code, const QList<CTargetItem*>& replaced) {
  endWork();
  if (!started_ || results_.empty()) return false;
  window_->storeUndo(code);
  if (!replaced.isEmpty()) window_->model.removeTargets(replaced);
  window_->model.clearSelection();
  window_->packagesToTargets(results_, true);
  results_.clear();
  return true;
}

void MainWindow::EffectRun::endWork() {
  if (!working_) return;
  working_ = false;
  window_->holdInput(false);
  window_->progressWidget->hide();
  window_->progressWidget->setCallbackValue(-1);
}
