// Damaged fonts through import and export, in process. Small real fonts are
// mutated with seeded, reproducible damage: byte flips in the directory and
// in the tables, cuts, huge lengths and offsets, counts set to their
// maximum, random Type 2 charstrings, subroutines that call themselves,
// composite glyphs that contain themselves. Each damaged font is imported,
// and when that succeeds exported as .ttf and .otf into memory. Nothing may
// crash, hang or touch memory it does not own (the sanitizer build checks
// that), a failure always leaves a line on programLog, no imported glyph
// keeps a name with control characters, and an export that reports
// success produces a font that reads back with every glyph and code point,
// has a glyph and its metrics, and (for CFF) a font name CFF readers take.
//
// The suite damages samples of the fonts (every 10th glyph, the tables
// whole) with one round of cases. Longer runs for hunting faults (not part
// of the suite):
//   KESTREL_ROBUSTNESS_ROUNDS=50 KESTREL_ROBUSTNESS_SEED=1000
//   kestrel_opentype_tests --gtest_filter='Robustness.*'
// multiplies every case count and shifts every seed; KESTREL_LONG_TESTS=1
// damages the whole fonts; KESTREL_ROBUSTNESS_FONTS
// (paths joined by ':') replaces the fonts; KESTREL_ROBUSTNESS_VERBOSE=1
// prints each case with the start of its log (2: also as it starts);
// KESTREL_ROBUSTNESS_KEEP=DIR saves every export that succeeded, for
// checking with other tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/options.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/import/parser.h"
#include "opentype/export/writer.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

const char* const kSymbolCff = fonts::kStandardSymbols;  // no subroutines
const char* const kGothicCff = fonts::kUrwGothic;     // subrs, GSUB, GPOS
// Composites, hinting programs, kern, GSUB and GPOS.
const char* const kNarrowTtf = fonts::kLiberationSansNarrowBold;
// vhea and vmtx beside GSUB, GPOS and GDEF.
const char* const kMongolianVertical = "/usr/share/fonts/truetype/noto/NotoSansMongolian-Regular.ttf";

// --- reproducible randomness --------------------------------------------------

// splitmix64: the same numbers on every platform and standard library.
class Random {
public:
  // The seed is mixed first: neighbouring seeds must not give the same
  // sequence shifted by one.
  explicit Random(uint64_t seed) : state_(mix(seed + 0x632BE59BD9B4E019ull)) {}
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
  // 0 <= result < n (n > 0).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }

private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtol(text, nullptr, 10);
}

int rounds() { return static_cast<int>(std::max(1L, envNumber("KESTREL_ROBUSTNESS_ROUNDS", 1))); }
uint64_t seedShift() { return static_cast<uint64_t>(envNumber("KESTREL_ROBUSTNESS_SEED", 0)); }

// --- bytes ----------------------------------------------------------------------

using testsupport::get16;
using testsupport::get32;
using testsupport::readFile;
using testsupport::set16;
using testsupport::set32;

// --- where things are in an undamaged font ----------------------------------------

struct TableEntry {
  std::string tag;
  uint32_t record = 0;  // position of the directory record
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct CffIndex {
  uint32_t at = 0;  // position of the count
  uint32_t count = 0;
  uint32_t offSize = 0;
  std::vector<uint32_t> starts;  // count + 1 absolute positions
  uint32_t elementStart(uint32_t i) const { return starts[i]; }
  uint32_t elementLength(uint32_t i) const { return starts[i + 1] - starts[i]; }
};

// A count or offset field worth setting to an extreme value.
struct Field {
  std::string what;
  uint32_t at = 0;
  int width = 2;
};

struct Layout {
  std::string name;
  std::string bytes;
  std::vector<TableEntry> tables;
  uint32_t directoryEnd = 0;
  // CFF
  uint32_t cff = 0;
  uint32_t cffLength = 0;
  std::vector<CffIndex> cffIndexes;  // Name, Top DICT, String, Global Subr, CharStrings, local Subrs
  CffIndex charStrings, localSubrs, globalSubrs, topDict;
  uint32_t privateStart = 0, privateLength = 0;
  // TrueType
  std::vector<std::pair<uint32_t, uint32_t>> glyphs;  // absolute [start, end) per glyph
  std::vector<uint32_t> composites;                   // glyph ids
  uint32_t loca = 0;
  bool longLoca = false;
  std::vector<Field> counts;

  const TableEntry* table(const std::string& tag) const {
    for (const TableEntry& t : tables)
      if (t.tag == tag) return &t;
    return nullptr;
  }
};

bool readCffIndex(const std::string& s, uint32_t at, uint32_t end, CffIndex& index) {
  index = CffIndex{};
  index.at = at;
  if (at + 2 > end) return false;
  index.count = get16(s, at);
  if (index.count == 0) {
    index.starts.push_back(at + 2);
    return true;
  }
  index.offSize = uint8_t(s[at + 2]);
  if (index.offSize < 1 || index.offSize > 4) return false;
  uint32_t offsets = at + 3;
  uint32_t dataBase = offsets + (index.count + 1) * index.offSize - 1;
  if (dataBase > end) return false;
  for (uint32_t i = 0; i <= index.count; ++i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < index.offSize; ++k) v = (v << 8) | uint8_t(s[offsets + i * index.offSize + k]);
    index.starts.push_back(dataBase + v);
  }
  return index.starts.back() <= end;
}

// Operators and their operands of a DICT (integers only; reals count as 0).
std::map<int, std::vector<int32_t>> readDict(const std::string& s, uint32_t at, uint32_t end) {
  std::map<int, std::vector<int32_t>> dict;
  std::vector<int32_t> operands;
  while (at < end) {
    uint8_t b = uint8_t(s[at]);
    if (b <= 21) {
      int op = b == 12 && at + 1 < end ? 1200 + uint8_t(s[++at]) : b;
      dict[op] = operands;
      operands.clear();
      ++at;
    } else if (b == 28) {
      operands.push_back(static_cast<int16_t>(get16(s, at + 1)));
      at += 3;
    } else if (b == 29) {
      operands.push_back(static_cast<int32_t>(get32(s, at + 1)));
      at += 5;
    } else if (b == 30) {
      ++at;
      while (at < end && (uint8_t(s[at]) & 0x0F) != 0x0F && (uint8_t(s[at]) & 0xF0) != 0xF0) ++at;
      ++at;
      operands.push_back(0);
    } else if (b >= 32 && b <= 246) {
      operands.push_back(b - 139);
      ++at;
    } else if (b >= 247 && b <= 250) {
      operands.push_back((b - 247) * 256 + uint8_t(s[at + 1]) + 108);
      at += 2;
    } else if (b >= 251 && b <= 254) {
      operands.push_back(-(b - 251) * 256 - uint8_t(s[at + 1]) - 108);
      at += 2;
    } else {
      ++at;
    }
  }
  return dict;
}

