// The main window's reading of sources: file and folder dialogs, drops, the
// command line and open events all end in one batch that reads each file
// through the loader and turns what it read into targets under one undo step.

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "app/batchguard.h"
#include "app/mainwindow.h"
#include "appmodel/addtargets.h"
#include "appmodel/sourcewalk.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "layout/layoutassertexception.h"
#include "model/programlog.h"
#include "otcore/exception.h"

namespace {

// The engine reads paths as bytes, as the file system stores them.
std::string enginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void MainWindow::holdInput(bool hold) {
  if (hold == inputHeld_) return;
  inputHeld_ = hold;
  if (hold) {
    focusBeforeHold_ = QApplication::focusWidget();
    // Disabled widgets take no clicks, keys or drops, and the shortcuts of
    // their actions do not fire; the overlay is a sibling and stays live.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child == progressWidget || !child->isEnabled()) continue;
      child->setEnabled(false);
      heldWidgets_.append(child);
    }
    // The actions the window itself carries answer their shortcuts anywhere
    // in it.
    for (QAction* action : actions()) {
      if (!action->isEnabled()) continue;
      action->setEnabled(false);
      heldActions_.append(action);
    }
    return;
  }
  for (const QPointer<QWidget>& child : std::as_const(heldWidgets_))
    if (child) child->setEnabled(true);
  for (const QPointer<QAction>& action : std::as_const(heldActions_))
    if (action) action->setEnabled(true);
  heldWidgets_.clear();
  heldActions_.clear();
  if (focusBeforeHold_ && focusBeforeHold_->isEnabled() && focusBeforeHold_->isVisible()) focusBeforeHold_->setFocus();
  focusBeforeHold_.clear();
  updateActions();
}

