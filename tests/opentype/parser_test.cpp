// The OpenType import: small fonts assembled in memory for the rules of
// each step, and real fonts compared with fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/nametable.h"
#include "model/options.h"
#include "model/package.h"
#include "model/png.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt/tableserver.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/tos2.h"
#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::put16;
using sfnt_fixture::put32;

// --- a small TrueType font ----------------------------------------------------

struct GlyphRecipe {
  // Inside the initialisers the parameter names hide the members, so std::move takes from the
  // by-value arguments. With postName defaulted, a test can write a glyph as {record, advance}.
  GlyphRecipe(std::string record, int advance, std::string postName = std::string())
      : record(std::move(record)), advance(advance), postName(std::move(postName)) {}

  std::string record;  // the glyf record, empty for an empty glyph
  int advance;
  std::string postName;  // post 2.0 only
};

// A simple glyph: one square contour of on-curve points, 16-bit deltas.
std::string square(int x0, int y0, int x1, int y1) {
  // The record holds a ten-byte header, one end point, the instruction length, four flags and the
  // deltas: 2 + 8 + 2 + 2 + 4 + 8 + 8 = 34 bytes, which the last loop pads to 36. Padding keeps
  // the length even, as fontTables() stores offsets halved.
  std::string g;
  put16(g, 1);
  for (int v : {x0, y0, x1, y1}) put16(g, static_cast<uint16_t>(v));
  put16(g, 3);  // endPtsOfContours
  put16(g, 0);  // instructionLength
  // Flag 0x01 means on-curve. The short-vector and same-as-before bits stay clear, so a reader
  // takes a 16-bit delta for both coordinates of each point.
  g.append(4, '\x01');
  // The corners run (x0,y0), (x0,y1), (x1,y1), (x1,y0), clockwise with y pointing up, which is
  // TrueType's direction for a filled contour.
  int xs[] = {x0, x0, x1, x1}, ys[] = {y0, y1, y1, y0};
  // Coordinates are stored as differences from the previous point, starting at 0. For square(10,
  // 0, 90, 100) the x deltas are 10, 0, 80, 0 and the y deltas 0, 100, 0, -100.
  int last = 0;
  for (int x : xs) put16(g, static_cast<uint16_t>(x - last)), last = x;
  last = 0;
  for (int y : ys) put16(g, static_cast<uint16_t>(y - last)), last = y;
  while (g.size() % 4) g += '\0';
  return g;
}

// A composite of the given glyph indices, each placed at (0, 0).
std::string composite(std::initializer_list<int> parts) {
  // A contour count of -1 marks a composite. The bounding box is a fixed 0, 0, 100, 100 whatever
  // the parts are, so tests should not expect it to match them. Two parts make 10 + 2 * 8 = 26
  // bytes, already even for the halved offsets.
  std::string g;
  put16(g, 0xFFFF);
  for (int v : {0, 0, 100, 100}) put16(g, static_cast<uint16_t>(v));
  // Counts the parts still to come, so that the "more components" bit is set on all but the last.
  // For {1, 2} the flags are 0x0023 and then 0x0003; a bit left on the last part would send a
  // reader past the record.
  std::size_t left = parts.size();
  for (int index : parts) {
    put16(g, 0x0003 | (--left ? 0x0020 : 0));  // words, x/y values, more
    put16(g, static_cast<uint16_t>(index));
    // The two words are the x and y offset of the part, both zero.
    put16(g, 0);
    put16(g, 0);
  }
  return g;
}

// Version 3.0 ends after the fixed 32 bytes and stores no names, so the importer has to find names
// elsewhere. Version 2.0 adds the glyph count, one index per glyph and then the strings.
std::string postTable(const std::vector<GlyphRecipe>& glyphs, bool withNames) {
  std::string p;
  put32(p, withNames ? 0x00020000 : 0x00030000);
  put32(p, 0);                // italicAngle
  put16(p, static_cast<uint16_t>(-75));  // underlinePosition
  put16(p, 50);               // underlineThickness
  put32(p, 0);                // isFixedPitch
  // Four 32-bit memory usage fields, all zero.
  p.append(16, '\0');
  if (!withNames) return p;
  put16(p, static_cast<uint16_t>(glyphs.size()));
  std::string strings;
  int stored = 0;
  for (const GlyphRecipe& g : glyphs) {
    // Index 0 is .notdef in the standard Macintosh order, so it needs no string. Any other name is
    // stored as a string of its own, even one that the standard order has.
    if (g.postName == ".notdef") {
      put16(p, 0);
    } else {
      // Indices below 258 mean the standard Macintosh names, so the first stored string is 258,
      // the next 259. The counter moves only when a string is written, which keeps indices and
      // strings in step after a .notdef.
      put16(p, static_cast<uint16_t>(258 + stored++));
      // Strings carry a one-byte length, so a name may have at most 255 bytes.
      strings += static_cast<char>(g.postName.size());
      strings += g.postName;
    }
  }
  return p + strings;
}

// cmap subtables.
std::string format4(const std::map<int, int>& map) {
  // One segment per code plus the terminal one, deltas only.
  std::vector<std::pair<int, int>> segments(map.begin(), map.end());
  // Format 4 must end with a segment for 0xFFFF. std::map has already put the codes in ascending
  // order, as the format requires, and the terminal segment goes last. An empty map leaves just
  // this segment, a valid subtable that maps nothing.
  segments.emplace_back(0xFFFF, 0);
  std::string s;
  uint16_t segCount = static_cast<uint16_t>(segments.size());
  put16(s, 4);
  // Fourteen header bytes, the two-byte pad and four arrays of two bytes per segment. Two codes
  // make three segments, so 16 + 8 * 3 = 40 bytes.
  put16(s, static_cast<uint16_t>(16 + 8 * segCount));
  put16(s, 0);
  put16(s, segCount * 2);
  put16(s, 2);
  put16(s, 0);
  put16(s, 0);
  // End codes come first, then a pad word, then the start codes. Both arrays hold the same values
  // because a segment covers a single code.
  for (auto& [code, glyph] : segments) put16(s, static_cast<uint16_t>(code));
  put16(s, 0);
  for (auto& [code, glyph] : segments) put16(s, static_cast<uint16_t>(code));
  // The delta is added to the code modulo 65536. Code 0x41 for glyph 1 stores 1 - 0x41 = 0xFFC0,
  // and 0x41 + 0xFFC0 wraps round to 1. The terminal segment's delta of 1 takes 0xFFFF to glyph 0.
  for (auto& [code, glyph] : segments) put16(s, static_cast<uint16_t>(code == 0xFFFF ? 1 : glyph - code));
  // A range offset of zero tells the reader to use the delta and not look into a glyph index
  // array, which this subtable does not have.
  for (std::size_t i = 0; i < segments.size(); ++i) put16(s, 0);
  return s;
}

// Writes one group per code, first and last being equal, even where neighbouring codes could share
// a group. The 32-bit fields let it carry codes beyond U+FFFF, which format4() cannot.
std::string format12(const std::map<int, int>& map) {
  std::string s;
  put16(s, 12);
  put16(s, 0);
  put32(s, static_cast<uint32_t>(16 + 12 * map.size()));
  put32(s, 0);
  put32(s, static_cast<uint32_t>(map.size()));
  for (auto& [code, glyph] : map) {
    put32(s, static_cast<uint32_t>(code));
    put32(s, static_cast<uint32_t>(code));
    put32(s, static_cast<uint32_t>(glyph));
  }
  return s;
}