void locateCff(Layout& layout) {
  const TableEntry* entry = layout.table("CFF ");
  if (!entry) return;
  const std::string& s = layout.bytes;
  uint32_t base = entry->offset, end = entry->offset + entry->length;
  layout.cff = base;
  layout.cffLength = entry->length;
  CffIndex names, strings;
  uint32_t at = base + uint8_t(s[base + 2]);
  if (!readCffIndex(s, at, end, names)) return;
  if (!readCffIndex(s, names.starts.back(), end, layout.topDict)) return;
  if (!readCffIndex(s, layout.topDict.starts.back(), end, strings)) return;
  if (!readCffIndex(s, strings.starts.back(), end, layout.globalSubrs)) return;
  layout.cffIndexes = {names, layout.topDict, strings, layout.globalSubrs};
  if (layout.topDict.count == 0) return;
  auto top = readDict(s, layout.topDict.elementStart(0), layout.topDict.starts[1]);
  if (top.count(17) && !top[17].empty() && readCffIndex(s, base + top[17][0], end, layout.charStrings))
    layout.cffIndexes.push_back(layout.charStrings);
  if (top.count(18) && top[18].size() == 2) {
    layout.privateLength = top[18][0];
    layout.privateStart = base + top[18][1];
    auto priv = readDict(s, layout.privateStart, layout.privateStart + layout.privateLength);
    if (priv.count(19) && !priv[19].empty() &&
        readCffIndex(s, layout.privateStart + priv[19][0], end, layout.localSubrs))
      layout.cffIndexes.push_back(layout.localSubrs);
  }
  static const char* const kIndexNames[] = {"Name", "Top DICT", "String", "Global Subr", "CharStrings", "Subrs"};
  for (std::size_t i = 0; i < layout.cffIndexes.size(); ++i)
    layout.counts.push_back({std::string("CFF ") + kIndexNames[i] + " INDEX count", layout.cffIndexes[i].at, 2});
}

void locateTrueType(Layout& layout) {
  const std::string& s = layout.bytes;
  const TableEntry* head = layout.table("head");
  const TableEntry* loca = layout.table("loca");
  const TableEntry* glyf = layout.table("glyf");
  const TableEntry* maxp = layout.table("maxp");
  if (!head || !loca || !glyf || !maxp) return;
  layout.longLoca = get16(s, head->offset + 50) == 1;
  layout.loca = loca->offset;
  uint32_t numGlyphs = get16(s, maxp->offset + 4);
  auto locaAt = [&](uint32_t i) {
    return layout.longLoca ? get32(s, loca->offset + 4 * i) : 2 * get16(s, loca->offset + 2 * i);
  };
  for (uint32_t i = 0; i < numGlyphs; ++i) {
    uint32_t start = glyf->offset + locaAt(i), end = glyf->offset + locaAt(i + 1);
    layout.glyphs.emplace_back(start, end);
    if (end > start && static_cast<int16_t>(get16(s, start)) < 0) layout.composites.push_back(i);
  }
}

void locateCounts(Layout& layout) {
  const std::string& s = layout.bytes;
  auto add = [&](const char* tag, const std::string& what, uint32_t relative, int width) {
    if (const TableEntry* t = layout.table(tag))
      if (relative + width <= t->length)
        layout.counts.push_back({std::string(tag) + " " + what, t->offset + relative, width});
  };
  add("maxp", "numGlyphs", 4, 2);
  add("hhea", "numberOfHMetrics", 34, 2);
  add("head", "unitsPerEm", 18, 2);
  add("head", "indexToLocFormat", 50, 2);
  add("name", "count", 2, 2);
  add("name", "stringOffset", 4, 2);
  add("post", "numGlyphs", 32, 2);
  add("kern", "nTables", 2, 2);
  add("kern", "nPairs", 10, 2);
  add("cmap", "numTables", 2, 2);
  if (const TableEntry* cmap = layout.table("cmap")) {
    uint32_t n = get16(s, cmap->offset + 2);
    for (uint32_t i = 0; i < n && 4 + 8 * (i + 1) <= cmap->length; ++i) {
      uint32_t sub = get32(s, cmap->offset + 4 + 8 * i + 4);
      uint32_t format = get16(s, cmap->offset + sub);
      std::string what = "subtable " + std::to_string(i) + " format " + std::to_string(format);
      if (format == 4) {
        add("cmap", what + " segCountX2", sub + 6, 2);
        add("cmap", what + " length", sub + 2, 2);
      } else if (format == 12) {
        add("cmap", what + " numGroups", sub + 12, 4);
      } else if (format == 6) {
        add("cmap", what + " entryCount", sub + 8, 2);
      }
      add("cmap", what + " offset", 4 + 8 * i + 4, 4);
    }
  }
  for (const char* tag : {"GSUB", "GPOS"}) {
    if (const TableEntry* t = layout.table(tag)) {
      add(tag, "ScriptList count", get16(s, t->offset + 4), 2);
      add(tag, "FeatureList count", get16(s, t->offset + 6), 2);
      add(tag, "LookupList count", get16(s, t->offset + 8), 2);
      uint32_t lookups = get16(s, t->offset + 8);
      uint32_t first = get16(s, t->offset + lookups + 2);
      add(tag, "first lookup's subtable count", lookups + first + 4, 2);
    }
  }
  if (!layout.glyphs.empty()) {
    // Glyph 1 is usually a real simple glyph; the first composite as well.
    for (uint32_t id : {1u, layout.composites.empty() ? 2u : layout.composites.front()}) {
      if (id >= layout.glyphs.size() || layout.glyphs[id].second <= layout.glyphs[id].first) continue;
      uint32_t g = layout.glyphs[id].first;
      std::string which = "glyph " + std::to_string(id);
      layout.counts.push_back({"glyf " + which + " numberOfContours", g, 2});
      if (static_cast<int16_t>(get16(s, g)) > 0) {
        layout.counts.push_back({"glyf " + which + " endPtsOfContours[0]", g + 10, 2});
        uint32_t contours = get16(s, g);
        layout.counts.push_back({"glyf " + which + " instructionLength", g + 10 + 2 * contours, 2});
      } else {
        layout.counts.push_back({"glyf " + which + " first component's glyphIndex", g + 12, 2});
      }
    }
    const auto count = static_cast<uint32_t>(layout.glyphs.size());
    for (uint32_t i : {0u, 1u, count / 2, count})
      layout.counts.push_back({"loca entry " + std::to_string(i), layout.loca + (layout.longLoca ? 4 : 2) * i,
                               layout.longLoca ? 4 : 2});
  }
}

