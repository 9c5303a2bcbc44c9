#include "appmodel/ctargetsource.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "appmodel/addtargets.h"
#include "appmodel/logcategory.h"
#include "appmodel/uizoom.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/kerningmap.h"
#include "model/shape.h"
#include "model/programlog.h"
#include "model/style.h"
#include "workspace2/kuparagraphblock.h"
#include "workspace2/kurenderparameters.h"

namespace {

ApplicationLister& applicationLister() {
  static ApplicationLister lister;
  return lister;
}

SourceReader& sourceReader() {
  static SourceReader reader = CTargetSource::readThroughLoader;
  return reader;
}

// A cached font costs its glyph count plus what its pictures and kept
// bytes take, in units of the memory an average glyph holds (its record,
// outline and layout entries, about 2 KB), so the bound on the cache is a
// bound on memory: a colour-bitmap font of a few thousand glyphs holds as
// much as a CJK face. An empty font still counts one so the number of
// entries stays bounded too. Packed or pending outlines are not unpacked
// to be measured: the average covers them.
constexpr std::size_t kGlyphUnitBytes = 2048;

std::size_t keptBytes(const ku::Glyph& glyph) {
  std::size_t bytes = glyph.rawData.size();
  // Through the dictionary itself: asking the glyph for its data would make
  // a waiting outline.
  for (const auto& [kind, data] : glyph.dataDict) {
    if (kind == ku::kTrueTypeGlyphData) {
      const auto* tt = static_cast<const ku::TrueTypeData*>(data.get());
      bytes += tt->instructions.size() + tt->hintCommands.size() + tt->points.size() * sizeof(ku::TrueTypePoint);
    } else if (kind == ku::kKumoGlyphData) {
      const auto* kumo = static_cast<const ku::KumoData*>(data.get());
      if (kumo->outlinePending()) continue;
      for (const ku::Layer& layer : kumo->layers())
        for (const ku::Shape& shape : layer.shapes) bytes += static_cast<std::size_t>(shape.picture.byteSize());
    }
  }
  return bytes;
}

QString quoted(const std::string& text) { return "\"" + QString::fromStdString(text) + "\""; }

QString& sampleText(bool icon) {
  static QString iconText;
  static QString listText;
  return icon ? iconText : listText;
}

void readSampleTexts() {
  if (!sampleText(true).isEmpty() && !sampleText(false).isEmpty()) return;
  const QSettings settings;
  sampleText(true) = settings.value(QStringLiteral("iconTextIcon"), QStringLiteral("Ag")).toString();
  sampleText(false) = settings.value(QStringLiteral("iconTextList"), QStringLiteral("AzCdQg")).toString();
}

// One sample picture: the text set unwrapped at that size in a block of
// the picture's size, painted onto transparency.
QPixmap renderSample(kuParagraphBlock& block, const QString& text, int fontSize, int width, int height, double dy) {
  block.setList(kuSymbolList(text, false));
  block.setFontSize(fontSize);
  block.setSize(width, height);
  block.reformat();
  QPixmap pixmap(std::max(1, width), std::max(1, height));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.translate(0, dy);
  block.paint(painter);
  return pixmap;
}

}  // namespace

CTargetSource::CTargetSource(const ku::Package* package, io::ImportOptions* options) : importOptions(options) {
  if (!package || !package->font || !package->style) return;
  packageId = package->id;
  glyphCount = package->font->glyphs.size();
  colourful = package->font->hasPictures() || package->font->hasColors();
  style = package->style;
  renderImages(package);
  record = io::SourceRecord::of(*package->style);
  // A font with no file behind it (an installed font whose file was not
  // found, a font an effect made) could not be read again: it is kept
  // outside the cache, never evicted.
  if (record.path.empty())
    pinnedPackages().insert(package->id, *package);
  else
    insertIntoCache(*package);
  updateOpenWith();
  qCDebug(lcApp).noquote() << "adding:" << quoted(record.displayName()) << "--" << package->font->glyphs.size();
}

const QString& CTargetSource::iconText() {
  readSampleTexts();
  return sampleText(true);
}

const QString& CTargetSource::listText() {
  readSampleTexts();
  return sampleText(false);
}

void CTargetSource::forgetSampleTexts() {
  sampleText(true).clear();
  sampleText(false).clear();
}

