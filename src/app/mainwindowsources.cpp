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
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <thread>

#include "app/batchguard.h"
#include "app/mainwindow.h"
#include "appmodel/addtargets.h"
#include "appmodel/logcategory.h"
#include "appmodel/sourcewalk.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "layout/layoutassertexception.h"
#include "model/programlog.h"
#include "opentype/sfnt/collection.h"
#include "otcore/exception.h"

namespace {

// The engine reads paths as bytes, as the file system stores them.
std::string enginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The faces a collection file holds by its header; 0 for any other file.
int collectionFaces(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  const ot::FaceLocation header = ot::locateFace(in, 0);
  return header.isCollection ? static_cast<int>(std::min<std::uint32_t>(header.faceCount, 4096)) : 0;
}

}  // namespace

void MainWindow::holdInput(bool hold) {
  if (hold == inputHeld_) return;
  inputHeld_ = hold;
  if (hold) {
    // A popup still open (a list of a dialog that has just closed) holds
    // the pointer: the first click on stop would only close it.
    while (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      if (QApplication::activePopupWidget() == popup) break;
    }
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
  if (dialog.exec()) startAfterDialog([this, paths = dialog.selectedFiles()] { addSourcePaths(paths); });
}

void MainWindow::on_actionAdd_Folder_triggered() {
  if (batchRunning_) return;
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setViewMode(QFileDialog::Detail);
  if (dialog.exec()) startAfterDialog([this, paths = dialog.selectedFiles()] { addSourcePaths(paths); });
}

void MainWindow::startAfterDialog(std::function<void()> batch) {
  // The slot that ran the dialog returns first: the dialog and the lists
  // it opened go, and their windows leave the screen, before the batch
  // keeps the event loop in passes of its own.
  QTimer::singleShot(0, this, std::move(batch));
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
    qCDebug(lcApp) << "url: " << url;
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
  showReadingProgress(steps);
  loader.setTemporaryFolder(enginePath(QDir::tempPath() + QLatin1Char('/')));
  // A long file (a collection of large faces) ends early on a stop, after
  // the face being read.
  loader.setFaceCallback([this, &loader] { return faceRead(loader); });
  storeUndo(13);
  BatchLog batchLog(log);
  beginReadingItems(loader);
  readingLog_ = &batchLog;
  readingPrepared_ = 0;
  readingTargets_ = 0;
  try {
    walkSourcePaths(walk, &loader);
  } catch (...) {
    // The targets made so far are listed, under this batch's undo step.
    targetModelChanged(true, true, true);
    throw;
  }
  // The last file's fonts: those of the files before it became targets as
  // each file was read, so that a stop leaves little to do.
  targetsFromRead(loader);
  const int added = static_cast<int>(readingTargets_);
  targetModelChanged(true, true, true);
  // What the batch freed (the fonts the package cache let go of) goes back
  // to the system, on the release thread: it takes a while after a long read.
  readingRelease_.release({}, true);
  readingLog_ = nullptr;
  batchLog.finish();
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
  // The log is the user's to read and close: the batch ends first.
  batch.release(false);
  endReadingBatch(batchLog, added);
}

void MainWindow::endReadingBatch(const BatchLog& batchLog, int read) {
  // Files listed already were copied, not read: they are added too.
  const int added = read + readingCopies_;
  // Taken before the error box: the window's refresh clears the flag once
  // the overlay is gone.
  const bool stopped = stopRequested;
  keepBatchNotes(batchLog, tr("reading"));
  showReadingErrors(batchLog.errors());
  // Every batch says what it did, with or without notes to show.
  const QString text = added == 0   ? tr("No font added")
                       : added == 1 ? tr("One font added")
                                    : tr("%1 fonts added").arg(added);
  // The results link belongs to a conversion's banner.
  selectorResults->hide();
  showBatchBanner(text, batchLog.noteCount() > 0, stopped);
}

void MainWindow::showBatchBanner(const QString& text, bool notes, bool stopped) {
  // A batch the user stopped (or ended by closing the window) says so
  // before what it got done.
  QString banner = stopped ? tr("Stopped: %1").arg(text) : text;
  // The colon leads to the links beside the banner: the results, the notes.
  if (notes || !selectorResults->isHidden()) banner += QStringLiteral(": ");
  showBanner(banner, Qt::black, 10, 2);
}

bool MainWindow::readingPulse() {
  // Events are the GUI thread's; a reader working elsewhere only learns
  // the stop flag.
  if (QThread::currentThread() != thread()) return stopRequested;
  if (!progressWidget->isVisible() && batchClock_.isValid() && batchClock_.elapsed() >= kForcedOverlayMs)
    showOverlayNow();
  if (fileFaces_ > 0) {
    // Each face counts twice: read, then prepared.
    const int done = std::min(fileStepsDone_.load(), 2 * fileFaces_);
    const int value = (progressCount - 1) * kFileUnits + done * kFileUnits / (2 * fileFaces_);
    if (value > progressWidget->value()) progressWidget->setValue(value);
  }
  QCoreApplication::processEvents();
  return stopRequested;
}

bool MainWindow::faceRead(io::Parser& reader) {
  ++fileStepsDone_;
  // In a collection each face is whole once the next one is read: it is
  // prepared then, so that a stop between faces leaves only the last one
  // to prepare.
  if (fileFaces_ > 0) prepareRead(reader, reader.packages().size() - 1);
  return readingPulse();
}

void MainWindow::prepareRead(io::Parser& reader, std::size_t end) {
  const std::vector<ku::Package>& read = reader.packages();
  for (; readingPrepared_ < std::min(end, read.size()); ++readingPrepared_) {
    ku::Package package = read[readingPrepared_];
    prepareForConversion(package);
    ++fileStepsDone_;
  }
}

void MainWindow::runReadingWork(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  // The window stays live meanwhile; its input is held, so nothing but the
  // overlay, repaints and window moves happens here.
  while (!done) {
    readingPulse();
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void MainWindow::showReadingProgress(int steps) {
  showProgress(steps, false);
  progressWidget->setRange(std::max(steps, 1) * kFileUnits + 1);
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
    logLine(link.symbolic ? "Note: the link " + enginePath(link.path) + " is not followed: it leads to " +
                                enginePath(link.target) + ", which is read already"
                          : "Note: " + enginePath(link.path) + " is not read: it is another name of " +
                                enginePath(link.target) + ", which is read already");
  for (const QString& file : walk.files) {
    if (readingPulse()) return;
    if (addSourceFile(file, loader)) addRecentFile(file);
    // Each file's fonts become targets (shown at the batch's end) before
    // the next file is read: a stop then leaves at most one file's.
    if (loader && !stopRequested) targetsFromRead(*loader);
  }
}

bool MainWindow::addSourceFile(const QString& path, io::Parser* loader) {
  // Alone (an open event), a file is a batch of its own.
  if (!loader && batchRunning_) return false;
  std::optional<BatchGuard> batch;
  if (!loader) {
    batch.emplace(this);
    showReadingProgress(1);
    readingCopies_ = 0;
  }
  // Alone, a file that is not read (stopped, unreadable, listed already)
  // ends its batch here, with its banner.
  const auto endUnread = [&](bool result) {
    if (loader) return result;
    progressWidget->hide();
    progressWidget->setCallbackValue(-1);
    batch.reset();
    resetLog();
    BatchLog none(log);
    none.finish();
    endReadingBatch(none, 0);
    return result;
  };

  const QString canonical = QFileInfo(path).canonicalFilePath();
  progressWidget->setMessage(tr("Adding font:\n%1").arg(QFileInfo(path).fileName()));
  progressWidget->setValue(progressCount++ * kFileUnits);
  if (readingPulse()) return endUnread(false);

  const std::string bytes = enginePath(canonical);
  const QFileInfo info(canonical);
  if (canonical.isEmpty() || (!info.isDir() && !info.isReadable())) return endUnread(false);

  if (const CTargetItem* found = findTargetForSource(canonical)) {
    // Already listed: a copy shares the cached font, nothing is read again.
    if (!loader) storeUndo(13);
    model.addCopy(*found);
    if (!loader) targetModelChanged(true, true, true);
    ++readingCopies_;
    return endUnread(true);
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
    reader->setFaceCallback([this, reader] { return faceRead(*reader); });
    items = &singleLog.emplace(log);
    readingPrepared_ = 0;
  }

  // Alone, the file reports its parts to its own log.
  if (!loader) {
    beginReadingItems(*reader);
    readingLog_ = items;
  }
  if (items) items->beginItem();
  bool ok = false;
  bool thrown = false;
  fileFaces_ = collectionFaces(bytes);
  fileStepsDone_ = 0;
  const auto read = [&](const std::function<bool()>& parse) {
    runReadingWork([&] {
      // The fonts the files before let go of are freed first: a long read
      // holds no more than one file's fonts beside the package cache.
      if (loader) readingRelease_.wait();
      try {
        ok = parse() || ok;
      } catch (const LayoutAssertException& e) {
        thrown = true;
        logLine("Layout parsing exception: " + e.text() + " -- " + std::to_string(e.number()));
      } catch (const ot::Exception& e) {
        thrown = true;
        logLine("OpenType parsing error: " + std::to_string(e.code));
      } catch (...) {
        thrown = true;
        logLine("Kestrel couldn't open this file: " + bytes);
      }
      // Prepared with the file, not all at the batch's end: a stop then
      // leaves nothing long to do, and what was read before it is ready.
      prepareRead(*reader, reader->packages().size());
    });
  };
  if (loader && fileFaces_ > 1 && fileFaces_ <= static_cast<int>(io::Parser::kMaxCollectionFaces) &&
      canonicalSuffix(canonical).compare(QLatin1String("ttc"), Qt::CaseInsensitive) == 0) {
    // A collection is read face by face, each face made a target and let go
    // of by the loader before the next: ten large faces held at once would
    // take gigabytes.
    for (int face = 0; face < fileFaces_ && !thrown && !stopRequested; ++face) {
      read([&] { return reader->parseCollectionFaces(&importOptions, static_cast<std::uint32_t>(face), 1); });
      targetsFromRead(*loader);
    }
  } else {
    read([&] { return reader->parse(&importOptions); });
  }
  // A kind the reader refused has its line already: the file opened.
  if (!ok && !thrown && !reader->refusedWithReason()) logLine("File cannot be opened: " + bytes);
  fileFaces_ = 0;
  if (items) items->endItem(canonical, !ok);
  headReadPackages(reader->packages().size(), canonical);

  if (loader) return ok;
  const int added = static_cast<int>(reader->packages().size());
  if (ok && added > 0) {
    storeUndo(13);
    readingLog_ = items;
    packagesToTargets(reader->packages(), false, true);
    readingLog_ = nullptr;
    addRecentFile(canonical);
  }
  readingLog_ = nullptr;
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

void MainWindow::packagesToTargets(const std::vector<ku::Package>& packages, bool select, bool prepared) {
  packagesToTargets(packages, select, readingLog_, readPackageHeadings_, prepared);
}

void MainWindow::packagesToTargets(const std::vector<ku::Package>& packages, bool select, BatchLog* items,
                                   const std::vector<QString>& headings, bool prepared) {
  addTargets(packages, select, items, headings, prepared);
  targetModelChanged(true, true, !select);
}

void MainWindow::targetsFromRead(io::Parser& loader) {
  const std::vector<ku::Package>& read = loader.packages();
  if (read.empty()) return;
  addTargets(read, false, readingLog_, readPackageHeadings_, true);
  readingTargets_ += read.size();
  showTargetsSoFar();
  // The targets hold their fonts through the package cache now, within its
  // bound; the loader's references would keep every font read until the
  // batch ends. What the cache has no room for is freed on a thread of its
  // own, which gives the memory back to the system too.
  readingRelease_.release(loader.takeRead(), true);
  readingPrepared_ = 0;
  readPackageHeadings_.clear();
}

void MainWindow::showTargetsSoFar() {
  if (listedClock_.isValid() && listedClock_.elapsed() < kListedEveryMs) return;
  listedClock_.start();
  listFonts->updateModel();
  labelCount->setText(tr("Selected: %1/%2").arg(selection.size()).arg(model.size()));
}

void MainWindow::addTargets(const std::vector<ku::Package>& packages, bool select, BatchLog* items,
                            const std::vector<QString>& headings, bool prepared) {
  // What preparing a font logs goes under the heading the batch gave that
  // font (the file it was read from, the name of a font an effect made):
  // each package is an item of the batch's log. Inside a reading batch
  // (its input held) the window stays live while many faces are prepared.
  std::function<void()> beforeEach;
  std::size_t begun = 0;  // packages whose item was begun
  const auto endItem = [&] {
    if (begun == 0) return;
    const std::size_t at = begun - 1;
    QString heading = at < headings.size() ? headings[at] : QString();
    if (heading.isEmpty() && packages[at].font) heading = QFile::decodeName(packages[at].font->path.c_str());
    items->endItem(heading, false);
  };
  if (items)
    beforeEach = [&] {
      endItem();
      items->beginItem();
      ++begun;
      if (readingLog_) readingPulse();
    };
  ::packagesToTargets(model, &importOptions, packages, select, beforeEach, prepared);
  if (items) endItem();
}

void MainWindow::beginReadingItems(io::Parser& loader) {
  readingCopies_ = 0;
  readPackageHeadings_.clear();
  // A batch's first targets show at once, however soon after the last.
  listedClock_.invalidate();
  // Each face of a collection and each file of an archive is an item of
  // its own: one that gives no font is an error under its own name, and the
  // notes of the others stand under theirs.
  io::Parser* reader = &loader;
  loader.setPartCallbacks({[this] {
                             if (readingLog_) readingLog_->beginItem();
                           },
                           [this, reader](const std::string& name, std::size_t, bool failed) {
                             const QString heading = QFile::decodeName(name.c_str());
                             if (readingLog_) readingLog_->endItem(heading, failed);
                             headReadPackages(reader->packages().size(), heading);
                           }});
}

void MainWindow::headReadPackages(std::size_t count, const QString& heading) {
  // The innermost part names its packages first; the file takes the rest.
  const std::size_t named = readPackageHeadings_.size();
  for (std::size_t i = named; i < count; ++i) readPackageHeadings_.push_back(heading);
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

void MainWindow::showBatchNotes() { showBatchNotesOver(this); }

void MainWindow::showBatchNotesOver(QWidget* parent) {
  if (batchNotes.isEmpty()) return;
  DlgLog dialog(batchNotesOperation, batchNotes, parent);
  dialog.showAsNotes(batchNotesOperation);
  dialog.proposedPath = QDir(desktopFolder()).filePath(
      tr("Kestrel_Notes_%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))));
  zoomWidgetTree(&dialog);
  dialog.exec();
}

void MainWindow::showReadingErrors(const QString& text) {
  if (text.isEmpty()) return;
  showErrorBox(tr("reading"), text, desktopFolder(), tr("Kestrel_Reading_Errors_%1.log"));
}

void MainWindow::showErrorBox(const QString& operation, const QString& errors, const QString& folder,
                              const QString& fileName) {
  qWarning().noquote() << QStringLiteral("Errors during %1:\n%2").arg(operation, errors.trimmed());
  DlgLog dialog(operation, errors, this);
  dialog.proposedPath = QDir(folder).filePath(
      fileName.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))));
  if (!batchNotes.isEmpty()) {
    dialog.offerNotes(selectorNotes->text());
    connect(&dialog, &DlgLog::notesRequested, this, [this, box = &dialog] { showBatchNotesOver(box); });
  }
  zoomWidgetTree(&dialog);
  dialog.exec();
}