Layout locate(const std::string& path) {
  Layout layout;
  layout.name = std::filesystem::path(path).filename().string();
  layout.bytes = readFile(path);
  const std::string& s = layout.bytes;
  uint32_t numTables = get16(s, 4);
  for (uint32_t i = 0; i < numTables; ++i) {
    uint32_t r = 12 + 16 * i;
    layout.tables.push_back({s.substr(r, 4), r, get32(s, r + 8), get32(s, r + 12)});
  }
  layout.directoryEnd = 12 + 16 * numTables;
  locateCff(layout);
  locateTrueType(layout);
  locateCounts(layout);
  return layout;
}

const Layout& font(const char* path) {
  static std::map<std::string, Layout> cache;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.emplace(path, locate(path)).first;
  return it->second;
}

// What the mutation tests damage: a sample of each font (every 10th glyph
// with its components and substitutes, tables and structures kept; see
// testsupport::sampleFont), which converts in a fraction of the whole
// font's time. KESTREL_LONG_TESTS=1 damages the whole fonts.
const Layout& damageable(const char* path) {
  if (testsupport::longTests()) return font(path);
  static std::map<std::string, Layout> cache;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::string why;
    const std::string sample = testsupport::sampleFont(path, 10, {}, &why);
    Layout layout;
    if (sample.empty()) {
      ADD_FAILURE() << "no sample of " << path << ": " << why;
    } else {
      layout = locate(sample);
      layout.name = "sample of " + std::filesystem::path(path).filename().string();
    }
    it = cache.emplace(path, std::move(layout)).first;
  }
  return it->second;
}

// --- Type 2 charstring helpers ---------------------------------------------------

std::string t2Number(int32_t v) {
  std::string s;
  if (v >= -107 && v <= 107) {
    s += static_cast<char>(v + 139);
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    s += static_cast<char>((v >> 8) + 247);
    s += static_cast<char>(v & 0xFF);
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    s += static_cast<char>((v >> 8) + 251);
    s += static_cast<char>(v & 0xFF);
  } else {
    s += '\x1c';
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  }
  return s;
}

uint32_t subrBias(uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// Random operators and operands, `length` bytes (the last token may be cut).
std::string randomCharstring(Random& random, uint32_t length) {
  std::string s;
  while (s.size() < length) {
    uint32_t kind = random.below(10);
    if (kind < 4) {
      s += static_cast<char>(32 + random.below(215));  // small number
    } else if (kind < 5) {
      s += static_cast<char>(247 + random.below(8));
      s += static_cast<char>(random.below(256));
    } else if (kind < 6) {
      s += random.chance(50) ? '\x1c' : '\xff';
      for (int k = random.chance(50) ? 2 : 4; k > 0; --k) s += static_cast<char>(random.below(256));
    } else if (kind < 7) {
      s += '\x0c';
      s += static_cast<char>(random.below(40));
    } else {
      s += static_cast<char>(random.below(32));  // one-byte operator (or 12/28 with what follows)
    }
  }
  s.resize(length);
  return s;
}

// --- mutations ------------------------------------------------------------------------

struct Case {
  std::string label;
  std::string bytes;
  // Non-zero: the export settings are varied, drawn from this number.
  uint64_t variant = 0;
};

void flip(Random& random, std::string& s, uint32_t from, uint32_t to, int flips, std::string& label) {
  if (to <= from) return;
  for (int i = 0; i < flips; ++i) {
    uint32_t at = from + random.below(to - from);
    uint8_t mask = static_cast<uint8_t>(1 + random.below(255));
    s[at] = static_cast<char>(s[at] ^ mask);
    label += " " + std::to_string(at) + "^" + std::to_string(mask);
  }
}

uint32_t extreme(Random& random, int width, uint32_t fileSize) {
  const uint32_t wide[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, fileSize, fileSize + 1, 0};
  const uint32_t narrow[] = {0xFFFF, 0x7FFF, 0x8000, 0, 1};
  return width == 4 ? wide[random.below(6)] : narrow[random.below(5)];
}

Case directoryFlips(const Layout& f, Random& random) {
  Case c{f.name + " directory flips", f.bytes};
  flip(random, c.bytes, 0, f.directoryEnd, 1 + random.below(4), c.label);
  return c;
}

Case tableFlips(const Layout& f, Random& random) {
  const TableEntry& t = f.tables[random.below(static_cast<uint32_t>(f.tables.size()))];
  Case c{f.name + " '" + t.tag + "' flips", f.bytes};
  flip(random, c.bytes, t.offset, t.offset + t.length, 1 + random.below(8), c.label);
  return c;
}

// Flips in the layout and kerning tables, whose nested offsets give the
// readers the most to check.
Case layoutFlips(const Layout& f, Random& random) {
  std::vector<const TableEntry*> layoutTables;
  for (const TableEntry& t : f.tables)
    if (t.tag == "GSUB" || t.tag == "GPOS" || t.tag == "GDEF" || t.tag == "kern") layoutTables.push_back(&t);
  if (layoutTables.empty()) return tableFlips(f, random);
  const TableEntry& t = *layoutTables[random.below(static_cast<uint32_t>(layoutTables.size()))];
  Case c{f.name + " '" + t.tag + "' flips", f.bytes};
  // Headers and offset arrays sit near the start: flip there more often.
  uint32_t span = random.chance(50) ? std::min<uint32_t>(t.length, 256) : t.length;
  flip(random, c.bytes, t.offset, t.offset + span, 1 + random.below(4), c.label);
  return c;
}

// Flips in the tables carried into outputs from the source (layout, vertical
// metrics, MATH): a copy is good only when the reader's checks pass.
Case carriedFlips(const Layout& f, Random& random) {
  std::vector<const TableEntry*> carried;
  for (const TableEntry& t : f.tables)
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "vhea", "vmtx", "MATH", "VORG"})
      if (t.tag == tag) carried.push_back(&t);
  if (carried.empty()) return tableFlips(f, random);
  const TableEntry& t = *carried[random.below(static_cast<uint32_t>(carried.size()))];
  Case c{f.name + " '" + t.tag + "' flips", f.bytes};
  uint32_t span = random.chance(50) ? std::min<uint32_t>(t.length, 256) : t.length;
  flip(random, c.bytes, t.offset, t.offset + span, 1 + random.below(4), c.label);
  return c;
}

// One table's directory entry pointing at another table's bytes.
Case crossedTables(const Layout& f, Random& random) {
  const TableEntry& a = f.tables[random.below(static_cast<uint32_t>(f.tables.size()))];
  const TableEntry& b = f.tables[random.below(static_cast<uint32_t>(f.tables.size()))];
  Case c{f.name + " '" + a.tag + "' reads '" + b.tag + "'", f.bytes};
  set32(c.bytes, a.record + 8, b.offset);
  if (random.chance(70)) set32(c.bytes, a.record + 12, b.length);
  return c;
}

