#include "opentype/import/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "layout/featuresdata.h"
#include "layout/fontfeatures.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "model/encoding.h"
#include "model/font.h"
#include "model/inputbudget.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "model/stylenames.h"
#include "model/workers.h"
#include "opentype/tables/codepages.h"
#include "otcore/exception.h"
#include "opentype/import/colourimport.h"
#include "opentype/import/layoutcheck.h"
#include "otcore/fixed.h"
#include "otcore/limits.h"
#include "opentype/export/sourcetables.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/cff/tcff.h"
#include "opentype/tables/tcmap.h"
#include "opentype/tables/tgasp.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tkern.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/tos2.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/tgvar.h"
#include "opentype/tables/tpost.h"
#include "opentype/tables/tvdmx.h"

namespace ot {

namespace {

// Layout table kinds of ku::FontFeatures::readTable.
constexpr int kGsub = 1;
constexpr int kGpos = 2;
constexpr int kGdef = 3;

// Picture tables kept as raw bytes beside what the import builds: the
// bitmap tables are carried into outputs that keep the source's glyph
// order (the SVG documents are also drawn into the glyphs).
constexpr const char* kRawPictureTags[] = {"CBDT", "CBLC", "SVG "};

// Tables the model does not build that address glyphs by index; the export
// carries them as they are while the glyph order stays the source's.
constexpr const char* kCarriedTags[] = {"vhea", "vmtx", "VORG", "MATH", "EBDT", "EBLC", "EBSC"};

double fixedToReal(uint32_t word) { return Fixed::toDouble(word); }

// An optional table, loaded. A table whose reader fails (the reader and
// the font file have logged the code) is left out rather than losing the
// whole font over kerning, device widths or the like.
Table* optionalTable(FontFile& file, const Tag& tag) {
  try {
    return file.getTable(tag, true);
  } catch (const Exception&) {
    logLine("OpenType import: the '" + tag.str() + "' table cannot be read and is left out");
    return nullptr;
  }
}

// A table the import cannot do without: a failure names its tag before the
// error ends the import.
template <class T>
T* requiredTable(FontFile& file, const char* tag) {
  try {
    return file.getTableAs<T>(tag, true);
  } catch (const Exception& e) {
    if (e.code != Exception::kCancelled) logLine(std::string("OpenType import: the '") + tag + "' table cannot be read");
    throw;
  }
}

// The stored bytes of a table: a byte table's data, or for any other
// table the bytes the font file holds for it (read once, shared with the
// table's own reader). False when a byte table has no data.
bool tableBytes(FontFile& file, Table& table, std::string& bytes) {
  if (auto* binary = dynamic_cast<tBinary*>(&table)) {
    if (table.state == Table::kPending) file.getTable(table.tag, true);
    if (!binary->data()) return false;
    bytes.assign(binary->data()->begin(), binary->data()->end());
    return true;
  }
  const std::span<const uint8_t> held = file.tableReader(table).bytes();
  bytes.assign(held.begin(), held.end());
  return true;
}

// Whether the subtable gives any code point at all.
bool suppliesCodes(const CmapSubtable* subtable) {
  if (!subtable || subtable->format == 14) return false;
  if (!subtable->supplementary.empty()) return true;
  for (const CmapSubtable::Range& range : subtable->ranges)
    if (range.lastCode >= range.firstCode) return true;
  return !subtable->codes.entries().empty();
}

// Whether the subtable maps Unicode code points: the Unicode platform (but
// its variation sequences) and the Windows BMP and full-repertoire maps.
bool unicodeMap(const CmapSubtable& subtable) {
  if (subtable.format == 14) return false;
  if (subtable.platform == 0) return subtable.encoding != 5;
  return subtable.platform == 3 && (subtable.encoding == 1 || subtable.encoding == 10);
}

// Names in one line what the cmap's subtables map that the glyphs were not
// given: codes pointing past the last glyph, whatever the platform, and
// the codes of a Unicode map (or of one read) that no glyph holds.
void nameCodesLeftOut(const tCmap& cmap, const std::vector<ku::Glyph*>& glyphs,
                      const std::vector<const CmapSubtable*>& read) {
  std::vector<uint32_t> held;
  for (const ku::Glyph* glyph : glyphs)
    if (glyph) held.insert(held.end(), glyph->unicodes.begin(), glyph->unicodes.end());
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  std::string parts;
  uint64_t total = 0;
  for (const auto& subtable : cmap.subtables) {
    if (subtable->format == 14) continue;
    const bool compared = unicodeMap(*subtable) || std::find(read.begin(), read.end(), subtable.get()) != read.end();
    const CmapSubtable::Shortfall s = subtable->shortfall(glyphs.size(), compared ? &held : nullptr);
    if (s.past == 0 && s.missing == 0) continue;
    // Codes of the maps not read as code points are their encoding's own.
    auto from = [compared](uint32_t first) {
      char text[24];
      if (compared)
        std::snprintf(text, sizeof text, "U+%04X", unsigned(first));
      else
        std::snprintf(text, sizeof text, "code 0x%02X", unsigned(first));
      return std::string(text);
    };
    char text[64];
    std::snprintf(text, sizeof text, "(%u, %u) format %u:", unsigned(subtable->platform), unsigned(subtable->encoding),
                  unsigned(subtable->format));
    parts += (parts.empty() ? "" : "; ") + std::string(text);
    if (s.past)
      parts += " " + std::to_string(s.past) + " pointing past the last glyph (from " + from(s.firstPast) + ")";
    if (s.missing)
      parts += std::string(s.past ? "," : "") + " " + std::to_string(s.missing) + " not given to any glyph (from " +
               from(s.firstMissing) + ")";
    total += s.past + s.missing;
  }
  if (total)
    logLine("OpenType import: " + std::to_string(total) + " code point(s) of the cmap left out: " + parts);
}

// The font-specific name IDs a table of `file` refers to, read from its
// bytes: 'fvar' axis and instance names, 'STAT' axis and value names, the
// names of GSUB and GPOS feature parameters, CPAL palette and entry labels.
// Exception 2 when the table is damaged.
std::set<int> nameIdsOf(FontFile& file, const char* tagText) {
  std::set<int> ids;
  const Table* table = file.getTable(tagText);
  if (!table) return ids;
  const Reader r = file.tableReader(*table);
  const std::string tag = tagText;
  auto add = [&](uint32_t id) {
    if (id >= ku::kFirstFontSpecificNameId && id <= 0x7FFF) ids.insert(int(id));
  };
  if (tag == "fvar") {
    const std::size_t axes = r.u16At(4), axisCount = r.u16At(8), axisSize = r.u16At(10);
    const std::size_t instances = r.u16At(12), instanceSize = r.u16At(14);
    for (std::size_t k = 0; k < axisCount; ++k) add(r.u16At(axes + k * axisSize + 18));
    const std::size_t first = axes + axisCount * axisSize;
    for (std::size_t k = 0; k < instances; ++k) {
      const std::size_t at = first + k * instanceSize;
      add(r.u16At(at));
      if (instanceSize >= 4 * axisCount + 6) add(r.u16At(at + 4 + 4 * axisCount));
    }
  } else if (tag == "STAT") {
    const std::size_t axisSize = r.u16At(4), axisCount = r.u16At(6), axes = r.u32At(8);
    const std::size_t values = r.u16At(12), valueOffsets = r.u32At(14);
    for (std::size_t k = 0; k < axisCount; ++k) add(r.u16At(axes + k * axisSize + 4));
    for (std::size_t k = 0; k < values; ++k) add(r.u16At(valueOffsets + r.u16At(valueOffsets + 2 * k) + 6));
    if (r.u16At(2) >= 1 && r.hasAt(18, 2)) add(r.u16At(18));
  } else if (tag == "GSUB" || tag == "GPOS") {
    const std::size_t list = r.u16At(6);
    if (list == 0) return ids;
    const std::size_t count = r.u16At(list);
    for (std::size_t k = 0; k < count; ++k) {
      if (!r.hasAt(list + 2 + 6 * k, 4)) r.fail();
      const auto tagBytes = r.sub(list + 2 + 6 * k, 4).bytes();
      const std::string feature(tagBytes.begin(), tagBytes.end());
      const std::size_t at = list + r.u16At(list + 2 + 6 * k + 4);
      const std::size_t params = r.u16At(at);
      if (params == 0) continue;
      if (feature == "size") {
        // Early tools count the offset from the feature list.
        for (std::size_t from : {at + params, list + params})
          if (r.hasAt(from + 4, 2)) add(r.u16At(from + 4));
      } else if (feature.starts_with("ss")) {
        add(r.u16At(at + params + 2));
      } else if (feature.starts_with("cv")) {
        for (std::size_t field : {2, 4, 6}) add(r.u16At(at + params + field));
        const uint32_t named = r.u16At(at + params + 8), firstName = r.u16At(at + params + 10);
        for (uint32_t n = 0; n < named && firstName != 0; ++n) add(firstName + n);
      }
    }
  } else if (tag == "CPAL" && r.u16At(0) >= 1) {
    const std::size_t palettes = r.u16At(4), entries = r.u16At(2);
    const std::size_t after = 12 + 2 * palettes;
    const std::size_t labels = r.u32At(after + 4), entryLabels = r.u32At(after + 8);
    for (std::size_t k = 0; labels && k < palettes; ++k) add(r.u16At(labels + 2 * k));
    for (std::size_t k = 0; entryLabels && k < entries; ++k) add(r.u16At(entryLabels + 2 * k));
  }
  return ids;
}

// Whether every glyph of the list has a name and no two share one: such a
// list keeps its names as they are. Views of the names in a table of their
// own, as a font's names are nearly always so and copying each into a set
// would cost more than all the rest of the naming.
bool namedOnceEach(const std::vector<ku::Glyph*>& glyphs) {
  std::size_t capacity = 16;
  while (capacity < 2 * glyphs.size()) capacity *= 2;
  std::vector<const std::string*> slots(capacity, nullptr);
  const std::hash<std::string_view> hash;
  for (const ku::Glyph* glyph : glyphs) {
    if (!glyph) continue;
    const std::string& name = glyph->name;
    if (name.empty()) return false;
    for (std::size_t at = hash(name) & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
      if (!slots[at]) {
        slots[at] = &name;
        break;
      }
      if (*slots[at] == name) return false;
    }
  }
  return true;
}

// The decimal number a component read from the outline table carries.
bool componentNumber(const std::string& text, long& number) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, number);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string versionText(uint32_t fontRevision) {
  double value = std::round(fixedToReal(fontRevision) * 1000.0) / 1000.0;
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("1.000");
}

// Why a font cannot be read, in words, when its table list tells: a
// variable PostScript font, or bitmaps without outlines. Empty otherwise.
// The error that ends the reading of its outlines carries the words, so the
// refusal is one line.
std::string refusalReason(FontFile& file) {
  auto length = [&](const char* tag) -> long long {
    const Table* table = file.getTable(tag);
    return table ? static_cast<long long>(table->length) : -1;
  };
  const bool outlines = length("CFF ") > 0 || length("glyf") > 0;
  if (outlines) return {};
  if (length("CFF2") >= 0) return "CFF2 outlines of a variable PostScript font cannot be read";
  if ((length("EBDT") >= 0 || length("bdat") >= 0) && length("CBDT") < 0) return "no outlines: bitmap-only font";
  return {};
}

}  // namespace

