// Zip archives: every archive is unpacked into a fresh private folder of the
// temporary folder, its entries are read as sources, and the folder goes.
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "io/parser.h"
#include "io/zipsource.h"
#include "model/font.h"
#include "model/programlog.h"
#include "model/style.h"

namespace io {

namespace {

constexpr int kMaxArchiveDepth = 4;
constexpr std::size_t kCopyBuffer = 8192;

// A fresh folder only this process can use, named after the archive; empty
// when it cannot be made.
std::string makePrivateFolder(const std::string& parent, const std::string& baseName) {
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += baseName + ".tmp.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

// Rewrites the record of a face read from a file of the unpacked folder:
// the archive becomes its path, and the file's place in the folder its
// first entry.
void recordArchive(ku::Font& font, ku::Style& style, const std::string& folder, const std::string& archive) {
  const std::string prefix = folder + "/";
  if (font.path.compare(0, prefix.size(), prefix) != 0) return;
  font.sourceEntries.insert(font.sourceEntries.begin(), font.path.substr(prefix.size()));
  font.path = archive;
  // An entry costs no more than the archive it came in.
  font.sourceBytes = std::min(font.sourceBytes, pathBytes(archive));
  style.path = font.path;
  style.sourceEntries = font.sourceEntries;
  // Another file the face needs (the suitcase whose family names an
  // outline file) is kept by its place in the archive: the folder goes
  // now, and reading again unpacks it beside the entry.
  for (std::string* note : {&font.sourceNote, &style.sourceNote})
    if (note->compare(0, prefix.size(), prefix) == 0) note->erase(0, prefix.size());
}

// Claims the stored bytes of an entry, `size` from `start`: false when
// they overlap bytes an entry unpacked before has claimed. Info-ZIP's unzip
// refuses such archives whole; here only the later entries are left out.
bool takeSpan(ZipBudget& budget, std::uint64_t start, std::uint64_t size) {
  if (size == 0) return true;
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t end = size > kLast - start ? kLast : start + size;
  auto next = budget.spans.lower_bound(start);
  if (next != budget.spans.end() && next->first < end) return false;
  if (next != budget.spans.begin() && std::prev(next)->second > start) return false;
  budget.spans.emplace_hint(next, start, end);
  return true;
}

// The names in a log line: the first few, then how many more.
std::string listNames(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 10;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

}  // namespace

bool safeEntryName(const std::string& name, std::string& relative) {
  relative.clear();
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  std::string text = name;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text[0] == '/') return false;
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    start = end + 1;
  }
  if (relative.empty()) return false;
  if (text.back() == '/') relative += '/';
  return true;
}

int extractZipEntry(void* archive, const std::string& folder, bool flat, const char* password,
                    std::vector<std::string>* refused, ZipBudget& budget) {
  unzFile zip = static_cast<unzFile>(archive);
  unz_file_info64 info;
  int status = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (status != UNZ_OK) {
    std::printf("error %d with zipfile in unzGetCurrentFileInfo\n", status);
    return status;
  }
  std::vector<char> nameBuffer(info.size_filename + 1, '\0');
  status = unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), static_cast<uLong>(nameBuffer.size()), nullptr, 0,
                                   nullptr, 0);
  if (status != UNZ_OK) {
    std::printf("error %d with zipfile in unzGetCurrentFileInfo\n", status);
    return status;
  }
  const std::string name(nameBuffer.data(), info.size_filename);
  std::string relative;
  if (!safeEntryName(name, relative)) {
    // Absolute names, drive letters and ".." would lead out of the folder.
    if (refused) refused->push_back(name);
    return UNZ_OK;
  }
  if (relative.back() == '/') {
    if (!flat) makeDirectories(folder + "/" + relative);
    return UNZ_OK;
  }
  std::string fileName = relative;
  if (const std::size_t slash = relative.rfind('/'); slash != std::string::npos && flat)
    fileName = relative.substr(slash + 1);
  status = unzOpenCurrentFilePassword(zip, password);
  if (status != UNZ_OK) {
    std::printf("Zip: error %d with zipfile in unzOpenCurrentFilePassword\n", status);
    return UNZ_OK;  // the next entry may be fine
  }
  if (!takeSpan(budget, unzGetCurrentFileZStreamPos64(zip), info.compressed_size)) {
    budget.overlapping.push_back(name);
    return unzCloseCurrentFile(zip);
  }
  const std::string target = folder + "/" + fileName;
  FILE* out = std::fopen(target.c_str(), "wb");
  if (!out && !flat) {
    if (const std::size_t slash = target.rfind('/'); slash != std::string::npos) {
      makeDirectories(target.substr(0, slash));
      out = std::fopen(target.c_str(), "wb");
    }
  }
  if (!out) {
    std::printf("Zip: error opening %s\n", target.c_str());
  } else {
    // The entry's own limit: a ratio to its compressed bytes (which the
    // archive file must hold), a fixed cap and what the archive has left.
    std::uint64_t compressed = info.compressed_size;
    if (budget.archiveBytes && compressed > budget.archiveBytes) compressed = budget.archiveBytes;
    std::uint64_t allowed = std::max(ZipBudget::kRatioFloor, compressed * ZipBudget::kMaxEntryRatio);
    allowed = std::min({allowed, ZipBudget::kMaxEntryBytes, budget.bytesLeft});
    std::uint64_t written = 0;
    bool stopped = false;
    std::vector<char> buffer(kCopyBuffer);
    for (;;) {
      const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (got < 0) {
        std::printf("Zip: error %d with zipfile in unzReadCurrentFile\n", got);
        break;
      }
      if (got == 0) break;
      written += static_cast<std::uint64_t>(got);
      if (written > allowed) {
        stopped = true;
        break;
      }
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
        std::printf("Zip: error in writing extracted file\n");
        break;
      }
    }
    std::fclose(out);
    if (stopped) {
      std::remove(target.c_str());
      budget.stopped.push_back(name);
      written = allowed;
    }
    budget.bytesLeft -= std::min(written, budget.bytesLeft);
  }
  status = unzCloseCurrentFile(zip);
  if (status != UNZ_OK) std::printf("Zip: error %d with zipfile in unzCloseCurrentFile\n", status);
  return status;
}