Case truncation(const Layout& f, Random& random) {
  uint32_t size;
  if (random.chance(50)) {
    const TableEntry& t = f.tables[random.below(static_cast<uint32_t>(f.tables.size()))];
    size = t.offset + random.below(t.length + 1);
  } else {
    size = random.below(static_cast<uint32_t>(f.bytes.size()));
  }
  return {f.name + " cut at " + std::to_string(size), f.bytes.substr(0, size)};
}

Case hugeDirectoryField(const Layout& f, Random& random) {
  const TableEntry& t = f.tables[random.below(static_cast<uint32_t>(f.tables.size()))];
  bool length = random.chance(50);
  uint32_t value = extreme(random, 4, static_cast<uint32_t>(f.bytes.size()));
  if (random.chance(25)) value = length ? static_cast<uint32_t>(f.bytes.size()) - t.offset + 1 : f.directoryEnd;
  Case c{f.name + " '" + t.tag + "' " + (length ? "length " : "offset ") + std::to_string(value), f.bytes};
  set32(c.bytes, t.record + (length ? 12 : 8), value);
  return c;
}

Case extremeCount(const Layout& f, Random& random) {
  const Field& field = f.counts[random.below(static_cast<uint32_t>(f.counts.size()))];
  uint32_t value = extreme(random, field.width, static_cast<uint32_t>(f.bytes.size()));
  Case c{f.name + " " + field.what + " = " + std::to_string(value), f.bytes};
  if (field.width == 4)
    set32(c.bytes, field.at, value);
  else
    set16(c.bytes, field.at, value);
  return c;
}

// A CFF INDEX whose offset size or one of whose offsets is wrong.
Case cffIndexDamage(const Layout& f, Random& random) {
  if (f.cffIndexes.empty()) return tableFlips(f, random);  // nothing of the kind in this font
  const CffIndex& index = f.cffIndexes[random.below(static_cast<uint32_t>(f.cffIndexes.size()))];
  Case c{f.name + " CFF INDEX at " + std::to_string(index.at - f.cff), f.bytes};
  if (index.count == 0 || random.chance(30)) {
    uint32_t offSize = random.below(7);
    c.label += " offSize " + std::to_string(offSize);
    if (index.count) c.bytes[index.at + 2] = static_cast<char>(offSize);
    return c;
  }
  uint32_t i = random.below(index.count + 1);
  uint32_t value = random.chance(50) ? 0xFFFFFFFFu >> (8 * (4 - index.offSize)) : random.below(3);
  c.label += " offset " + std::to_string(i) + " = " + std::to_string(value);
  for (uint32_t k = 0; k < index.offSize; ++k)
    c.bytes[index.at + 3 + i * index.offSize + k] = static_cast<char>(value >> (8 * (index.offSize - 1 - k)));
  return c;
}

Case cffDictFlips(const Layout& f, Random& random) {
  if (f.topDict.count == 0) return tableFlips(f, random);  // nothing of the kind in this font
  bool top = f.privateLength == 0 || random.chance(50);
  Case c{f.name + (top ? " Top DICT flips" : " Private DICT flips"), f.bytes};
  if (top)
    flip(random, c.bytes, f.topDict.elementStart(0), f.topDict.starts[1], 1 + random.below(3), c.label);
  else
    flip(random, c.bytes, f.privateStart, f.privateStart + f.privateLength, 1 + random.below(3), c.label);
  return c;
}

// Random operators in a few glyphs' charstrings (each keeps its length, so
// every offset stays right and the interpreter sees the damage).
Case randomCharstrings(const Layout& f, Random& random) {
  if (f.charStrings.count == 0) return tableFlips(f, random);  // nothing of the kind in this font
  Case c{f.name + " random charstrings", f.bytes};
  const CffIndex& cs = f.charStrings;
  for (int n = 1 + random.below(3); n > 0; --n) {
    uint32_t glyph = random.below(cs.count);
    c.label += " " + std::to_string(glyph);
    c.bytes.replace(cs.elementStart(glyph), cs.elementLength(glyph), randomCharstring(random, cs.elementLength(glyph)));
  }
  return c;
}

// A glyph drawn with numbers that arithmetic has blown up to huge values,
// infinity or NaN (a squared 32767 overflows single and then double range).
Case extremeNumbers(const Layout& f, Random& random) {
  if (f.charStrings.count == 0) return tableFlips(f, random);  // nothing of the kind in this font
  Case c{f.name + " extreme numbers", f.bytes};
  const CffIndex& cs = f.charStrings;
  const std::string dup = "\x0c\x1b", mul = "\x0c\x18", sub = "\x0c\x0b", neg = "\x0c\x0e", div = "\x0c\x0c";
  for (uint32_t tries = 0; tries < 50; ++tries) {
    uint32_t glyph = random.below(cs.count);
    auto value = [&] {
      std::string v = t2Number(random.chance(20) ? 1 : 32767);
      int squarings = 1 + random.below(12);
      for (int k = 0; k < squarings; ++k) v += dup + mul;
      uint32_t twist = random.below(5);
      if (twist == 0) v += dup + sub;  // inf - inf
      if (twist == 1) v += neg;
      if (twist == 2) v += t2Number(3) + div;
      return v;
    };
    std::string code = value() + t2Number(0) + "\x15";                  // rmoveto
    code += value() + value() + "\x05";                                // rlineto
    code += t2Number(0) + value() + t2Number(5) + t2Number(5) + value() + t2Number(0) + "\x08";  // rrcurveto
    code += "\x0e";                                                    // endchar
    if (cs.elementLength(glyph) < code.size()) continue;
    c.bytes.replace(cs.elementStart(glyph), code.size(), code);
    c.label += " " + std::to_string(glyph);
    if (random.chance(50)) break;
  }
  return c;
}

