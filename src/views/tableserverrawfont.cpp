#include "views/tableserverrawfont.h"

#include <QRawFont>

#include <optional>

#include "io/parser.h"
#include "views/installedfontfile.h"
#include "model/programlog.h"

namespace ot {

namespace {

// The tag's text is in a shared buffer that the next tag overwrites: copied
// at once.
QByteArray tableName(const Tag& tag) { return QByteArray(tag.c_str(), 4); }

}  // namespace

const uint8_t* TableServerRawFont::getTable(const Tag& tag, uint32_t& length) {
  if (!font_) return nullptr;
  last_ = font_->fontTable(tableName(tag).constData());
  if (last_.isEmpty()) return nullptr;
  length = uint32_t(last_.size());
  return reinterpret_cast<const uint8_t*>(last_.constData());
}

bool TableServerRawFont::hasTable(const Tag& tag) {
  return font_ && !font_->fontTable(tableName(tag).constData()).isEmpty();
}

}  // namespace ot

bool readInstalledFont(const QFont& font, io::ImportOptions* options, io::Parser& loader) {
  QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  const std::string name = (font.family() + QLatin1Char(' ') + font.styleName()).trimmed().toStdString();
  ot::TableServerRawFont server(&raw);
  // Fonts the platform reads without an sfnt wrapper (Type 1, bitmap
  // formats) hand out no tables at all.
  if (!server.hasTable(ot::Tag("maxp"))) {
    logLine("Error: the installed font " + name + " has no OpenType tables; it is not read");
    return false;
  }
  const std::size_t before = loader.packages().size();
  if (!loader.parseTables(options, &server)) {
    logLine("Error: the installed font " + name + " could not be read");
    return false;
  }
  if (const std::optional<InstalledFontFile> file = findInstalledFontFile(font, raw.fontTable("head")))
    for (std::size_t i = before; i < loader.packages().size(); ++i) recordInstalledFontFile(loader.packages()[i], *file);
  return loader.packages().size() > before;
}

int readInstalledFonts(const QList<QFont>& fonts, io::ImportOptions* options, std::vector<ku::Package>& out) {
  int added = 0;
  for (const QFont& font : fonts) {
    io::Parser loader;
    if (!readInstalledFont(font, options, loader)) continue;
    for (const ku::Package& package : loader.packages()) {
      out.push_back(package);
      ++added;
    }
  }
  return added;
}
