#include "io/parser.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <unordered_set>

#include "io/bitmapfontreader.h"
#include "io/filesystem.h"
#include "io/ioexception.h"
#include "io/mwf/importmwf.h"
#include "io/mwf/mwfparser.h"
#include "io/vlm/vlmparser.h"
#include "io/mac/hfsfile.h"
#include "io/mac/macexception.h"
#include "io/ufo/ufoparser.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/nametable.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "otcore/byteimage.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt/collection.h"
#include "web/eotexception.h"
#include "web/eotparser.h"
#include "web/svgfontreader.h"
#include "web/woffexception.h"
#include "web/woffreader.h"

namespace io {

namespace {

// The system's temporary folder, with a final "/".
std::string systemTemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env && isDirectory(env) ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool extensionIs(const std::string& ext, const char* wanted) { return ku::equalNoCase(ext, wanted); }

// A font file's bytes as a stream over them in memory (mapped, read once),
// so readers seek and read without a system call; a file that cannot be
// opened gives a failed file stream, as it always did.
std::unique_ptr<std::istream> openFontFile(const std::string& path) {
  if (auto image = ot::ByteImage::ofFile(path)) return std::make_unique<ot::ImageInput>(std::move(image));
  return std::make_unique<std::ifstream>(path, std::ios::binary);
}

// The first bytes of a file (fewer when it is shorter).
std::string firstBytes(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  bytes.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

void copyRecordToStyle(const ku::Font& font, ku::Style& style) {
  style.path = font.path;
  style.macFamilyId = font.macFamilyId;
  style.hasMacFamily = font.hasMacFamily;
  style.sourceKind = font.sourceKind;
  style.sfntOffset = font.sfntOffset;
  style.sourceEntries = font.sourceEntries;
  style.sourceFace = font.sourceFace;
  style.sourceNote = font.sourceNote;
}

// Writers and layout reach glyphs by name: a glyph its reader left unnamed
// (the traced glyphs of a picture font) is named from its first code point,
// else by its position, with a name no other glyph has.
void nameUnnamedGlyphs(ku::Font& font, const std::string& shown) {
  // Most fonts name every glyph: the names are gathered only when some
  // glyph needs one.
  const std::size_t unnamed = static_cast<std::size_t>(std::count_if(
      font.glyphs.begin(), font.glyphs.end(), [](const ku::Glyph* glyph) { return glyph && glyph->name.empty(); }));
  if (unnamed == 0) return;
  std::unordered_set<std::string> taken;
  taken.reserve(font.glyphs.size());
  for (const ku::Glyph* glyph : font.glyphs)
    if (glyph && !glyph->name.empty()) taken.insert(glyph->name);
  unsigned counter = 1;
  std::size_t position = 0;
  for (ku::Glyph* glyph : font.glyphs) {
    if (glyph && glyph->name.empty()) {
      glyph->name = glyph->unicodes.empty() ? "glyph" + std::to_string(position)
                                            : ku::unicodeGlyphName(static_cast<std::int32_t>(glyph->unicodes.front()));
      ku::takeUniqueName(taken, glyph->name, counter);
    }
    ++position;
  }
  font.rebuildGlyphMaps();
  logLine("Note: " + std::to_string(unnamed) + " unnamed glyph(s) of " + shown +
          " named from their code points or positions");
}

}  // namespace

// --- source record ----------------------------------------------------------

SourceRecord SourceRecord::of(const ku::Style& style) {
  SourceRecord record;
  record.path = style.path;
  record.entries = style.sourceEntries;
  record.macFontId = static_cast<std::uint16_t>(style.macFamilyId);
  record.macNamed = style.hasMacFamily;
  record.kind = style.sourceKind;
  record.faceOffset = style.sfntOffset;
  record.faceIndex = style.sourceFace;
  record.note = style.sourceNote;
  return record;
}

std::string SourceRecord::baseName() const {
  FName name(entries.empty() ? path : entries.back());
  return name.name;
}

std::string SourceRecord::displayName() const {
  std::string text = path;
  for (const std::string& entry : entries) text += ":" + entry;
  return text;
}

// --- loader -----------------------------------------------------------------

Parser::Parser() { clear(); }

Parser::Parser(const std::string& path) : Parser() { setFileName(path); }

Parser::~Parser() { clear(); }

void Parser::clear() {
  variations_.clear();
  lastErrorCode_ = 0;
  ufoFolders_.clear();
  packages_.clear();
  styles_.clear();
  fonts_.clear();
  takenPaths_.clear();
  options_ = nullptr;
  stopped_ = false;
  tempFolder_ = systemTemporaryFolder();
}

Parser::Held Parser::takeHeld() {
  Held held = takeRead();
  clear();
  return held;
}

Parser::Held Parser::takeRead() {
  for (const auto& style : styles_)
    if (style) takenPaths_.insert(style->path);
  // The variations are kept by package index, which starts again.
  variations_.clear();
  Held held{std::exchange(fonts_, {}), std::exchange(styles_, {}), std::exchange(packages_, {})};
  return held;
}

void Parser::setFileName(const std::string& path) {
  // A folder is often given with a trailing "/" (shell completion): it
  // names the folder itself, not a file without a name inside it.
  std::string given = path;
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  std::string absolute;
  file_.assign(absolutePath(given, absolute) ? absolute : given);
}

bool Parser::parse(ImportOptions* options) {
  options_ = options;
  refusedWithReason_ = false;
  return dispatch();
}

const ku::Options::T1Import& Parser::t1Options() const { return options_ ? options_->t1 : defaultOptions_.t1; }

const ku::Options::OTImport& Parser::otOptions() const { return options_ ? options_->ot : defaultOptions_.ot; }

ku::Package Parser::newPackage() const {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  return ku::Package(style.get(), font.get());
}

void Parser::append(const ku::Package& package, std::int32_t kind, const std::string& path,
                    std::int32_t faceOffset, std::int32_t faceIndex) {
  ku::Font& font = *package.font;
  font.sourceKind = kind;
  font.path = path;
  // What the font may cost its writers follows the bytes it came from.
  font.sourceBytes = std::max(pathBytes(path), forkBytes_);
  font.sfntOffset = faceOffset;
  font.sourceFace = faceIndex;
  nameUnnamedGlyphs(font, displayPath(path));
  copyRecordToStyle(font, *package.style);
  fonts_.push_back(package.font);
  styles_.push_back(package.style);
  packages_.push_back(package);
  if (faceCallback_ && faceCallback_()) stopped_ = true;
}

bool Parser::alreadyRead(const std::string& path) const {
  for (const auto& style : styles_)
    if (style && style->path == path) return true;
  return takenPaths_.count(path) != 0;
}

bool Parser::notSupported(const char* kind, const std::string& path) {
  return refuse(std::string("Error: ") + kind + " not supported yet: " + displayPath(path));
}

bool Parser::refuse(const std::string& why) {
  logLine(why);
  refusedWithReason_ = true;
  return false;
}

void Parser::compileCompanionFeatures(ku::Font& font, const ku::Style& style, const FName& name) const {
  const std::string fea = name.withExt(".fea");
  if (!isReadableFile(fea)) return;
  std::ifstream in(fea, std::ios::binary);
  std::string fontName = style.names.fullName;
  if (fontName.empty()) fontName = style.names.postScriptName;
  if (fontName.empty()) fontName = style.names.style;
  try {
    // Its includes are found beside it, wherever the program runs.
    ku::compileFeatures(font.features, &in, fontName, name.folder);
  } catch (...) {
    // A feature file that does not compile leaves the font without its
    // features; the font itself is good.
  }
}

// Runs one format's reader on `path`. Whatever a reader allocates, running
// out of memory ends that file's reading with a line naming the file; the
// program and the other files go on.
template <class Read>
bool Parser::guarded(const std::string& path, Read&& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    logLine("Error: " + displayPath(path) + " could not be read: it asks for more memory than there is");
    return false;
  }
}

template <class Read>
bool Parser::readPart(const std::string& name, Read&& read) {
  if (partCallbacks_.begin) partCallbacks_.begin();
  // The end is told whatever leaves the part, an exception too.
  struct End {
    Parser& loader;
    const std::string& name;
    std::size_t before;
    bool failed = false;
    ~End() {
      if (loader.partCallbacks_.end) loader.partCallbacks_.end(name, loader.packages_.size() - before, failed);
    }
  } end{*this, name, packages_.size()};
  const bool outerFallback = std::exchange(notAFont_, false);
  const int outerCode = std::exchange(lastErrorCode_, 0);
  const bool ok = read();
  // A part that reached no reader of its kind (a text, a picture, a file
  // whose resource fork holds no font) is not a font that failed.
  end.failed = !ok && packages_.size() == end.before && !notAFont_;
  if (end.failed)
    logLine("Error: " + name + " could not be read" +
            (lastErrorCode_ != 0 ? " (OpenType error " + std::to_string(lastErrorCode_) + ")" : std::string()));
  notAFont_ = outerFallback;
  if (lastErrorCode_ == 0) lastErrorCode_ = outerCode;
  return ok;
}

bool Parser::dispatch() {
  const std::string p = file_.path();
  forkBytes_ = 0;  // a Mac read that threw leaves its fork's bytes behind
  const std::string& ext = file_.extension;
  // An AppleDouble "._" companion belongs to the file named after it. In a
  // folder or an archive that file is read with it; given on its own, the
  // companion leads to that file, or, when the file is not there, its own
  // resource fork is read (under its ".ttf" or any other extension). A
  // name such as "._Font" has no name before its only dot: this comes first.
  {
    const std::size_t slash = p.rfind('/');
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.size() > 2 && base.compare(0, 2, "._") == 0 && isReadableFile(p)) {
      const std::string dataFile = p.substr(0, slash == std::string::npos ? 0 : slash + 1) + base.substr(2);
      const bool walking = !folderChain_.empty() || inArchiveWalk_;
      if (isReadableFile(dataFile)) {
        if (walking || alreadyRead(dataFile)) return true;
        setFileName(dataFile);
        return dispatch();
      }
      if (!walking && firstBytes(p, 4) == std::string("\x00\x05\x16\x07", 4)) {
        mac::HfsFile companion;
        if (companion.open(p.c_str(), nullptr) && parseResourceFork(companion)) return true;
        return refuse("Error: " + displayPath(p) + " is the Mac companion (AppleDouble) of " + base.substr(2) +
                      ", which is not beside it: open " + base.substr(2) + " with it");
      }
    }
  }