// Subroutines that call themselves, or each other, from a glyph.
Case recursiveSubrs(const Layout& f, Random& random) {
  if (f.charStrings.count == 0) return tableFlips(f, random);  // nothing of the kind in this font
  bool global = f.localSubrs.count == 0 || random.chance(40);
  const CffIndex& subrs = global ? f.globalSubrs : f.localSubrs;
  const char op = global ? '\x1d' : '\x0a';
  const int32_t bias = static_cast<int32_t>(subrBias(subrs.count));
  Case c{f.name + (global ? " global" : " local"), f.bytes};
  // Subroutines long enough for a call and a return.
  std::vector<uint32_t> usable;
  for (uint32_t i = 0; i < subrs.count; ++i)
    if (subrs.elementLength(i) >= 5) usable.push_back(i);
  if (usable.empty()) return c;
  uint32_t a = usable[random.below(static_cast<uint32_t>(usable.size()))];
  uint32_t b = random.chance(50) ? a : usable[random.below(static_cast<uint32_t>(usable.size()))];
  auto call = [&](uint32_t target, uint32_t into) {
    std::string code = t2Number(static_cast<int32_t>(target) - bias) + op;
    c.bytes.replace(subrs.elementStart(into), code.size(), code);
  };
  call(b, a);
  call(a, b);
  c.label += " subr " + std::to_string(a) + " <-> " + std::to_string(b);
  // A glyph that enters the loop; some glyphs may call it already.
  const CffIndex& cs = f.charStrings;
  for (uint32_t tries = 0; tries < 20; ++tries) {
    uint32_t glyph = random.below(cs.count);
    std::string code = t2Number(static_cast<int32_t>(a) - bias) + op;
    if (cs.elementLength(glyph) < code.size()) continue;
    c.bytes.replace(cs.elementStart(glyph), code.size(), code);
    c.label += " from glyph " + std::to_string(glyph);
    break;
  }
  return c;
}

// Random bytes over one glyph's outline data (its header kept).
Case glyphNoise(const Layout& f, Random& random) {
  if (f.glyphs.empty()) return tableFlips(f, random);  // nothing of the kind in this font
  Case c{f.name + " glyph noise", f.bytes};
  for (int tries = 0; tries < 20; ++tries) {
    uint32_t id = random.below(static_cast<uint32_t>(f.glyphs.size()));
    auto [start, end] = f.glyphs[id];
    if (end <= start + 10) continue;
    c.label += " glyph " + std::to_string(id);
    flip(random, c.bytes, start + 10, end, 1 + random.below(6), c.label);
    break;
  }
  return c;
}

// A composite glyph that contains itself, directly or through another.
Case compositeCycle(const Layout& f, Random& random) {
  if (f.composites.empty()) return glyphNoise(f, random);  // nothing of the kind in this font
  Case c{f.name + " composite cycle", f.bytes};
  uint32_t a = f.composites[random.below(static_cast<uint32_t>(f.composites.size()))];
  uint32_t b = random.chance(50) ? a : f.composites[random.below(static_cast<uint32_t>(f.composites.size()))];
  set16(c.bytes, f.glyphs[a].first + 12, b);
  set16(c.bytes, f.glyphs[b].first + 12, a);
  c.label += " " + std::to_string(a) + " <-> " + std::to_string(b);
  return c;
}

// Several kinds of damage at once: each step works on the bytes the last
// left (positions stay those of the undamaged font), a cut comes last.
Case stackedDamage(const Layout& f, Random& random) {
  std::vector<Case (*)(const Layout&, Random&)> steps = {directoryFlips, tableFlips, layoutFlips,
                                                          hugeDirectoryField, extremeCount, crossedTables};
  if (!f.charStrings.starts.empty()) {
    steps.push_back(cffIndexDamage);
    steps.push_back(cffDictFlips);
    steps.push_back(randomCharstrings);
    steps.push_back(extremeNumbers);
    steps.push_back(recursiveSubrs);
  }
  if (!f.composites.empty()) {
    steps.push_back(compositeCycle);
    steps.push_back(glyphNoise);
  }
  Layout damaged = f;
  std::string label;
  for (int n = 2 + random.below(3); n > 0; --n) {
    Case step = steps[random.below(static_cast<uint32_t>(steps.size()))](damaged, random);
    damaged.bytes = std::move(step.bytes);
    label += (label.empty() ? "" : " + ") + step.label.substr(f.name.size() + 1);
  }
  if (random.chance(20)) {
    Case cut = truncation(damaged, random);
    damaged.bytes = std::move(cut.bytes);
    label += " + " + cut.label.substr(f.name.size() + 1);
  }
  return {f.name + " " + label, damaged.bytes};
}

// --- running one case ------------------------------------------------------------------

// Aborts the process, naming the case, when one case runs far too long:
// a hang must not stall the suite silently. The limit is far above any
// case's cost on a loaded machine (a busy sanitizer build has taken 50 s
// of wall time for a case of 10 s CPU), so it only ever catches hangs.
class Watchdog {
public:
  Watchdog(const std::string& label, std::chrono::seconds limit) : label_(label) {
    thread_ = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
        std::fprintf(stderr, "robustness case hangs: %s\n", label_.c_str());
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

private:
  std::string label_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

using testsupport::LogCapture;

// Whether the directory lists the tag (a font without cmap or name is
// refused without a message of its own: the loader names the file).
bool listsTable(const std::string& bytes, const char* tag) {
  uint32_t n = get16(bytes, 4);
  for (uint32_t i = 0; i < n && 12 + 16 * (i + 1) <= bytes.size(); ++i)
    if (bytes.compare(12 + 16 * i, 4, tag) == 0) return true;
  return false;
}

struct Result {
  bool probed = false;
  bool imported = false;
  int exported = 0;
  std::string log;  // everything the import and both exports logged
};

// The font name of a written CFF table (its Name INDEX's first element),
// empty when the table or the INDEX cannot be found.
std::string writtenCffFontName(const std::string& font) {
  uint32_t n = get16(font, 4);
  for (uint32_t i = 0; i < n; ++i) {
    if (font.compare(12 + 16 * i, 4, "CFF ") != 0) continue;
    uint32_t offset = get32(font, 12 + 16 * i + 8), length = get32(font, 12 + 16 * i + 12);
    if (offset > font.size() || length > font.size() - offset || length < 4) return {};
    CffIndex names;
    uint32_t end = offset + length;
    if (!readCffIndex(font, offset + uint8_t(font[offset + 2]), end, names) || names.count == 0) return {};
    return font.substr(names.elementStart(0), names.elementLength(0));
  }
  return {};
}

std::set<uint32_t> codePoints(const ku::Font& font) {
  std::set<uint32_t> codes;
  for (const ku::Glyph* glyph : font.glyphs) codes.insert(glyph->unicodes.begin(), glyph->unicodes.end());
  return codes;
}

bool hasControlCharacter(const std::string& text) {
  for (char ch : text)
    if (uint8_t(ch) < 0x20 || ch == 0x7F) return true;
  return false;
}

// A table of a written font by tag; false when it is not there.
bool writtenTable(const std::string& font, const char* tag, uint32_t& offset, uint32_t& length) {
  uint32_t n = get16(font, 4);
  for (uint32_t i = 0; i < n && 12 + 16 * (i + 1) <= font.size(); ++i) {
    if (font.compare(12 + 16 * i, 4, tag) != 0) continue;
    offset = get32(font, 12 + 16 * i + 8);
    length = get32(font, 12 + 16 * i + 12);
    return offset <= font.size() && length <= font.size() - offset;
  }
  return false;
}

// Every font needs a glyph (.notdef) and its metrics.
void expectGlyphsAndMetrics(const std::string& font) {
  uint32_t maxp = 0, maxpLength = 0, hmtx = 0, hmtxLength = 0;
  ASSERT_TRUE(writtenTable(font, "maxp", maxp, maxpLength));
  ASSERT_TRUE(writtenTable(font, "hmtx", hmtx, hmtxLength));
  EXPECT_GE(get16(font, maxp + 4), 1u) << "a font without glyphs";
  EXPECT_GE(hmtxLength, 4u) << "a font without metrics";
}

// What a PostScript font name may hold: printable ASCII without the
// PostScript delimiters, 1 to 63 characters.
bool validFontName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (char ch : name)
    if (ch < '!' || ch > '~' || std::string("[](){}<>/%").find(ch) != std::string::npos) return false;
  return true;
}

bool importBytes(const std::string& bytes, ku::Package& package, bool& probed, bool& cff) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Parser parser(package, &in);
  probed = parser.probe();
  if (!probed) return false;
  bool ok = parser.parse(ku::Options::OTImport());
  cff = parser.isCff();
  return ok;
}

