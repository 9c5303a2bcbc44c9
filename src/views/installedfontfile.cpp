#include "views/installedfontfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/style.h"
#include "opentype/sfnt/collection.h"

namespace {

// A 'head' table is 54 bytes; anything far larger is no head table.
constexpr std::uint32_t kMaxHeadLength = 1024;

std::uint32_t readBig(std::istream& in, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const int c = in.get();
    if (c == EOF) return 0;
    value = (value << 8) | static_cast<std::uint32_t>(c);
  }
  return value;
}

// The bytes of the face's 'head' table, or empty when the file holds no
// such face or no such table within its bounds.
QByteArray headOfFace(const std::string& path, std::int32_t face, std::uint32_t& directory) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  in.seekg(0);
  const ot::FaceLocation location = ot::locateFace(in, face);
  if (!location) return {};
  directory = location.offset;
  in.clear();
  in.seekg(static_cast<std::streamoff>(location.offset) + 4);
  const std::uint32_t tables = readBig(in, 2);
  in.seekg(6, std::ios::cur);
  for (std::uint32_t i = 0; i < tables && in; ++i) {
    const std::uint32_t tag = readBig(in, 4);
    readBig(in, 4);
    const std::uint32_t offset = readBig(in, 4);
    const std::uint32_t length = readBig(in, 4);
    if (tag != 0x68656164u) continue;  // 'head'
    if (length == 0 || length > kMaxHeadLength || offset > size || length > size - offset) return {};
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    in.seekg(offset);
    if (!in.read(bytes.data(), length)) return {};
    return bytes;
  }
  return {};
}

// fontconfig's files and font indices for a family (and a style, when one
// is given), sorted so that the choice does not depend on the order of its
// cache. The low 16 bits of an index are the face in its file, the high
// bits number a named instance of a variable face from 1 (0: the face
// itself); the tables are the face's own either way.
std::vector<std::pair<std::string, int>> familyFiles(const QString& family, const QString& style = QString()) {
  std::vector<std::pair<std::string, int>> files;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return files;
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  const QByteArray styleName = style.toUtf8();
  if (!style.isEmpty()) FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(styleName.constData()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  if (FcFontSet* set = objects ? FcFontList(nullptr, pattern, objects) : nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      files.emplace_back(reinterpret_cast<const char*>(file), index);
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Qt names a family that several foundries make "Family [Foundry]"; fontconfig
// knows it without the foundry.
std::vector<std::pair<std::string, int>> installedFiles(const QFont& font, const QString& style = QString()) {
  QString family = font.family();
  std::vector<std::pair<std::string, int>> files = familyFiles(family, style);
  static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
  if (files.empty() && family.contains(foundry)) files = familyFiles(family.remove(foundry), style);
  return files;
}

constexpr int kFaceBits = 0xFFFF;
constexpr int kInstanceShift = 16;

}  // namespace

std::optional<InstalledFontFile> findInstalledFontFile(const QFont& font, const QByteArray& head) {
  if (head.isEmpty()) return std::nullopt;
  std::vector<std::pair<std::string, int>> files = installedFiles(font);
  for (auto& file : files) file.second &= kFaceBits;
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const auto& [path, face] : files) {
    std::uint32_t directory = 0;
    if (headOfFace(path, face, directory) != head) continue;
    const QString canonical = QFileInfo(QFile::decodeName(path.c_str())).canonicalFilePath();
    InstalledFontFile found;
    found.path = canonical.isEmpty() ? path : QFile::encodeName(canonical).toStdString();
    found.faceIndex = face;
    found.faceOffset = static_cast<std::int32_t>(directory);
    return found;
  }
  return std::nullopt;
}

std::optional<int> findInstalledNamedInstance(const QFont& font, const QByteArray& head) {
  if (head.isEmpty() || font.styleName().isEmpty()) return std::nullopt;
  for (const auto& [path, index] : installedFiles(font, font.styleName())) {
    const int instance = index >> kInstanceShift;
    std::uint32_t directory = 0;
    if (instance > 0 && headOfFace(path, index & kFaceBits, directory) == head) return instance - 1;
  }
  return std::nullopt;
}

void recordInstalledFontFile(const ku::Package& package, const InstalledFontFile& file) {
  if (!package.font || !package.style) return;
  package.font->path = file.path;
  package.style->path = file.path;
  package.font->sourceFace = file.faceIndex;
  package.style->sourceFace = file.faceIndex;
  package.font->sfntOffset = file.faceOffset;
  package.style->sfntOffset = file.faceOffset;
}