Parser::Parser(const ku::Package& package, std::istream* input, uint32_t start, uint32_t base)
    : font_(package.font.get()),
      style_(package.style.get()),
      package_(package),
      input_(input),
      start_(start),
      base_(base) {}

Parser::Parser(const ku::Package& package, TableServer* server)
    : font_(package.font.get()), style_(package.style.get()), package_(package), tableServer_(server) {}

Parser::~Parser() = default;

bool Parser::probe() {
  if (tableServer_) return true;
  if (!input_ || !input_->good()) return false;
  FontFile file(input_);
  file.start = start_;
  file.base = base_;
  return file.check();
}

bool Parser::parse(const ku::Options::OTImport& options) {
  if (!font_ || !style_) return false;
  try {
    if (!probe()) return false;
    std::unique_ptr<FontFile> file =
        tableServer_ ? std::make_unique<FontFile>(tableServer_) : std::make_unique<FontFile>(input_);
    return parseFontFile(options, *file);
  } catch (const Exception& e) {
    errorCode_ = e.code;
    if (e.code == Exception::kCancelled)
      logLine("Operation was cancelled by user");
    else
      e.print();
    return false;
  }
}

bool Parser::parseFontFile(const ku::Options::OTImport& options, FontFile& file) {
  options_ = options;
  file.importOptions = &options_;
  file.start = start_;
  file.base = base_;
  file.read();
  return importFont(file);
}

