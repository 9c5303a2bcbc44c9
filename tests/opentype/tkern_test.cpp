#include "opentype/tables/tkern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/options.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using testsupport::LogCapture;

using IndexPairs = std::map<std::pair<uint16_t, uint16_t>, int16_t>;

// --- bytes ---------------------------------------------------------------------

using testsupport::u16;
using testsupport::u32;
using testsupport::u8;
uint16_t word(const std::string& bytes, std::size_t at) { return static_cast<uint16_t>(testsupport::get16(bytes, at)); }

// An OpenType-header format 0 subtable (6-byte header; `length` as stated).
std::string format0(std::initializer_list<std::initializer_list<int64_t>> pairs, int64_t length = -1,
                    int coverage = 0x0001) {
  std::string body = u16({static_cast<int64_t>(pairs.size()), 0, 0, 0});
  for (auto p : pairs) body += u16(p);
  return u16({0, length < 0 ? static_cast<int64_t>(6 + body.size()) : length, coverage}) + body;
}
std::string openTypeTable(std::initializer_list<std::string> subtables, int nTables = -1) {
  std::string s = u16({0, nTables < 0 ? static_cast<int64_t>(subtables.size()) : nTables});
  for (const auto& sub : subtables) s += sub;
  return s;
}
// Apple header (version 1.0, 32-bit count) and an Apple subtable.
std::string appleTable(std::initializer_list<std::string> subtables, int64_t nTables = -1) {
  std::string s = u32({0x00010000, nTables < 0 ? static_cast<int64_t>(subtables.size()) : nTables});
  for (const auto& sub : subtables) s += sub;
  return s;
}
std::string appleSubtable(int coverage, const std::string& body, int64_t length = -1) {
  return u32({length < 0 ? static_cast<int64_t>(8 + body.size()) : length}) + u16({coverage, 0}) + body;
}

// A format 2 subtable (OpenType header): rowWidth 4, the left class table
// at `left`, the right one at 24, the array at 34. Left: glyphs 1 to 3 in
// rows 34, 34 and `row2`; right: glyphs 2 to 4 at 0, 2, 2; the array: row
// 34 = {-10, 0}, row 38 = {20, -5}. A class value is an offset (the left
// one to a row from the subtable's start, the right one within the row).
std::string format2(int left = 14, int row2 = 38) {
  const std::string body =
      u16({4, left, 24, 34}) + u16({1, 3, 34, 34, row2}) + u16({2, 3, 0, 2, 2}) + u16({-10, 0, 20, -5});
  return u16({0, static_cast<int64_t>(6 + body.size()), 0x0201}) + body;
}

// The glyph pairs a class table stands for, in left then right glyph
// index order.
void listClassPairs(const ot_layout::KernClassTable& table, std::vector<ot_layout::KernValue>& values) {
  std::map<std::pair<uint16_t, uint16_t>, double> cells;
  for (const auto& cell : table.cells) cells.emplace(std::make_pair(cell.left, cell.right), cell.value);
  auto left = table.left, right = table.right;
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  for (const auto& [l, lc] : left)
    for (const auto& [r, rc] : right)
      if (auto cell = cells.find({lc, rc}); cell != cells.end())
        values.push_back({l, r, static_cast<int16_t>(cell->second)});
}

// Reads the table bytes; the error code, 0 when none. The class tables'
// pairs follow the glyph pairs, table by table.
int readKern(const std::string& bytes, std::vector<ot_layout::KernValue>& values) {
  ot::tKern kern;
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Stream stream(&in, nullptr);
  kern.length = static_cast<uint32_t>(bytes.size());
  int code = 0;
  try {
    kern.get(&stream);
    EXPECT_EQ(kern.state, ot::Table::kRead);
  } catch (const ot::Exception& e) {
    code = e.code;
  }
  values = kern.values;
  for (const auto& table : kern.classTables) listClassPairs(table, values);
  return code;
}
std::vector<std::vector<int>> asRows(const std::vector<ot_layout::KernValue>& values) {
  std::vector<std::vector<int>> rows;
  for (const auto& v : values) rows.push_back({v.left, v.right, v.value});
  return rows;
}
IndexPairs firstWins(const std::vector<ot_layout::KernValue>& values) {
  IndexPairs pairs;
  for (const auto& v : values) pairs.emplace(std::make_pair(v.left, v.right), v.value);
  return pairs;
}

