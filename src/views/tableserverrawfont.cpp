#include "views/tableserverrawfont.h"

#include <QRawFont>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "io/parser.h"
#include "views/installedfontfile.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/tables/tgvar.h"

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

namespace {

// "wght=900 slnt=0": the axes of a position, in the font's own units.
std::string positionText(const ku::DesignSpace& space, const std::vector<double>& coordinates) {
  std::string text;
  for (std::size_t a = 0; a < coordinates.size() && a < space.axes.size(); ++a) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", coordinates[a] / 1000.0);
    text += (text.empty() ? "" : " ") + space.axes[a].name + "=" + value;
  }
  return text;
}

// The engine reads a variable font as its default instance, the position
// its outlines are stored at. A named instance elsewhere in the design
// space would come in as that default under another name, so it is
// refused: false with the reason. The variable face itself and a named
// instance at the default position are read.
bool readableInstance(const QFont& font, QRawFont& raw, std::string& why) {
  const QByteArray fvar = raw.fontTable("fvar");
  if (fvar.isEmpty()) return true;
  const std::optional<int> instance = findInstalledNamedInstance(font, raw.fontTable("head"));
  if (!instance) return true;
  ku::DesignSpace space;
  std::vector<ku::Instance> instances;
  std::vector<double> defaults;
  try {
    const ot::Reader table(reinterpret_cast<const uint8_t*>(fvar.constData()), static_cast<std::size_t>(fvar.size()));
    ot::readFvar(table, nullptr, space, instances);
    defaults = ot::readFvarDefaults(table);
  } catch (const ot::Exception&) {
    why = "it is a named instance of a variable font whose 'fvar' table cannot be read";
    return false;
  }
  if (static_cast<std::size_t>(*instance) >= instances.size()) {
    why = "fontconfig names instance " + std::to_string(*instance + 1) + " of a variable font that has " +
          std::to_string(instances.size());
    return false;
  }
  const std::vector<double>& position = instances[static_cast<std::size_t>(*instance)].coordinates;
  bool atDefault = position.size() == defaults.size();
  for (std::size_t a = 0; atDefault && a < position.size(); ++a) atDefault = std::fabs(position[a] - defaults[a]) < 0.5;
  if (atDefault) return true;
  why = "it is the instance " + positionText(space, position) +
        " of a variable font, and a variable font is read only as its default instance (" +
        positionText(space, defaults) + ")";
  return false;
}

}  // namespace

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
  if (std::string why; !readableInstance(font, raw, why)) {
    logLine("Error: the installed font " + name + " is not read: " + why);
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