bool Parser::importFont(FontFile& file) {
  if (!font_ || !style_) return false;
  font_->sourceTables.clear();
  font_->sourceCmapSubtables.clear();
  for (const auto& table : file.tables) font_->sourceTables.push_back(table->tag.str());

  // 1. The tables every font needs, and the picture tables.
  auto* head = requiredTable<tHead>(file, "head");
  if (!head) return false;
  auto* maxp = requiredTable<tMaxp>(file, "maxp");
  requiredTable<tOS2>(file, "OS/2");
  auto* cmap = requiredTable<tCmap>(file, "cmap");
  auto* name = requiredTable<tName>(file, "name");
  if (!cmap || !name) return false;
  for (const auto& subtable : cmap->subtables)
    font_->sourceCmapSubtables.push_back({subtable->platform, subtable->encoding, subtable->format});
  keepRawPictureTables(file);
  ColourImport colour(file);
  colour.readSbix();
  const std::size_t bitmapStrikes = colour.bitmapStrikes();

  // 2. The glyph list of the outline table.
  cff_ = file.outlineKind == FontFile::kCff;
  const std::string refusal = refusalReason(file);
  // The outlines step 8 defers are deferred as the glyphs are read, on the
  // workers, unless the device widths or linear thresholds read in step 4
  // would edit their points' data first (which makes a waiting outline).
  if (auto* glyf = cff_ ? nullptr : dynamic_cast<tGlyf*>(file.getTable("glyf")))
    glyf->deferOutlines = !(options_.ttHinting && (file.getTable("hdmx") || file.getTable("LTSH")));
  std::vector<ku::Glyph*>* glyphs = nullptr;
  try {
    glyphs = file.glyphList();
  } catch (Exception& e) {
    if (!refusal.empty() && e.detail.empty()) e.detail = refusal;
    throw;
  }
  if (!glyphs) {
    if (bitmapStrikes == 0 || !maxp)
      throw Exception(cff_ ? Exception::kNoCffGlyphs : Exception::kNoGlyphList, refusal);
    // A colour-bitmap font without outlines. Every glyph index keeps a
    // glyph, with or without a picture: the layout tables kept address
    // glyphs by index (space, joiners and tag characters have no bitmap).
    auto* hmtx = dynamic_cast<tHmtx*>(optionalTable(file, "hmtx"));
    ownGlyphs_.assign(maxp->numGlyphs, nullptr);
    for (std::size_t i = 0; i < ownGlyphs_.size(); ++i) {
      auto glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph());
      glyph->index = static_cast<int32_t>(i);
      if (hmtx && i < hmtx->hMetrics.size())
        glyph->advance.x = hmtx->hMetrics[i].advanceWidth;
      else
        colour.bitmapAdvance(i, glyph->advance.x);
      ownGlyphs_[i] = glyph.get();
      ownRefs_.push_back(std::move(glyph));
    }
    glyphs = &ownGlyphs_;
  }

  // Renderers take a glyph's advance from hmtx, not from the charstring's
  // width. Some CFF fonts disagree between the two (the URW fonts' .notdef),
  // so the advance every renderer shows is the one kept.
  if (cff_) {
    if (auto* hmtx = dynamic_cast<tHmtx*>(optionalTable(file, "hmtx"))) {
      for (std::size_t i = 0; i < glyphs->size() && i < hmtx->hMetrics.size(); ++i)
        if (ku::Glyph* glyph = (*glyphs)[i]) glyph->advance.x = hmtx->hMetrics[i].advanceWidth;
    }
  }

  // 3. Code points.
  assignCodePoints(file, *glyphs);

  // 4. Hinting data.
  readHinting(file);

  // 5.
  font_->init();

  // 6, 7. Glyph names, then the components by those names.
  nameGlyphs(*glyphs);
  nameComponents(*glyphs);

  // 8. Native outlines from the TrueType points; composites keep their
  // components, CFF glyphs already have their outlines. An outline is made
  // when something first reads it: a conversion that writes the points back
  // never needs it. Points the loader refuses are refused now, so the log
  // keeps its order. Each glyph's outline comes from its own points only,
  // so the glyphs are spread over the workers. (Most simple glyphs have
  // theirs already, from the reading: tGlyf::deferOutlines.)
  ku::forEachItem(glyphs->size(), [glyphs](std::size_t i, unsigned) {
    ku::Glyph* glyph = (*glyphs)[i];
    if (!glyph || !glyph->components.empty() || glyph->hasData(ku::kKumoGlyphData)) return;
    if (ku::TrueTypeData* data = glyph->findTrueTypeData()) glyph->kumoData()->deferTrueTypeOutline(data);
  });

  // 9. Colour bitmaps become picture shapes. (10: the SVG documents were
  // kept raw in step 1.)
  colour.addBitmaps(*glyphs);

  // 11. The outline variations of a TrueType variable font become extra
  // layers of its glyphs; the font itself is its default instance.
  if (!cff_ && file.getTable("gvar")) {
    if (auto* gvar = dynamic_cast<tGvar*>(optionalTable(file, "gvar"))) {
      designSpace_ = gvar->designSpace;
      instances_ = gvar->instances;
      logLine("OpenType import: variable font; its glyphs keep the default outlines, with each variation as a layer");
    }
  }

  // 12. Colour layers.
  colour.addColourLayers(*glyphs);
  keepCarriedTables(file, glyphs->size());

  // 13. The glyphs join the font.
  colour.finishColourGlyphs(*glyphs);
  colour.addSvgPictures(*glyphs);
  font_->sourceGlyphCount = glyphs->size();
  for (std::size_t i = 0; i < glyphs->size(); ++i) {
    ku::Glyph* glyph = (*glyphs)[i];
    if (!glyph || !colour.joinsFont(i)) continue;
    glyph->generateId();
    glyph->index = static_cast<int32_t>(i);
    glyph->clone();
    font_->glyphs.push_back(glyph);
  }
  // The glyph order the layout reading wants only reads the glyphs' names:
  // it is made while the name map is filled. Only that map is filled: the
  // reading and the writers find glyphs by name, and the finds by id or
  // code point fill their maps when first asked.
  if (!file.glyphOrder && readsGlyphOrder(file))
    font_->rebuildNameMap([&] { makeGlyphOrder(file, *glyphs); });
  else
    font_->rebuildNameMap(nullptr);

  // 14. Style values.
  readStyle(file, *glyphs);
  if (file.getTable("fvar")) dropVariationNames(file);

  // 15.
  style_->flags.head = head->flags;
  font_->created = head->created;
  return true;
}

