#include "opentype/export/sourcetables.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "model/style.h"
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

// A 64-bit FNV-1a hash taken over 8-byte words (the last one zero-padded):
// it tells bytes apart far better than the sfnt word sum, and a big
// font's outline table passes through it in a few milliseconds.
std::uint64_t wordHash(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
    hash = (hash ^ word) * 0x100000001b3u;
  }
  return hash ^ bytes.size();
}

// Appends the numbers to `text`, each in its shortest exact form.
void appendNumbers(std::string& text, std::initializer_list<double> values) {
  char digits[32];
  for (double value : values) {
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
    text += ' ';
  }
}

// What the 'CFF ' table states beside its charstrings, as a writer takes
// it from the model (names, flags, metrics, the Private DICT values), and
// each glyph's object, name, width and code points: the same text for
// the same font means a writer would encode the same table. The glyph
// objects are compared by address only, never followed.
std::string cffStatedText(const ku::Font& font, const ku::Style& style) {
  const ku::Style::Names& names = style.names;
  std::string text;
  for (const std::string& name : {names.family, names.legacyFamily, names.fullName, names.weight,
                                  names.postScriptName, names.version, names.getName("version"),
                                  names.getName("copyright"), names.getName("trademark"), names.getName("ps_uid")})
    text += name + '\n';
  const ku::Style::Metrics& m = style.metrics;
  appendNumbers(text, {double(style.flags.monospaced), double(style.flags.bold), double(style.flags.italic),
                       m.unitsPerEm, m.italicAngle, m.underlinePosition, m.underlineThickness, m.matrix.a, m.matrix.b,
                       m.matrix.c, m.matrix.d, m.matrix.e, m.matrix.f});
  const ku::FontHinting& h = font.hinting;
  std::vector<double> values;
  for (int (ku::FontHinting::*zones)(std::vector<double>&) const :
       {&ku::FontHinting::blueValues, &ku::FontHinting::otherBlues, &ku::FontHinting::familyBlues,
        &ku::FontHinting::familyOtherBlues}) {
    values.clear();
    (h.*zones)(values);
    for (double value : values) appendNumbers(text, {value});
    text += '\n';
  }
  for (const std::vector<ku::Stem>* stems : {&h.psHorizontalStems, &h.psVerticalStems}) {
    values.clear();
    ku::FontHinting::stemSnap(values, *stems);
    for (double value : values) appendNumbers(text, {value});
    text += '\n';
  }
  appendNumbers(text, {h.stdHW, h.stdVW, h.blueScale, double(h.blueShift), double(h.blueFuzz), double(h.forceBold),
                       h.forceBoldThreshold});
  text += '\n';
  // The glyphs' part is long in a big font: it is kept as its hash.
  std::string lines;
  for (const ku::Glyph* glyph : font.glyphs) {
    char address[24];
    std::snprintf(address, sizeof address, "%p ", static_cast<const void*>(glyph));
    lines += address;
    if (glyph) {
      lines += glyph->name + ' ';
      appendNumbers(lines, {glyph->advance.x});
      for (std::uint32_t code : glyph->unicodes) appendNumbers(lines, {double(code)});
    }
    lines += '\n';
  }
  return text + std::to_string(wordHash({reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()}));
}

}  // namespace

void noteSourceCff(ku::Font& font, const ku::Style& style, std::uint64_t offset,
                   std::span<const std::uint8_t> bytes, std::size_t unhinted) {
  font.rawTables[kSourceCffKey] = std::to_string(offset) + ' ' + std::to_string(bytes.size()) + ' ' +
                                  std::to_string(wordHash(bytes)) + ' ' + std::to_string(unhinted) + '\n' +
                                  cffStatedText(font, style);
}

std::vector<std::uint8_t> carriedCffBytes(const ku::Font& font, const ku::Style& style,
                                          const ku::Options::OpenType& options) {
  const auto note = font.rawTables.find(kSourceCffKey);
  if (note == font.rawTables.end() || !options.cff || options.sbix || options.colr || options.svg) return {};
  if (font.sourceKind != ku::Font::kSourceOpenTypeCff || !font.sourceEntries.empty() || font.path.empty()) return {};
  std::istringstream head(note->second.substr(0, note->second.find('\n')));
  std::uint64_t offset = 0, hash = 0;
  std::size_t length = 0, unhinted = 0;
  if (!(head >> offset >> length >> hash >> unhinted) || length == 0) return {};
  if (unhinted > 0 && options.ttHinting && options.ttAutohint) return {};
  if (!keepsSourceGlyphOrder(font)) return {};
  if (note->second.compare(note->second.find('\n') + 1, std::string::npos, cffStatedText(font, style)) != 0) return {};
  std::ifstream file(font.path, std::ios::binary);
  std::vector<std::uint8_t> bytes(length);
  if (!file.seekg(static_cast<std::streamoff>(offset)) ||
      !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length)))
    return {};
  if (wordHash(bytes) != hash) return {};
  return bytes;
}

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
