#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/designspace.h"
#include "model/fname.h"
#include "model/object.h"
#include "model/options.h"
#include "model/package.h"

namespace ku {
class Font;
class Style;
}  // namespace ku

namespace ot {
class Parser;
class TableServer;
}

namespace t1 {
class AFMData;
}

namespace mac {
class HfsFile;
class ResourceFork;
struct Resource;
struct FondData;
}  // namespace mac

namespace io {

// The import options the reading driver builds once and hands to every
// parse and re-read: the Type 1 and OpenType reader options, then the three
// preparation switches prepareFont reads.
struct ImportOptions {
  ku::Options::T1Import t1;
  ku::Options::OTImport ot;
  bool removeOverlaps = true;
  bool unusedFlag = true;
  bool hintReplacement = true;
};

// The Type 1 name record: what the font program's dictionary says.
struct Type1Names {
  std::string fullName;
  std::string fontName;
  std::string familyName;
  std::string weight;
  bool isFixedPitch = false;
};

// Where a face came from, as the conversion list keeps it to read the face
// again after its package was dropped. `path` is always a file that exists
// while the source exists: the font file itself, or the archive it was
// found in; `entries` then names the file inside the archive (outermost
// first, one name per nesting level). `faceOffset` is the offset of the
// face's table directory in a collection (0 otherwise) and `faceIndex` the
// face's position in its file.
struct SourceRecord {
  std::string path;
  std::vector<std::string> entries;
  std::uint16_t macFontId = 0;
  bool macNamed = false;
  std::int32_t kind = 0;
  std::int32_t faceOffset = 0;
  std::int32_t faceIndex = 0;
  std::string note;

  // The record a loaded style carries.
  static SourceRecord of(const ku::Style& style);
  // The name an output made from this face is based on: the base name of
  // the innermost file (the archive entry, not the archive).
  std::string baseName() const;
  // "path", or "path:entry:entry" for a face found inside archives.
  std::string displayName() const;
};

// Turns one path (a font file, a folder, a zip archive) into packages. The
// loader decides the format by the extension (case-insensitive) and keeps
// every face it accepts: its font, its style and the package joining them.
// The lists only grow until clear(), which makes a file that was read once
// (given twice, or reached on its own and through its folder) count as
// handled without being read again.
class Parser {
public:
  Parser();
  explicit Parser(const std::string& path);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser();

  // Releases every font, style and package and forgets the options; the
  // temporary folder goes back to the system's.
  void clear();
  // The parser's own references to what it read, taken out of it.
  struct Held {
    std::vector<ku::Ref<ku::Font>> fonts;
    std::vector<ku::Ref<ku::Style>> styles;
    std::vector<ku::Package> packages;
  };
  // clear(), but the references to the fonts, styles and packages go to the
  // caller instead of being released here: freeing the fonts of a long
  // read takes seconds, which the caller may spend elsewhere.
  Held takeHeld();
  // The references to the faces read so far, taken out as takeHeld takes
  // them, while the loader goes on reading: the files it read stay known (a
  // file given again is still not read again) and the next face read is
  // package 0 again. A caller that turns each file's faces into something of
  // its own lets go of them file by file, so that a long read holds no more
  // than what the caller keeps.
  Held takeRead();
  // The file the next parse reads, made absolute when its folder exists.
  void setFileName(const std::string& path);
  const FName& fileName() const { return file_; }
  // Where archives are unpacked (each into a fresh private folder of its
  // own); the system's temporary folder by default.
  void setTemporaryFolder(const std::string& folder) { tempFolder_ = folder; }
  const std::string& temporaryFolder() const { return tempFolder_; }

  // Reading stops once this many faces have been read (0: no limit), so
  // that asking for one face of a folder or archive does not read every
  // face of every collection in it.
  void setFaceLimit(std::size_t count) { faceLimit_ = count; }
  bool faceLimitReached() const { return stopped_ || (faceLimit_ != 0 && packages_.size() >= faceLimit_); }
  // Called after every face read: a caller reading one long file (a
  // collection of many large faces) keeps its window live and offers a way
  // out. True stops the reading: the faces read so far stay, the file's
  // further faces and the folder's further entries are not read.
  void setFaceCallback(std::function<bool()> callback) { faceCallback_ = std::move(callback); }
  // Called around the reading of each part of a file: a file of an archive
  // or of a folder the loader walks, a face of a collection. `begin` comes
  // before it; `end` after it, with the part's name for the user
  // ("/x/fonts.zip:Bold.ttf", "/x/Sans.ttc (face 1)"), the number of faces
  // it gave, and whether it failed: a font its reader refused, which has
  // logged a line naming it (a file that is no font, such as a read-me,
  // gives no face without failing). Parts nest (a collection in an archive).
  struct PartCallbacks {
    std::function<void()> begin;
    std::function<void(const std::string& name, std::size_t faces, bool failed)> end;
  };
  void setPartCallbacks(PartCallbacks callbacks) { partCallbacks_ = std::move(callbacks); }