// Format 12 (sequential: code c of a group maps to glyph + c - first) or
// 13 (every code of a group maps to its glyph) from {first, last, glyph}.
std::string groupMap(int format, const std::vector<std::array<uint32_t, 3>>& groups) {
  // Groups are written in the order given, without sorting or merging. Tests rely on that to hand
  // the importer groups that overlap or run backwards.
  std::string s;
  put16(s, static_cast<uint16_t>(format));
  put16(s, 0);
  put32(s, static_cast<uint32_t>(16 + 12 * groups.size()));
  put32(s, 0);
  put32(s, static_cast<uint32_t>(groups.size()));
  for (const auto& group : groups)
    for (uint32_t v : group) put32(s, v);
  return s;
}

// Variation sequences only: no default mapping at all.
std::string format14() {
  // The subtable is just its ten-byte header: format, a length of 10 and a count of zero variation
  // selectors.
  std::string s;
  put16(s, 14);
  put32(s, 10);
  put32(s, 0);
  return s;
}

// The length is fixed: six header bytes and 256 glyph indices of one byte, 262 in all. A code not
// in the map gets glyph 0; a key above 255 would be ignored.
std::string format0(const std::map<int, int>& map) {
  std::string s;
  put16(s, 0);
  put16(s, 262);
  put16(s, 0);
  for (int code = 0; code < 256; ++code) s += static_cast<char>(map.count(code) ? map.at(code) : 0);
  return s;
}

// One encoding record with the finished bytes of its subtable, made by one of the format functions
// above.
struct CmapRecord {
  int platform;
  int encoding;
  std::string subtable;
};

// Records and subtables are written in the order given, also where platforms are not ascending, so
// a test decides which map the importer meets first.
std::string cmapTable(const std::vector<CmapRecord>& records) {
  std::string header, data;
  put16(header, 0);
  put16(header, static_cast<uint16_t>(records.size()));
  // Subtable offsets count from the start of the table, past the four-byte header and eight bytes
  // per record. With two records the first subtable is at 20 and the second at 20 plus the first
  // one's size.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
  for (const CmapRecord& r : records) {
    put16(header, static_cast<uint16_t>(r.platform));
    put16(header, static_cast<uint16_t>(r.encoding));
    put32(header, offset + static_cast<uint32_t>(data.size()));
    data += r.subtable;
  }
  return header + data;
}

// One name record. The default language in these tests is 1033, US English; 1031 is German.
struct NameEntry {
  int platform, encoding, language, nameId;
  std::string text;  // UTF-8; stored as UTF-16BE for Windows, as bytes for Macintosh
};

// Builds a format 0 table: header, twelve bytes per record, then the strings. Equal strings are
// stored again for each record, not shared.
std::string nameTable(const std::vector<NameEntry>& names) {
  std::string records, strings;
  for (const NameEntry& n : names) {
    std::string stored;
    if (n.platform == 3) {
      // The lambda keeps the encoded units in one vector while both iterators are taken from it;
      // two separate calls would give iterators of two different vectors.
      stored = [&] {
        std::vector<uint8_t> units = ot::textToUtf16(n.text, true);
        return std::string(units.begin(), units.end());
      }();
    } else {
      stored = n.text;
    }
    for (int v : {n.platform, n.encoding, n.language, n.nameId}) put16(records, static_cast<uint16_t>(v));
    put16(records, static_cast<uint16_t>(stored.size()));
    // The offset counts from the start of the string storage, so it is taken before this string is
    // appended.
    put16(records, static_cast<uint16_t>(strings.size()));
    strings += stored;
  }
  std::string t;
  put16(t, 0);
  put16(t, static_cast<uint16_t>(names.size()));
  // Storage starts after the six-byte header and the records: two records give 6 + 24 = 30.
  put16(t, static_cast<uint16_t>(6 + records.size()));
  return t + records + strings;
}

// What a test wants its font to be. The defaults give a TrueType font with family and style names
// and a post table without glyph names; a test sets just the parts its rule depends on.
struct FontRecipe {
  std::vector<GlyphRecipe> glyphs;
  bool postNames = false;
  std::vector<CmapRecord> cmap;
  std::vector<NameEntry> names{{3, 1, 1033, 1, "Fixture"}, {3, 1, 1033, 2, "Regular"}};
  // A 16.16 fixed-point number: 0x00018000 is 1.5.
  uint32_t fontRevision = 0x00018000;
  uint16_t macStyle = 0;
  bool outlines = true;  // glyf and loca
  // Tables given as tag and bytes, added beside the standard ones. A tag that is already there is
  // not replaced but appears twice in the list.
  std::vector<std::pair<std::string, std::string>> extra;
  // Tags to drop. They are removed last, so the list also applies to tables from `extra`.
  std::vector<std::string> leaveOut;
};

// Turns a recipe into tag and bytes pairs, which buildFont() packs into a file and MapServer hands
// out one by one. The same recipe can so be read by either road.
std::vector<std::pair<std::string, std::string>> fontTables(const FontRecipe& recipe) {
  uint16_t n = static_cast<uint16_t>(recipe.glyphs.size());
  std::string head = sfnt_fixture::headBytes();
  // The revision sits at byte 4 of 'head' and macStyle at byte 44, both big-endian; they are
  // patched into the shared fixture bytes.
  head[4] = static_cast<char>(recipe.fontRevision >> 24);
  head[5] = static_cast<char>(recipe.fontRevision >> 16);
  head[6] = static_cast<char>(recipe.fontRevision >> 8);
  head[7] = static_cast<char>(recipe.fontRevision);
  head[44] = static_cast<char>(recipe.macStyle >> 8);
  head[45] = static_cast<char>(recipe.macStyle);

  std::string hhea;
  put32(hhea, 0x00010000);
  // Ascender, descender, line gap and greatest advance come first; 1000 and 1 are the greatest
  // extent and the caret's rise. The style tests look for 800 and 200.
  for (int v : {800, -200, 90, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0}) put16(hhea, static_cast<uint16_t>(v));
  // The number of full metrics equals the glyph count, so 'hmtx' has an advance and a side bearing
  // for every glyph and no shortened tail.
  put16(hhea, n);

  std::string maxp;
  put32(maxp, 0x00010000);
  put16(maxp, n);
  // The thirteen limits of a version 1.0 table, in order. The 64 is the stack depth that
  // StyleWithoutOs2TakesHeadAndHhea reads back.
  for (int v : {100, 10, 100, 10, 2, 0, 8, 4, 0, 64, 0, 4, 2}) put16(maxp, static_cast<uint16_t>(v));

  std::string hmtx, loca, glyf;
  for (const GlyphRecipe& g : recipe.glyphs) {
    put16(hmtx, static_cast<uint16_t>(g.advance));
    // xMin is the second word of a glyph record. An empty glyph has no header to read, so its
    // bearing is 0.
    put16(hmtx, g.record.size() >= 10 ? sfnt_fixture::get16(g.record, 2) : 0);  // lsb = xMin
    // The short 'loca' form stores offsets divided by two, which is why glyph records must have an
    // even length. An empty glyph repeats the next one's offset and so has length zero.
    put16(loca, static_cast<uint16_t>(glyf.size() / 2));
    glyf += g.record;
  }
  // One entry more than there are glyphs: the length of the last glyph is the difference to this
  // one.
  put16(loca, static_cast<uint16_t>(glyf.size() / 2));

  std::vector<std::pair<std::string, std::string>> tables{
      {"cmap", cmapTable(recipe.cmap)}, {"head", head},          {"hhea", hhea},
      {"hmtx", hmtx},                 {"maxp", maxp},          {"name", nameTable(recipe.names)},
      {"post", postTable(recipe.glyphs, recipe.postNames)}};
  if (recipe.outlines) {
    tables.emplace_back("glyf", glyf);
    tables.emplace_back("loca", loca);
  }
  for (const auto& table : recipe.extra) tables.push_back(table);
  // Runs after the extras are in and before sorting, so a test can remove any table by its tag.
  std::erase_if(tables, [&](const auto& t) {
    return std::find(recipe.leaveOut.begin(), recipe.leaveOut.end(), t.first) != recipe.leaveOut.end();
  });
  // An sfnt directory lists its tables in ascending order of tag, and pairs compare by tag first.
  std::sort(tables.begin(), tables.end());
  return tables;
}