void describe(const Case& c, const Result& r, const std::string& log, double milliseconds) {
  std::string firstLines;
  std::istringstream lines(log);
  std::string line;
  for (int n = 0; n < 3 && std::getline(lines, line); ++n) firstLines += "\n    " + line;
  std::fprintf(stderr, "%s: %s, %d exported, %.0f ms%s\n", c.label.c_str(),
               !r.probed ? "refused by the probe" : r.imported ? "imported" : "not imported", r.exported,
               milliseconds, firstLines.c_str());
}

// What the writer calls good must pass ots-sanitize, as browsers run it.
void expectSanitizerAccepts(const std::string& bytes, bool cff) {
  sfnt_fixture::TempFile written(cff ? "written.otf" : "written.ttf");
  written.write(bytes);
  auto [status, text] = sfnt_fixture::run("ots-sanitize '" + written.path() + "' 2>&1");
  EXPECT_EQ(status, 0) << "ots-sanitize refuses the output: " << text;
}

Result runCase(const Case& c) {
  SCOPED_TRACE(c.label);
  if (envNumber("KESTREL_ROBUSTNESS_VERBOSE", 0) > 1) std::fprintf(stderr, "> %s\n", c.label.c_str());
  Watchdog watchdog(c.label, std::chrono::seconds(600));
  Result result;
  LogCapture log;
  struct Describe {
    const Case& c;
    Result& r;
    const LogCapture& log;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Describe() {
      r.log = log.text();
      std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
      if (envNumber("KESTREL_ROBUSTNESS_VERBOSE", 0)) describe(c, r, log.text(), spent.count());
    }
  } describeAtEnd{c, result, log};
  try {
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
    ku::Package package(style.get(), font.get());
    bool cff = false;
    result.imported = importBytes(c.bytes, package, result.probed, cff);
    if (!result.imported) {
      if (result.probed && listsTable(c.bytes, "cmap") && listsTable(c.bytes, "name")) {
        EXPECT_GT(log.size(), 0u) << "import failed without a word";
      }
      return result;
    }
    for (const ku::Glyph* glyph : font->glyphs)
      EXPECT_FALSE(hasControlCharacter(glyph->name)) << "glyph " << glyph->index << " keeps a damaged name";
    font->sourceKind = cff ? ku::Font::kSourceOpenTypeCff : ku::Font::kSourceTrueType;
    style->sourceKind = font->sourceKind;
    ot::prepareStyleForExport(*style);
    for (bool toCff : {false, true}) {
      SCOPED_TRACE(toCff ? "to .otf" : "to .ttf");
      std::size_t before = log.size();
      ku::Options::OpenType options = ot::optionsForProfile(toCff, font->sourceKind);
      std::string varied;
      if (c.variant) {
        // The less common settings too: device tables (the two-pass TrueType
        // write), layout compiled instead of copied, reals in charstrings.
        Random choice(c.variant * 2 + toCff);
        auto draw = [&](bool& flag, uint32_t percentOn, const char* name) {
          flag = choice.chance(percentOn);
          varied += std::string(" ") + name + (flag ? "=1" : "=0");
        };
        draw(options.deviceTables, 30, "deviceTables");
        draw(options.keepRawLayout, 70, "keepRawLayout");
        draw(options.fixDirection, 80, "fixDirection");
        draw(options.roundIntegers, 70, "roundIntegers");
        draw(options.kernLimit, 80, "kernLimit");
      }
      SCOPED_TRACE("settings:" + varied);
      std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
      ot::Writer writer(font.get(), style.get(), &out);
      if (!writer.write(options)) {
        EXPECT_GT(log.size(), before) << "export failed without a word";
        continue;
      }
      ++result.exported;
      if (const char* keep = std::getenv("KESTREL_ROBUSTNESS_KEEP")) {
        std::string name = c.label.substr(0, c.label.find(':')) + "_" +
                           std::to_string(std::hash<std::string>{}(c.label) % 1000000);
        for (char& ch : name)
          if (ch == ' ' || ch == '/') ch = '_';
        std::ofstream(std::string(keep) + "/" + name + (toCff ? ".otf" : ".ttf"), std::ios::binary) << out.str();
      }
      // What the writer calls good must read back.
      auto font2 = ku::Ref<ku::Font>::adopt(new ku::Font);
      auto style2 = ku::Ref<ku::Style>::adopt(new ku::Style);
      ku::Package package2(style2.get(), font2.get());
      bool probed2 = false, cff2 = false;
      EXPECT_TRUE(importBytes(out.str(), package2, probed2, cff2)) << "the written font does not read back";
      EXPECT_EQ(cff2, toCff);
      // No glyph and no code point is lost on the way.
      EXPECT_GE(font2->glyphs.size(), font->glyphs.size());
      EXPECT_EQ(codePoints(*font2), codePoints(*font));
      expectGlyphsAndMetrics(out.str());
      expectSanitizerAccepts(out.str(), toCff);
      if (toCff) {
        std::string fontName = writtenCffFontName(out.str());
        EXPECT_TRUE(validFontName(fontName)) << "CFF font name \"" << fontName << "\"";
      }
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception left the reader or writer: " << e.what() << "\nlog:\n" << log.text();
  } catch (...) {
    ADD_FAILURE() << "unknown exception left the reader or writer\nlog:\n" << log.text();
  }
  return result;
}

// FNV-1a: a font's share of the seed, the same everywhere.
uint64_t nameHash(const std::string& name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char ch : name) h = (h ^ uint8_t(ch)) * 0x100000001B3ull;
  return h;
}

using Mutator = std::function<Case(const Layout&, Random&)>;