// The subtables of a written table: length, coverage, nPairs,
// searchRange, entrySelector, rangeShift; the pairs go to `values`.
std::vector<std::vector<int>> parseWritten(const std::string& bytes, std::vector<ot_layout::KernValue>* values = nullptr) {
  std::vector<std::vector<int>> subtables;
  EXPECT_EQ(word(bytes, 0), 0);
  std::size_t at = 4;
  for (int i = 0; i < word(bytes, 2); ++i) {
    const int nPairs = word(bytes, at + 6);
    subtables.push_back({word(bytes, at + 2), word(bytes, at + 4), nPairs, word(bytes, at + 8), word(bytes, at + 10),
                         word(bytes, at + 12)});
    for (int p = 0; p < nPairs && values; ++p) {
      const std::size_t pair = at + 14 + 6 * p;
      values->push_back({word(bytes, pair), word(bytes, pair + 2), static_cast<int16_t>(word(bytes, pair + 4))});
    }
    at += 14 + 6 * std::size_t(nPairs);
  }
  EXPECT_EQ(at, bytes.size());
  return subtables;
}

// --- fonts -----------------------------------------------------------------------

// A font whose glyphs are listed in glyph-index order, and a font file for
// writing its kern table, with the glyph order attached.
class KernFont {
public:
  KernFont() : file(&empty_) {}

  ku::Glyph* add(const std::string& name, uint32_t unicode = 0) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    if (unicode) glyph->unicodes.push_back(unicode);
    font->glyphs.push_back(glyph);
    return glyph;
  }
  // Registers the names and attaches the glyph order to the file.
  void finish() {
    font->rebuildGlyphMaps();
    ku::registerGlyphs(font->features);
    const std::vector<ku::Glyph*> glyphs(font->glyphs.begin(), font->glyphs.end());
    file.glyphOrder = std::make_shared<ot_layout::GlyphOrder>(glyphs, nullptr);
  }
  static uint32_t id(const std::string& name) { return ot_layout::GlyphNamesEngine::getGlyphId(name); }
  void kern(const std::string& left, const std::string& right, double value) {
    font->features.editKerning().set(id(left), id(right), value);
  }
  // Writes the kern table of the font; `options` may be null (defaults).
  std::string write(ku::Options::OpenType* options = nullptr) {
    file.exportOptions = options;
    auto* table = dynamic_cast<ot::tKern*>(file.newTable("kern"));
    EXPECT_NE(table, nullptr);
    table->setSource(font.get(), &file.glyphOrder);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Stream stream(&out);
    table->put(&stream);
    EXPECT_EQ(table->state, ot::Table::kWritten);
    return out.str();
  }

  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);

private:
  std::istringstream empty_;

public:
  ot::FontFile file;
};

std::string fontToolsOutput(const std::string& path, const std::string& snippet) {
  const std::string script = "from fontTools.ttLib import TTFont\nfont = TTFont('" + path + "')\n" + snippet;
  setenv("KESTREL_KERN_PY", script.c_str(), 1);
  return testsupport::run("/usr/bin/python3 -c \"$KESTREL_KERN_PY\" 2>/dev/null").second;
}

// --- reading -----------------------------------------------------------------------

TEST(Kern, ReadsRealFontsAsFontToolsDoes) {
  // DejaVu Sans ExtraLight spreads its pairs over four subtables.
  for (const char* path : {fonts::kDejaVuSans,
                           fonts::kDejaVuSansExtraLight,
                           fonts::kLiberationSans}) {
    SCOPED_TRACE(path);
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "font not installed";
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    ot::FontFile font(&in);
    font.read();
    auto* kern = dynamic_cast<ot::tKern*>(font.getTable("kern", true));
    ASSERT_NE(kern, nullptr);
    const IndexPairs ours = firstWins(kern->values);

    std::istringstream theirs(fontToolsOutput(path,
        "seen = {}\n"
        "for st in font['kern'].kernTables:\n"
        "  for (l, r), v in st.kernTable.items():\n"
        "    seen.setdefault((font.getGlyphID(l), font.getGlyphID(r)), v)\n"
        "for (l, r), v in seen.items(): print(l, r, v)\n"));
    IndexPairs expected;
    int left, right, value;
    while (theirs >> left >> right >> value) expected[{uint16_t(left), uint16_t(right)}] = int16_t(value);
    ASSERT_GT(expected.size(), 500u);
    EXPECT_EQ(ours, expected);
  }
}