std::string buildFont(const FontRecipe& recipe) { return sfnt_fixture::makeSfnt(fontTables(recipe)); }

// Hands out the tables of a font by tag, as the system does for installed
// fonts.
class MapServer : public ot::TableServer {
public:
  // Copies the tables, so the list passed in may be a temporary. Of two tables with one tag the
  // later stays.
  explicit MapServer(const std::vector<std::pair<std::string, std::string>>& tables) {
    for (const auto& [tag, bytes] : tables) tables_[tag] = bytes;
  }
  // An empty table counts as missing, and `length` is then left untouched. The pointer returned
  // goes into the server's own string, so the server must outlive whoever reads from it.
  const uint8_t* getTable(const ot::Tag& tag, uint32_t& length) override {
    auto found = tables_.find(tag.str());
    if (found == tables_.end() || found->second.empty()) return nullptr;
    length = static_cast<uint32_t>(found->second.size());
    return reinterpret_cast<const uint8_t*>(found->second.data());
  }
  // Agrees with getTable() that an empty table is not there. Asking count() first keeps operator[]
  // from adding an entry for an unknown tag.
  bool hasTable(const ot::Tag& tag) override { return tables_.count(tag.str()) && !tables_[tag.str()].empty(); }

private:
  std::map<std::string, std::string> tables_;
};