struct Tally {
  int cases = 0, imported = 0, exported = 0;
};

// `count` cases of each mutator on each font, seeds derived from `stream`
// so that every TEST draws its own numbers.
// `firstMutator`: the place of the first mutator in the list the seeds were
// once drawn for, so that a test split in two draws the same cases.
Tally runMutations(std::vector<const char*> fonts, const std::vector<std::pair<const char*, Mutator>>& mutators,
                   int count, uint64_t stream, std::size_t firstMutator = 0) {
  Tally tally;
  // KESTREL_ROBUSTNESS_FONTS=a.otf:b.ttf puts other fonts through the same damage.
  static const std::string others = [] {
    const char* text = std::getenv("KESTREL_ROBUSTNESS_FONTS");
    return std::string(text ? text : "");
  }();
  static std::vector<std::string> otherPaths;
  if (!others.empty() && otherPaths.empty()) {
    std::istringstream list(others);
    for (std::string path; std::getline(list, path, ':');)
      if (!path.empty()) otherPaths.push_back(path);
  }
  if (!otherPaths.empty()) {
    fonts.clear();
    for (const std::string& path : otherPaths) fonts.push_back(path.c_str());
  }
  for (const char* path : fonts) {
    const Layout& f = otherPaths.empty() ? damageable(path) : font(path);
    if (f.bytes.empty()) {
      ADD_FAILURE() << "missing font " << path;
      continue;
    }
    for (std::size_t m = 0; m < mutators.size(); ++m) {
      for (int i = 0; i < count * rounds(); ++i) {
        uint64_t seed = seedShift() + stream * 1000003u + (m + firstMutator) * 10007u + static_cast<uint64_t>(i);
        Random random(seed ^ nameHash(f.name));
        Case c = mutators[m].second(f, random);
        c.label = "seed " + std::to_string(seed) + " " + mutators[m].first + ": " + c.label;
        c.variant = seed + 1;
        Result r = runCase(c);
        ++tally.cases;
        tally.imported += r.imported;
        tally.exported += r.exported;
      }
    }
  }
  return tally;
}

// --- the suite ------------------------------------------------------------------------

TEST(Robustness, UndamagedFontsConvertBothWays) {
  for (const char* path : {kSymbolCff, kGothicCff, kNarrowTtf}) {
    Result r = runCase({path, font(path).bytes});
    EXPECT_TRUE(r.imported) << path;
    EXPECT_EQ(r.exported, 2) << path;
  }
}

TEST(Robustness, DamagedDirectory) {
  Tally t = runMutations({kSymbolCff, kGothicCff, kNarrowTtf},
                         {{"directory", directoryFlips}, {"huge", hugeDirectoryField}, {"cut", truncation},
                          {"crossed", crossedTables}},
                         8, 1);
  EXPECT_GT(t.imported, 0);  // some damage is survivable: the checks must not refuse everything
}

// Table bytes and layout bytes are two tests drawing the cases they drew as
// one, so that they run side by side.
TEST(Robustness, DamagedTableBytes) {
  Tally t = runMutations({kSymbolCff, kGothicCff, kNarrowTtf}, {{"table", tableFlips}}, 10, 2);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, DamagedLayoutBytes) {
  Tally t = runMutations({kSymbolCff, kGothicCff, kNarrowTtf}, {{"layout", layoutFlips}}, 10, 2, 1);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, DamagedCarriedTables) {
  Tally t = runMutations({fonts::kDejaVuSerif, kMongolianVertical}, {{"carried", carriedFlips}}, 4, 4);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, ExtremeCounts) {
  Tally t = runMutations({kSymbolCff, kGothicCff, kNarrowTtf}, {{"count", extremeCount}}, 16, 3);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, DamagedCffStructures) {
  Tally t = runMutations({kSymbolCff, kGothicCff}, {{"index", cffIndexDamage}, {"dict", cffDictFlips}}, 15, 4);
  EXPECT_GT(t.imported, 0);
}

TEST(Robustness, RandomCharstrings) {
  Tally t = runMutations({kSymbolCff, kGothicCff},
                         {{"charstrings", randomCharstrings}, {"numbers", extremeNumbers}}, 9, 5);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, RecursiveSubroutines) {
  Tally t = runMutations({kGothicCff}, {{"subrs", recursiveSubrs}}, 12, 6);
  EXPECT_GT(t.exported, 0);
}

TEST(Robustness, DamagedGlyphOutlines) {
  Tally t = runMutations({kNarrowTtf}, {{"cycle", compositeCycle}, {"glyph", glyphNoise}}, 12, 7);
  EXPECT_GT(t.exported, 0);
}

// Overwrites the text of every record with `nameID` by `text`, which has
// the records' length in characters.
void setNameText(std::string& font, const Layout& f, uint32_t nameID, const std::string& text) {
  const TableEntry* name = f.table("name");
  ASSERT_NE(name, nullptr);
  uint32_t count = get16(font, name->offset + 2), storage = name->offset + get16(font, name->offset + 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t r = name->offset + 6 + 12 * i;
    if (get16(font, r + 6) != nameID) continue;
    bool wide = get16(font, r) != 1;  // Macintosh records hold bytes, the others UTF-16
    uint32_t length = get16(font, r + 8), at = storage + get16(font, r + 10);
    ASSERT_EQ(length, text.size() * (wide ? 2 : 1));
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (wide) {
        font[at + 2 * k] = '\0';
        font[at + 2 * k + 1] = text[k];
      } else {
        font[at + k] = text[k];
      }
    }
  }
}

// A source whose PostScript name has blanks or delimiters (damaged, or
// made carelessly) still gets a font name that CFF readers accept.
TEST(Robustness, PostScriptNameIsCleanedForCff) {
  const Layout& f = font(kSymbolCff);
  std::string bytes = f.bytes;
  setNameText(bytes, f, 6, "Standard Symbol/S");  // was StandardSymbolsPS
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  bool probed = false, cff = false;
  ASSERT_TRUE(importBytes(bytes, package, probed, cff));
  ASSERT_EQ(style->names.postScriptName, "Standard Symbol/S");
  font->sourceKind = ku::Font::kSourceOpenTypeCff;
  LogCapture log;
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::Writer writer(font.get(), style.get(), &out);
  ASSERT_TRUE(writer.write(ot::optionsForProfile(true, font->sourceKind)));
  EXPECT_EQ(writtenCffFontName(out.str()), "StandardSymbolS");
  EXPECT_NE(log.text().find("StandardSymbolS"), std::string::npos) << log.text();
  // Name ID 6 holds the same cleaned name, in both of its encodings.
  const std::string written = out.str();
  EXPECT_EQ(written.find("Symbol/S"), std::string::npos);
  EXPECT_EQ(written.find(std::string("S\0y\0m\0b\0o\0l\0/", 13)), std::string::npos);
  EXPECT_NE(written.find(std::string("S\0y\0m\0b\0o\0l\0S", 13)), std::string::npos);
}