TEST(Kern, FirstValueReadForAPairWins) {
  const std::string bytes = openTypeTable({format0({{1, 2, -50}, {1, 3, -20}, {2, 1, 10}}), format0({{1, 2, 99}})});
  std::vector<ot_layout::KernValue> values;
  ASSERT_EQ(readKern(bytes, values), 0);
  EXPECT_EQ(asRows(values), (std::vector<std::vector<int>>{{1, 2, -50}, {1, 3, -20}, {2, 1, 10}, {1, 2, 99}}));

  KernFont f;
  for (const char* name : {"kfw.zero", "kfw.one", "kfw.two", "kfw.three"}) f.add(name);
  f.finish();
  ku::KerningMap map;
  map.set(f.id("kfw.one"), f.id("kfw.three"), 7);  // already there: kept
  // Index 9 has no glyph: that pair has no id to be kept under.
  values.push_back({9, 1, 5});
  ot::tKern::addToKerning(values, *f.file.glyphOrder, map);
  EXPECT_EQ(map, (ku::KerningMap{{f.id("kfw.one"), {{f.id("kfw.two"), -50}, {f.id("kfw.three"), 7}}},
                                 {f.id("kfw.two"), {{f.id("kfw.one"), 10}}}}));
}

TEST(Kern, SubtableFormatsAndHeaders) {
  // Format 3 body: 2 glyphs, 2 values, 1 left class, 2 right classes, flags;
  // values 0 and -30; classes left {0,0}, right {0,1}; index [0, 1].
  const std::string format3 = u16({2}) + u8({2, 1, 2, 0}) + u16({0, -30}) + u8({0, 0, 0, 1, 0, 1});
  const std::string format0Body = u16({1, 6, 0, 0, 4, 5, -7});
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::vector<std::vector<int>> values;
  } cases[] = {
      {"format 2 without its class tables is skipped",
       openTypeTable({format0({{1, 1, 1}}), u16({0, 14, 0x0201, 0, 0, 0, 0}), format0({{2, 2, 2}})}), 0,
       {{1, 1, 1}, {2, 2, 2}}},
      // Equal class values make one class; the class pairs follow the
      // glyph pairs.
      {"format 2 classes", openTypeTable({format0({{1, 2, 7}}), format2()}), 0,
       {{1, 2, 7}, {1, 2, -10}, {2, 2, -10}, {3, 2, 20}, {3, 3, -5}, {3, 4, -5}}},
      {"format 4 is refused, earlier pairs stay", openTypeTable({format0({{1, 1, 1}}), u16({0, 14, 0x0401, 0, 0, 0, 0})}),
       26, {{1, 1, 1}}},
      {"vertical and cross-stream bits are ignored", openTypeTable({format0({{3, 4, 5}}, -1, 0x0006)}), 0, {{3, 4, 5}}},
      {"apple format 3", appleTable({appleSubtable(0x0003, format3)}), 0, {{0, 1, -30}, {1, 1, -30}}},
      {"apple format 0 with the vertical bit", appleTable({appleSubtable(0x8000, format0Body)}), 0, {{4, 5, -7}}},
      {"apple format 3 without values", appleTable({appleSubtable(0x0003, u16({2}) + u8({0, 1, 2, 0}))}), 0, {}},
      {"no subtables", openTypeTable({}), 0, {}},
      {"shorter than its header", u16({0}), 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ot_layout::KernValue> values;
    EXPECT_EQ(readKern(c.bytes, values), c.code);
    EXPECT_EQ(asRows(values), c.values);
  }
}