  if (file_.name.empty()) {
    if (!ext.empty()) return true;  // ".DS_Store" and the like
    throw Exception(Exception::kNoFileName);
  }
  const bool folder = isDirectory(p);
  if ((folder && extensionIs(ext, ".ufo")) || (!folder && extensionIs(ext, ".plist") && isReadableFile(p)))
    return guarded(p, [&] { return parseUfo(folder ? p + "/" : file_.folder, p); });
  if (folder) {
    // A folder reached again through a link inside it is not walked twice.
    std::string real;
    if (!resolveFolder(p, real)) real = p;
    for (const std::string& open : folderChain_)
      if (open == real) {
        logLine("Warning: " + p + " leads back into a folder being read; not read again");
        return true;
      }
    folderChain_.push_back(real);
    const bool walked = walkFolder(p, nullptr, false, parseFolderEntry, this, false);
    folderChain_.pop_back();
    return walked;
  }
  if (!isReadableFile(p)) throw Exception(Exception::kUnreadablePath);
  for (const char* companion : {".afm", ".inf", ".pfm", ".fea"})
    if (extensionIs(ext, companion)) return true;  // read with their font
  // A fork stored beside the file, for the Mac fallback.
  std::string fork;
  if (!resourceForkFolder.empty()) {
    fork = file_.withPath(resourceForkFolder);
    if (!isReadableFile(fork)) fork = file_.withPath(resourceForkFolder + "._");
  } else {
    fork = file_.withPath(file_.folder + "__MACOSX/._");
  }
  if (!isReadableFile(fork)) fork.clear();