void CTargetSource::renderImages(const ku::Package* package) {
  // Pictures need the GUI side of Qt; a model used without it has none.
  if (!package || !package->font || !package->style || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return;
  readSampleTexts();
  const double z = uiZoom();
  kuParagraphBlock block;
  block.renderParameters()->setText();
  block.setCursorVisible(false);
  block.setFormatMode(0);
  block.setPackage(package);
  const int icon = static_cast<int>(z * 80);
  iconImage = renderSample(block, sampleText(true), static_cast<int>(z * 46), icon, icon, 0);
  listImage = renderSample(block, sampleText(false), static_cast<int>(z * 18), static_cast<int>(120 * z),
                           static_cast<int>(28 * z), -3);
}

QCache<unsigned, ku::Package>& CTargetSource::packageCache() {
  static QCache<unsigned, ku::Package> cache(kCacheMaxCost);
  return cache;
}

QHash<unsigned, ku::Package>& CTargetSource::pinnedPackages() {
  static QHash<unsigned, ku::Package> pinned;
  return pinned;
}

void CTargetSource::updateOpenWith() {
  if (record.path.empty() || record.kind == 8) return;
  applications.clear();
  const ApplicationLister& lister = applicationLister();
  if (!lister) return;
  QStringList all;
  const QString preferred = lister(QString::fromStdString(record.path), all);
  if (!preferred.isEmpty()) all.removeAll(preferred);
  all.removeDuplicates();
  if (!preferred.isEmpty()) all.prepend(preferred);
  applications = all;
}

ApplicationLister CTargetSource::setApplicationLister(ApplicationLister lister) {
  return std::exchange(applicationLister(), std::move(lister));
}

SourceReader CTargetSource::setSourceReader(SourceReader reader) {
  return std::exchange(sourceReader(), std::move(reader));
}

std::optional<ku::Package> CTargetSource::readThroughLoader(const io::SourceRecord& record,
                                                            io::ImportOptions* options) {
  ku::Package out;
  if (!io::readSource(record, options, out)) return std::nullopt;
  // Read again, the font is prepared as it was when its target was added.
  prepareForConversion(out);
  return out;
}

qsizetype CTargetSource::cacheCost(const ku::Package& package) {
  if (!package.font) return 1;
  std::size_t bytes = 0;
  for (const auto& [tag, table] : package.font->rawTables) bytes += table.size();
  // Kerning can hold far more than the glyphs (a font's glyph pairs; class
  // tables count their members and cells, not the pairs they stand for).
  bytes += package.font->features.kerning().heldBytes();
  for (const ku::Glyph* glyph : package.font->glyphs)
    if (glyph) bytes += keptBytes(*glyph);
  const std::size_t units = package.font->glyphs.size() + bytes / kGlyphUnitBytes;
  return units > 0 ? static_cast<qsizetype>(units) : 1;
}

bool CTargetSource::insertIntoCache(const ku::Package& package) {
  // A font larger than the whole bound (a colour font of large pictures)
  // is kept alone: QCache would delete it at once, and every later use
  // would read it again.
  QCache<unsigned, ku::Package>& cache = packageCache();
  const qsizetype cost = std::min(cacheCost(package), cache.maxCost());
  return cache.insert(package.id, new ku::Package(package), cost);
}

std::optional<ku::Package> CTargetSource::heldPackage() const {
  if (packageId == 0) return std::nullopt;
  if (ku::Package* cached = packageCache().object(packageId)) return *cached;
  if (const auto pinned = pinnedPackages().constFind(packageId); pinned != pinnedPackages().constEnd())
    return *pinned;
  return std::nullopt;
}

ku::Package CTargetSource::stylePackage() const {
  ku::Package out(style.get(), nullptr);
  out.id = packageId;
  return out;
}

SourceReader CTargetSource::currentReader() { return sourceReader(); }

void CTargetSource::adopt(const ku::Package& read) {
  packageId = read.id;
  style = read.style;
  lost = false;
  insertIntoCache(read);
}

std::optional<ku::Package> CTargetSource::readAgain(const SourceReader& reader, const io::SourceRecord& record,
                                                    io::ImportOptions* options) {
  // The face too: the faces of a collection share the path.
  qCDebug(lcApp).noquote() << "loading:" << quoted(record.displayName()) << "face" << record.faceIndex;
  std::optional<ku::Package> read;
  try {
    if (reader) read = reader(record, options);
  } catch (const std::exception& e) {
    logLine("Error while reading " + record.displayName() + " again: " + e.what());
  } catch (...) {
    logLine("Untracked exception while reading " + record.displayName() + " again");
  }
  if (read && !read->font) read.reset();
  return read;
}

std::optional<ku::Package> CTargetSource::package() {
  if (std::optional<ku::Package> held = heldPackage()) return held;
  if (packageId == 0 || record.path.empty()) return std::nullopt;
  std::optional<ku::Package> read = readAgain(sourceReader(), record, importOptions);
  if (read)
    adopt(*read);
  else
    lost = true;
  return read;
}

void CTargetSource::setPackageId(const ku::Package* package) { packageId = package ? package->id : 0; }

void CTargetSource::release() {
  if (packageId != 0) {
    packageCache().remove(packageId);
    pinnedPackages().remove(packageId);
  }
  packageId = 0;
}