// Broken tables: each is read without a read outside the table bytes (the
// sanitizer build checks that), ends, keeps what is sound, and says why.
TEST(Kern, BrokenSubtablesAreReadSafely) {
  // Format 3 with a right class (5) beyond rightClassCount and a kern index
  // (9) beyond kernValueCount: glyph 0 is class (0,0) -> index 1 -> -30;
  // glyph 1 has right class 5; glyph 2 is left class 1 -> index 9.
  const std::string badFormat3 =
      u16({3}) + u8({2, 2, 2, 0}) + u16({0, -30}) + u8({0, 0, 1}) + u8({0, 5, 1}) + u8({1, 1, 9, 9});
  // Class arrays that run past the subtable's stated length.
  const std::string longFormat3 = u16({200}) + u8({2, 2, 2, 0}) + u16({0, -30});
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::vector<int>> values;
    const char* log;
  } cases[] = {
      {"format 3 classes and indexes outside their arrays", appleTable({appleSubtable(0x0003, badFormat3)}),
       {{0, 0, -30}, {0, 2, -30}, {1, 0, -30}, {1, 2, -30}}, "refers to classes or values it does not have"},
      {"format 3 arrays longer than the subtable",
       appleTable({appleSubtable(0x0003, longFormat3), appleSubtable(0x0000, u16({1, 6, 0, 0, 1, 2, 3}))}),
       {{1, 2, 3}}, "is longer than its length"},
      {"apple length 0 with a huge count", appleTable({appleSubtable(0x0002, u16({0, 0, 0, 0}), 0)}, 0xFFFFFFFF), {},
       "has the length 0"},
      {"opentype length 0, re-read nTables times",
       openTypeTable({format0({{1, 1, 1}}), u16({0, 0, 0x0201, 0, 0, 0, 0})}, 1000), {{1, 1, 1}}, "has the length 0"},
      {"length past the end of the table", openTypeTable({u16({0, 500, 0x0201, 0, 0, 0, 0})}), {},
       "does not fit the table"},
      // A stated length shorter than the pairs (16-bit overflow, damage) is
      // not trusted: the next subtable is found from nPairs.
      {"format 0 with a wrong length", openTypeTable({format0({{1, 1, 1}, {1, 2, 2}}, 0), format0({{3, 3, 3}}, 7)}),
       {{1, 1, 1}, {1, 2, 2}, {3, 3, 3}}, ""},
      // Padding after the pairs: the next subtable starts where the stated
      // length says, so the padding is not read as a subtable.
      {"padded format 0 followed by another",
       openTypeTable({format0({{1, 1, 1}}, 6 + 8 + 6 + 6) + u16({0, 20, 0x0001}), format0({{3, 3, 3}})}),
       {{1, 1, 1}, {3, 3, 3}}, ""},
      {"format 0 with more pairs than bytes", openTypeTable({format0({{1, 1, 1}, {2, 2, 2}}).substr(0, 6 + 8 + 6 + 3)}),
       {{1, 1, 1}}, "runs past the end of the table"},
      {"fewer subtables than counted", openTypeTable({format0({{1, 1, 1}})}, 3), {{1, 1, 1}},
       "ends after 1 of its 3 subtables"},
      {"format 2 with a row past the subtable's end", openTypeTable({format2(14, 400)}), {{1, 2, -10}, {2, 2, -10}},
       "points outside its values for some class pairs"},
      {"format 2 with a class table outside the subtable", openTypeTable({format2(300)}), {},
       "has a class table outside it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::vector<ot_layout::KernValue> values;
    EXPECT_EQ(readKern(c.bytes, values), 0);
    EXPECT_EQ(asRows(values), c.values);
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    if (!*c.log) {
      EXPECT_EQ(log.text(), "");
    }
  }
}