void MainWindow::on_actionAdd_Font_Files_triggered() {
  if (batchRunning_) return;
  QFileDialog dialog(this, tr("Add Files"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setNameFilter(
      tr("Fonts (*.ttf *.otf *.pfb *.pfa *.ufo *.svg *.woff *.mwf *.ttc *.txt *.zip *);;OpenType fonts (*.ttf "
         "*.ttc *.otf);;PostScript Type 1 fonts (*.pfb *.pfa);;Web fonts (*.woff);;UFO fonts (*.ufo);;Marwick "
         "fonts (*.mwf);;SVG fonts (*.svg);;Zip archives (*.zip);;All files (*)"));
  if (dialog.exec()) addSourcePaths(dialog.selectedFiles());
}

void MainWindow::on_actionAdd_Folder_triggered() {
  if (batchRunning_) return;
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setViewMode(QFileDialog::Detail);
  if (dialog.exec()) addSourcePaths(dialog.selectedFiles());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A running batch takes no drop: the pointer says so at once.
  if (!event->mimeData()->hasUrls() || batchRunning_) return;
  event->setDropAction(event->proposedAction());
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  if (batchRunning_) {
    event->ignore();
    return;
  }
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    qDebug() << "url: " << url;
    // Only files on this machine: a remote address is never fetched.
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  event->setDropAction(event->proposedAction());
  event->accept();
  if (!paths.isEmpty()) addSourcePaths(paths);
}

void MainWindow::addSourcePaths(const QStringList& paths) {
  if (batchRunning_) return;
  BatchGuard batch(this);
  // One walk over the folders serves the progress count and the reading.
  const SourceWalk walk = walkSources(paths);
  const int steps = countSourceFiles(walk);
  io::Parser loader;
  resetLog();
  showProgress(steps, false);
  loader.setTemporaryFolder(enginePath(QDir::tempPath() + QLatin1Char('/')));
  // A long file (a collection of large faces) keeps the window live and
  // the stop button working between its faces.
  loader.setFaceCallback([this] { return readingPulse(); });
  storeUndo(13);
  BatchLog batchLog(log);
  readingLog_ = &batchLog;
  walkSourcePaths(walk, &loader);
  const int added = static_cast<int>(loader.packages().size());
  packagesToTargets(loader.packages(), false);
  // The targets hold their fonts through the package cache now: what it
  // evicted goes when the batch ends.
  loader.clear();
  readingLog_ = nullptr;
  batchLog.finish();
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
  // The log is the user's to read and close: the batch ends first.
  batch.release();
  endReadingBatch(batchLog, added);
}

void MainWindow::endReadingBatch(const BatchLog& batchLog, int added) {
  keepBatchNotes(batchLog, tr("reading"));
  showReadingErrors(batchLog.errors());
  if (batchLog.noteCount() > 0) {
    // The results link belongs to a conversion's banner.
    selectorResults->hide();
    showBanner(added == 1 ? tr("One font added: ") : tr("%1 fonts added: ").arg(added), Qt::black, 10, 2);
  }
}

bool MainWindow::readingPulse() {
  // Events are the GUI thread's; a reader working elsewhere only learns
  // the stop flag.
  if (QThread::currentThread() != thread()) return stopRequested;
  if (!progressWidget->isVisible() && batchClock_.isValid() && batchClock_.elapsed() >= kForcedOverlayMs)
    showOverlayNow();
  QCoreApplication::processEvents();
  return stopRequested;
}

int MainWindow::countSourceFiles(const QStringList& paths) const { return countSourceFiles(walkSources(paths)); }

int MainWindow::countSourceFiles(const SourceWalk& walk) const {
  int count = 0;
  for (const QString& file : walk.files)
    if (canonicalSuffix(file).compare(QLatin1String("vlm"), Qt::CaseInsensitive) != 0) ++count;
  return count;
}

void MainWindow::walkSourcePaths(const SourceWalk& walk, io::Parser* loader) {
  for (const SourceWalk::Link& link : walk.skippedLinks)
    logLine("Note: the link " + enginePath(link.path) + " is not followed: it leads to " + enginePath(link.target) +
            ", which is read already");
  for (const QString& file : walk.files) {
    if (readingPulse()) return;
    if (addSourceFile(file, loader)) addRecentFile(file);
  }
}

bool MainWindow::addSourceFile(const QString& path, io::Parser* loader) {
  // Alone (an open event), a file is a batch of its own.
  if (!loader && batchRunning_) return false;
  std::optional<BatchGuard> batch;
  if (!loader) {
    batch.emplace(this);
    showProgress(1, false);
  }

  const QString canonical = QFileInfo(path).canonicalFilePath();
  progressWidget->setMessage(tr("Adding font:\n%1").arg(QFileInfo(path).fileName()));
  progressWidget->setValue(progressCount++);
  if (readingPulse()) return false;

  const std::string bytes = enginePath(canonical);
  const QFileInfo info(canonical);
  if (canonical.isEmpty() || (!info.isDir() && !info.isReadable())) return false;

  if (const CTargetItem* found = findTargetForSource(canonical)) {
    // Already listed: a copy shares the cached font, nothing is read again.
    if (!loader) storeUndo(13);
    model.addCopy(*found);
    if (!loader) targetModelChanged(true, true, true);
    return true;
  }

  std::optional<io::Parser> single;
  std::optional<BatchLog> singleLog;
  io::Parser* reader = loader;
  BatchLog* items = readingLog_;
  if (loader) {
    loader->setFileName(bytes);
  } else {
    reader = &single.emplace(bytes);
    reader->setTemporaryFolder(enginePath(QDir::tempPath() + QLatin1Char('/')));
    resetLog();
    reader->setFaceCallback([this] { return readingPulse(); });
    items = &singleLog.emplace(log);
  }

  if (items) items->beginItem();
  bool ok = false;
  try {
    ok = reader->parse(&importOptions);
    if (!ok) logLine("File cannot be opened: " + bytes);
  } catch (const LayoutAssertException& e) {
    logLine("Layout parsing exception: " + e.text() + " -- " + std::to_string(e.number()));
  } catch (const ot::Exception& e) {
    logLine("OpenType parsing error: " + std::to_string(e.code));
  } catch (...) {
    logLine("Kestrel couldn't open this file: " + bytes);
  }
  if (items) items->endItem(canonical, !ok);

  if (loader) return ok;
  const int added = static_cast<int>(reader->packages().size());
  if (ok && added > 0) {
    storeUndo(13);
    readingLog_ = items;
    packagesToTargets(reader->packages(), false);
    readingLog_ = nullptr;
    addRecentFile(canonical);
  }
  single.reset();
  singleLog->finish();
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
  batch.reset();
  endReadingBatch(*singleLog, added);
  return ok;
}

CTargetItem* MainWindow::findTargetForSource(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  // File names are case-sensitive here: DejaVuSans.ttf and dejavusans.ttf
  // are two files, so the comparison is exact.
  return model.findTargetForSource(QFileInfo(path).canonicalFilePath());
}

void MainWindow::packagesToTargets(const std::vector<ku::Package>& packages, bool select) {
  // Inside a reading batch (its input held) the window stays live while
  // many faces are prepared.
  std::function<void()> pulse;
  if (readingLog_) pulse = [this] { readingPulse(); };
  ::packagesToTargets(model, &importOptions, packages, select, pulse);
  targetModelChanged(true, true, !select);
}

void MainWindow::showProgress(int steps, bool force) {
  progressCount = 0;
  stopRequested = false;
  // A short batch that takes long after all shows the overlay then.
  batchClock_.start();
  progressWidget->setRange(steps);
  if (steps <= 4 && !force) return;
  showOverlayNow();
}

void MainWindow::showOverlayNow() {
  progressWidget->setGeometry(0, 0, width(), height());
  progressWidget->setWindowFlags(progressWidget->windowFlags() | Qt::WindowStaysOnTopHint);
  progressWidget->raise();
  progressWidget->show();
}

void MainWindow::resetLog() {
  log.str(std::string());
  log.clear();
  programLog = &log;
}

void MainWindow::keepBatchNotes(const BatchLog& batchLog, const QString& operation) {
  batchNotes = batchLog.notes();
  batchNotesOperation = operation;
  const int count = batchLog.noteCount();
  selectorNotes->setText(count == 1 ? tr("1 note") : tr("%1 notes").arg(count));
  selectorNotes->setVisible(count > 0);
}

void MainWindow::showBatchNotes() {
  if (batchNotes.isEmpty()) return;
  DlgLog dialog(batchNotesOperation, batchNotes, this);
  dialog.showAsNotes(batchNotesOperation);
  dialog.proposedPath = QDir(desktopFolder()).filePath(
      tr("Kestrel_Notes_%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))));
  zoomWidgetTree(&dialog);
  dialog.exec();
}

void MainWindow::showReadingErrors(const QString& text) {
  if (text.isEmpty()) return;
  const QString folder = desktopFolder();
  const QString name =
      tr("Kestrel_Reading_Errors_%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
  DlgLog dialog(tr("reading"), text, this);
  dialog.proposedPath = QDir(folder).filePath(name);
  zoomWidgetTree(&dialog);
  dialog.exec();
}
