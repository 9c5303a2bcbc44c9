// Add Installed: fonts chosen in the installed-font picker are read through
// their sfnt tables (each keeps the file fontconfig names for it as its
// source); installed font files through the loader. One batch, one undo
// step, one reading log.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <string>

#include "app/batchguard.h"
#include "app/mainwindow.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "io/ioexception.h"
#include "layout/layoutassertexception.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "views/dlgopeninstalledfont.h"
#include "views/tableserverrawfont.h"

namespace {

// The picker's rows may be chosen several at a time.
constexpr int kExtendedSelection = 3;
constexpr int kAddSources = 13;

}  // namespace

void MainWindow::on_actionAdd_System_Font_triggered() {
  if (batchRunning_) return;
  DlgOpenInstalledFont dialog(this, kExtendedSelection);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // The picker lists fonts, not files.
  startAfterDialog([this, fonts = dialog.selectedFonts()] { addInstalledFonts(fonts); });
}

bool MainWindow::addInstalledFonts(const QList<QFont>& fonts) {
  QStringList names;
  for (const QFont& font : fonts) names.append(font.family() + QLatin1Char(' ') + font.styleName());
  return readInstalledBatch(names, [&](io::Parser& loader, int i) { readInstalledFont(fonts[i], &importOptions, loader); });
}

bool MainWindow::addInstalledFontFiles(const QStringList& files) {
  QStringList names;
  for (const QString& file : files) names.append(QFileInfo(file).fileName());
  return readInstalledBatch(names, [&](io::Parser& loader, int i) {
    const std::string path = QFile::encodeName(files[i]).toStdString();
    loader.setFileName(path);
    if (!loader.parse(&importOptions) && !loader.refusedWithReason()) logLine("File cannot be opened: " + path);
  });
}

bool MainWindow::readInstalledBatch(const QStringList& names, const std::function<void(io::Parser&, int)>& read) {
  if (names.isEmpty() || batchRunning_) return false;
  BatchGuard batch(this);
  showProgress(static_cast<int>(names.size()), names.size() > 1);
  io::Parser loader;
  loader.setFaceCallback([this] { return readingPulse(); });
  storeUndo(kAddSources);
  resetLog();
  BatchLog batchLog(log);
  readingLog_ = &batchLog;
  beginReadingItems(loader);
  readingPrepared_ = 0;
  readingTargets_ = 0;
  for (int i = 0; i < names.size(); ++i) {
    progressWidget->setMessage(tr("Adding font:\n%1").arg(names[i]));
    progressWidget->setValue(progressCount++);
    if (readingPulse()) break;
    batchLog.beginItem();
    const std::size_t before = loader.packages().size();
    bool failed = false;
    // Whatever one item throws is logged and the batch goes on. The font is
    // read off the window's thread, as a folder's files are: the overlay
    // repaints and its stop button answers while a large font is read, and
    // what the platform's font engine loaded for it (the file it maps, its
    // caches) is let go of with that thread.
    try {
      runReadingWork([&] { read(loader, i); });
    } catch (const LayoutAssertException& e) {
      logLine("Layout parsing exception: " + e.text() + " -- " + std::to_string(e.number()));
      failed = true;
    } catch (const ot::Exception& e) {
      logLine("OpenType parsing exception: " + std::to_string(e.code));
      failed = true;
    } catch (const io::Exception& e) {
      e.print();
      logLine("Error: " + QFile::encodeName(names[i]).toStdString() + " could not be read");
      failed = true;
    } catch (...) {
      logLine("Error: Untracked exception reading " + QFile::encodeName(names[i]).toStdString());
      failed = true;
    }
    // An item that gave no font failed, whatever it logged.
    batchLog.endItem(names[i], failed || loader.packages().size() == before);
    headReadPackages(loader.packages().size(), names[i]);
    // Each font becomes a target before the next is read, as a folder's
    // fonts do: the loader holds one font at a time, and what the package
    // cache has no room for is freed on the release thread meanwhile.
    runReadingWork([&] { prepareRead(loader, loader.packages().size()); });
    targetsFromRead(loader);
  }
  const int added = static_cast<int>(readingTargets_);
  targetModelChanged(true, true, true);
  readingRelease_.release({}, true);
  readingLog_ = nullptr;
  batchLog.finish();
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
  // The log is the user's to read and close: the batch ends first.
  batch.release();
  endReadingBatch(batchLog, added);
  return added > 0;
}