// A class subtable of either format stands for glyph pairs by the million
// in a few kilobytes: it is held as what it stores (two members a glyph,
// one cell a class pair), and the kerning map keeps it as classes.
TEST(Kern, ClassSubtablesStayClassTables) {
  const int glyphs = 1000;
  // Format 3: every glyph in class 1 of either side, one value.
  std::string format3 = u16({glyphs}) + u8({2, 2, 2, 0}) + u16({0, -5});
  format3 += std::string(std::size_t(2) * glyphs, '\1') + u8({0, 0, 0, 1});
  // Format 2: every glyph in one row and one column.
  const int arrayAt = 6 + 8 + 2 * (4 + 2 * glyphs);
  std::string body = u16({2, 14, 6 + 8 + 4 + 2 * glyphs, arrayAt}) + u16({0, glyphs});
  for (int i = 0; i < glyphs; ++i) body += u16({arrayAt});
  body += u16({0, glyphs}) + std::string(std::size_t(2) * glyphs, '\0') + u16({-5});
  const std::string format2 = u16({0, static_cast<int64_t>(6 + body.size()), 0x0201}) + body;
  for (const std::string& bytes : {appleTable({appleSubtable(0x0003, format3)}), openTypeTable({format2})}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_LT(bytes.size(), 5000u);
    ot::tKern kern;
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    ot::Stream stream(&in, nullptr);
    kern.length = static_cast<uint32_t>(bytes.size());
    LogCapture log;
    kern.get(&stream);
    EXPECT_TRUE(kern.values.empty());
    ASSERT_EQ(kern.classTables.size(), 1u);
    EXPECT_EQ(kern.classTables[0].left.size(), std::size_t(glyphs));
    EXPECT_EQ(kern.classTables[0].right.size(), std::size_t(glyphs));
    EXPECT_EQ(kern.classTables[0].cells.size(), 1u);
    EXPECT_EQ(log.text(), "");

    KernFont f;
    for (int i = 0; i < glyphs; ++i) f.add("kcs." + std::to_string(i));
    f.finish();
    ku::KerningMap map;
    kern.addToKerning(*f.file.glyphOrder, map);
    EXPECT_TRUE(map.glyphPairs().empty());
    ASSERT_EQ(map.classTables().size(), 1u);
    EXPECT_EQ(map.size(), uint64_t(glyphs) * glyphs);
    EXPECT_EQ(map.find(f.id("kcs.7"), f.id("kcs.900")), -5.0);
    // A road listing glyph pairs may list what the table's size allows.
    EXPECT_GE(map.listBudget(), uint64_t(glyphs) * glyphs);
  }
}

// --- writing ----------------------------------------------------------------------

TEST(Kern, WritesSortedFormat0SubtablesWithSearchFields) {
  KernFont f;
  for (const char* name : {"kw.notdef", "kw.A", "kw.V", "kw.T", "kw.o"}) f.add(name);
  f.finish();
  // Inserted out of glyph order; values need rounding.
  f.kern("kw.V", "kw.A", -2.5);
  f.kern("kw.A", "kw.V", -0.4);
  f.kern("kw.T", "kw.o", 0.5);
  f.kern("kw.A", "kw.T", 2.49);
  f.kern("kw.o", "kw.T", 40000);
  std::vector<ot_layout::KernValue> values;
  LogCapture log;
  const auto subtables = parseWritten(f.write(), &values);
  EXPECT_NE(log.text().find("kern: 1 pair value(s) outside 16 bits were held at the nearest end"), std::string::npos)
      << log.text();
  EXPECT_EQ(subtables, (std::vector<std::vector<int>>{{14 + 30, 1, 5, 24, 2, 6}}));
  EXPECT_EQ(asRows(values), (std::vector<std::vector<int>>{{1, 2, 0}, {1, 3, 2}, {2, 1, -3}, {3, 4, 1}, {4, 3, 32767}}));

  // The binary-search fields for other pair counts.
  const std::vector<std::vector<int>> search = {{1, 6, 0, 0},  {2, 12, 1, 0}, {3, 12, 1, 6},
                                                {4, 24, 2, 0}, {5, 24, 2, 6}, {8, 48, 3, 0}};
  for (const auto& s : search) {
    std::vector<ku::KerningIDPair> pairs(s[0], ku::KerningIDPair{KernFont::id("kw.A"), KernFont::id("kw.V"), 1});
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Stream stream(&out);
    ot_layout::KernTableFormat0Impl().put(stream, pairs.data(), pairs.size(), *f.file.glyphOrder);
    const std::string bytes = out.str();
    EXPECT_EQ((std::vector<int>{word(bytes, 0), word(bytes, 2), word(bytes, 4), word(bytes, 6)}), s);
  }
}

