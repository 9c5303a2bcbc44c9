/*
 * Keeps fonts in one process-wide cache keyed by package id, while a source holds just that id and
 * a record of where its face was read. A request is answered from the cache first; on a miss the
 * face is read again through a replaceable reader and cached under the id that read gave it.
 */
#include "app/model/ctargetsource.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <string>
#include <utility>

#include "model/font.h"
#include "model/programlog.h"
#include "model/style.h"

namespace {

SourceReader& sourceReader() {
  static SourceReader reader = CTargetSource::readThroughLoader;
  return reader;
}

// Every cached font costs its glyph count, however it came in, so the bound
// on glyphs held holds; an empty font still counts one so the number of
// entries stays bounded too.
qsizetype cacheCost(const ku::Package& package) {
  const qsizetype glyphs = package.font ? static_cast<qsizetype>(package.font->glyphs.size()) : 0;
  return glyphs > 0 ? glyphs : 1;
}

QString quoted(const std::string& text) { return "\"" + QString::fromStdString(text) + "\""; }

}  // namespace

CTargetSource::CTargetSource(const ku::Package* package, io::ImportOptions* options) : importOptions(options) {
  // Leaving early keeps the id at 0, for which package() returns nothing without trying a read.
  if (!package || !package->font || !package->style) return;
  packageId = package->id;
  record = io::SourceRecord::of(*package->style);
  insertIntoCache(*package);
  qDebug().noquote() << "adding:" << quoted(record.displayName()) << "--" << package->font->glyphs.size();
}

QCache<unsigned, ku::Package>& CTargetSource::packageCache() {
  static QCache<unsigned, ku::Package> cache(kCacheMaxCost);
  return cache;
}

SourceReader CTargetSource::setSourceReader(SourceReader reader) {
  return std::exchange(sourceReader(), std::move(reader));
}

std::optional<ku::Package> CTargetSource::readThroughLoader(const io::SourceRecord& record,
                                                            io::ImportOptions* options) {
  ku::Package out;
  if (!io::readSource(record, options, out)) return std::nullopt;
  return out;
}

bool CTargetSource::insertIntoCache(const ku::Package& package) {
  // A font larger than the whole cache is not kept: QCache deletes it at once.
  return packageCache().insert(package.id, new ku::Package(package), cacheCost(package));
}

std::optional<ku::Package> CTargetSource::package() {
  if (packageId == 0) return std::nullopt;
  // The cache owns the object and may delete it on a later insert, so the caller gets a copy.
  if (ku::Package* cached = packageCache().object(packageId)) return *cached;
  if (record.path.empty()) return std::nullopt;

  qDebug().noquote() << "loading:" << quoted(record.displayName());
  std::optional<ku::Package> read;
  try {
    // Calling an empty std::function would throw; skipping it leaves no result, which ends as a
    // failed read below.
    if (const SourceReader& reader = sourceReader()) read = reader(record, importOptions);
  } catch (const std::exception& e) {
    logLine("Error while reading " + record.displayName() + " again: " + e.what());
    return std::nullopt;
  } catch (...) {
    logLine("Untracked exception while reading " + record.displayName() + " again");
    return std::nullopt;
  }
  if (!read || !read->font) return std::nullopt;
  // Other sources still holding the old id miss the cache and do their own read.
  packageId = read->id;
  insertIntoCache(*read);
  return read;
}

void CTargetSource::setPackageId(const ku::Package* package) { packageId = package ? package->id : 0; }

// The record stays, but with the id at 0 package() no longer uses it until setPackageId() gives a
// new id.
void CTargetSource::release() {
  if (packageId != 0) packageCache().remove(packageId);
  packageId = 0;
}
