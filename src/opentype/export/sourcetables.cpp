#include "opentype/export/sourcetables.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/tables/tcmap.h"

namespace ot {

namespace {

// Tables carried only with their partners: a metrics table without its
// header, or bitmap data without its locations, is refused by readers.
struct CarriedGroup {
  std::vector<const char*> tags;
  bool cffOnly;
};

const CarriedGroup kCarriedGroups[] = {
    {{"vhea", "vmtx"}, false},
    {{"VORG"}, true},  // vertical origins of CFF glyphs
    {{"MATH"}, false},
    {{"EBDT", "EBLC"}, false},
    {{"EBSC"}, false},
};

bool contains(const std::vector<std::string>& tags, const std::string& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

bool keepsSourceGlyphOrder(const ku::Font& font) {
  if (font.glyphs.empty() || font.glyphs.size() != font.sourceGlyphCount) return false;
  std::size_t position = 0;
  for (const ku::Glyph* glyph : font.glyphs) {
    if (!glyph || glyph->index != static_cast<int32_t>(position)) return false;
    if (position == 0 && glyph->name != ".notdef") return false;  // CFF output would move .notdef first
    ++position;
  }
  return true;
}

void addCarriedTables(const ku::Font& font, FontFile& file, bool cff) {
  if (!keepsSourceGlyphOrder(font)) return;
  for (const CarriedGroup& group : kCarriedGroups) {
    if (group.cffOnly && !cff) continue;
    const bool complete = std::all_of(group.tags.begin(), group.tags.end(), [&](const char* tag) {
      return font.rawTables.count(tag) && !file.getTable(Tag(tag));
    });
    if (!complete) continue;
    for (const char* tag : group.tags) file.insertTable(std::make_unique<tBinary>(Tag(tag), font.rawTables.at(tag)));
  }
  auto sequences = font.rawTables.find(kVariationSequencesKey);
  auto* cmap = dynamic_cast<tCmap*>(file.getTable(Tag("cmap")));
  if (sequences != font.rawTables.end() && cmap && !cmap->findSubtable(0, 5, 14)) {
    auto subtable = std::make_unique<CmapSubtable>(0, 5);
    subtable->format = 14;
    subtable->variationBytes = sequences->second;
    cmap->subtables.push_back(std::move(subtable));
  }
}

std::vector<std::string> tablesLeftOut(const ku::Font& font, const FontFile& file) {
  std::vector<std::string> written;
  const tCmap* cmap = nullptr;
  for (const auto& table : file.tables) {
    written.push_back(table->tag.str());
    if (table->tag == "cmap") cmap = dynamic_cast<const tCmap*>(table.get());
  }
  const bool trueTypeOut = contains(written, "glyf");
  const bool cffOut = contains(written, "CFF ");
  std::vector<std::string> left;
  for (const std::string& tag : font.sourceTables) {
    if (contains(written, tag)) continue;
    if ((tag == "glyf" || tag == "loca") && cffOut) continue;
    if (tag == "CFF " && trueTypeOut) continue;
    if (!contains(left, "'" + tag + "'")) left.push_back("'" + tag + "'");
  }
  if (font.rawTables.count(kVariationSequencesKey)) {
    if (!cmap || !cmap->findSubtable(0, 5, 14)) left.push_back("'cmap' format 14");
  }
  return left;
}

std::vector<std::string> cmapSubtablesLeftOut(const ku::Font& font, const FontFile& file) {
  std::vector<std::string> left;
  const tCmap* cmap = nullptr;
  for (const auto& table : file.tables)
    if (table->tag == "cmap") cmap = dynamic_cast<const tCmap*>(table.get());
  if (!cmap) return left;  // the whole table is named with the other tables
  const bool sequencesKept = font.rawTables.count(kVariationSequencesKey) != 0;
  for (const auto& [platform, encoding, format] : font.sourceCmapSubtables) {
    if (format == 14) {
      if (sequencesKept) continue;  // named as "'cmap' format 14" when lost
    } else if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      // The font's code points came from its Unicode maps, and every road
      // writes them in the Unicode maps their range needs (one of a BMP
      // font's characters only is carried by (3, 1)); a code of them that
      // no glyph took was named when the font was read.
      continue;
    }
    // A map of the same platform and encoding carries the characters,
    // whatever format it was rebuilt in (Mac Roman as format 6).
    const bool written = std::any_of(cmap->subtables.begin(), cmap->subtables.end(), [&](const auto& subtable) {
      return subtable->platform == platform && subtable->encoding == encoding &&
             (subtable->format == 14) == (format == 14) && subtable->writable();
    });
    if (written) continue;
    char name[48];
    std::snprintf(name, sizeof name, "(%u, %u) format %u", unsigned(platform), unsigned(encoding), unsigned(format));
    if (!contains(left, name)) left.push_back(name);
  }
  return left;
}

void logTablesLeftOut(const ku::Font& font, const FontFile& file) {
  auto joined = [](const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
  };
  const std::vector<std::string> left = tablesLeftOut(font, file);
  if (!left.empty()) logLine("OpenType export: tables of the source not written: " + joined(left));
  const std::vector<std::string> maps = cmapSubtablesLeftOut(font, file);
  if (!maps.empty()) logLine("OpenType export: cmap subtables of the source not written: " + joined(maps));
}

}  // namespace ot