void Parser::keepRawPictureTables(FontFile& file) {
  for (const char* tagText : kRawPictureTags) {
    Table* table = file.getTable(tagText);
    if (!table) continue;
    std::string bytes;
    bool read = false;
    try {
      read = tableBytes(file, *table, bytes);
    } catch (const Exception&) {
    }
    if (!read) {
      logLine("OpenType import: the '" + table->tag.str() + "' table cannot be read and is left out");
      continue;
    }
    font_->rawTables[table->tag.str()] = std::move(bytes);
  }
}

void Parser::keepCarriedTables(FontFile& file, std::size_t glyphCount) {
  for (const char* tagText : kCarriedTags) {
    Table* table = file.getTable(tagText);
    std::string bytes;
    try {
      if (table && tableBytes(file, *table, bytes)) font_->rawTables[table->tag.str()] = std::move(bytes);
    } catch (const Exception&) {
      // Left out; the export names it with the other tables it lacks.
    }
  }
  // They go into outputs unchanged: a damaged one would make the whole
  // output unusable, so it is left out (the export names it).
  auto& raw = font_->rawTables;
  for (const char* tagText : {"vhea", "VORG", "MATH"}) {
    auto found = raw.find(tagText);
    if (found == raw.end()) continue;
    auto vmtx = raw.find("vmtx");
    const std::string damage = checkCarriedTable(Tag(tagText), Reader(found->second), glyphCount,
                                                 vmtx == raw.end() ? Reader() : Reader(vmtx->second));
    if (damage.empty()) continue;
    logLine(std::string("OpenType import: the '") + tagText + "' table is damaged (" + damage + ") and is left out" +
            (found->first == "vhea" ? ", with 'vmtx'" : ""));
    raw.erase(found);
    if (std::string(tagText) == "vhea") raw.erase("vmtx");
  }
  if (auto* cmap = file.getTableAs<tCmap>("cmap")) {
    for (const auto& subtable : cmap->subtables)
      if (subtable->format == 14 && !subtable->variationBytes.empty()) {
        font_->rawTables[kVariationSequencesKey] = subtable->variationBytes;
        break;
      }
  }
}