TEST(Kern, PairsOfGlyphsMissingFromTheOutputAreLeftOut) {
  KernFont f;
  for (const char* name : {"km.notdef", "km.A", "km.V"}) f.add(name);
  f.finish();
  // Known to the registry but not in this font.
  auto* stray = new ku::Glyph;
  stray->name = "km.missing";
  ot_layout::GlyphNamesEngine::addGlyphs(std::vector<ku::Glyph*>{stray});
  stray->remove();
  f.kern("km.A", "km.V", -60);
  f.kern("km.A", "km.missing", -10);
  f.kern("km.missing", "km.A", -20);
  f.kern("km.missing", "km.V", -30);
  LogCapture log;
  std::vector<ot_layout::KernValue> values;
  const auto subtables = parseWritten(f.write(), &values);
  ASSERT_EQ(subtables.size(), 1u);
  EXPECT_EQ(asRows(values), (std::vector<std::vector<int>>{{1, 2, -60}}));
  EXPECT_NE(log.text().find("3 kerning pair(s)"), std::string::npos) << log.text();

  // Without any glyph order nothing can be placed.
  f.file.glyphOrder.reset();
  EXPECT_EQ(f.write(), u16({0, 0}));
}

// A font with `lefts` × `rights` glyph names for many pairs.
KernFont& gridFont(KernFont& f, const std::string& prefix, int lefts, int rights) {
  f.add(prefix + ".notdef");
  for (int i = 0; i < lefts; ++i) f.add(prefix + ".L" + std::to_string(i));
  for (int j = 0; j < rights; ++j) f.add(prefix + ".R" + std::to_string(j));
  f.finish();
  return f;
}

TEST(Kern, SplitsIntoSubtablesOf10920Pairs) {
  KernFont f;
  gridFont(f, "ks", 100, 120);
  ku::Options::OpenType noLimit;
  noLimit.kernLimit = false;
  int added = 0;
  for (int i = 0; i < 100 && added < 10921; ++i)
    for (int j = 0; j < 120 && added < 10921; ++j, ++added)
      f.kern("ks.L" + std::to_string(i), "ks.R" + std::to_string(j), -(added % 50) - 1);

  std::vector<ot_layout::KernValue> values;
  auto subtables = parseWritten(f.write(&noLimit), &values);
  ASSERT_EQ(subtables.size(), 2u);
  EXPECT_EQ(subtables[0], (std::vector<int>{65534, 1, 10920, 6 * 8192, 13, 6 * 10920 - 6 * 8192}));
  EXPECT_EQ(subtables[1], (std::vector<int>{20, 1, 1, 6, 0, 0}));
  EXPECT_EQ(values.size(), 10921u);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a.left, a.right) < std::make_pair(b.left, b.right);
  }));

  // One pair fewer fits one subtable exactly.
  f.font->features.editKerning().erase(KernFont::id("ks.L0"), KernFont::id("ks.R0"));
  subtables = parseWritten(f.write(&noLimit));
  ASSERT_EQ(subtables.size(), 1u);
  EXPECT_EQ(subtables[0][0], 65534);
}

TEST(Kern, LimitKeepsPairsOfEncodedGlyphsFirst) {
  // 100 × 120 = 12000 pairs. Left glyphs 0-9 and right glyphs 0-59 are
  // encoded; right glyphs 60-69 are named as alternates of encoded ones
  // ("ke.R3.sc.alt" counts as ke.R3). The 700 pairs between them are weak
  // (values -1 .. -7); every other pair is stronger.
  KernFont f;
  f.add("ke.notdef");
  for (int i = 0; i < 100; ++i) f.add("ke.L" + std::to_string(i), i < 10 ? 0xE000 + i : 0);
  for (int j = 0; j < 120; ++j) {
    if (j >= 60 && j < 70)
      f.add("ke.R" + std::to_string(j - 60) + ".sc.alt");
    else
      f.add("ke.R" + std::to_string(j), j < 60 ? 0xF000 + j : 0);
  }
  f.finish();
  auto rightName = [](int j) {
    return j >= 60 && j < 70 ? "ke.R" + std::to_string(j - 60) + ".sc.alt" : "ke.R" + std::to_string(j);
  };
  int strong = 0;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 120; ++j) {
      const bool encoded = i < 10 && j < 70;
      f.kern("ke.L" + std::to_string(i), rightName(j), encoded ? -(1 + j % 7) : -(100 + strong++));
    }
  ASSERT_EQ(f.font->features.kerning().size(), 12000u);

  auto kept = [&f](ku::Options::OpenType* options) {
    std::vector<ot_layout::KernValue> values;
    const auto subtables = parseWritten(f.write(options), &values);
    EXPECT_EQ(subtables.size(), 1u);
    EXPECT_EQ(values.size(), 10920u);
    int weak = 0, weakestStrong = 1 << 20;
    for (const auto& v : values) {
      if (v.value > -100)
        ++weak;
      else
        weakestStrong = std::min(weakestStrong, -v.value);
    }
    return std::make_pair(weak, weakestStrong);
  };
  // By script: all 700 weak pairs stay, and the 1080 weakest others go.
  EXPECT_EQ(kept(nullptr), std::make_pair(700, 100 + 1080));
  // By magnitude: the weak pairs go first, then the 380 weakest others.
  ku::Options::OpenType byValue;
  byValue.kernByScript = false;
  EXPECT_EQ(kept(&byValue), std::make_pair(0, 100 + 380));
}