  // Kinds this program does not read, refused with the reason before any
  // reader is tried on them by their extension.
  const std::string magic = firstBytes(p, 4);
  if (extensionIs(ext, ".woff2") || magic == "wOF2") {
    return refuse("Error: " + displayPath(p) + " is a WOFF2 font; WOFF2 (Brotli-compressed) fonts are not supported");
  }
  if (extensionIs(ext, ".zip")) return guarded(p, [&] { return parseZip(p); });
  if (extensionIs(ext, ".mwf")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseMwf(p); });
  }
  if (extensionIs(ext, ".pfb") || extensionIs(ext, ".pfa") || extensionIs(ext, ".t1")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseType1(p, false); });
  }
  // ".otb": sfnt bitmap fonts (X11 fonts converted to OpenType).
  if (extensionIs(ext, ".ttf") || extensionIs(ext, ".otf") || extensionIs(ext, ".otb")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseOpenType(*openFontFile(p)); });
  }
  if (extensionIs(ext, ".svg")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseSvgFont(p); });
  }
  if (extensionIs(ext, ".vlm")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseVellum(p); });
  }
  if (extensionIs(ext, ".woff")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseWoff(*openFontFile(p)); });
  }
  if (extensionIs(ext, ".eot")) {
    if (alreadyRead(p)) return true;
    return guarded(p, [&] { return parseEot(*openFontFile(p)); });
  }
  if (extensionIs(ext, ".txt")) {
    const bool read = guarded(p, [&] {
      std::ifstream in(p, std::ios::binary);
      return parseBitmapFontText(in);
    });
    // Most texts beside fonts are licences and read-mes, not descriptors.
    if (!read) notAFont_ = true;
    return read;
  }
  // ".fnt" is BMFont's usual name for its descriptors (text, binary or
  // XML) and also that of Windows bitmap fonts: the text form is read.
  if (extensionIs(ext, ".fnt")) {
    const std::string head = firstBytes(p, 5);
    if (head == "info " || head.rfind("info\t", 0) == 0 || head.rfind("page ", 0) == 0 ||
        head.rfind("common", 0) == 0) {
      std::ifstream in(p, std::ios::binary);
      return parseBitmapFontText(in);
    }
    if (head.rfind("BMF", 0) == 0) return notSupported("binary BMFont descriptor", p);
    if (head.rfind("<?xml", 0) == 0 || head.rfind("<font", 0) == 0) return notSupported("XML BMFont descriptor", p);
    return notSupported("Windows bitmap font (.fnt)", p);
  }
  if (extensionIs(ext, ".ttc")) {
    if (alreadyRead(p)) return true;
    std::ifstream in(p, std::ios::binary);
    if (!in) throw ot::Exception(ot::Exception::kReadFailed);
    if (ot::locateFace(in, 0).isCollection) return guarded(p, [&] { return parseCollection(); });
  }
  // Everything else may be a Mac font with a resource fork; a file that
  // holds none is no font.
  mac::HfsFile mac;
  const bool opened = mac.open(p.c_str(), fork.empty() ? nullptr : fork.c_str());
  // A font read from a fork came from the fork's bytes, which an empty data
  // file beside an AppleDouble companion does not count.
  forkBytes_ = opened ? mac.resourceFork().size() : 0;
  const bool read = opened && parseResourceFork(mac);
  forkBytes_ = 0;
  if (!read) {
    notAFont_ = true;
    return false;
  }
  return true;
}