  // The options the branches read (null: the defaults); parse sets them too.
  void setOptions(ImportOptions* options) { options_ = options; }

  // Reads the file set by setFileName. True when it was handled (faces
  // added, or a file the rules skip: a lone metrics file, a name that is
  // only an extension, a file read before); false when its reader refused
  // it. io::Exception for a path that is neither folder nor readable file,
  // or a collection declaring more than 256 faces.
  bool parse(ImportOptions* options);
  // Faces one collection (or one resource fork's sfnt resources) may give.
  static constexpr std::uint32_t kMaxCollectionFaces = 256;
  // An installed font, table by table.
  bool parseTables(ImportOptions* options, ot::TableServer* server);
  // The per-file decision; the folder walk calls it for each entry.
  bool dispatch();

  // Everything read since the last clear(), in reading order. The n-th
  // package holds the n-th font and style.
  const std::vector<ku::Package>& packages() const { return packages_; }

  // What the sfnt import finds beside the model: the design space and the
  // named instances of a variable face.
  struct Variations {
    ku::DesignSpace space;
    std::vector<ku::Instance> instances;
  };
  // For the package at that index; null when it is no variable face.
  const Variations* variations(std::size_t packageIndex) const;
  // The code (ot::Exception's list) of the error that made the sfnt import
  // refuse the last face it refused; 0 when none did.
  int lastErrorCode() const { return lastErrorCode_; }
  // Whether the last parse refused its file as a kind this program does
  // not read (a WOFF2 font, a binary BMFont, a lone Mac companion) with a
  // log line that says so: nothing more needs saying about it.
  bool refusedWithReason() const { return refusedWithReason_; }

  // Branches, each appending the faces it accepts.
  bool parseOpenType(std::istream& in, bool fromResourceFork = false, int faceIndex = 0);
  bool parseWoff(std::istream& in);
  bool parseEot(std::istream& in);
  // SVG fonts: one face per "font" element, its position as the face index.
  bool parseSvgFont(const std::string& path);
  // A UFO font folder (`folder` ends in "/"), read once per loader;
  // `path` is what was given (the folder or a property list in it).
  bool parseUfo(const std::string& folder, const std::string& path);
  bool parseType1(const std::string& path, bool fromOutlineFile = false);
  // A Type 1 program already joined (null: read the file at `path`), with
  // the family data of a Mac suitcase or null. `path` is the file the
  // program came from: its companions lie beside it.
  bool parseType1(const std::string& path, const std::string* program, bool fromOutlineFile,
                  const mac::FondData* fond);
  // The fonts of a Mac file's resource fork: its "sfnt" resources, and the
  // outline files its "FOND" families name beside it (or the outline
  // file's own Type 1 program). One log line when it holds none.
  bool parseResourceFork(mac::HfsFile& file);
  // Names and scales a style from family data. io::Exception 1003 without
  // family data, 1006 without a style.
  void applyFondNames(ku::Style* style, const mac::FondData* fond);
  // Faces `first` to first + count - 1 of the current collection file (as
  // many as there are), each a part of its own.
  bool parseCollection(std::uint32_t first = 0, std::uint32_t count = kMaxCollectionFaces);
  // Those faces as parse reads them, for a caller that reads a collection
  // a few faces at a time: a file read before (asked from its first face)
  // is not read again.
  bool parseCollectionFaces(ImportOptions* options, std::uint32_t first, std::uint32_t count);
  // Only face `face` of the current collection file (re-reading one face).
  bool parseCollectionFace(std::uint32_t face);
  bool parseZip(const std::string& path);
  bool parseBitmapFontText(std::istream& in);
  // MWF sources: one face per master, the master's index as the face.
  bool parseMwf(const std::string& path);
  // Vellum photo-fonts, with a feature file of the same base name beside.
  bool parseVellum(const std::string& path);

  // Names a Type 1 style from its name record and metrics by the naming
  // mode of the options (0-5).
  bool nameType1Style(ku::Style& style, const Type1Names& info, t1::AFMData* metrics);
  // With the family data of a Mac suitcase (null: as above).
  bool nameType1Style(ku::Style& style, const Type1Names& info, const mac::FondData* fond, t1::AFMData* metrics);
  bool nameType1StyleFromInfo(ku::Style& style, const Type1Names& info, t1::AFMData* metrics);

