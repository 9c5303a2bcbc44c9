#pragma once

#include <QCache>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "model/package.h"

namespace io {
struct ImportOptions;
}

// Where a face was read from: enough to read that same face again.
struct SourceRecord {
  QString path;
  // The Mac font ID and the offset of the face's table directory, as the
  // loader recorded them; they tell the faces of one file apart.
  int macFontId = 0;
  int faceOffset = 0;
  int kind = 0;
  // Which of the faces that agree in the four values above (the masters of
  // an MWF file, the fonts of one SVG file), counted in the order the loader
  // returns them.
  int entry = 0;

  bool sameFace(const SourceRecord& other) const;
};

// Reads the face a record names again; no value when the file or the face is
// gone. May throw: the caller logs what escapes.
using SourceReader =
    std::function<std::optional<ku::Package>(const SourceRecord&, const io::ImportOptions*)>;

// Where a target's font comes from. The fonts live in one process-wide cache
// bounded by their glyph count; the source keeps only the key and the source
// record, and reads the face again when the cache has evicted it. Copies of a
// source (undo snapshots) share the cached font through the key.
class CTargetSource {
 public:
  static constexpr qsizetype kCacheMaxCost = 1000000;

  // Key into the package cache; 0 for none.
  unsigned packageId = 0;
  SourceRecord record;
  // The window's import options, handed to the loader on a re-read; not owned.
  const io::ImportOptions* importOptions = nullptr;

  // A source without font (a placeholder target).
  CTargetSource() = default;
  // Caches the package under its id at the cost of its glyph count and keeps
  // its source record; `entry` tells apart faces with equal records. A null
  // package gives a source without font.
  CTargetSource(const ku::Package* package, const io::ImportOptions* options, int entry = 0);

  // The font: from the cache (a use), or read again through the source
  // reader and cached under the new package's id. Nothing when there is no
  // font, or the face cannot be read again (logged). The package returned
  // shares the font, so a later eviction does not pull it from under the
  // caller.
  std::optional<ku::Package> package();
  // Points at the package's id, or at none for null.
  void setPackageId(const ku::Package* package);
  // Drops this source's package from the cache when it is there (nothing is
  // read) and forgets the id.
  void release();

  // The cache every source shares, keyed by package id.
  static QCache<unsigned, ku::Package>& packageCache();
  // Replaces the reader of evicted fonts and returns the one before.
  static SourceReader setSourceReader(SourceReader reader);

  // The source record the loader left on a face's style.
  static SourceRecord recordOf(const ku::Package& package, int entry = 0);
  // Which entry of its record the package at `index` is among `packages`.
  static int faceEntry(const std::vector<ku::Package>& packages, std::size_t index);
  // The face `record` names among the packages a loader returned: equal path
  // (exactly: on Linux two spellings are two files), kind, Mac font ID, face
  // offset and entry. Nothing when that face is not among them.
  static std::optional<ku::Package> findFace(const std::vector<ku::Package>& packages,
                                             const SourceRecord& record);

 private:
  static bool insertIntoCache(const ku::Package& package);
};