void Parser::assignCodePoints(FontFile& file, std::vector<ku::Glyph*>& glyphs) {
  auto* cmap = file.getTableAs<tCmap>("cmap");
  if (!cmap) return;

  // The BMP map: Windows Unicode BMP first, then the first Unicode-platform
  // map, then Windows Symbol. Variation-sequence maps (format 14) and maps
  // that give nothing are passed over: a font may list them first.
  const CmapSubtable* primary = cmap->findSubtable(3, 1, 4);
  if (!suppliesCodes(primary)) primary = nullptr;
  for (int pass = 0; pass < 2 && !primary; ++pass) {
    for (const auto& subtable : cmap->subtables) {
      bool wanted = pass == 0 ? subtable->platform == 0 : subtable->platform == 3 && subtable->encoding == 0;
      if (wanted && suppliesCodes(subtable.get())) {
        primary = subtable.get();
        break;
      }
    }
  }
  // The full-repertoire map adds the code points beyond the BMP, and is
  // the only map of some fonts (emoji fonts list it beside format 14).
  // A many-to-one map (format 13: many code points onto one glyph, as a
  // last-resort font has) serves when there is no other.
  const CmapSubtable* full = cmap->findSubtable(3, 10, 12);
  if (!suppliesCodes(full)) full = nullptr;
  for (int format : {12, 13}) {
    for (const auto& subtable : cmap->subtables) {
      if (full) break;
      if (subtable->format == format && (subtable->platform == 0 || format == 13) && unicodeMap(*subtable) &&
          suppliesCodes(subtable.get()))
        full = subtable.get();
    }
  }

  std::vector<const CmapSubtable*> maps;
  if (primary) maps.push_back(primary);
  if (full && full != primary) maps.push_back(full);
  assignUnicodes(maps, glyphs, kManyToOneCodesFloor + kManyToOneCodesPerByte * uint64_t(cmap->length));
  if (!maps.empty()) return nameCodesLeftOut(*cmap, glyphs, maps);

  // Only a Macintosh Roman map: byte codes through the Mac Roman code page.
  const CmapSubtable* mac = cmap->findSubtable(1, 0, -1);
  if (!mac) return nameCodesLeftOut(*cmap, glyphs, maps);
  const int* macRoman = codePageTable(kMacRomanCodePage);
  for (int byte = 0; byte < 256; ++byte) {
    uint32_t index = mac->lookup(static_cast<uint32_t>(byte));
    if (index == 0 || index >= glyphs.size() || !glyphs[index]) continue;
    int code = codePageToUnicode(macRoman, byte);
    if (code != -1 && code != 0xFFFF) glyphs[index]->addUnicode(static_cast<uint32_t>(code));
  }
  nameCodesLeftOut(*cmap, glyphs, maps);
}

void Parser::readHinting(FontFile& file) {
  if (cff_) {
    // The CFF table's Private DICT values (stems, zones, blue values).
    if (auto* cff = file.getTableAs<tCff>("CFF ", true)) font_->hinting = cff->hinting;
    return;
  }
  if (!options_.ttHinting) return;

  // Device widths and linear thresholds go into the glyphs' TrueType data
  // as their tables are read.
  optionalTable(file, "hdmx");
  optionalTable(file, "LTSH");

  ku::Font::Hinting& hinting = font_->hinting;
  if (auto* vdmx = dynamic_cast<tVdmx*>(optionalTable(file, "VDMX"))) {
    hinting.vdmx.clear();
    for (const VdmxRecord& r : vdmx->records) hinting.vdmx.push_back({r.ppem, r.yMax, r.yMin});
  }
  for (const auto& [tagText, target] :
       {std::pair<const char*, std::string*>{"cvt ", &hinting.cvt}, {"prep", &hinting.prep}, {"fpgm", &hinting.fpgm}}) {
    auto* table = dynamic_cast<tBinary*>(optionalTable(file, tagText));
    if (table && table->data()) target->assign(table->data()->begin(), table->data()->end());
  }
  if (auto* maxp = file.getTableAs<tMaxp>("maxp")) {
    hinting.maxp.maxZones = maxp->maxZones;
    hinting.maxp.maxTwilightPoints = maxp->maxTwilightPoints;
    hinting.maxp.maxStorage = maxp->maxStorage;
    hinting.maxp.maxFunctionDefs = maxp->maxFunctionDefs;
    hinting.maxp.maxInstructionDefs = maxp->maxInstructionDefs;
    hinting.maxp.maxStackElements = maxp->maxStackElements;
  }
}

