#pragma once

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

#include "io/parser.h"
#include "model/package.h"

// Reads again the face a source record names; no value, with a log line,
// when the file or the face is gone. The default reads through the loader.
using SourceReader = std::function<std::optional<ku::Package>(const io::SourceRecord&, io::ImportOptions*)>;

// Lists the applications that can open a file (by path) into the list and
// returns the default one; empty when there is none. The desktop decides
// what an application path is; the model only keeps and orders them.
using ApplicationLister = std::function<QString(const QString& path, QStringList& applications)>;

// Where a target's font comes from. The fonts live in one process-wide cache
// bounded by the memory they hold (counted in glyph-sized units); the source
// keeps only the key and the source record, and reads the face again when
// the cache has evicted it. Copies of a source (undo snapshots) share the
// cached font through the key.
class CTargetSource {
 public:
  // About 320 MB of fonts: two or three CJK faces, or a few hundred Latin
  // ones. The list view needs none of them whole (its sample pictures are
  // drawn when a target is made); a font asked for after eviction is read
  // again, prepared as it was the first time.
  static constexpr qsizetype kCacheMaxCost = 160000;

  // Key into the package cache; 0 for none.
  unsigned packageId = 0;
  // Path, Mac font ID, kind, face offset and index, archive entries: which
  // face of which file to read again.
  io::SourceRecord record;
  // The window's import options, handed to the loader on a re-read; not owned.
  io::ImportOptions* importOptions = nullptr;
  // Samples of the font for the list view, made once when the source is
  // made: the icon text in a square, the list text in a wide strip.
  QPixmap iconImage;
  QPixmap listImage;
  // Applications that can open the source file, the default first, each
  // once; built when the source is made.
  QStringList applications;
  // What the font held when the source was made: a batch decides how to
  // show itself from these, without reading an evicted font again.
  std::size_t glyphCount = 0;
  // Whether it draws pictures or colours (its output has colour companions).
  bool colourful = false;
  // The font's style (names, credits, metrics): a few kilobytes a font,
  // kept while the font itself may be evicted, so that what shows only
  // names (the property panel) never reads a font again. Replaced with the
  // style of each re-read.
  ku::Ref<ku::Style> style;
  // Set when the face could not be read again: a selection then leaves the
  // target out without trying once more.
  bool lost = false;

  // A source without font (a placeholder target).
  CTargetSource() = default;
  // Takes the package's id, renders the sample pictures, caches the package
  // under its id at its cost (cacheCost) and keeps the source record
  // its style carries and the font's glyph count and colour. A null package
  // gives a source without font.
  CTargetSource(const ku::Package* package, io::ImportOptions* options);

  // The font: from the cache (a use), or the face read again through the
  // source reader and cached under the new package's id. Nothing when there
  // is no font or the face cannot be read again (logged). The package
  // returned shares the font, so a later eviction does not pull it from
  // under the caller.
  std::optional<ku::Package> package();
  // The font when it is at hand (cached or pinned; a use), never read.
  std::optional<ku::Package> heldPackage() const;
  // Whether the font is expected to be there: the source has one and no
  // re-read of it failed. Reads nothing.
  bool readable() const { return packageId != 0 && !lost; }
  // The style alone under the font's id, with no font: names and credits
  // without reading an evicted font again.
  ku::Package stylePackage() const;
  // Takes a package read again elsewhere (on another thread) as this
  // source's font: its id, the cache and the kept style.
  void adopt(const ku::Package& read);
  // The reader a re-read goes through; a copy, for a thread that reads.
  static SourceReader currentReader();
  // One re-read through `reader`: a debug line names the face, a failure
  // is logged; no value when nothing (or no font) was read. Touches no
  // shared state but the log, so any thread may call it.
  static std::optional<ku::Package> readAgain(const SourceReader& reader, const io::SourceRecord& record,
                                              io::ImportOptions* options);
  // Points at the package's id, or at none for null.
  void setPackageId(const ku::Package* package);
  // Drops this source's package from the cache when it is there (nothing is
  // read) and forgets the id.
  void release();

  // Asks the application lister again: the default application first,
  // then the others in the lister's order, without repeats. Nothing
  // without a path or for kind 8 sources.
  void updateOpenWith();
  // Replaces the application lister (none by default: no list) and returns
  // the one before.
  static ApplicationLister setApplicationLister(ApplicationLister lister);

  // Renders both sample pictures of the package at the UI zoom; nothing
  // for a null package.
  void renderImages(const ku::Package* package);
  // The sample texts every source shares: read from the settings
  // "iconTextIcon" and "iconTextList" on the first rendering after they
  // were forgotten.
  static const QString& iconText();
  static const QString& listText();
  static void forgetSampleTexts();

  // The cache every source shares, keyed by package id.
  static QCache<unsigned, ku::Package>& packageCache();
  // What a font costs in the cache: its glyph count plus the bytes of its
  // pictures, instructions, kept tables and kerning pairs in units of an
  // average glyph's memory; at least 1.
  static qsizetype cacheCost(const ku::Package& package);
  // Fonts that cannot be read again from a file, by package id: held for
  // as long as the program runs (or until release), outside the cache.
  static QHash<unsigned, ku::Package>& pinnedPackages();
  // Replaces the reader of evicted fonts and returns the one before.
  static SourceReader setSourceReader(SourceReader reader);
  // Reads through the loader (io::readSource).
  static std::optional<ku::Package> readThroughLoader(const io::SourceRecord& record,
                                                      io::ImportOptions* options);

 private:
  static bool insertIntoCache(const ku::Package& package);
};
