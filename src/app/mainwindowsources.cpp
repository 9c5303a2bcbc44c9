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
#include <QUrl>

#include "app/batchguard.h"
#include "app/mainwindow.h"
#include "app/model/addtargets.h"
#include "app/model/sourcewalk.h"
#include "app/widgets/dlglog.h"
#include "app/widgets/progresswidget.h"
#include "app/widgets/zoom.h"
#include "layout/layoutassertexception.h"
#include "model/programlog.h"
#include "opentype/core/exception.h"

namespace {

// The engine reads paths as bytes, as the file system stores them.
std::string enginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!batchRunning_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* widget = qobject_cast<QWidget*>(watched);
      const bool onOverlay = widget && (widget == progressWidget || progressWidget->isAncestorOf(widget));
      return !onOverlay;
    }
    default:
      return false;
  }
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
  if (!event->mimeData()->hasUrls()) return;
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
  const int steps = countSourceFiles(paths);
  io::Parser loader;
  resetLog();
  showProgress(steps, false);
  loader.setTemporaryFolder(enginePath(QDir::tempPath() + QLatin1Char('/')));
  storeUndo(13);
  walkSourcePaths(paths, &loader);
  packagesToTargets(loader.packages(), false);
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
  // The log is the user's to read and close: the batch, which swallows
  // every key and click off the overlay, ends first.
  batch.release();
  showReadingErrors();
}

int MainWindow::countSourceFiles(const QStringList& paths) const {
  int count = 0;
  for (const QString& file : walkSources(paths).files)
    if (canonicalSuffix(file).compare(QLatin1String("vlm"), Qt::CaseInsensitive) != 0) ++count;
  return count;
}

void MainWindow::walkSourcePaths(const QStringList& paths, io::Parser* loader) {
  const SourceWalk walk = walkSources(paths);
  for (const SourceWalk::Link& link : walk.skippedLinks)
    logLine("Note: the link " + enginePath(link.path) + " is not followed: it leads to " + enginePath(link.target) +
            ", which is read already");
  for (const QString& file : walk.files) {
    QCoreApplication::processEvents();
    if (stopRequested) return;
    if (addSourceFile(file, loader)) addRecentFile(file);
  }
}

bool MainWindow::addSourceFile(const QString& path, io::Parser* loader) {
  // Alone (an open event), a file is a batch of its own.
  if (!loader && batchRunning_) return false;
  std::optional<BatchGuard> batch;
  if (!loader) batch.emplace(this);

  const QString canonical = QFileInfo(path).canonicalFilePath();
  progressWidget->setMessage(tr("Adding font:\n%1").arg(QFileInfo(path).fileName()));
  progressWidget->setValue(progressCount++);
  QCoreApplication::processEvents();
  if (stopRequested) return false;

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
  io::Parser* reader = loader;
  if (loader) {
    loader->setFileName(bytes);
  } else {
    reader = &single.emplace(bytes);
    reader->setTemporaryFolder(enginePath(QDir::tempPath() + QLatin1Char('/')));
    resetLog();
  }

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

  if (loader) return ok;
  if (ok && !reader->packages().empty()) {
    storeUndo(13);
    packagesToTargets(reader->packages(), false);
    addRecentFile(canonical);
  }
  single.reset();
  batch.reset();
  showReadingErrors();
  return ok;
}

CTargetItem* MainWindow::findTargetForSource(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  // File names are case-sensitive here: DejaVuSans.ttf and dejavusans.ttf
  // are two files, so the comparison is exact.
  return model.findTargetForSource(QFileInfo(path).canonicalFilePath());
}

void MainWindow::packagesToTargets(const std::vector<ku::Package>& packages, bool select) {
  ::packagesToTargets(model, &importOptions, packages, select);
  targetModelChanged(true, true, !select);
}

void MainWindow::showProgress(int steps, bool force) {
  progressCount = 0;
  stopRequested = false;
  if (steps <= 4 && !force) return;
  progressWidget->setRange(steps);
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

void MainWindow::showReadingErrors() {
  const QString text = QString::fromStdString(log.str());
  if (text.isEmpty()) return;
  const QString folder = desktopFolder();
  const QString name =
      tr("Kestrel_Reading_Errors_%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
  DlgLog dialog(tr("reading"), text, this);
  dialog.proposedPath = QDir(folder).filePath(name);
  zoomWidgetTree(&dialog);
  dialog.exec();
}