bool Parser::parseOpenType(std::istream& in, bool fromResourceFork, int faceIndex) {
  ku::Package package = newPackage();
  const std::streamoff at = in.tellg();
  const std::uint32_t offset = at > 0 ? static_cast<std::uint32_t>(at) : 0;
  try {
    // parse probes the face first.
    ot::Parser parser(package, &in, offset, fromResourceFork ? offset : 0);
    if (!parser.parse(otOptions())) {
      lastErrorCode_ = parser.errorCode();
      return false;
    }
    const std::int32_t kind = fromResourceFork ? ku::Font::kSourceSfntResource
                              : parser.isCff() ? ku::Font::kSourceOpenTypeCff
                                               : ku::Font::kSourceTrueType;
    package.font->macFamilyId = 0;
    append(package, kind, file_.path(), static_cast<std::int32_t>(offset), faceIndex);
    package.style->completeNames();
    keepVariations(parser);
    return true;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
}

const Parser::Variations* Parser::variations(std::size_t packageIndex) const {
  const auto found = variations_.find(packageIndex);
  return found == variations_.end() ? nullptr : &found->second;
}

void Parser::keepVariations(const ot::Parser& parser) {
  if (parser.designSpace().axes.empty() && parser.instances().empty()) return;
  variations_[packages_.size() - 1] = Variations{parser.designSpace(), parser.instances()};
}

bool Parser::parseWoff(std::istream& in) {
  ku::Package package = newPackage();
  try {
    woff::Parser parser(package, &in);
    if (!parser.isValidWoff()) {
      logLine("Error: " + file_.path() + " is not a WOFF file");
      return false;
    }
    if (!parser.parse(otOptions())) {
      lastErrorCode_ = parser.errorCode();
      return false;
    }
    append(package, parser.isCff() ? ku::Font::kSourceOpenTypeCff : ku::Font::kSourceTrueType, file_.path(), 0, 0);
    keepVariations(parser);
    return true;
  } catch (const woff::Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    e.print();
  }
  return false;
}

bool Parser::parseSvgFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception(Exception::kUnreadablePath);
  std::list<ku::Package> fonts;
  svg::Parser reader;
  if (!reader.parse(in, fonts, path, displayPath(path))) return false;
  std::int32_t face = 0;
  for (const ku::Package& package : fonts) {
    append(package, ku::Font::kSourceSvg, path, 0, face++);
    package.style->completeNames();
  }
  return true;
}