TEST(Kern, RealKerningRoundTripsThroughTheKerningMap) {
  const char* path = fonts::kDejaVuSansExtraLight;
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "font not installed";
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::FontFile source(&in);
  source.read();
  auto* kern = dynamic_cast<ot::tKern*>(source.getTable("kern", true));
  ASSERT_NE(kern, nullptr);
  const IndexPairs original = firstWins(kern->values);

  KernFont f;
  int glyphCount = 0;
  for (const auto& v : kern->values) glyphCount = std::max({glyphCount, v.left + 1, v.right + 1});
  for (int i = 0; i < glyphCount; ++i) f.add("kr.g" + std::to_string(i));
  f.finish();
  ot::tKern::addToKerning(kern->values, *f.file.glyphOrder, f.font->features.editKerning());
  ASSERT_EQ(f.font->features.kerning().size(), original.size());

  ku::Options::OpenType noLimit;
  noLimit.kernLimit = false;
  const std::string written = f.write(&noLimit);
  std::vector<ot_layout::KernValue> back;
  ASSERT_EQ(readKern(written, back), 0);
  EXPECT_EQ(back.size(), original.size());
  EXPECT_EQ(firstWins(back), original);
  EXPECT_EQ(parseWritten(written).size(), (original.size() + 10919) / 10920);
}

// --- kerning map functions -------------------------------------------------------------

TEST(Kern, KerningMapByNames) {
  KernFont f;
  for (const char* name : {"kn.A", "kn.V", "kn.T"}) f.add(name);
  f.finish();
  const uint32_t a = f.id("kn.A"), v = f.id("kn.V"), t = f.id("kn.T");

  ku::KerningMap map{{a, {{t, 3}}}};
  ot::kerningFromPairs(map, {{"kn.T", "kn.A", -5}, {"kn.A", "kn.V", -30}, {"kn.A", "kn.unknown", -1},
                             {"kn.A", "kn.V", -40}, {"kn.A", "kn.T", 0}});
  EXPECT_EQ(map, (ku::KerningMap{{a, {{v, -40}, {t, 0}}}, {t, {{a, -5}}}}));

  std::list<ku::Pair> pairs{{"stale", "stale", 1}};
  ot::kerningToPairs(map, pairs);
  std::vector<std::string> listed;
  for (const auto& p : pairs) listed.push_back(p.left + " " + p.right + " " + std::to_string(int(p.value)));
  // Ids ascend in registration order: A, V, T.
  EXPECT_EQ(listed, (std::vector<std::string>{"kn.A kn.V -40", "kn.A kn.T 0", "kn.T kn.A -5"}));

  // Pruning for a font without kn.V: the pair of value 0 and the pair to
  // kn.V go.
  std::list<ku::Glyph*> glyphs;
  for (ku::Glyph* g : f.font->glyphs)
    if (g->name != "kn.V") glyphs.push_back(g);
  ot::pruneKerning(map, glyphs);
  EXPECT_EQ(map, (ku::KerningMap{{t, {{a, -5}}}}));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