  // The resource-fork folder of the Mac fallback: where the separately
  // stored forks of the folder being walked are looked for.
  std::string resourceForkFolder;

private:
  friend bool parseFolderEntry(const std::string& entry, const std::string* mirror, void* context);

  // A new font and style in a package with a fresh identifier.
  ku::Package newPackage() const;
  // Stamps the source record on the font and its style and appends the
  // three to the lists.
  void append(const ku::Package& package, std::int32_t kind, const std::string& path, std::int32_t faceOffset,
              std::int32_t faceIndex);
  // Whether a face of the file was read since the last clear(), also one
  // taken out with takeRead.
  bool alreadyRead(const std::string& path) const;
  void keepVariations(const ot::Parser& parser);
  // A path for the log: a file of an unpacked archive is named by the
  // archive and its entry ("fonts.zip:dir/Font.svg").
  std::string displayPath(const std::string& path) const;
  template <class Read>
  bool guarded(const std::string& path, Read&& read);
  // Reads one part of a file between the part callbacks; `name` as the
  // user knows the part.
  template <class Read>
  bool readPart(const std::string& name, Read&& read);
  // One log line for a kind of input not read yet.
  bool notSupported(const char* kind, const std::string& path);
  // Logs why the file is refused and returns false.
  bool refuse(const std::string& why);
  const ku::Options::T1Import& t1Options() const;
  const ku::Options::OTImport& otOptions() const;
  // One "sfnt" resource, read through a window of exactly its bytes.
  bool parseSfntResource(const mac::ResourceFork& fork, const mac::Resource& resource, const mac::FondData* fond);
  // One outline file a family names (entry: its place in the family).
  bool readOutlineEntry(const mac::FondData& data, int entry, bool sayMissing);
  void addFondKerning(ku::Font& font, const ku::Style& style, const mac::FondData& fond);
  void compileCompanionFeatures(ku::Font& font, const ku::Style& style, const FName& name) const;

  std::string tempFolder_;
  FName file_;
  std::vector<ku::Ref<ku::Font>> fonts_;
  std::vector<ku::Ref<ku::Style>> styles_;
  std::vector<ku::Package> packages_;
  // The source paths of the faces takeRead took out.
  std::set<std::string> takenPaths_;
  ImportOptions* options_ = nullptr;
  std::map<std::size_t, Variations> variations_;
  int lastErrorCode_ = 0;
  ImportOptions defaultOptions_;
  // Archives being unpacked around the current file.
  int zipDepth_ = 0;
  // Bytes the archive being read may still unpack, its nested archives
  // included.
  std::uint64_t zipBytesLeft_ = 0;
  // The archives being read: their unpacked folders and names for the log.
  std::vector<std::pair<std::string, std::string>> archives_;
  // Inside an unpacked archive's walk: subfolders are walked by the walk.
  bool inArchiveWalk_ = false;
  // The folders being walked, resolved: a link back into one is not
  // followed again.
  std::vector<std::string> folderChain_;
  // The UFO folders read so far (resolved paths).
  std::set<std::string> ufoFolders_;
  std::size_t faceLimit_ = 0;
  std::function<bool()> faceCallback_;
  PartCallbacks partCallbacks_;
  // The file being read is no font: it reached the resource-fork fallback,
  // which found none.
  bool notAFont_ = false;
  bool refusedWithReason_ = false;
  bool stopped_ = false;
  // The bytes of the resource fork being read, while it is read.
  std::uint64_t forkBytes_ = 0;
};

// The folder walk's callback: reads one entry with the loader given as
// context. An exception while reading it gives false, so one bad entry does
// not end the walk.
bool parseFolderEntry(const std::string& entry, const std::string* mirror, void* context);

// Reads again the face a record names: the file, or the entry of the
// archive, then the face at the record's offset. True with that face in
// `out` (its record is the same as the one asked for); false, with a log
// line, when the face is gone.
bool readSource(const SourceRecord& record, ImportOptions* options, ku::Package& out,
                const std::string& temporaryFolder = {});

// The glyph name of a character code of a Mac family: its glyph-name
// table's, else the Mac Roman name; false when neither has one.
bool fondGlyphName(const mac::FondData& fond, int code, std::string& name);

// The name weight and width words of a Type 1 style.
void setWeightFromNames(const ImportOptions* options, ku::Style& style, const std::string& weightText);
void setWidthFromNames(ku::Style& style, bool monospaced);

}  // namespace io
