// The conversion driver: the Convert action writes every chosen target in
// the current output profile, one target at a time, with the progress
// overlay, the writing log and the closing banner.

// The engine's headers come first: they name members "emit", which Qt's
// headers define as a keyword.
#include "layout/layoutassertexception.h"
#include "model/font.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "postscript/type1/t1exception.h"
#include "postscript/type1/t1files.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <exception>
#include <optional>
#include <string>

#include "app/batchguard.h"
#include "app/colourkit.h"
#include "app/mainwindow.h"
#include "appmodel/addtargets.h"
#include "appwidgets/progresswidget.h"

namespace {

// Fonts above this many glyphs do not fit the PostScript formats' limits.
constexpr std::size_t kMaxPostScriptGlyphs = 10000;
// More glyphs than this in one conversion always show the overlay.
constexpr std::size_t kOverlayGlyphs = 3000;
// Bytes of a cleaned path component: room is left for the numbers, the
// extensions and the temporary suffix within the usual 255-byte limit.
constexpr qsizetype kMaxComponentBytes = 150;
constexpr int kMaxRenames = 999;
// The name of a file or folder whose name from the font is empty after
// cleaning; a font without a family name is listed under it too.
const QString kUntitled = QStringLiteral("Untitled");

// The engine reads paths as bytes, as the file system stores them.
std::string enginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The counter of a subfolder's replacement name: at least two digits.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString MainWindow::desktopFolder() {
  // A machine without a desktop folder (a server, CI) uses the home folder.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QDir::homePath();
  return folder;
}

QString MainWindow::cleanPathComponent(const QString& name) {
  // No control characters, and no name of dots alone ("." and ".." name
  // folders that are not the destination).
  QString clean = cleanFontName(name);
  clean.replace(QLatin1Char('/'), QLatin1Char('_'));
  clean.replace(QLatin1Char('\\'), QLatin1Char('_'));
  // A name that begins with a dot makes a hidden file or folder.
  qsizetype dots = 0;
  while (dots < clean.size() && (clean[dots] == QLatin1Char('.') || clean[dots].isSpace())) ++dots;
  clean.remove(0, dots);
  if (clean.toUtf8().size() > kMaxComponentBytes) {
    while (clean.toUtf8().size() > kMaxComponentBytes) {
      clean.chop(1);
      // Never half a surrogate pair.
      if (!clean.isEmpty() && clean.back().isHighSurrogate()) clean.chop(1);
    }
    // A name that ends in a blank is hard to tell apart, and some file
    // systems refuse it: the cut never leaves one at the end.
    while (!clean.isEmpty() && clean.back().isSpace()) clean.chop(1);
  }
  return clean;
}

bool MainWindow::writerProgressCallback(void* context, int percent) {
  auto* window = static_cast<MainWindow*>(context);
  if (!window) return false;
  // Events may be processed on the GUI thread only; a writer calling from
  // elsewhere only learns the stop flag.
  if (QThread::currentThread() == window->thread()) window->progressWidget->setCallbackValue(percent);
  return window->stopRequested;
}