void Parser::nameGlyphs(std::vector<ku::Glyph*>& glyphs) {
  // A name with control characters comes from damaged post or CFF string
  // data; written back it would break the output (a NUL ends the name for
  // most readers, and a post table holding one is refused). Such glyphs
  // are named as the unnamed ones are.
  unsigned damagedNames = 0;
  for (ku::Glyph* glyph : glyphs) {
    if (!glyph) continue;
    const std::string& name = glyph->name;
    auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), control)) {
      glyph->name.clear();
      ++damagedNames;
    }
  }
  if (damagedNames > 0)
    logLine("OpenType import: " + std::to_string(damagedNames) +
            " glyph name(s) with control characters dropped; those glyphs get names of their own");

  if (!glyphs.empty()) {
    if (!glyphs[0]) {
      // The list owns its entries: a table's list releases them with the
      // table, ours with the parser.
      auto glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph());
      glyph->index = 0;
      glyphs[0] = glyph.get();
      if (&glyphs == &ownGlyphs_)
        ownRefs_.push_back(std::move(glyph));
      else
        glyph.release();
    }
    glyphs[0]->name = ".notdef";
  }
  if (namedOnceEach(glyphs)) return;

  // Only whether a name is taken matters, and each glyph asks once.
  std::unordered_set<std::string> used;
  used.reserve(glyphs.size());
  unsigned counter = 1;
  if (!glyphs.empty()) used.insert(".notdef");

  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    ku::Glyph* glyph = glyphs[i];
    if (!glyph || glyph->name.empty()) continue;
    ku::takeUniqueName(used, glyph->name, counter);
  }

  counter = 1;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    ku::Glyph* glyph = glyphs[i];
    if (!glyph || !glyph->name.empty()) continue;
    std::string made;
    if (!glyph->unicodes.empty()) {
      for (uint32_t code : glyph->unicodes) {
        std::string candidate = ku::unicodeGlyphName(static_cast<int32_t>(code));
        if (!used.count(candidate)) {
          made = candidate;
          break;
        }
      }
      if (made.empty()) made = ku::unicodeGlyphName(static_cast<int32_t>(glyph->unicodes.front()));
    } else if (!glyph->components.empty()) {
      for (const ku::Component& component : glyph->components) {
        std::string part;
        long number = 0;
        if (componentNumber(component.baseName, number)) {
          if (!cff_) {
            if (number >= 0 && static_cast<std::size_t>(number) < glyphs.size() && glyphs[number])
              part = glyphs[number]->name;
          } else {
            part = ku::StandardEncoding::getName(static_cast<int>(number));
          }
        }
        if (part.empty() || part.front() == '_') {
          made.clear();
          break;
        }
        made += (made.empty() ? "" : "_") + part;
      }
    }
    if (made.empty()) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "_%.03u", static_cast<unsigned>(i));
      made = buffer;
    }
    ku::takeUniqueName(used, made, counter);
    glyph->name = std::move(made);
  }
}

void Parser::nameComponents(std::vector<ku::Glyph*>& glyphs) {
  for (ku::Glyph* glyph : glyphs) {
    if (!glyph) continue;
    for (auto it = glyph->components.begin(); it != glyph->components.end();) {
      long number = 0;
      // The name is copied once, straight from where it is held.
      const std::string* resolved = nullptr;
      std::string standard;
      if (componentNumber(it->baseName, number)) {
        if (!cff_) {
          // A component of glyph 0 draws glyph 0, as renderers draw it: a
          // Nastaliq font builds its ligature words on it.
          if (number >= 0 && static_cast<std::size_t>(number) < glyphs.size() && glyphs[number])
            resolved = &glyphs[number]->name;
        } else if (number >= 32) {
          standard = ku::StandardEncoding::getName(static_cast<int>(number));
          resolved = &standard;
        }
      }
      if (!resolved || resolved->empty()) {
        it = glyph->components.erase(it);
      } else {
        it->baseName = *resolved;
        ++it;
      }
    }
  }
}

void Parser::dropVariationNames(FontFile& file) {
  // The font is written as its default instance, without the variation
  // tables: the names only they refer to (Inter's axis and instance names)
  // go with them. A name a written table refers to stays; when a table
  // cannot be followed, every name stays.
  std::set<int> dropped, kept;
  try {
    for (const char* tag : {"fvar", "STAT"}) dropped.merge(nameIdsOf(file, tag));
    for (const char* tag : {"GSUB", "GPOS", "CPAL"}) kept.merge(nameIdsOf(file, tag));
  } catch (const Exception&) {
    return;
  }
  for (int id : kept) dropped.erase(id);
  if (dropped.empty()) return;
  ku::Style::Names& names = style_->names;
  std::string list;
  for (int id : dropped) {
    const std::string keyword = ku::nameIdKeyword(id);
    names.byKeyword.erase(keyword);
    names.localized.erase(keyword);
    names.sourcePlatforms.erase(id);
    list += (list.empty() ? "" : ", ") + std::to_string(id);
  }
  logLine("OpenType import: variable font; the name records only its variation tables use are left out with "
          "them: " + list);
}