bool Parser::parseUfo(const std::string& folder, const std::string& path) {
  // A UFO reached twice (its folder and a property list in it, or the
  // same folder given again) is read once.
  std::string real;
  if (!resolveFolder(folder, real)) real = folder;
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  if (!ufoFolders_.insert(real).second) return true;
  ku::Package package = newPackage();
  ufo::Parser reader;
  ufo::PListValue libRoot(ufo::PListValue::kDict, std::string(), std::string());
  const ufo::ImportOptions options{false, true};
  if (!reader.parse(package, libRoot, folder, &options)) return false;
  append(package, ku::Font::kSourceUfo, path, 0, 0);
  return true;
}

bool Parser::parseEot(std::istream& in) {
  ku::Package package = newPackage();
  eot::Parser parser;
  try {
    if (!parser.parse(in, package, otOptions())) return false;
  } catch (const eot::Exception& e) {
    e.print();
    return false;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
  append(package, ku::Font::kSourceEot, file_.path(), 0, 0);
  return true;
}

bool Parser::parseCollectionFaces(ImportOptions* options, std::uint32_t first, std::uint32_t count) {
  options_ = options;
  const std::string p = file_.path();
  if (first == 0 && alreadyRead(p)) return true;
  return guarded(p, [&] { return parseCollection(first, count); });
}

bool Parser::parseCollection(std::uint32_t first, std::uint32_t count) {
  const std::string p = file_.path();
  const std::unique_ptr<std::istream> file = openFontFile(p);
  std::istream& in = *file;
  if (!in) throw ot::Exception(ot::Exception::kReadFailed);
  const ot::FaceLocation header = ot::locateFace(in, 0);
  if (!header.isCollection) return false;
  if (header.faceCount > kMaxCollectionFaces) throw Exception(Exception::kTooManyFaces);
  for (std::uint32_t face = first; face < header.faceCount && face - first < count && !faceLimitReached(); ++face) {
    const std::string shown = displayPath(p) + " (face " + std::to_string(face) + ")";
    // A failed face is skipped, with a line naming it.
    readPart(shown, [&] {
      const ot::FaceLocation location = ot::locateFace(in, face);
      if (!location) {
        logLine("Error: face " + std::to_string(face) + " of " + displayPath(p) + " lies outside the file");
        return false;
      }
      in.clear();
      in.seekg(location.offset);
      return guarded(shown, [&] { return parseOpenType(in, false, static_cast<int>(face)); });
    });
  }
  return true;
}

bool Parser::parseCollectionFace(std::uint32_t face) {
  const std::unique_ptr<std::istream> file = openFontFile(file_.path());
  std::istream& in = *file;
  const ot::FaceLocation location = ot::locateFace(in, face);
  if (!location || !location.isCollection) return false;
  in.clear();
  in.seekg(location.offset);
  return guarded(file_.path(), [&] { return parseOpenType(in, false, static_cast<int>(face)); });
}

bool Parser::parseMwf(const std::string& path) {
  const std::unique_ptr<std::istream> file = openFontFile(path);
  std::istream& in = *file;
  if (!in) throw Exception(Exception::kUnreadablePath);
  int count = 0;
  {
    mwf::Parser counter(nullptr, &in);
    count = counter.fontCount();
    if (count < 0) {
      logLine("Error: " + displayPath(path) + " is no MWF font: " +
              (counter.error().empty() ? std::string("its master count is not 1-16") : counter.error()));
      return false;
    }
  }
  bool any = false;
  for (int master = 0; master < count && !faceLimitReached(); ++master) {
    ku::Package package = newPackage();
    mwf::Parser parser(&package, &in);
    const bool read = parser.parse(master);
    const std::string face = count > 1 ? " (master " + std::to_string(master) + ")" : std::string();
    for (const std::string& note : parser.context().notes) logLine("Warning: " + displayPath(path) + face + ": " + note);
    if (!read) {
      logLine("Error: " + displayPath(path) + face + " refused at " +
              (parser.error().empty() ? std::string("a record it could not read") : parser.error()));
      continue;
    }
    if (!parser.leftOut().empty() && !any) {
      std::string what;
      for (const auto& [kind, n] : parser.leftOut()) what += (what.empty() ? "" : ", ") + kind + " (" + std::to_string(n) + ")";
      logLine("Note: " + displayPath(path) + " holds what this program does not carry over: " + what);
    }
    // The master is the face: reading the file again for this face gives
    // this master, not the first.
    append(package, ku::Font::kSourceMwf, path, 0, master);
    if (count > 1) parser.applyInstance(package.style.get(), master);
    package.style->coding.encoding.clear();
    package.style->coding.encodingKind = 0;
    const mwf::ImportMwf& context = parser.context();
    if (count > 1 || !context.instances.empty())
      variations_[packages_.size() - 1] = Variations{context.designSpace, context.instances};
    any = true;
  }
  return any;
}

bool Parser::parseVellum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception(Exception::kUnreadablePath);
  ku::Package package = newPackage();
  vlm::Parser reader;
  const bool headerOnly = false;
  std::string folder = file_.folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const bool read = reader.parse(&in, &package, folder, &headerOnly);
  if (!read) {
    logLine("Error: " + displayPath(path) + " is no readable Vellum photo-font" +
            (reader.error().empty() ? std::string() : ": " + reader.error()));
    return false;
  }
  if (!reader.notes().empty()) {
    std::string what;
    for (const auto& [kind, n] : reader.notes()) what += (what.empty() ? "" : ", ") + kind + " (" + std::to_string(n) + ")";
    logLine("Warning: " + displayPath(path) + ": left out: " + what);
  }
  append(package, ku::Font::kSourceVlm, path, 0, 0);
  compileCompanionFeatures(*package.font, *package.style, file_);
  return true;
}