// A CFF font whose CharStrings INDEX is empty imports with no glyphs. The
// .ttf export writes a font with a .notdef glyph and its metrics; the .otf
// export refuses with a word, since a CFF table of .notdef alone is refused
// by sanitizers.
TEST(Robustness, FontWithoutGlyphsExportsNotdef) {
  const Layout& f = font(kSymbolCff);
  std::string bytes = f.bytes;
  set16(bytes, f.charStrings.at, 0);  // CharStrings INDEX count
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  bool probed = false, cff = false;
  ASSERT_TRUE(importBytes(bytes, package, probed, cff));
  ASSERT_EQ(font->glyphs.size(), 0u);
  font->sourceKind = ku::Font::kSourceOpenTypeCff;
  for (bool toCff : {false, true}) {
    SCOPED_TRACE(toCff ? "to .otf" : "to .ttf");
    LogCapture log;
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Writer writer(font.get(), style.get(), &out);
    if (toCff) {
      EXPECT_FALSE(writer.write(ot::optionsForProfile(toCff, font->sourceKind)));
      EXPECT_NE(log.text().find("no glyph besides .notdef"), std::string::npos) << log.text();
      continue;
    }
    ASSERT_TRUE(writer.write(ot::optionsForProfile(toCff, font->sourceKind))) << log.text();
    expectGlyphsAndMetrics(out.str());
    expectSanitizerAccepts(out.str(), toCff);
    auto font2 = ku::Ref<ku::Font>::adopt(new ku::Font);
    auto style2 = ku::Ref<ku::Style>::adopt(new ku::Style);
    ku::Package package2(style2.get(), font2.get());
    ASSERT_TRUE(importBytes(out.str(), package2, probed, cff));
    ASSERT_EQ(font2->glyphs.size(), 1u);
    EXPECT_EQ(font2->glyphs.front()->name, ".notdef");
  }
}

// A glyph name with control characters (here a NUL and a tab from a
// damaged 'post') is dropped, and the glyph named as an unnamed one is.
TEST(Robustness, GlyphNameWithControlCharactersIsReplaced) {
  const Layout& f = font(kNarrowTtf);
  std::string bytes = f.bytes;
  const TableEntry* post = f.table("post");
  ASSERT_NE(post, nullptr);
  std::size_t at = bytes.find(std::string("\x07uni00B2"), post->offset);
  ASSERT_LT(at, std::size_t(post->offset + post->length));
  bytes.replace(at + 1, 7, std::string("un\0\t0B2", 7));
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  LogCapture log;
  bool probed = false, cff = false;
  ASSERT_TRUE(importBytes(bytes, package, probed, cff));
  ASSERT_GT(font->glyphs.size(), 114u);
  const ku::Glyph* glyph = *std::next(font->glyphs.begin(), 114);
  EXPECT_FALSE(hasControlCharacter(glyph->name));
  EXPECT_FALSE(glyph->name.empty());
  EXPECT_NE(log.text().find("control characters"), std::string::npos) << log.text();
}

// A simple glyph whose stored box is inside out (damaged data) is written
// with the box of its points: readers refuse an inverted box.
TEST(Robustness, InvertedGlyphBoxIsRepaired) {
  const Layout& f = font(kNarrowTtf);
  std::string bytes = f.bytes;
  const uint32_t glyph = 36;  // A, a simple glyph
  const uint32_t record = f.glyphs[glyph].first;
  ASSERT_GT(static_cast<int16_t>(get16(bytes, record)), 0);
  const uint32_t xMin = get16(bytes, record + 2), xMax = get16(bytes, record + 6);
  set16(bytes, record + 2, xMax);
  set16(bytes, record + 6, xMin);
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  LogCapture log;
  bool probed = false, cff = false;
  ASSERT_TRUE(importBytes(bytes, package, probed, cff));
  EXPECT_NE(log.text().find("glyph 36"), std::string::npos) << log.text();
  font->sourceKind = ku::Font::kSourceTrueType;
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::Writer writer(font.get(), style.get(), &out);
  ASSERT_TRUE(writer.write(ot::optionsForProfile(false, font->sourceKind)));
  // The written record of glyph 36, through the written loca.
  const std::string written = out.str();
  uint32_t head = 0, headLength = 0, loca = 0, locaLength = 0, glyf = 0, glyfLength = 0;
  ASSERT_TRUE(writtenTable(written, "head", head, headLength));
  ASSERT_TRUE(writtenTable(written, "loca", loca, locaLength));
  ASSERT_TRUE(writtenTable(written, "glyf", glyf, glyfLength));
  const bool longLoca = get16(written, head + 50) == 1;
  const uint32_t at = glyf + (longLoca ? get32(written, loca + 4 * glyph) : 2 * get16(written, loca + 2 * glyph));
  EXPECT_EQ(get16(written, at + 2), xMin);
  EXPECT_EQ(get16(written, at + 6), xMax);
}

// Every fault found so far keeps its minimised font under
// tests/data/<reader>/bad/ (made by tests/data/make_bad_fonts.py); each goes
// through the same import and exports, and logs the lines its .log file
// lists.
TEST(Robustness, KeptBadFontsReplay) {
  const std::filesystem::path data = KESTREL_DATA_DIR;
  std::vector<std::filesystem::path> files;
  for (const auto& reader : std::filesystem::directory_iterator(data)) {
    const std::filesystem::path bad = reader.path() / "bad";
    if (!std::filesystem::is_directory(bad)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(bad))
      if (entry.path().extension() != ".log") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << data;
  for (const std::filesystem::path& file : files) {
    const std::string name = file.lexically_relative(data).string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(file.string() + ".log")) << "no expected log beside the font";
    const Result r = runCase(Case{name, readFile(file.string())});
    EXPECT_TRUE(r.imported) << r.log;
    // A font without glyphs has no .otf form (a CFF table of .notdef alone
    // is refused by sanitizers).
    EXPECT_EQ(r.exported, name == "cff/bad/no-glyphs.otf" ? 1 : 2) << r.log;
    std::istringstream expected(readFile(file.string() + ".log"));
    for (std::string line; std::getline(expected, line);)
      EXPECT_NE(("\n" + r.log).find("\n" + line + "\n"), std::string::npos) << "missing line: " << line << "\nlog:\n"
                                                                           << r.log;
  }
}

TEST(Robustness, StackedDamage) {
  Tally t = runMutations({kSymbolCff, kGothicCff, kNarrowTtf}, {{"stacked", stackedDamage}}, 12, 8);
  EXPECT_GT(t.imported, 0);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
