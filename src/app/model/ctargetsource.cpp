#include "app/model/ctargetsource.h"

#include <QDebug>

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "model/font.h"
#include "model/programlog.h"
#include "model/style.h"

namespace {

SourceReader& sourceReader() {
  static SourceReader reader;
  return reader;
}

// Every cached font costs its glyph count, however it came in, so the bound
// on glyphs held holds; an empty font still counts one so the number of
// entries stays bounded too.
qsizetype cacheCost(const ku::Package& package) {
  const qsizetype glyphs = package.font ? static_cast<qsizetype>(package.font->glyphs.size()) : 0;
  return glyphs > 0 ? glyphs : 1;
}

std::string describe(const SourceRecord& record) {
  std::string text = "\"" + record.path.toStdString() + "\"";
  if (record.faceOffset != 0) text += " (face at offset " + std::to_string(record.faceOffset) + ")";
  if (record.entry != 0) text += " (entry " + std::to_string(record.entry + 1) + ")";
  return text;
}

}  // namespace

bool SourceRecord::sameFace(const SourceRecord& other) const {
  return path == other.path && kind == other.kind &&
         static_cast<std::uint16_t>(macFontId) == static_cast<std::uint16_t>(other.macFontId) &&
         faceOffset == other.faceOffset;
}

CTargetSource::CTargetSource(const ku::Package* package, const io::ImportOptions* options, int entry)
    : importOptions(options) {
  if (!package || !package->font) return;
  packageId = package->id;
  record = recordOf(*package, entry);
  insertIntoCache(*package);
  qDebug().noquote() << "adding:" << ("\"" + record.path + "\"") << "--"
                     << package->font->glyphs.size();
}

QCache<unsigned, ku::Package>& CTargetSource::packageCache() {
  static QCache<unsigned, ku::Package> cache(kCacheMaxCost);
  return cache;
}

SourceReader CTargetSource::setSourceReader(SourceReader reader) {
  return std::exchange(sourceReader(), std::move(reader));
}

bool CTargetSource::insertIntoCache(const ku::Package& package) {
  // A font larger than the whole cache is not kept: QCache deletes it at once.
  return packageCache().insert(package.id, new ku::Package(package), cacheCost(package));
}

std::optional<ku::Package> CTargetSource::package() {
  if (packageId == 0) return std::nullopt;
  if (ku::Package* cached = packageCache().object(packageId)) return *cached;
  if (record.path.isEmpty()) return std::nullopt;

  qDebug().noquote() << "loading:" << ("\"" + record.path + "\"");
  std::optional<ku::Package> read;
  try {
    if (const SourceReader& reader = sourceReader()) read = reader(record, importOptions);
  } catch (const std::exception& e) {
    logLine(std::string("Error while reading ") + describe(record) + " again: " + e.what());
    return std::nullopt;
  } catch (...) {
    logLine("Untracked exception while reading " + describe(record) + " again");
    return std::nullopt;
  }
  if (!read || !read->font) {
    logLine("The font from " + describe(record) + " cannot be read again; the target has no font");
    return std::nullopt;
  }
  packageId = read->id;
  insertIntoCache(*read);
  return read;
}

void CTargetSource::setPackageId(const ku::Package* package) { packageId = package ? package->id : 0; }

void CTargetSource::release() {
  if (packageId != 0) packageCache().remove(packageId);
  packageId = 0;
}

SourceRecord CTargetSource::recordOf(const ku::Package& package, int entry) {
  SourceRecord r;
  r.entry = entry;
  const ku::Style* style = package.style.get();
  if (!style) return r;
  r.path = QString::fromStdString(style->path);
  r.kind = style->sourceKind;
  r.macFontId = static_cast<std::uint16_t>(style->macFamilyId);
  r.faceOffset = style->sfntOffset;
  return r;
}

int CTargetSource::faceEntry(const std::vector<ku::Package>& packages, std::size_t index) {
  if (index >= packages.size()) return 0;
  const SourceRecord self = recordOf(packages[index]);
  int entry = 0;
  for (std::size_t i = 0; i < index; ++i)
    if (recordOf(packages[i]).sameFace(self)) ++entry;
  return entry;
}

std::optional<ku::Package> CTargetSource::findFace(const std::vector<ku::Package>& packages,
                                                   const SourceRecord& record) {
  int entry = 0;
  for (const ku::Package& p : packages) {
    if (!recordOf(p).sameFace(record)) continue;
    if (entry++ == record.entry) return p.font ? std::optional<ku::Package>(p) : std::nullopt;
  }
  return std::nullopt;
}