bool Parser::parseBitmapFontText(std::istream& in) {
  ku::Package package = newPackage();
  BitmapFontDescriptorReader reader;
  const bool read = reader.parse(&in, file_.folder, package);
  if (reader.pagesRefused() > 0 || reader.picturesRefused() > 0)
    logLine("Warning: " + displayPath(file_.path()) + ": " + std::to_string(reader.pagesRefused()) +
            " page(s) and " + std::to_string(reader.picturesRefused()) +
            " character picture(s) past the pixel budget of a bitmap font are left out");
  if (!read) return false;
  // Kerning pairs go by glyph name: the glyphs get theirs first.
  nameUnnamedGlyphs(*package.font, displayPath(file_.path()));
  if (const std::size_t missing = reader.addKerning(*package.font))
    logLine("Warning: " + displayPath(file_.path()) + ": " + std::to_string(missing) +
            " kerning pair(s) naming a character the descriptor does not have are left out");
  append(package, ku::Font::kSourceBitmapText, file_.path(), 0, 0);
  return true;
}

bool Parser::parseTables(ImportOptions* options, ot::TableServer* server) {
  options_ = options;
  if (!server) return false;
  ku::Package package = newPackage();
  try {
    ot::Parser parser(package, server);
    if (!parser.parse(otOptions())) return false;
    append(package, parser.isCff() ? ku::Font::kSourceOpenTypeCff : ku::Font::kSourceTrueType, std::string(), 0, 0);
    return true;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  } catch (const std::bad_alloc&) {
    logLine("Error: the font's tables could not be read: they ask for more memory than there is");
    return false;
  }
}

bool parseFolderEntry(const std::string& entry, const std::string* mirror, void* context) {
  auto* loader = static_cast<Parser*>(context);
  if (!loader) return false;
  // In an unpacked archive the walk itself goes through the subfolders:
  // handing them to the loader as well would read their fonts twice.
  if (loader->inArchiveWalk_ && isDirectory(entry) && !extensionIs(FName(entry).extension, ".ufo")) return true;
  // The face asked for has been read: the rest of the walk reads nothing.
  if (loader->faceLimitReached()) return true;
  // Named as the user knows it: an archive's entry by the archive, not by
  // the temporary folder it was unpacked into.
  const std::string shown = loader->displayPath(entry);
  // A failed entry gets a line naming it from readPart, after its reason.
  return loader->readPart(shown, [&] {
    try {
      loader->setFileName(entry);
      if (mirror) loader->resourceForkFolder = *mirror + "/";
      return loader->dispatch();
    } catch (const Exception& e) {
      e.print();
    } catch (const ot::Exception& e) {
      e.print();
    } catch (const mac::Exception& e) {
      e.print();
    } catch (const std::bad_alloc&) {
      logLine("Error: " + shown + " asks for more memory than there is");
    } catch (...) {
    }
    return false;
  });
}

}  // namespace io