void MainWindow::on_actionConvert_Fonts_triggered() {
  if (batchRunning_) return;
  const Qt::KeyboardModifiers screenshot = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  if ((QGuiApplication::queryKeyboardModifiers() & screenshot) == screenshot) {
    on_actionSave_to_SVG_triggered();
    return;
  }
  if (destinationMode == 0) {
    QFileDialog dialog(this, tr("Destination Folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::Detail);
    if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
    destinationFolder.setPath(dialog.selectedFiles().first());
    startAfterDialog([this] { convertChosenTargets(); });
    return;
  }
  convertChosenTargets();
}

void MainWindow::convertChosenTargets() {
  if (batchRunning_) return;
  // Every target of the model when nothing is selected: the view's filter
  // does not apply. A placeholder has no font to write and is no target
  // of the count.
  QList<CTargetItem*> targets;
  for (CTargetItem* target : selection.isEmpty() ? model.targets(QString(), QString()) : selection)
    if (!target->placeholder) targets.append(target);
  const int n = targets.size();

  BatchGuard batch(this);
  // Decided from what the targets know: a font the package cache let go is
  // read again only when its turn comes, under the overlay.
  std::size_t glyphs = 0;
  bool colourful = false;
  for (const CTargetItem* target : targets) {
    glyphs += target->source.glyphCount;
    colourful = colourful || target->source.colourful;
  }
  resetLog();
  const bool kit = outputFormat == 0 && outputVariant == 1;
  showProgress(n, n > 1 || glyphs > kOverlayGlyphs || colourful || kit);

  batchPaths_.clear();
  lastWrittenFile.clear();
  BatchLog batchLog(log);
  madeFolders_.clear();
  int written = 0;
  int inPart = 0;  // the font's own file written, a companion not
  for (CTargetItem* target : targets) {
    progressWidget->setMessage(tr("Converting font:\n%1").arg(target->fullName));
    progressWidget->setValue(progressCount++);
    QCoreApplication::processEvents();
    if (stopRequested) break;
    batchLog.beginItem();
    const int skips = conflictSkips_;
    const int parts = partWrites_;
    const bool ok = writeTarget(target);
    if (ok) ++written;
    if (!ok && partWrites_ != parts) ++inPart;
    // A font the user stopped or whose name the conflict rule skipped was
    // not written by choice: its lines are notes.
    const bool failed = !ok && !stopRequested && skips == conflictSkips_;
    if (!ok && stopRequested) logLine("Not written: the conversion was stopped");
    batchLog.endItem(target->fullName.isEmpty() ? target->postScriptName : target->fullName, failed);
  }
  batchLog.finish();
  batchPaths_.clear();
  // The subfolders this conversion made and left empty (its fonts stopped,
  // failed or skipped) go again; a folder that holds anything stays.
  for (const QString& folder : std::as_const(madeFolders_)) QDir().rmdir(folder);
  madeFolders_.clear();
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);

  switch (destinationMode) {
    case 0:
    case 3:
      resultsFolder = destinationFolder.path();
      break;
    case 2:
      resultsFolder = desktopFolder();
      break;
    default:
      resultsFolder.clear();
      break;
  }
  // Taken before the error box: the window's refresh clears the flag once
  // the overlay is gone.
  const bool stopped = stopRequested;
  // The error box is the user's to read and close: the batch ends first.
  batch.release();
  keepBatchNotes(batchLog, tr("writing"));
  showWritingErrors(batchLog.errors());

  // The count is of fonts written: a target that failed, was refused or
  // was skipped is not converted.
  // A font whose own file was written is on the disk, short of what was
  // asked for it: the banner counts it apart, as written, beside the count
  // of those converted.
  QString text;
  if (written == n)
    text = n == 1 ? tr("One font converted") : tr("%1 fonts converted").arg(n);
  else if (written == 0 && inPart == 0)
    text = n == 1 ? tr("No font converted") : tr("None of %1 fonts converted").arg(n);
  else if (written == 0)
    text = inPart == n ? (n == 1 ? tr("One font written without all its colour companions")
                                 : tr("%1 fonts written without all their colour companions").arg(n))
                       : tr("%1 of %2 fonts written without all their colour companions").arg(inPart).arg(n);
  else
    text = tr("%1 of %2 fonts converted").arg(written).arg(n);
  if (written > 0 && inPart > 0) text += tr(", %1 written without all their colour companions").arg(inPart);
  if (!resultsFolder.isEmpty()) {
    selectorResults->setText(tr("Reveal results"));
    selectorResults->show();
  } else {
    selectorResults->hide();
  }
  showBatchBanner(text, batchLog.noteCount() > 0, stopped);
}

QString MainWindow::outputBaseName(CTargetItem* target, const ku::Package& package) const {
  QString base;
  const QString source = QString::fromStdString(package.font->path);
  if (destinationMode == 1 && !source.isEmpty()) {
    const QString name = QFileInfo(source).fileName();
    base = name.left(name.indexOf(QLatin1Char('.')));
  } else if (!target->postScriptName.isEmpty()) {
    // The file takes the name the font holds, cut where the font's is.
    base = target->postScriptName.left(ku::kMaxPostScriptNameLength);
  } else {
    base = target->tfn + QLatin1Char(' ') + target->tsn;
  }
  base = cleanPathComponent(base);
  if (base.isEmpty()) base = kUntitled;
  return base;
}

QString MainWindow::outputPrefix(CTargetItem* target, const ku::Package& package) {
  QString folder;
  switch (destinationMode) {
    case 0:
    case 3:
      folder = destinationFolder.path();
      break;
    case 1: {
      const QString source = QString::fromStdString(package.font->path);
      if (!source.isEmpty()) {
        folder = QFileInfo(source).path();
      } else {
        // A font made by an effect has no file beside which to go.
        folder = desktopFolder();
        logLine("Note: " + toStdString(target->postScriptName) + " has no source file; it is written to " +
                enginePath(folder));
      }
      break;
    }
    default:
      folder = desktopFolder();
      break;
  }

  QString subfolder;
  if (organizeMode == 2) {
    subfolder = target->postScriptName.left(ku::kMaxPostScriptNameLength);
    const qsizetype hyphen = subfolder.indexOf(QLatin1Char('-'));
    if (hyphen > 0) subfolder.truncate(hyphen);
  } else if (organizeMode == 1) {
    subfolder = target->sgn;
  }
  // A group or family name with nothing left after cleaning is named as
  // a font without a name is.
  if (subfolder.isEmpty()) return folder + QLatin1Char('/');
  subfolder = cleanPathComponent(subfolder);
  if (subfolder.isEmpty()) subfolder = kUntitled;

  const QDir dir(folder);
  QFileInfo entry(dir.filePath(subfolder));
  if (entry.exists() && !entry.isDir()) {
    // A file holds the name: the first free numbered name instead.
    const QString stem = subfolder;
    for (int n = 1;; ++n) {
      subfolder = stem + QLatin1Char('_') + twoDigits(n);
      entry = QFileInfo(dir.filePath(subfolder));
      if (!entry.exists() || entry.isDir() || n >= kMaxRenames) break;
    }
  }
  if (!entry.isDir()) {
    if (!dir.mkdir(subfolder)) {
      logLine("Save Error: the folder " + enginePath(dir.filePath(subfolder)) + " for " +
              toStdString(target->postScriptName) + " cannot be created");
      return QString();
    }
    madeFolders_.append(dir.filePath(subfolder));
  }
  return dir.filePath(subfolder) + QLatin1Char('/');
}

QStringList MainWindow::filesWrittenFor(const QString& path, const ku::Font& font) const {
  if (outputFormat == 0 && outputVariant == 1) return kit::webFontKitPaths(stripExtension(path));
  if (outputFormat == 0 || outputFormat == 1)
    return QStringList{path} + kit::colourCompanionPaths(stripExtension(path), font);
  QStringList files;
  for (const std::string& file : t1::type1FilePaths(enginePath(path))) files.append(QFile::decodeName(file.c_str()));
  return files;
}

bool MainWindow::uniqueOutputPath(QString& path, const std::function<QStringList(const QString&)>& filesFor) {
  // What stands in the way of writing the files of one candidate path.
  struct Clash {
    bool taken = false;   // this conversion wrote one of them
    QString existing;     // the first of them that exists
    bool folder = false;  // one of them is a folder, which no mode replaces
  };
  const auto clashOf = [&](const QString& candidate, QStringList& keys) {
    Clash clash;
    keys.clear();
    for (const QString& file : filesFor ? filesFor(candidate) : QStringList{candidate}) {
      const QFileInfo info(file);
      keys.append(info.absoluteFilePath());
      clash.taken = clash.taken || batchPaths_.contains(keys.back());
      if (info.exists() && clash.existing.isEmpty()) clash.existing = file;
      clash.folder = clash.folder || info.isDir();
    }
    return clash;
  };
  const auto take = [&](const QStringList& keys) {
    for (const QString& key : keys) batchPaths_.insert(key);
    return true;
  };

  QStringList keys;
  const Clash first = clashOf(path, keys);
  if (!first.taken) {
    if (first.existing.isEmpty() || (overwriteMode == 1 && !first.folder)) return take(keys);
    if (overwriteMode == 2) {
      logLine("Skipped: " + enginePath(first.existing) + " exists");
      ++conflictSkips_;
      return false;
    }
  }
  // Renaming; a path this conversion wrote is renamed in every mode, so the
  // faces of one collection or archive all reach their own file.
  const QFileInfo info(path);
  const QString folder = info.path();
  const QString name = info.fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString rest = dot < 0 ? QString() : name.mid(dot);
  for (int n = 1; n <= kMaxRenames; ++n) {
    const QString candidate = folder + QLatin1Char('/') + stem + QString::number(n) + rest;
    const Clash clash = clashOf(candidate, keys);
    if (clash.taken) continue;
    if (clash.existing.isEmpty() || (overwriteMode == 1 && !clash.folder)) {
      path = candidate;
      return take(keys);
    }
  }
  logLine("Skipped: no free file name for " + enginePath(path));
  return false;
}

bool MainWindow::writeTarget(CTargetItem* target) {
  if (!target) return false;
  const std::optional<ku::Package> found = target->package();
  if (!found || !found->font || !found->style) return false;
  ku::Package package = *found;
  ku::Font& font = *package.font;
  ku::Style& style = *package.style;
  const std::string postScriptName = toStdString(target->postScriptName);

  if (font.glyphs.size() > kMaxPostScriptGlyphs && outputFormat != 0) {
    logLine("Save Error: Font " + postScriptName +
            " has too many glyphs to be saved in specified format. Please use the OpenType TT (.ttf) profile "
            "instead.");
    return false;
  }

  try {
    const QString prefix = outputPrefix(target, package);
    if (prefix.isEmpty()) return false;
    QString path = prefix + outputBaseName(target, package);

    const double ownWidth = style.metrics.widthClass;
    applyTargetNames(&style, target);
    // 400 stands for "no width given": the font keeps its own class.
    if (target->width == 400.0) style.metrics.widthClass = ownWidth >= 1 && ownWidth <= 9 ? ownWidth : 5;

    const auto progress = [this](int, int percent) { return writerProgressCallback(this, percent); };
    // The kit and the companions are named from the path cut at its first
    // point: the clash check looks at the names really written.
    const auto filesFor = [&](const QString& candidate) { return filesWrittenFor(candidate, font); };
    bool ok = false;
    if (outputFormat == 0 || outputFormat == 1) {
      path += outputFormat == 0 ? QStringLiteral(".ttf") : QStringLiteral(".otf");
      if (!uniqueOutputPath(path, filesFor)) return false;
      const ku::Options::OpenType options = ot::optionsForProfile(
          outputFormat == 1, font.sourceKind, QSettings().value(QStringLiteral("deviceTables"), false).toBool());
      if (resetCodeRanges == 1) ot::prepareStyleForExport(style);
      const QString basePath = stripExtension(path);
      if (outputFormat == 0 && outputVariant == 1) {
        ok = kit::writeWebFontKit(*target, package, basePath, options, log, progress);
      } else if (font.hasPictures() || font.hasColors()) {
        // A companion not written leaves the font short of what it was
        // asked for: the font is not converted. One the user stopped
        // leaves every file as it was, the user's of those names too: what
        // changed on the disk is what the banner counts.
        const kit::Written result = kit::writeColourFont(package, path, basePath, options, log, progress);
        ok = result == kit::Written::kAll;
        if (result == kit::Written::kWithoutSomeCompanions) ++partWrites_;
      } else {
        ok = ot::writeFontFile(font, style, enginePath(path), options, progress);
      }
    } else if (outputFormat == 3) {
      path += outputVariant == 1 ? QStringLiteral(".pfa") : QStringLiteral(".pfb");
      if (!uniqueOutputPath(path, filesFor)) return false;
      ok = t1::writeType1Files(package, enginePath(path), progress);
    } else {
      return false;
    }
    if (ok) lastWrittenFile = outputFormat == 0 && outputVariant == 1 ? stripExtension(path) + ".ttf" : path;
    return ok;
  } catch (const ot::Exception& e) {
    logLine("Save Error: " + postScriptName + ": OpenType error " + std::to_string(e.code));
  } catch (const t1::Exception& e) {
    logLine("Save Error: " + postScriptName + ": Type 1 error " + std::to_string(e.code));
  } catch (const LayoutAssertException& e) {
    logLine("Save Error: " + postScriptName + ": layout error " + e.text());
  } catch (const std::exception& e) {
    logLine("Save Error: " + postScriptName + ": " + e.what());
  } catch (...) {
    logLine("Save Error: " + postScriptName + ": the font could not be written");
  }
  return false;
}

void MainWindow::showWritingErrors(const QString& text) {
  if (text.isEmpty()) return;
  showErrorBox(tr("writing"), text, resultsFolder.isEmpty() ? desktopFolder() : resultsFolder,
               tr("Kestrel_Writing_Errors_%1.log"));
}

void MainWindow::on_actionSave_to_SVG_triggered() {
  const QString name =
      tr("Kst ScreenShot %1.svg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
  listFonts->saveToSVG(QDir(desktopFolder()).filePath(name));
}