// A package filled by the import of `bytes`.
struct Imported {
  // Style and font are held here because stream, package and parser live just as long as the
  // constructor; tests look at the result after those are gone.
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style());
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font());
  bool ok = false;
  std::string log;

  explicit Imported(const std::string& bytes, ku::Options::OTImport options = ku::Options::OTImport()) {
    // Capturing starts before the parser is made, so lines logged by its constructor are caught as
    // well.
    sfnt_fixture::LogCapture capture;
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    ku::Package package(style.get(), font.get());
    ot::Parser parser(package, &in);
    // A failed import is recorded and not asserted, since several tests expect one. Tests that
    // need the glyphs check `ok` first.
    ok = parser.parse(options);
    log = capture.text();
  }

  // Looks for the index stored in the glyph, not the position in the list. It returns null when
  // there is none, so tests that dereference the result depend on the slot being there.
  const ku::Glyph* glyph(int index) const {
    for (const ku::Glyph* g : font->glyphs)
      if (g->index == index) return g;
    return nullptr;
  }
  // Sorted, so that a comparison does not depend on the order in which the maps were read.
  // Duplicates are kept and would show up as a difference. A missing glyph gives the same empty
  // list as a glyph without codes.
  std::vector<uint32_t> codes(int index) const {
    const ku::Glyph* g = glyph(index);
    std::vector<uint32_t> out = g ? g->unicodes : std::vector<uint32_t>{};
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Glyph i has advance 100 + i and its right edge at 90 + i, so a test can tell from a number which
// glyph it got: advance 102 is glyph 2, an edge at 94 is glyph 4.
std::vector<GlyphRecipe> sixGlyphs() {
  std::vector<GlyphRecipe> glyphs;
  for (int i = 0; i < 6; ++i) glyphs.push_back({square(10, 0, 90 + i, 100), 100 + i});
  return glyphs;
}

// --- code points ----------------------------------------------------------------

// Every code point the maps read give a glyph is kept, a many-to-one map's
// too; what none of the glyphs is given (a glyph index past the last glyph,
// a map not read) is named in one line, whatever the platform.
TEST(Parser, CodePointsComeFromTheMapsThatGiveThem) {
  // Both ends are included: span(0xE000, 0xE0FF) has 256 codes.
  auto span = [](uint32_t first, uint32_t last) {
    std::vector<uint32_t> codes;
    for (uint32_t c = first; c <= last; ++c) codes.push_back(c);
    return codes;
  };
  struct Case {
    const char* what;
    std::vector<CmapRecord> cmap;
    std::map<int, std::vector<uint32_t>> expected;  // glyph index -> code points
    const char* line = nullptr;                     // the line naming what is left out; null: none
  };
  // The fonts have six glyphs, so index 5 is the last. A group from U+1F600 to U+1F609 starting at
  // glyph 2 reaches glyph 5 at U+1F603; the six codes from U+1F604 on are left out, and with
  // U+0042, which points at glyph 9, the line says seven. Codes mapped to glyph 0, like U+E100,
  // are not counted as left out, and neither are codes another map has already given.
  const std::vector<Case> cases = {
      // Emoji fonts list a variation-sequence map first and keep every
      // mapping in the full-repertoire map.
      {"format 14 then (3,10,12)",
       {{0, 5, format14()}, {3, 10, format12({{0x41, 1}, {0x1F600, 5}})}},
       {{1, {0x41}}, {5, {0x1F600}}}},
      {"empty (3,1,4) beside (3,10,12)",
       {{3, 1, format4({})}, {3, 10, format12({{0x42, 2}, {0x1F601, 4}})}},
       {{2, {0x42}}, {4, {0x1F601}}}},
      {"(3,1,4) and (3,10,12) together",
       {{3, 1, format4({{0x41, 1}, {0x42, 2}})}, {3, 10, format12({{0x41, 1}, {0x42, 2}, {0x1F600, 3}})}},
       {{1, {0x41}}, {2, {0x42}}, {3, {0x1F600}}}},
      {"Unicode platform BMP map and platform 0 format 12",
       {{0, 3, format4({{0x41, 1}})}, {0, 4, format12({{0x41, 1}, {0x10000, 2}})}},
       {{1, {0x41}}, {2, {0x10000}}}},
      {"Macintosh Roman only: byte 0x8E is U+00E9",
       {{1, 0, format0({{0x41, 1}, {0x8E, 2}})}},
       {{1, {0x41}}, {2, {0xE9}}}},
      {"a many-to-one map and a full map, both read",
       {{3, 10, groupMap(12, {{0x41, 0x42, 1}})}, {0, 6, groupMap(13, {{0xE000, 0xE0FF, 3}})}},
       {{1, {0x41}}, {2, {0x42}}, {3, span(0xE000, 0xE0FF)}}},
      {"(3,1,4) beside (0,6,13): 300 codes onto one glyph",
       {{3, 1, format4({{0x41, 1}})}, {0, 6, groupMap(13, {{0xE000, 0xE12B, 2}})}},
       {{1, {0x41}}, {2, span(0xE000, 0xE12B)}}},
      {"(3,10,13) alone, groups overlapping on one glyph",
       {{3, 10, groupMap(13, {{0x41, 0x45, 3}, {0x43, 0x47, 3}, {0x20, 0x20, 4}})}},
       {{3, span(0x41, 0x47)}, {4, {0x20}}}},
      {"glyph indices past the last glyph",
       {{3, 1, format4({{0x41, 1}, {0x42, 9}})}, {3, 10, groupMap(12, {{0x1F600, 0x1F609, 2}})}},
       {{1, {0x41}}, {2, {0x1F600}}, {3, {0x1F601}}, {4, {0x1F602}}, {5, {0x1F603}}},
       "OpenType import: 7 code point(s) of the cmap left out: (3, 1) format 4: 1 pointing past the last glyph "
       "(from U+0042); (3, 10) format 12: 6 pointing past the last glyph (from U+1F604)"},
      {"a many-to-one map beside a BMP map and a full map is not read",
       {{3, 1, format4({{0x41, 1}})},
        {3, 10, groupMap(12, {{0x41, 0x42, 1}})},
        {0, 6, groupMap(13, {{0xE000, 0xE0FF, 3}, {0xE100, 0xE100, 0}})}},
       {{1, {0x41}}, {2, {0x42}}},
       "OpenType import: 256 code point(s) of the cmap left out: (0, 6) format 13: 256 not given to any glyph "
       "(from U+E000)"},
      {"a Unicode platform map that gives more than the maps read",
       {{3, 1, format4({{0x41, 1}})}, {0, 3, format4({{0x40, 2}, {0x41, 1}})}},
       {{1, {0x41}}},
       "OpenType import: 1 code point(s) of the cmap left out: (0, 3) format 4: 1 not given to any glyph "
       "(from U+0040)"},
      {"Macintosh Roman only, one byte past the last glyph",
       {{1, 0, format0({{0x41, 1}, {0x42, 7}})}},
       {{1, {0x41}}},
       "OpenType import: 1 code point(s) of the cmap left out: (1, 0) format 0: 1 pointing past the last glyph "
       "(from code 0x42)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontRecipe recipe;
    recipe.glyphs = sixGlyphs();
    recipe.cmap = c.cmap;
    Imported result(buildFont(recipe));
    ASSERT_TRUE(result.ok) << result.log;
    // All six glyphs are checked, those without an expectation against an empty list, so a code
    // that lands on the wrong glyph fails too.
    for (int i = 0; i < 6; ++i) {
      auto found = c.expected.find(i);
      EXPECT_EQ(result.codes(i), found == c.expected.end() ? std::vector<uint32_t>{} : found->second)
          << "glyph " << i;
    }
    // The added line break makes sure the message ends there and names no further map. Without an
    // expected line, no such message may appear at all.
    if (c.line)
      EXPECT_NE(result.log.find(std::string(c.line) + "\n"), std::string::npos) << result.log;
    else
      EXPECT_EQ(result.log.find("of the cmap left out"), std::string::npos) << result.log;
  }
}

// A group of twelve bytes may claim every code point for one glyph: the
// glyph is given what the cmap's size allows, and the rest is named.
TEST(Parser, ManyToOneCodesAreGivenWithinABudget) {
  // The cmap is 4 header bytes, 8 for the record, 16 for the subtable's header and 12 for its one
  // group: the 40 bytes the budget below counts.
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{0, 6, groupMap(13, {{0, 0x10FFFF, 1}})}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  // 256 and one for each of the table's 40 bytes.
  const std::size_t given = 256 + 40;
  ASSERT_EQ(result.codes(1).size(), given);
  // Codes are given from the start of the group: 296 of them are 0 to 295, and 295 is 0x127. The
  // first one left out is therefore U+0128, as the line must say.
  EXPECT_EQ(result.codes(1).back(), given - 1);
  // There are 0x110000 code points, so 1114112 - 296 = 1113816 stay without a glyph. The total and
  // the share of this map are equal because there is no other map.
  const std::string line = "OpenType import: " + std::to_string(0x110000 - given) +
                           " code point(s) of the cmap left out: (0, 6) format 13: " + std::to_string(0x110000 - given) +
                           " not given to any glyph (from U+0128)";
  EXPECT_NE(result.log.find(line + "\n"), std::string::npos) << result.log;
}

// --- glyph names and components --------------------------------------------------

TEST(Parser, NamelessGlyphsAreNamedFromCodesComponentsOrIndex) {
  // postNames stays false, so 'post' is version 3.0 and offers no names; whatever name a glyph has
  // must come from the cmap, its components or its index.
  FontRecipe recipe;
  recipe.glyphs = {
      {square(0, 0, 500, 700), 500},  // 0
      {square(0, 0, 400, 600), 450},  // 1: U+0041
      {square(0, 0, 100, 100), 200},  // 2: U+0060
      {composite({1, 2}), 450},       // 3: components named by their glyphs
      {composite({0, 2}), 450},       // 4: glyph 0 lends its name and stays a component
      {square(0, 0, 50, 50), 100},    // 5: nothing to go by
      {composite({7, 2}), 450},       // 6: glyph 7 is not named yet
      {square(0, 0, 60, 60), 100},    // 7
  };
  recipe.cmap = {{3, 1, format4({{0x41, 1}, {0x60, 2}})}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  ASSERT_EQ(result.font->glyphs.size(), 8u);

  std::string a = ku::unicodeGlyphName(0x41), grave = ku::unicodeGlyphName(0x60);
  // Glyph 3 joins the names of glyphs 1 and 2 with an underscore. Glyph 6 cannot do so, as its
  // first part is glyph 7, which comes later and has no name yet; it falls back to its index in
  // three digits.
  const std::vector<std::string> names = {".notdef", a, grave, a + "_" + grave, ".notdef_" + grave,
                                          "_005",    "_006", "_007"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(result.glyph(i)->name, names[i]) << "glyph " << i;

  // Components refer to their base glyph by name, so this shows whether the references follow the
  // names finally given.
  auto componentNames = [&](int i) {
    std::vector<std::string> out;
    for (const ku::Component& c : result.glyph(i)->components) out.push_back(c.baseName);
    return out;
  };
  EXPECT_EQ(componentNames(3), (std::vector<std::string>{a, grave}));
  EXPECT_EQ(componentNames(4), (std::vector<std::string>{".notdef", grave}));
  // Glyph 7 could not lend its name to glyph 6, yet the reference to it carries the name it got
  // afterwards.
  EXPECT_EQ(componentNames(6), (std::vector<std::string>{"_007", grave}));
  // Simple glyphs get a native outline, composites keep only components.
  EXPECT_NE(result.glyph(1)->findKumoData(), nullptr);
  EXPECT_EQ(result.glyph(3)->findKumoData(), nullptr);
}

TEST(Parser, RepeatedStoredNamesAreMadeUnique) {
  FontRecipe recipe;
  recipe.postNames = true;
  // "a" stands at index 3 and again at index 7. The glyph with the lower index keeps the name and
  // the later one gets a numbered one.
  for (const char* name : {".notdef", "x", "y", "a", "b", "c", "d", "a"})
    recipe.glyphs.push_back({square(0, 0, 100, 100), 100, name});
  recipe.cmap = {{3, 1, format4({{0x61, 3}})}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  EXPECT_EQ(result.glyph(3)->name, "a");
  EXPECT_EQ(result.glyph(7)->name, "a001");
  // The map by name must know the glyph under its new name; a map filled before the renaming would
  // miss it.
  EXPECT_NE(result.font->findGlyph("a001"), nullptr);
}

// --- style values ----------------------------------------------------------------

TEST(Parser, StyleWithoutOs2TakesHeadAndHhea) {
  // The recipe has no 'OS/2' table, so weight, width and line metrics must be derived from 'head'
  // and 'hhea'.
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  recipe.fontRevision = 0x00020000;
  recipe.macStyle = 0x0001 | 0x0020;  // bold, condensed
  // The German family name must not replace the English one; it goes to the localized names, which
  // are checked below.
  recipe.names = {{3, 1, 1033, 1, "Acme"}, {3, 1, 1033, 2, "Bold Condensed"}, {3, 1, 1031, 1, "Akme"}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  const ku::Style& style = *result.style;
  EXPECT_EQ(style.names.family, "Acme");
  // The revision 0x00020000 is 2.0 in 16.16 and is written with three decimals.
  EXPECT_EQ(style.names.version, "2.000");
  // The bold bit gives weight class 700 and the condensed bit width class 3; the names of both are
  // then expected to be those of these classes.
  EXPECT_EQ(style.metrics.weightClass, 700);
  EXPECT_EQ(style.metrics.widthClass, 3);
  EXPECT_EQ(style.names.weight, ku::weightName(700));
  EXPECT_EQ(style.names.width, ku::widthName(3, style.flags.monospaced));
  EXPECT_TRUE(style.flags.bold);  // mode 0 without OS/2: from head
  EXPECT_EQ(style.metrics.unitsPerEm, 1000);
  EXPECT_EQ(style.metrics.ascender, 800);  // hhea
  // The descender of -200 turned into a positive distance below the baseline.
  EXPECT_EQ(style.metrics.safeBottom, 200);
  EXPECT_EQ(style.metrics.underlinePosition, -75);
  EXPECT_EQ(style.names.localized.count("family"), 1u);
  EXPECT_EQ(result.font->hinting.maxp.maxStackElements, 64);
  EXPECT_EQ(result.glyph(2)->advance.x, 102);
}

TEST(Parser, ReadsTheTablesOfAnInstalledFont) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  // The server is declared before the parser and so destroyed after it, which keeps the table
  // pointers valid as long as the parser may use them.
  MapServer server(fontTables(recipe));
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
  ku::Package package(style.get(), font.get());
  ot::Parser parser(package, &server);
  // Probing comes first and must leave the parser able to do the full import that follows.
  EXPECT_TRUE(parser.probe());
  ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  EXPECT_FALSE(parser.isCff());
  ASSERT_EQ(font->glyphs.size(), 6u);
  // Readers of the font find glyphs by name through the map without asking
  // first; the maps by code point and id are filled when first asked.
  EXPECT_EQ(font->glyphsByName.size(), 6u);
  EXPECT_EQ(font->glyphsByName.at(font->glyphs.back()->name), font->glyphs.back());
  // The second glyph in the list is glyph 1, the one the cmap gives U+0041.
  EXPECT_EQ(font->findGlyphByUnicode(0x41), *std::next(font->glyphs.begin()));
  EXPECT_EQ(font->findGlyphById(font->glyphs.back()->uniqueId), font->glyphs.back());
  EXPECT_EQ(style->names.family, "Fixture");
}

// --- failures and tables kept raw ----------------------------------------------------

TEST(Parser, MissingTablesFailTheImport) {
  struct Case {
    const char* what;
    std::vector<std::string> leaveOut;
    // An empty string asks for a silent refusal: then the whole log must be empty, not merely free
    // of one message.
    const char* log;  // expected in the log, or empty for no log at all
  };
  const std::vector<Case> cases = {
      {"no cmap", {"cmap"}, ""},
      {"no name", {"name"}, ""},
      {"no outlines and no bitmaps", {"glyf", "loca"}, "Error (OT exception): 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontRecipe recipe;
    recipe.glyphs = sixGlyphs();
    recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
    recipe.leaveOut = c.leaveOut;
    Imported result(buildFont(recipe));
    EXPECT_FALSE(result.ok);
    if (*c.log)
      EXPECT_NE(result.log.find(c.log), std::string::npos) << result.log;
    else
      EXPECT_EQ(result.log, "");
  }
}

// A refusal names what is wrong: the directory entry that lies outside the
// file, or the required table that cannot be read.
TEST(Parser, RefusalsNameTheTable) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  std::string outside = buildFont(recipe);
  // The search starts after the twelve-byte file header, where the directory begins, so the first
  // match should be the table's entry.
  const std::size_t entry = outside.find("name", 12);
  // Makes sure the match lies in the directory, which has 16 bytes per table with the count at
  // byte 4, and is not a stray "name" in some table's data. It also fails when nothing is found.
  ASSERT_LT(entry, 12 + 16 * testsupport::get16(outside, 4));
  // An entry holds tag, checksum, offset and length, four bytes each. Byte 12 is the length, made
  // far larger than the file.
  testsupport::set32(outside, entry + 12, 0x7FFFFFFF);

  auto tables = fontTables(recipe);
  for (auto& [tag, bytes] : tables)
    if (tag == "maxp") bytes = testsupport::u32({0x00020000}) + testsupport::u16({6});  // unknown version
  // The table is replaced before the file is put together, so the directory is sound and the
  // refusal can come only from the contents of 'maxp'.
  const std::string badMaxp = sfnt_fixture::makeSfnt(tables);

  const struct {
    const char* what;
    std::string bytes;
    const char* log;
  } cases[] = {
      {"entry outside the file", outside, "OpenType: the 'name' table (offset "},
      {"required table unreadable", badMaxp, "OpenType import: the 'maxp' table cannot be read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Imported result(c.bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.log.find(c.log), std::string::npos) << result.log;
  }
}

// A 'CBLC' and 'CBDT' pair with one strike at `ppem`: glyph 3 has a 2 x 1
// PNG picture (index format 1, image format 17), glyph 4 none (two equal
// offsets), and a second range names glyph 40, beyond a six-glyph list.
std::pair<std::string, std::string> colourBitmapTables(uint8_t ppem) {
  ku::Bitmap picture;
  picture.create(2, 1, 32);
  picture.setPixel(0, 0, ku::Color(1, 0, 0, 1));
  std::ostringstream png;
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(ku::PngWriter().encodeImageDataUri(ku::PngReader::kRawPng, &picture, &png));
  std::string cbdt;
  // The four-byte version is the whole header, so the first image starts at offset 4.
  put32(cbdt, 0x00030000);
  // Image format 17 is five bytes of small metrics, a 32-bit length and the PNG. The metrics are
  // height 1, width 2, bearings 0 and 1, advance 3.
  const std::string image = testsupport::u8({1, 2, 0, 1, 3}) + testsupport::u32({int64_t(png.str().size())}) + png.str();
  cbdt += image;
  cbdt += image;  // glyph 40's

  std::string cblc;
  // The header is eight bytes and one BitmapSize record 48, so the index subtable array starts at
  // 56.
  put32(cblc, 0x00030000);
  put32(cblc, 1);
  // BitmapSize: array at 56, two index subtables.
  put32(cblc, 56);
  put32(cblc, 0);
  put32(cblc, 2);
  put32(cblc, 0);
  // The horizontal and vertical line metrics, twelve bytes each, left at zero.
  cblc += std::string(24, '\0');
  // The first and last glyph of the strike, over both ranges.
  put16(cblc, 3);
  put16(cblc, 40);
  // Horizontal and vertical ppem, 32 bits per pixel, and the flag for horizontal metrics.
  cblc += testsupport::u8({ppem, ppem, 32, 1});
  // IndexSubTableArray entries (from 56): glyphs 3-4 at +16, glyph 40 at +36.
  put16(cblc, 3);
  put16(cblc, 4);
  // Offsets count from the start of the array, whose two entries take eight bytes each, so the
  // first subtable is at 16.
  put32(cblc, 16);
  put16(cblc, 40);
  put16(cblc, 40);
  // The first subtable has an eight-byte header and three offsets of four bytes, 20 in all: 16 +
  // 20 = 36.
  put32(cblc, 36);
  // Index subtable format 1, image format 17, images from CBDT offset 4.
  put16(cblc, 1);
  put16(cblc, 17);
  put32(cblc, 4);
  // There is one offset more than glyphs, and a glyph's data runs to the next offset. Glyph 3 has
  // the whole image; glyph 4 starts and ends at the same place and so has none.
  for (int64_t offset : {int64_t(0), int64_t(image.size()), int64_t(image.size())}) put32(cblc, static_cast<uint32_t>(offset));
  put16(cblc, 1);
  put16(cblc, 17);
  // Glyph 40's image follows the first one, after the four header bytes.
  put32(cblc, static_cast<uint32_t>(4 + image.size()));
  for (int64_t offset : {int64_t(0), int64_t(image.size())}) put32(cblc, static_cast<uint32_t>(offset));
  return {cbdt, cblc};
}

TEST(Parser, ColourBitmapFontKeepsEveryGlyphSlotWithItsPictures) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  // Without 'glyf' and 'loca' the pictures are the only drawings the font has.
  recipe.outlines = false;
  recipe.cmap = {{0, 5, format14()}, {3, 10, format12({{0x1F600, 3}})}};
  const auto [cbdt, cblc] = colourBitmapTables(20);
  recipe.extra = {{"CBDT", cbdt}, {"CBLC", cblc}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  // Every index keeps its glyph, pictures or not.
  ASSERT_EQ(result.font->glyphs.size(), 6u);
  EXPECT_EQ(result.codes(3), std::vector<uint32_t>{0x1F600});
  // Glyph 4 has no picture, yet it keeps the advance from 'hmtx', 100 + 4.
  EXPECT_EQ(result.glyph(4)->advance.x, 104);
  EXPECT_EQ(result.glyph(4)->findKumoData(), nullptr);
  const ku::KumoData* kumo = result.glyph(3)->findKumoData();
  ASSERT_NE(kumo, nullptr);
  const ku::Layer* body = kumo->findLayer("Body");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->shapes.size(), 1u);
  const ku::Shape& shape = body->shapes.front();
  // The placement checked below follows from the strike: one pixel is 1000 / 20 = 50 units, the
  // vertical scale is negative because picture rows run downwards, and a top bearing of 1 pixel
  // puts the upper edge at 50.
  EXPECT_EQ(shape.picture.width(), 2);
  EXPECT_EQ(shape.picture.bitsPerPixel(), 32);
  EXPECT_EQ(shape.picture.getPixel(0, 0), ku::Color(1, 0, 0, 1));
  // unitsPerEm 1000 at 20 ppem: scale 50, bearings (0, 1).
  EXPECT_EQ(shape.matrix, ku::Matrix(50, 0, 0, -50, 0, 50));
  // The bitmap tables stay beside the pictures, to be carried over.
  EXPECT_EQ(result.font->rawTables.at("CBDT"), cbdt);
  EXPECT_EQ(result.font->rawTables.count("CBLC"), 1u);
  // The second range names glyph 40 in a font of six glyphs. Its entry is counted and skipped, and
  // the import still succeeds.
  EXPECT_NE(result.log.find("1 'CBDT' entr(ies) name a glyph beyond the glyph list"), std::string::npos) << result.log;
}

// The scale of a picture is unitsPerEm over ppem, which has no value at 0 ppem, so such a strike
// cannot be placed.
TEST(Parser, BitmapStrikeOfZeroPpemIsLeftOut) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.outlines = false;
  recipe.cmap = {{3, 10, format12({{0x1F600, 3}})}};
  const auto [cbdt, cblc] = colourBitmapTables(0);
  recipe.extra = {{"CBDT", cbdt}, {"CBLC", cblc}};
  Imported result(buildFont(recipe));
  // No usable strike and no outlines: no glyphs at all.
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.log.find("strike(s) of 0 ppem left out"), std::string::npos) << result.log;
  EXPECT_NE(result.log.find("Error (OT exception): 17"), std::string::npos) << result.log;
}

TEST(Parser, SvgTableOfATableServerIsKeptRaw) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  // Tags have four characters, so the trailing blank is part of this one and is needed to find the
  // table again.
  recipe.extra = {{"SVG ", "documents"}};
  MapServer server(fontTables(recipe));
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
  ku::Package package(style.get(), font.get());
  sfnt_fixture::LogCapture log;
  ot::Parser parser(package, &server);
  ASSERT_TRUE(parser.parse(ku::Options::OTImport())) << log.text();
  // The bytes are kept as they came even though they cannot be read as a table.
  EXPECT_EQ(font->rawTables.at("SVG "), "documents");
  // Its bytes are no table the reader knows: nothing is drawn from them.
  EXPECT_NE(log.text().find("'SVG ' table: version"), std::string::npos) << log.text();
}

TEST(Parser, DamagedKernTableIsLeftOut) {
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  // Table version 0 with one subtable of six bytes, which is just its header. The upper byte of
  // the coverage word is the format, here 5; the lowest bit says horizontal.
  std::string kern;
  put16(kern, 0);
  put16(kern, 1);
  put16(kern, 0);
  put16(kern, 6);
  put16(kern, 0x0501);  // format 5 does not exist
  recipe.extra = {{"kern", kern}};
  Imported result(buildFont(recipe));
  // Kerning is not a required table: the damage is reported, the font comes in without pairs, and
  // the import does not fail.
  EXPECT_TRUE(result.ok) << result.log;
  EXPECT_NE(result.log.find("'kern' table cannot be read"), std::string::npos) << result.log;
  EXPECT_TRUE(result.font->features.kerning().empty());
}

// --- name choice -------------------------------------------------------------------

struct NameChoice {
  // Holds the inputs and outputs of Parser::chooseNames(), which is static, so naming rules can be
  // tested without building a font.
  ot::tName name;
  ot::tHead head;
  ku::Style::Names names;
  ku::Style::Flags flags;
  ku::Options::OTImport options;

  // Takes text that is already decoded to UTF-8; the decoding of stored strings is not part of
  // these tests.
  void add(int platform, int encoding, int language, int id, const std::string& text) {
    ot::NameRecord record;
    record.platform = platform;
    record.encoding = static_cast<uint16_t>(encoding);
    record.language = static_cast<uint16_t>(language);
    record.nameID = id;
    record.text = text;
    name.records.push_back(record);
  }
  // A null `os2` stands for a font without that table. Names and flags are passed on as they are,
  // so a second call on one object would start from the first one's results.
  bool choose(int mode, const ot::tOS2* os2 = nullptr) {
    options.namingMode = mode;
    return ot::Parser::chooseNames(false, options, head, &name, os2, names, flags);
  }
};

TEST(ParserNames, TrimDropsOnlyLeadingBlanksAndControls) {
  struct Case {
    std::string text, expected;
  };
  // Trailing blanks stay, and a text with nothing but blanks gives the fallback, like an empty
  // one. Bytes from 0x80 up are no controls, though they are negative where char is signed.
  const std::vector<Case> cases = {
      {" \tAcme", "Acme"},
      {"Acme  ", "Acme  "},
      {"   ", "fallback"},
      {"", "fallback"},
      {"\xC3\x89" "dition", "\xC3\x89" "dition"},             // Édition keeps its É
      {" \xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF", "\xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF"},  // all CJK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // trimName() changes its argument, and the case is const, hence the copy.
    std::string text = c.text;
    ot::Parser::trimName(text, "fallback");
    EXPECT_EQ(text, c.expected);
  }
}

// Without a name table the call reports false and leaves all as it was: the bold bit set in 'head'
// does not reach the flags either.
TEST(ParserNames, NoNameTableChangesNothing) {
  ot::tHead head;
  head.macStyle.bold = true;
  ku::Style::Names names;
  names.family = "Kept";
  ku::Style::Flags flags;
  EXPECT_FALSE(ot::Parser::chooseNames(false, ku::Options::OTImport(), head, nullptr, nullptr, names, flags));
  EXPECT_EQ(names.family, "Kept");
  EXPECT_FALSE(flags.bold);
}

TEST(ParserNames, ModeThreeSplitsThePostScriptName) {
  struct Case {
    const char* ps;
    const char* family;
    const char* style;
  };
  // The split is at the first hyphen, so "Foo-Bold-Italic" gives "Foo" and "Bold-Italic". Without
  // a hyphen the whole name is the family and the style is "Regular".
  for (const Case& c : {Case{"Foo-BoldItalic", "Foo", "BoldItalic"}, Case{"Foo", "Foo", "Regular"},
                        Case{"Foo-Bold-Italic", "Foo", "Bold-Italic"}}) {
    SCOPED_TRACE(c.ps);
    NameChoice choice;
    choice.add(3, 1, 1033, 6, c.ps);
    // A full name that differs from the PostScript name, so that taking it by mistake would show.
    choice.add(3, 1, 1033, 4, "Not Consulted");
    ASSERT_TRUE(choice.choose(3));
    EXPECT_EQ(choice.names.fullName, c.ps);
    EXPECT_EQ(choice.names.family, c.family);
    EXPECT_EQ(choice.names.style, c.style);
  }
}

// The names are Macintosh records here (platform 1, Roman, English), and the stored style "Roman"
// gives way to the style made from the bold and italic bits of 'head'.
TEST(ParserNames, ModeOneTakesTheStyleLinkFromHead) {
  NameChoice choice;
  choice.head.macStyle.bold = true;
  choice.head.macStyle.italic = true;
  choice.add(1, 0, 0, 1, "Acme");
  choice.add(1, 0, 0, 2, "Roman");
  ASSERT_TRUE(choice.choose(1));
  EXPECT_EQ(choice.names.family, "Acme");
  EXPECT_EQ(choice.names.legacyStyle, "Bold Italic");
  EXPECT_TRUE(choice.flags.bold && choice.flags.italic);
}

TEST(ParserNames, ModeZeroPrefersTypographicNamesAndOs2Flags) {
  NameChoice choice;
  ot::tOS2 os2;
  os2.fsSelection.italic = true;
  choice.head.macStyle.bold = true;  // not consulted when OS/2 is there
  choice.add(3, 1, 1033, 1, "Acme Display");
  choice.add(3, 1, 1033, 2, "Italic");
  // The leading blanks must be trimmed from the typographic family as well.
  choice.add(3, 1, 1033, 16, "  Acme");
  choice.add(3, 1, 1033, 17, "Display Italic");
  choice.add(3, 1, 1033, 4, "Acme Display Italic");
  // A family name in another language than English goes to the localized names under its keyword
  // and does not touch the family.
  choice.add(3, 1, 1031, 1, "Akme Anzeige");
  choice.add(3, 1, 1033, 0, "(c) Acme");
  ASSERT_TRUE(choice.choose(0, &os2));
  EXPECT_EQ(choice.names.family, "Acme");
  EXPECT_EQ(choice.names.style, "Display Italic");
  // IDs 1 and 2 are not lost when 16 and 17 are preferred; they become the legacy names.
  EXPECT_EQ(choice.names.legacyFamily, "Acme Display");
  EXPECT_EQ(choice.names.legacyStyle, "Italic");
  EXPECT_EQ(choice.names.fullName, "Acme Display Italic");
  EXPECT_EQ(choice.names.macFullName, "Acme Display Italic");  // no (1,0,0) ID 18
  EXPECT_EQ(choice.names.macFamily, "Acme Display");
  EXPECT_EQ(choice.names.byKeyword["copyright"], "(c) Acme");
  EXPECT_FALSE(choice.flags.bold);
  EXPECT_TRUE(choice.flags.italic);
  // An ASSERT, because the find() calls after it are dereferenced without a check.
  ASSERT_EQ(choice.names.localized.count("family"), 1u);
  EXPECT_EQ(choice.names.localized.find("family")->second.languageId, 1031);
  EXPECT_EQ(choice.names.localized.find("family")->second.text, "Akme Anzeige");
}

TEST(ParserNames, MissingFamilyComesFromTheFullName) {
  struct Case {
    std::vector<std::pair<int, std::string>> records;  // name ID, Windows English text
    const char* family;
  };
  // A full name stands in for the family without its trailing hyphen, unless nothing would be
  // left: "Acme-" gives "Acme" but "-" stays. A blank family counts as missing, and the PostScript
  // name serves when there is no full name.
  const std::vector<Case> cases = {
      {{{4, "Acme-"}}, "Acme"},
      {{{4, "-"}}, "-"},
      {{{1, "   "}, {4, "Acme-"}}, "Acme"},
      {{{6, "AcmePS"}}, "AcmePS"},
      {{{0, "(c) nobody"}}, "Untitled"},  // the one word for a nameless font
  };
  for (const Case& c : cases) {
    NameChoice choice;
    for (const auto& [id, text] : c.records) choice.add(3, 1, 1033, id, text);
    // The call succeeds even when no record is of use, as long as there is a name table.
    ASSERT_TRUE(choice.choose(0));
    EXPECT_EQ(choice.names.family, c.family) << c.records.front().second;
  }
}

TEST(ParserNames, NonAsciiNamesSurvive) {
  NameChoice choice;
  // The literal is cut after \x89 because a hex escape takes all hex digits that follow, and the
  // "d" of "dition" is one.
  choice.add(3, 1, 1033, 1, "\xC3\x89" "dition");
  choice.add(3, 1, 1033, 4, "\xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF");
  ASSERT_TRUE(choice.choose(0));
  EXPECT_EQ(choice.names.family, "\xC3\x89" "dition");
  EXPECT_EQ(choice.names.fullName, "\xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF");
}

// --- every installed TrueType font ---------------------------------------------------

// The .ttf files under /usr/share/fonts by folder, a folder of many fonts
// cut into shards of 24: one test each, so that they run side by side and
// none runs long. By default every 5th file of each folder (its first
// included), an even spread over each package's makes and scripts;
// KESTREL_LONG_TESTS=1 reads them all. Under the sanitizers the default
// spread leaves out NotoColorEmoji, whose 3 926 PNG pictures took most of
// its shard's time (the release build and the long run read it; the
// emoji conversion tests read a subset of it).
struct TtfShard {
  std::string folder;
  std::vector<std::string> files;
  int shard = 0;
};

std::vector<TtfShard> ttfFolders() {
  std::map<std::string, std::vector<std::string>> folders;
  // With an error code, a missing font folder ends the loop before it begins and gives an empty
  // list, where the throwing form would stop the test program while the tests are being listed.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(fonts::kFolder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".ttf")
      folders[it->path().parent_path().string()].push_back(it->path().string());
  std::vector<TtfShard> shards;
  for (auto& [folder, files] : folders) {
    // Directory order is unspecified. Sorting makes the spread and the shards the same on each run
    // over the same files.
    std::sort(files.begin(), files.end());
    if (!testsupport::longTests()) {
      std::vector<std::string> spread;
      // Twelve files give those at 0, 5 and 10. A folder with any .ttf file is represented by at
      // least its first, unless the sanitizer build skips that one.
      for (std::size_t i = 0; i < files.size(); i += 5) {
#if KESTREL_ASAN
        if (files[i] == fonts::kNotoColorEmoji) continue;
#endif
        spread.push_back(files[i]);
      }
      files = std::move(spread);
    }
    // Fifty files make shards of 24, 24 and 2; a folder left without files makes none.
    for (std::size_t start = 0, k = 0; start < files.size(); start += 24, ++k)
      shards.push_back({folder,
                        std::vector<std::string>(files.begin() + static_cast<std::ptrdiff_t>(start),
                                                 files.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(files.size(), start + 24))),
                        static_cast<int>(k)});
  }
  return shards;
}

// gtest finds this by argument lookup and shows it for the parameter instead of the bytes of the
// struct.
void PrintTo(const TtfShard& shard, std::ostream* out) { *out << shard.folder << " #" << shard.shard; }

class ImportEveryTtf : public testing::TestWithParam<TtfShard> {};

TEST_P(ImportEveryTtf, Succeeds) {
  for (const std::string& path : GetParam().files) {
    SCOPED_TRACE(path);
    Imported result(sfnt_fixture::readFile(path));
    // EXPECT lets the other files of the shard run after a failure; SCOPED_TRACE says which file
    // it was.
    EXPECT_TRUE(result.ok) << result.log;
    EXPECT_FALSE(result.font->glyphs.empty());
    EXPECT_FALSE(result.style->names.family.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, ImportEveryTtf, testing::ValuesIn(ttfFolders()),
                         [](const testing::TestParamInfo<TtfShard>& info) {
                           // Test names may hold only letters, digits and underscores, so all else
                           // is dropped from the folder name. Two folders can then end up with one
                           // name; the running index at the end keeps the tests apart.
                           std::string name = std::filesystem::path(info.param.folder).filename().string();
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name + "_" + std::to_string(info.param.shard) + "_" + std::to_string(info.index);
                         });
// On a machine without fonts the list is empty, which gtest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ImportEveryTtf);

}  // namespace

namespace {

// COLR and CPAL compiled by fontTools for glyphs g0..g5 from a layer map
// written as Python text.
std::pair<std::string, std::string> colourTables(const std::string& layers) {
  // The script stands in double quotes for the shell, so `layers` must use single quotes, as
  // Python allows. It prints two lines of hex digits, COLR first and CPAL second, and error output
  // is joined in so that a failure shows its cause.
  auto [status, text] = sfnt_fixture::run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "from fontTools.colorLib.builder import buildCOLR, buildCPAL\n"
      "f = TTFont(); f.setGlyphOrder(['g%d' % i for i in range(6)])\n"
      "print(buildCOLR(" + layers + ", version=0).compile(f).hex())\n"
      "print(buildCPAL([[(1, 0, 0, 1), (0, 0, 1, 0.5)]]).compile(f).hex())\" 2>&1");
  EXPECT_EQ(status, 0) << text;
  auto bytes = [](const std::string& hex) {
    std::string out;
    // Reads two digits at a time. The second part still ends in a line break, which has no partner
    // and is therefore not read.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };
  const std::size_t line = text.find('\n');
  return {bytes(text.substr(0, line)), bytes(text.substr(line + 1))};
}

}  // namespace

TEST(Parser, ColourLayersBecomeColouredShapesAndTheOutlineStaysAsBlack) {
  struct Case {
    const char* what;
    const char* layers;
    std::size_t glyphs;  // in the font
    const char* log;
  };
  // The first two entries share one font and look for two different log lines. Entry 0 is used
  // again after the loop, so it must remain the map in which g1 has two layers. Colour index
  // 0xFFFF stands for the text colour and is no palette entry.
  const std::vector<Case> cases = {
      // Layer-only glyphs stay, also when they come last: the glyph count
      // is the source's.
      {"layers last", "{'g1': [('g4', 0), ('g5', 0xFFFF)], 'g3': [('g1', 1)]}", 6, "in the text colour"},
      {"layers last", "{'g1': [('g4', 0), ('g5', 0xFFFF)], 'g3': [('g1', 1)]}", 6,
       "2 colour layer glyph(s) stay in the font"},
      // Layer-only glyph 2 has glyphs after it: it stays.
      {"layer in the middle", "{'g5': [('g2', 0)]}", 6, "1 colour layer glyph(s) stay in the font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [colr, cpal] = colourTables(c.layers);
    FontRecipe recipe;
    recipe.glyphs = sixGlyphs();
    recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
    recipe.extra = {{"COLR", colr}, {"CPAL", cpal}};
    Imported result(buildFont(recipe));
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.font->glyphs.size(), c.glyphs);
    EXPECT_NE(result.log.find(c.log), std::string::npos) << result.log;
  }
  // g1: two coloured copies of the layer glyphs' outlines; its own outline
  // is kept as "Black", set aside.
  const auto [colr, cpal] = colourTables(cases[0].layers);
  FontRecipe recipe;
  recipe.glyphs = sixGlyphs();
  recipe.cmap = {{3, 1, format4({{0x41, 1}})}};
  recipe.extra = {{"COLR", colr}, {"CPAL", cpal}};
  Imported result(buildFont(recipe));
  ASSERT_TRUE(result.ok) << result.log;
  const ku::KumoData* kumo = result.glyph(1)->findKumoData();
  ASSERT_NE(kumo, nullptr);
  const ku::Layer* body = kumo->findLayer("Body");
  const ku::Layer* black = kumo->findLayer("Black");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(black->thirdFlag);
  ASSERT_EQ(body->shapes.size(), 2u);
  // Palette entry 0 is opaque red.
  EXPECT_EQ(body->shapes[0].body.color, ku::Color(1, 0, 0, 1));
  // The second layer is in the text colour, which becomes opaque black.
  EXPECT_EQ(body->shapes[1].body.color, ku::Color(0, 0, 0, 1));
  EXPECT_EQ(body->shapes[0].boundingBox(true).x1, 94);  // glyph 4's square
}

}}  // namespace KESTREL_UNITY_ID