void Parser::readStyle(FontFile& file, std::vector<ku::Glyph*>& glyphs) {
  auto* head = file.getTableAs<tHead>("head");
  auto* name = file.getTableAs<tName>("name");
  auto* os2 = file.getTableAs<tOS2>("OS/2");
  auto* hhea = file.getTableAs<tHhea>("hhea", true);
  auto* post = file.getTableAs<tPost>("post", true);
  ku::Style::Names& names = style_->names;
  ku::Style::Metrics& metrics = style_->metrics;
  ku::Style::Flags& flags = style_->flags;

  // 1-2.
  metrics.init(head->unitsPerEm);
  chooseNames(cff_, options_, *head, name, os2, names, flags);

  // 3. Fixed pitch and the PostScript values.
  if (hhea) flags.monospaced = hhea->fewMetrics;
  if (post) {
    if (post->isFixedPitch) flags.monospaced = true;
    metrics.underlinePosition = post->underlinePosition;
    metrics.underlineThickness = post->underlineThickness;
    metrics.italicAngle = fixedToReal(post->italicAngle);
  }

  // 4. Slope, weight and width.
  int weight = 400;
  int width = 5;
  if (os2) {
    if (os2->fsSelection.oblique)
      names.slope = "Oblique";
    else if (os2->fsSelection.italic || head->macStyle.italic || hasSlopeWord(names.style))
      names.slope = "Italic";
    else
      names.slope = "Plain";
    weight = os2->usWeightClass;
    width = os2->usWidthClass;
    // Some CFF fonts give the light weights as 250 and 275 (the classes
    // of older Windows that would otherwise render them bold).
    if (cff_ && weight >= 250 && weight <= 274) weight = 100;
    if (cff_ && weight >= 275 && weight <= 299) weight = 200;
  } else {
    names.slope = head->macStyle.italic || hasSlopeWord(names.style) ? "Italic" : "Plain";
    width = head->macStyle.condensed ? 3 : head->macStyle.extended ? 7 : 5;
    weight = head->macStyle.bold ? 700 : 400;
  }

  // 5. Style words.
  names.width = ku::widthName(width, flags.monospaced);
  names.weight = ku::weightName(weight);
  names.parseOther(names.style);
  if (names.weight.empty()) names.weight = "Regular";
  if (names.width.empty()) names.width = "Normal";
  if (names.slope.empty()) names.slope = "Plain";

  // 6.
  if (hhea) {
    metrics.values["hhea_line_gap"] = hhea->lineGap;
    metrics.values["hhea_ascender"] = hhea->ascender;
    metrics.values["hhea_descender"] = hhea->descender;
    metrics.values["hhea_caret_slope_rise"] = hhea->caretSlopeRise;
    metrics.values["hhea_caret_slope_run"] = hhea->caretSlopeRun;
    metrics.values["hhea_caret_offset"] = hhea->caretOffset;
  }
  metrics.widthClass = width;
  metrics.weightClass = weight;

  // 7-9. Layout, kerning and the raw layout tables.
  readLayoutAndKerning(file, glyphs);

  // 10.
  if (auto* gasp = dynamic_cast<tGasp*>(optionalTable(file, "gasp"))) font_->hinting.gasp = gasp->gaspRanges;

  // 11. OS/2 metrics and classification, else the hhea metrics.
  if (os2) {
    names.byKeyword["vendor_code"] = os2->achVendID;
    metrics.ascender = os2->sTypoAscender;
    metrics.descender = os2->sTypoDescender;
    metrics.lineGap = os2->sTypoLineGap;
    metrics.safeTop = os2->usWinAscent;
    metrics.safeBottom = os2->usWinDescent;
    if (os2->version >= 2) {
      metrics.capHeight = os2->sCapHeight;
      metrics.xHeight = os2->sxHeight;
    }
    metrics.values["subscript_x_size"] = os2->ySubscriptXSize;
    metrics.values["subscript_y_size"] = os2->ySubscriptYSize;
    metrics.values["subscript_x_offset"] = os2->ySubscriptXOffset;
    metrics.values["subscript_y_offset"] = os2->ySubscriptYOffset;
    metrics.values["superscript_x_size"] = os2->ySuperscriptXSize;
    metrics.values["superscript_y_size"] = os2->ySuperscriptYSize;
    metrics.values["superscript_x_offset"] = os2->ySuperscriptXOffset;
    metrics.values["superscript_y_offset"] = os2->ySuperscriptYOffset;
    metrics.values["strikeout_size"] = os2->yStrikeoutSize;
    metrics.values["strikeout_position"] = os2->yStrikeoutPosition;
    metrics.values["average_width"] = os2->xAvgCharWidth;
    font_->features.maxContext = os2->usMaxContext;
    style_->values["ibm_family_class"] = os2->sFamilyClass;
    names.byKeyword["panose"] = os2->panose.toText();
    style_->coding.unicodeRanges.assign(os2->unicodeRange.begin(), os2->unicodeRange.end());
    if (os2->version >= 1) {
      style_->coding.codePages.assign(os2->codePageRange.begin(), os2->codePageRange.end());
      style_->coding.sourceCodePages = style_->coding.codePages;
    }
    flags.selection = os2->fsSelection;
    flags.embedding = os2->embedding;
    flags.noSubsetting = os2->noSubsetting;
    flags.bitmapOnly = os2->bitmapOnly;
  } else if (hhea) {
    metrics.ascender = hhea->ascender;
    metrics.descender = hhea->descender;
    metrics.safeTop = hhea->ascender;
    metrics.safeBottom = -hhea->descender;
    metrics.lineGap = hhea->lineGap;
  }

  // 12-14.
  style_->values["ftagHEAD_LOWESTRECPPEM"] = head->lowestRecPPEM;
  style_->values["head_font_direction_hint"] = head->fontDirectionHint;
  names.version = versionText(head->fontRevision);
  style_->completeNames();
}

// Whether the layout reading will ask for the glyph order (the tables it
// reads by glyph index are listed).
bool Parser::readsGlyphOrder(FontFile& file) const {
  if (file.getTable("kern")) return true;
  if (!options_.layout && !options_.rawLayout) return false;
  return file.getTable("GDEF") || file.getTable("GSUB") || file.getTable("GPOS");
}

// The glyph order of the source's glyph indices; making it registers the
// glyphs' names (the font's glyphs are taken from this vector, names and
// all).
void Parser::makeGlyphOrder(FontFile& file, const std::vector<ku::Glyph*>& glyphs) {
  file.glyphOrder = std::make_shared<ot_layout::GlyphOrder>(glyphs, font_);
  namesRegistered_ = true;
}