void extractZip(void* archive, const std::string& folder, bool flat, const char* password,
                std::vector<std::string>* refused, ZipBudget* budget) {
  ZipBudget fresh;
  if (!budget) budget = &fresh;
  unzFile zip = static_cast<unzFile>(archive);
  unz_global_info64 global;
  int status = unzGetGlobalInfo64(zip, &global);
  if (status != UNZ_OK) {
    std::printf("Zip: error %d with zipfile in unzGetGlobalInfo \n", status);
    return;
  }
  if (unzGoToFirstFile(zip) != UNZ_OK) return;
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    if (extractZipEntry(zip, folder, flat, password, refused, *budget) != UNZ_OK) break;
    if (i + 1 < global.number_entry) {
      status = unzGoToNextFile(zip);
      if (status != UNZ_OK) {
        std::printf("Zip: error %d with zipfile in unzGoToNextFile\n", status);
        break;
      }
    }
  }
}

std::string Parser::displayPath(const std::string& path) const {
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it) {
    const std::string prefix = it->first + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) return it->second + ":" + path.substr(prefix.size());
  }
  return path;
}

bool Parser::parseZip(const std::string& path) {
  // The same archive given twice is read once.
  for (const auto& style : styles_)
    if (style && style->path == path && !style->sourceEntries.empty()) return true;
  // Only an archive's faces carry its path.
  if (takenPaths_.count(path) != 0) return true;
  if (zipDepth_ >= kMaxArchiveDepth) {
    logLine("Error Zip: " + displayPath(path) + " lies inside more than " + std::to_string(kMaxArchiveDepth) +
            " archives; not read");
    return false;
  }
  std::string t;
  if (!absolutePath(tempFolder_, t) || !isDirectory(t)) {
    logLine("Error Zip: temp folder does not exist");
    return false;
  }
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) {
    logLine("Error Zip: cannot open " + path);
    return false;
  }
  const std::string d = makePrivateFolder(t, file_.name);
  if (d.empty()) {
    logLine("Error Zip: cannot create temporary directory " + t + file_.name + ".tmp");
    unzClose(zip);
    return false;
  }
  const std::size_t before = packages_.size();
  const std::string shown = displayPath(path);
  std::vector<std::string> refused;
  // Archives inside this one unpack from what it has left.
  ZipBudget budget;
  if (zipDepth_ == 0) zipBytesLeft_ = ZipBudget::kMaxArchiveBytes;
  budget.bytesLeft = zipBytesLeft_;
  std::error_code sizeError;
  const auto archiveSize = std::filesystem::file_size(path, sizeError);
  budget.archiveBytes = sizeError ? 0 : static_cast<std::uint64_t>(archiveSize);
  extractZip(zip, d, false, nullptr, &refused, &budget);
  zipBytesLeft_ = budget.bytesLeft;
  unzClose(zip);
  for (const std::string& name : refused)
    logLine("Warning: the entry \"" + name + "\" of " + shown + " points outside the archive; not read");
  if (!budget.stopped.empty()) {
    std::string names;
    for (const std::string& name : budget.stopped) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    logLine("Warning: " + std::to_string(budget.stopped.size()) + " entr(ies) of " + shown +
            " unpack to more bytes than their compressed size allows; not read: " + names);
  }
  if (!budget.overlapping.empty())
    logLine("Warning: " + std::to_string(budget.overlapping.size()) + " entr(ies) of " + shown +
            " share their stored bytes with an entry read before; not read: " + listNames(budget.overlapping));
  archives_.emplace_back(d, shown);

  const std::string savedFork = resourceForkFolder;
  const FName savedFile = file_;
  const bool savedWalk = inArchiveWalk_;
  resourceForkFolder = d + "/__MACOSX";
  const std::string mirror = resourceForkFolder;
  ++zipDepth_;
  inArchiveWalk_ = true;
  walkFolder(d, &mirror, true, parseFolderEntry, this, false);
  inArchiveWalk_ = savedWalk;
  --zipDepth_;
  resourceForkFolder = savedFork;
  file_ = savedFile;
  archives_.pop_back();
  removeDirectory(d);

  for (std::size_t i = before; i < packages_.size(); ++i)
    recordArchive(*packages_[i].font, *packages_[i].style, d, path);
  return packages_.size() > before;
}