void Parser::readLayoutAndKerning(FontFile& file, std::vector<ku::Glyph*>& glyphs) {
  auto glyphOrder = [&]() -> const ot_layout::GlyphOrder& {
    if (!file.glyphOrder) makeGlyphOrder(file, glyphs);
    return *file.glyphOrder;
  };

  std::map<std::string, std::string> layoutBytes;
  for (const char* tagText : {"BASE", "GSUB", "GPOS", "GDEF", "JSTF"}) {
    Table* table = optionalTable(file, tagText);
    std::string bytes;
    if (table && tableBytes(file, *table, bytes)) layoutBytes[table->tag.str()] = std::move(bytes);
  }

  static const std::map<std::string, int> kModelKinds = {{"GDEF", kGdef}, {"GSUB", kGsub}, {"GPOS", kGpos}};
  // What reading each table into the layout model gave (0, or an error
  // code; kBadGlyphId when it names glyphs beyond the glyph count, which
  // the model leaves out), and which tables the model holds.
  std::map<std::string, int> readResult;
  std::set<std::string> inModel;
  if (options_.layout) {
    for (const char* tagText : {"GDEF", "GSUB", "GPOS"}) {
      auto found = layoutBytes.find(tagText);
      if (found == layoutBytes.end()) continue;
      std::istringstream in(found->second, std::ios::in | std::ios::binary);
      Stream stream(&in, nullptr);
      const ot_layout::GlyphOrder& order = glyphOrder();
      order.resetIndicesBeyondCount();
      try {
        // Reading registers the font's glyph names first; when the glyph
        // order made here registered them, that would find every name known
        // (the naming left no glyph unnamed), and so would the layout
        // object's own registering: it is made here without it.
        if (namesRegistered_) {
          font_->features.namesRegistered = true;
          if (!font_->features.layoutFea) ku::adoptLayout(font_->features, new ot_layout::LayoutFea(font_, false));
        }
        ku::readTable(font_->features, &stream, kModelKinds.at(tagText), order);
        inModel.insert(tagText);
        readResult[tagText] = order.indicesBeyondCount() ? Exception::kBadGlyphId
                              : order.unorderedRanges()  ? ot_layout::LayoutFea::kUnorderedRanges
                                                         : 0;
      } catch (const Exception& e) {
        // The font stays usable without its layout model.
        readResult[tagText] = e.code;
        logLine(std::string("OpenType import: the '") + tagText + "' table cannot be read into the layout model (" +
                "error " + std::to_string(e.code) + ": " + Exception::condition(e.code) + ")");
      }
    }
  }

  if (!file.getTable("kern")) {
    if (ku::hasFeature(font_->features, Tag("kern"))) ku::extractKerning(font_->features);
    // A road that lists the class pairs as glyph pairs lists as many as
    // reading the table may create.
    const auto gpos = layoutBytes.find("GPOS");
    if (gpos != layoutBytes.end() && !font_->features.kerning().classTables().empty())
      font_->features.editKerning().setListBudget(ku::InputBudget(gpos->second.size()).allowed());
  } else {
    const ot_layout::GlyphOrder& order = glyphOrder();
    if (auto* kern = dynamic_cast<tKern*>(optionalTable(file, "kern")))
      kern->addToKerning(order, font_->features.editKerning());
  }

  if (options_.rawLayout) {
    // Raw tables go into outputs unchanged: a damaged one would make the
    // whole output font unusable, so it is left out here. A copy must also
    // pass what the layout reader checks (formats, glyph indices below the
    // glyph count); otherwise the table is written from the model when the
    // model holds it.
    for (auto& [tagText, bytes] : layoutBytes) {
      std::string damage = checkLayoutTable(Tag(tagText), Reader(bytes));
      auto modelKind = kModelKinds.find(tagText);
      if (damage.empty() && modelKind != kModelKinds.end()) {
        auto result = readResult.find(tagText);
        const int code = result != readResult.end()
                             ? result->second
                             : ot_layout::LayoutFea::checkTable(bytes, modelKind->second, glyphOrder());
        if (code == ot_layout::LayoutFea::kUnorderedRanges)
          damage = "glyph ranges out of order";
        else if (code)
          damage = Exception::condition(code);
      }
      if (!damage.empty()) {
        logLine("OpenType import: the '" + tagText + "' table is damaged (" + damage + ")" +
                (inModel.count(tagText) ? "; it is written from the layout model instead of copied" : " and is left out"));
        continue;
      }
      // A table whose damaged records the layout model left out is written
      // from the model, never copied with them.
      const int kind = tagText == "GSUB" ? kGsub : tagText == "GPOS" ? kGpos : 0;
      if (kind && ku::hasLayout(font_->features)) {
        const ot_layout::LayoutFea* layout = ku::layout(font_->features);
        if ((kind == kGsub ? layout->gsub() : layout->gpos()).droppedOnReading > 0) {
          logLine("OpenType import: the '" + tagText + "' table has damaged records; it is written from the layout "
                  "model without them");
          continue;
        }
      }
      font_->rawTables[tagText] = bytes;
    }
  }
  if (options_.morx) {
    for (const char* tagText : {"morx", "mort"}) {
      Table* table = optionalTable(file, tagText);
      std::string bytes;
      if (table && tableBytes(file, *table, bytes)) font_->rawTables[table->tag.str()] = std::move(bytes);
    }
  }
}

}  // namespace ot