bool readSource(const SourceRecord& record, ImportOptions* options, ku::Package& out,
                const std::string& temporaryFolder) {
  if (!record.entries.empty()) {
    std::string temp = temporaryFolder;
    if (temp.empty()) temp = Parser().temporaryFolder();
    const std::string folder = makePrivateFolder(temp, FName(record.path).name);
    if (folder.empty()) {
      logLine("Error Zip: cannot create temporary directory in " + temp);
      return false;
    }
    // The whole archive level, so that companions (metrics and feature
    // files, forks) are beside the entry as on the first reading.
    if (unzFile zip = unzOpen64(record.path.c_str())) {
      extractZip(zip, folder, false, nullptr);
      unzClose(zip);
    }
    std::string relative;
    const bool named = safeEntryName(record.entries.front(), relative) && relative.back() != '/';
    const std::string extracted = folder + "/" + relative;
    // A folder entry is a UFO.
    bool ok = named && (isReadableFile(extracted) || isDirectory(extracted));
    if (!ok) {
      logLine("Error: " + record.displayName() + " is no longer in its archive");
    } else {
      SourceRecord inner = record;
      inner.path = extracted;
      inner.entries.erase(inner.entries.begin());
      // A companion kept by its place in the innermost archive is there
      // again, unpacked with the entry.
      if (inner.entries.empty() && !inner.note.empty() && inner.note.front() != '/')
        inner.note = folder + "/" + inner.note;
      ok = readSource(inner, options, out, temporaryFolder);
      if (ok) {
        for (ku::Font* font : {out.font.get()}) {
          font->path = record.path;
          font->sourceBytes = std::min(font->sourceBytes, pathBytes(record.path));
          font->sourceEntries = record.entries;
        }
        out.style->path = record.path;
        out.style->sourceEntries = record.entries;
      }
    }
    removeDirectory(folder);
    return ok;
  }
  // An outline file named from its suitcase's family is read again
  // through the suitcase, so that it keeps the family's names.
  const bool throughSuitcase =
      record.kind == ku::Font::kSourceType1Resource && !record.note.empty() && isReadableFile(record.note);
  Parser loader(throughSuitcase ? record.note : record.path);
  if (!temporaryFolder.empty()) loader.setTemporaryFolder(temporaryFolder);
  try {
    // A collection face alone, without reading its sisters.
    const bool sfnt = record.kind == ku::Font::kSourceTrueType || record.kind == ku::Font::kSourceOpenTypeCff;
    loader.setOptions(options);
    if (!(sfnt && loader.parseCollectionFace(static_cast<std::uint32_t>(record.faceIndex)))) loader.parse(options);
  } catch (...) {
    logLine("Error: " + record.path + " could not be read again");
    return false;
  }
  for (const ku::Package& package : loader.packages())
    if (package.style->path == record.path && package.style->sfntOffset == record.faceOffset &&
        package.style->sourceFace == record.faceIndex) {
      out = package;
      return true;
    }
  logLine("Error: " + record.displayName() + " no longer holds face " + std::to_string(record.faceIndex));
  return false;
}

}  // namespace io
