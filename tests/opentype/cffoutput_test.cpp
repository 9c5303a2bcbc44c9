#include "opentype/cff/cffimpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/node.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/package.h"
#include "model/style.h"
#include "model/workers.h"
#include "opentype/cff/cffbuilder.h"
#include "opentype/cff/tcff.h"
#include "otcore/exception.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "postscript/cffdata.h"
#include "postscript/charstring.h"
#include "postscript/charstringreader.h"
#include "postscript/t1program_fixture.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using tables_fixture::codeOf;
using tables_fixture::LogCapture;
using tables_fixture::MemoryFont;
using Bytes = std::vector<uint8_t>;
using Dict = std::map<int, std::vector<double>>;

// --- a small reader of the produced table, independent of the writer -------

struct Index {
  std::vector<Bytes> items;
  size_t end = 0;  // position after the INDEX
};

Index readIndex(const Bytes& b, size_t pos) {
  Index index;
  size_t count = (size_t(b.at(pos)) << 8) | b.at(pos + 1);
  if (count == 0) {
    index.end = pos + 2;
    return index;
  }
  int offSize = b.at(pos + 2);
  std::vector<size_t> offsets;
  for (size_t i = 0; i <= count; ++i) {
    size_t v = 0;
    for (int k = 0; k < offSize; ++k) v = (v << 8) | b.at(pos + 3 + i * offSize + k);
    offsets.push_back(v);
  }
  size_t data = pos + 3 + (count + 1) * offSize - 1;
  for (size_t i = 0; i < count; ++i)
    index.items.emplace_back(b.begin() + data + offsets[i], b.begin() + data + offsets[i + 1]);
  index.end = data + offsets[count];
  return index;
}

Dict readDict(const Bytes& bytes) {
  Dict dict;
  ot::CharstringReader reader;
  reader.data = bytes.data();
  reader.limit = static_cast<uint32_t>(bytes.size());
  for (int op; (op = reader.nextDictOperator()) != ot::CharstringReader::kEndOfData;) {
    std::vector<double> operands;
    for (int i = 0; i < reader.stack.count; ++i) operands.push_back(reader.stack.realAt(i));
    dict[op] = operands;
  }
  return dict;
}

struct Parsed {
  Index names, top, strings, globalSubrs, charStrings, localSubrs;
  Dict topDict, privateDict;
  size_t privateOffset = 0, privateSize = 0;

  std::string string(double sid) const {
    unsigned id = unsigned(sid);
    if (id < ot::kCffStandardStringCount) return ot::cffStandardStrings[id];
    const Bytes& s = strings.items.at(id - ot::kCffStandardStringCount);
    return std::string(s.begin(), s.end());
  }
};

Parsed parse(const Bytes& b) {
  Parsed p;
  EXPECT_EQ(b.at(2), 4);  // hdrSize
  p.names = readIndex(b, 4);
  p.top = readIndex(b, p.names.end);
  p.strings = readIndex(b, p.top.end);
  p.globalSubrs = readIndex(b, p.strings.end);
  p.topDict = readDict(p.top.items.at(0));
  p.charStrings = readIndex(b, size_t(p.topDict.at(17).at(0)));
  std::vector<double> priv;
  if (p.topDict.count(18)) {
    priv = p.topDict.at(18);
  } else {
    Index fdArray = readIndex(b, size_t(p.topDict.at(1036).at(0)));
    priv = readDict(fdArray.items.at(0)).at(18);
  }
  p.privateSize = size_t(priv.at(0));
  p.privateOffset = size_t(priv.at(1));
  p.privateDict = readDict(Bytes(b.begin() + p.privateOffset, b.begin() + p.privateOffset + p.privateSize));
  p.localSubrs = readIndex(b, p.privateOffset + size_t(p.privateDict.at(19).at(0)));
  EXPECT_EQ(p.localSubrs.end, b.size());
  return p;
}

// --- glyphs -----------------------------------------------------------------

ku::Glyph* newGlyph(const std::string& name, double width) {
  auto* g = new ku::Glyph;
  g->name = name;
  g->advance.x = width;
  return g;
}

void addRect(ku::Glyph* g, double x0, double y0, double x1, double y1) {
  ku::Contour c(false);
  c.nodes = {ku::Node(ku::Node::Move, x0, y0), ku::Node(ku::Node::Line, x0, y1), ku::Node(ku::Node::Line, x1, y1),
             ku::Node(ku::Node::Line, x1, y0)};
  g->kumoData()->addContour(c);
}

// Owns one reference per glyph, as the table does.
struct GlyphList {
  ~GlyphList() {
    for (ku::Glyph* g : glyphs)
      if (g) g->remove();
  }
  std::vector<ku::Glyph*> glyphs;
};

// The table bytes of the glyphs and records the table holds, compiled
// without a font file.
Bytes build(ot::tCff& table) {
  table.impl->prepare();
  return table.impl->layout();
}

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "cffoutput_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs Python with fontTools on the bare CFF table in `path`.
std::string cffTools(const std::string& path, const std::string& snippet) {
  std::string script =
      "import io\nfrom fontTools.cffLib import CFFFontSet\nfrom fontTools.pens.boundsPen import BoundsPen\n"
      "cff = CFFFontSet()\ncff.decompile(io.BytesIO(open('" + path + "','rb').read()), None)\n"
      "top = cff[cff.fontNames[0]]\n" + snippet;
  setenv("KESTREL_CFF_PY", script.c_str(), 1);
  return testsupport::run("/usr/bin/python3 -c \"$KESTREL_CFF_PY\" 2>&1").second;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(CffOutput, WidthSearchChoosesDefaultAndNominal) {
  struct Case {
    const char* what;
    std::map<int32_t, uint32_t> counts;
    double startDefault, startNominal;
    double expectDefault, expectNominal;
  };
  const Case cases[] = {
      // The narrow glyphs then encode their width -107 in one byte.
      {"100 x 500 and 3 x 250", {{500, 100}, {250, 3}}, 0, 0, 500, 357},
      {"no width", {}, 3, 4, 0, 0},
      {"one width becomes the default, nominal stays", {{600, 40}}, 0, 12, 600, 12},
      // Every candidate pair costs at least what plain widths cost.
      {"nothing pays for the DICT entries", {{0, 10}, {50, 1}}, 3, 4, 3, 4},
      {"widths beyond one byte", {{1000, 50}, {1200, 50}, {1250, 1}}, 0, 0, 1000, 1307},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double defaultWidthX = c.startDefault, nominalWidthX = c.startNominal;
    ot::chooseCffWidths(c.counts, defaultWidthX, nominalWidthX);
    EXPECT_EQ(defaultWidthX, c.expectDefault);
    EXPECT_EQ(nominalWidthX, c.expectNominal);
  }
}

// The choice is made without trying every pair; it must still be the pair
// (first on ties, in width order) that trying every pair finds, with the same
// rules for no width and for one width.
TEST(CffOutput, WidthChoiceMatchesTryingEveryPair) {
  using Counts = std::map<int32_t, uint32_t>;
  auto everyPair = [](const Counts& counts, double& defaultWidthX, double& nominalWidthX) {
    if (counts.empty()) {
      defaultWidthX = 0;
      nominalWidthX = 0;
      return;
    }
    if (counts.size() == 1) {
      defaultWidthX = counts.begin()->first;
      return;
    }
    int64_t base = 0;
    for (const auto& [w, n] : counts)
      if (w != 0) base += int64_t(n) * ps::numberSize(w);
    int64_t best = base, bestDefault = 0, bestNominal = 0;
    bool found = false;
    for (const auto& entry : counts) {
      const int64_t nominal = int64_t(entry.first) + 107;
      int64_t all = 0;
      for (const auto& [w, n] : counts) all += int64_t(n) * ps::numberSize(double(w - nominal));
      for (const auto& [d, n] : counts) {
        const int64_t cost = all - int64_t(n) * ps::numberSize(double(d - nominal));
        if (cost < best) {
          best = cost;
          bestDefault = d;
          bestNominal = nominal;
          found = true;
        }
      }
    }
    auto dictSize = [](int64_t v) { return v == 0 ? 0 : ps::integerSize(ku::saturateInt32(double(v))) + 1; };
    if (found && best + dictSize(bestDefault) + dictSize(bestNominal) < base) {
      defaultWidthX = double(bestDefault);
      nominalWidthX = double(bestNominal);
    }
  };
  auto expectSame = [&](const Counts& counts, const std::string& what) {
    double fastDefault = 1, fastNominal = 2, slowDefault = 1, slowNominal = 2;
    ot::chooseCffWidths(counts, fastDefault, fastNominal);
    everyPair(counts, slowDefault, slowNominal);
    EXPECT_EQ(fastDefault, slowDefault) << what;
    EXPECT_EQ(fastNominal, slowNominal) << what;
    return fastDefault == slowDefault && fastNominal == slowNominal;
  };
  const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const struct {
    const char* what;
    Counts counts;
  } cases[] = {
      {"no width", {}},
      {"one glyph", {{500, 1}}},
      {"one width, many glyphs", {{-139, 22}}},
      {"all widths equal in count", {{400, 5}, {500, 5}, {600, 5}, {700, 5}}},
      {"two widths tied, far apart", {{0, 7}, {5000, 7}}},
      {"ties across the one-byte edge", {{0, 3}, {107, 3}, {108, 3}, {215, 3}, {216, 3}}},
      {"ties across the two-byte edge", {{0, 4}, {1131, 4}, {1132, 4}, {2262, 4}, {2263, 4}}},
      {"widths far beyond the two-byte range", {{-40000, 3}, {0, 1}, {30000, 3}, {90000, 2}}},
      {"a heavy width alone, light ones far off", {{600, 1000}, {3000, 1}, {9000, 1}, {-7000, 1}}},
      {"the 32-bit ends", {{kMin, 2}, {-1, 1}, {0, 1}, {kMax - 107, 2}, {kMax, 3}}},
      {"zero widths only cost nothing", {{0, 50}, {1, 1}}},
      {"counts near the 32-bit top", {{500, 4000000000u}, {620, 4000000000u}, {2000, 3999999999u}}},
  };
  for (const auto& c : cases) expectSame(c.counts, c.what);
  // Random sets around the one- and two-byte ranges' edges, with equal
  // counts (ties) and widths far apart, from fixed seeds.
  const int64_t spreads[] = {3, 60, 250, 1300, 2400, 5000, 70000, 4294967295LL};
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 500; ++round) {
      Counts counts;
      const int64_t spread = spreads[round % 8];
      const int size = 1 + int(random() % (round % 5 == 0 ? 120 : 12));
      for (int k = 0; k < size; ++k) {
        const int64_t w = int64_t(random() % uint64_t(spread)) - spread / 2;
        const uint32_t n = round % 3 == 0 ? 3 : round % 3 == 1 ? 1 + random() % 2 : 1 + random() % 30;
        counts[int32_t(std::clamp<int64_t>(w, kMin, kMax))] += n;
      }
      if (!expectSame(counts, "seed " + std::to_string(seed) + " round " + std::to_string(round))) return;
    }
  }
}

TEST(CffOutput, CharsetFormatChoice) {
  struct Case {
    const char* what;
    std::vector<uint16_t> sids;  // glyph 0 first
    Bytes expect;
  };
  const Case cases[] = {
      {"ranges (1, 2) and (10, 1) in format 1, 7 bytes rather than 11",
       {0, 1, 2, 3, 10, 11},
       {1, 0, 1, 2, 0, 10, 1}},
      {"scattered ids in format 0", {0, 5, 7, 9}, {0, 0, 5, 0, 7, 0, 9}},
      {"a tie keeps the range form", {0, 1, 2, 9}, {1, 0, 1, 1, 0, 9, 0}},
      {"a run of 300 needs format 2", [] {
         std::vector<uint16_t> s{0};
         for (uint16_t k = 1; k <= 300; ++k) s.push_back(k);
         return s;
       }(),
       {2, 0, 1, 0x01, 0x2B}},
      {".notdef alone", {0}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ot::cffCharset(c.sids), c.expect);
  }
  EXPECT_EQ(ot::cffCidCharset(10001), (Bytes{2, 0, 1, 0x27, 0x0F}));
}

TEST(CffOutput, NotdefGoesToGlyphZero) {
  {
    GlyphList list;
    list.glyphs = {newGlyph("A", 600), nullptr, newGlyph("B", 600)};
    EXPECT_TRUE(ot::CffImpl::placeNotdef(list.glyphs, 2048));
    ASSERT_EQ(list.glyphs.size(), 4u);
    EXPECT_EQ(list.glyphs[0]->name, ".notdef");
    EXPECT_EQ(list.glyphs[0]->advance.x, 1024);
    EXPECT_EQ(list.glyphs[1]->name, "A");
    EXPECT_EQ(list.glyphs[2], nullptr);
    EXPECT_EQ(list.glyphs[3]->name, "B");
  }
  {
    GlyphList list;
    list.glyphs = {newGlyph("A", 600), newGlyph("B", 600), newGlyph(".notdef", 500), newGlyph("C", 1)};
    EXPECT_TRUE(ot::CffImpl::placeNotdef(list.glyphs, 1000));
    ASSERT_EQ(list.glyphs.size(), 4u);
    std::vector<std::string> names;
    for (auto* g : list.glyphs) names.push_back(g->name);
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "A", "B", "C"}));
    EXPECT_EQ(list.glyphs[0]->advance.x, 500);
    EXPECT_FALSE(ot::CffImpl::placeNotdef(list.glyphs, 1000));
  }
}

TEST(CffOutput, TopDictEntries) {
  ot::tCff output;
  output.glyphs = {newGlyph(".notdef", 500), newGlyph("A", 600), newGlyph("Zeta", 600)};
  addRect(output.glyphs[1], -12.5, -200.2, 580.4, 700);
  addRect(output.glyphs[2], 10, 0, 300, 750.5);
  output.names.postScriptName = "Sample-Bold";
  output.names.fullName = "Sample Bold";
  output.names.family = "Sample";
  output.names.weight = "Bold";
  output.names.byKeyword["copyright"] = "(c) nobody";
  output.names.byKeyword["version"] = "001.002";
  output.flags.monospaced = true;
  output.metrics.init(2048);
  output.metrics.italicAngle = -12.5;
  output.metrics.underlinePosition = -150;
  output.metrics.underlineThickness = 60;
  Bytes b = build(output);
  ASSERT_GT(b.size(), 4u);
  EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3]}), (Bytes{1, 0, 4, 1}));

  Parsed p = parse(b);
  ASSERT_EQ(p.names.items.size(), 1u);
  EXPECT_EQ(std::string(p.names.items[0].begin(), p.names.items[0].end()), "Sample-Bold");
  const Dict& top = p.topDict;
  EXPECT_EQ(p.string(top.at(0).at(0)), "001.002");
  EXPECT_EQ(p.string(top.at(1).at(0)), "(c) nobody");
  EXPECT_EQ(p.string(top.at(2).at(0)), "Sample Bold");
  EXPECT_EQ(p.string(top.at(3).at(0)), "Sample");
  EXPECT_EQ(p.string(top.at(4).at(0)), "Bold");
  EXPECT_EQ(top.at(1001), std::vector<double>{1});
  EXPECT_EQ(top.at(1002), std::vector<double>{-12.5});
  EXPECT_EQ(top.at(1003), std::vector<double>{-180});
  EXPECT_EQ(top.at(1004), std::vector<double>{60});
  ASSERT_EQ(top.at(1007).size(), 6u);
  EXPECT_NEAR(top.at(1007)[0], 1.0 / 2048, 1e-7);
  EXPECT_NEAR(top.at(1007)[3], 1.0 / 2048, 1e-7);
  // 1/2048 in full: nibbles ".00048828125" and the end.
  const Bytes scale{30, 0xA0, 0x00, 0x48, 0x82, 0x81, 0x25, 0xFF};
  EXPECT_NE(std::search(b.begin(), b.end(), scale.begin(), scale.end()), b.end());
  // The box of the outlines as encoded (coordinates rounded first).
  EXPECT_EQ(top.at(5), (std::vector<double>{-13, -200, 580, 751}));
  EXPECT_EQ(top.count(1030), 0u);  // name-keyed: no ROS
  EXPECT_EQ(p.charStrings.items.size(), 3u);
  // Glyph names: "A" is a standard string, "Zeta" a new one; two ids
  // that do not follow each other are listed (format 0).
  size_t charset = size_t(top.at(15).at(0));
  EXPECT_EQ(b[charset], 0);
  EXPECT_EQ(p.string((b[charset + 1] << 8) | b[charset + 2]), "A");
  EXPECT_EQ(p.string((b[charset + 3] << 8) | b[charset + 4]), "Zeta");

  // Values at the format's defaults are left out.
  ot::tCff defaults;
  defaults.glyphs = {newGlyph(".notdef", 500)};
  defaults.names.postScriptName = "Plain";
  defaults.metrics.underlinePosition = -75;
  defaults.metrics.underlineThickness = 50;
  Parsed q = parse(build(defaults));
  for (int op : {0, 1, 2, 3, 4, 5, 1001, 1002, 1003, 1004, 1007}) EXPECT_EQ(q.topDict.count(op), 0u) << op;
}

TEST(CffOutput, PrivateDictEncodings) {
  auto threeGlyphs = [] {
    return std::vector<ku::Glyph*>{newGlyph(".notdef", 500), newGlyph("a", 500), newGlyph("b", 500)};
  };
  ot::tCff output;
  output.glyphs = threeGlyphs();
  output.names.postScriptName = "Hinted";
  ku::FontHinting& h = output.hinting;
  h.blueZones.push_back({"", 0, 15, false, {}});     // baseline zone -15..0
  h.blueZones.push_back({"", 485, 15, true, {}});    // x height 485..500
  h.blueZones.push_back({"", -200, 10, false, {}});  // descender -210..-200
  h.psHorizontalStems.push_back({"", 90, {}});
  h.psHorizontalStems.push_back({"", 80, {}});
  h.psVerticalStems.push_back({"", 88, {}});
  h.blueScale = 0.04;
  h.blueFuzz = 0;
  h.forceBold = true;
  Bytes b = build(output);
  Parsed p = parse(b);
  const Dict& d = p.privateDict;
  EXPECT_EQ(d.at(6), (std::vector<double>{-15, 15, 485, 15}));  // BlueValues, delta-coded
  EXPECT_EQ(d.at(7), (std::vector<double>{-210, 10}));          // OtherBlues
  EXPECT_EQ(d.count(8), 0u);
  EXPECT_EQ(d.count(9), 0u);
  EXPECT_EQ(d.at(10), std::vector<double>{80});                  // StdHW: smallest stem
  EXPECT_EQ(d.at(11), std::vector<double>{88});                  // StdVW
  EXPECT_EQ(d.at(1012), (std::vector<double>{80, 10}));          // StemSnapH, delta-coded
  EXPECT_EQ(d.count(1013), 0u);                                  // one vertical stem: no StemSnapV
  EXPECT_DOUBLE_EQ(d.at(1009).at(0), 0.04);
  EXPECT_EQ(d.count(1010), 0u);                                  // BlueShift 7 is the default
  EXPECT_EQ(d.at(1011), std::vector<double>{0});
  EXPECT_EQ(d.at(1014), std::vector<double>{1});
  EXPECT_EQ(d.at(19), std::vector<double>{double(p.privateSize)});
  // One width: the default, and no nominal width.
  EXPECT_EQ(output.impl->defaultWidthX, 500);
  EXPECT_EQ(output.impl->nominalWidthX, 0);
  EXPECT_EQ(d.at(20), std::vector<double>{500});
  EXPECT_EQ(d.count(21), 0u);

  // The raw bytes of BlueScale 0.04: a real, nibbles ".04" and the end.
  const Bytes privateBytes(b.begin() + p.privateOffset, b.begin() + p.privateOffset + p.privateSize);
  const Bytes blueScale{30, 0xA0, 0x4F, 12, 9};
  EXPECT_NE(std::search(privateBytes.begin(), privateBytes.end(), blueScale.begin(), blueScale.end()),
            privateBytes.end());

  // A font that knows its dominant stems keeps them, with or without
  // stem lists.
  ot::tCff plain;
  plain.glyphs = threeGlyphs();
  plain.names.postScriptName = "Plain";
  plain.hinting.stdHW = 31;
  plain.hinting.psHorizontalStems.push_back({"", 20, {}});
  plain.hinting.psHorizontalStems.push_back({"", 31, {}});
  Parsed q = parse(build(plain));
  EXPECT_EQ(q.privateDict.at(10), std::vector<double>{31});
  EXPECT_EQ(q.privateDict.at(1012), (std::vector<double>{20, 11}));
  EXPECT_EQ(q.privateDict.count(11), 0u);
  EXPECT_EQ(q.privateDict.at(6), (std::vector<double>{-20, 20}));  // a baseline zone is always there
}

TEST(CffOutput, LargePrivateAndOffsetsSettle) {
  // Enough glyph data that the offsets need 3- and 5-byte operands.
  ot::tCff output;
  output.glyphs.push_back(newGlyph(".notdef", 500));
  for (int i = 0; i < 3000; ++i) {
    ku::Glyph* g = newGlyph("g" + std::to_string(i), 500 + i % 7);
    for (int k = 0; k < 6; ++k) addRect(g, k * 10, k * 20, k * 10 + 300 + i % 50, k * 20 + 400);
    output.glyphs.push_back(g);
  }
  output.names.postScriptName = "Many";
  Bytes b = build(output);
  ASSERT_GT(b.size(), 70000u);
  Parsed p = parse(b);  // checks that Subrs lands at the end of the table
  EXPECT_EQ(p.charStrings.items.size(), output.glyphs.size());
  EXPECT_EQ(p.privateOffset + p.privateSize + 2, b.size());
}

TEST(CffOutput, CidKeyedAboveTenThousandGlyphs) {
  for (size_t count : {size_t(10000), size_t(10001)}) {
    SCOPED_TRACE(count);
    ot::tCff output;
    for (size_t i = 0; i < count; ++i) output.glyphs.push_back(newGlyph(i ? "u" + std::to_string(i) : ".notdef", 1000));
    output.names.postScriptName = "Big";
    Bytes b = build(output);
    Parsed p = parse(b);
    EXPECT_EQ(p.charStrings.items.size(), count);
    if (count == 10000) {
      EXPECT_FALSE(output.cidKeyed);
      EXPECT_EQ(p.topDict.count(1030), 0u);
      EXPECT_EQ(p.topDict.count(18), 1u);
      continue;
    }
    EXPECT_TRUE(output.cidKeyed);
    ASSERT_EQ(p.topDict.count(1030), 1u);
    EXPECT_EQ(p.string(p.topDict.at(1030).at(0)), "Adobe");
    EXPECT_EQ(p.string(p.topDict.at(1030).at(1)), "GB1");
    EXPECT_EQ(p.topDict.at(1030).at(2), 5);
    EXPECT_EQ(p.topDict.at(1034), std::vector<double>{10001});  // CIDCount
    EXPECT_EQ(p.topDict.count(18), 0u);
    size_t charset = size_t(p.topDict.at(15).at(0));
    EXPECT_EQ(Bytes(b.begin() + charset, b.begin() + charset + 5), (Bytes{2, 0, 1, 0x27, 0x0F}));
    size_t fdSelect = size_t(p.topDict.at(1037).at(0));
    EXPECT_EQ(Bytes(b.begin() + fdSelect, b.begin() + fdSelect + 8), (Bytes{3, 0, 1, 0, 0, 0, 0x27, 0x11}));
    Index fdArray = readIndex(b, size_t(p.topDict.at(1036).at(0)));
    ASSERT_EQ(fdArray.items.size(), 1u);
    Dict font = readDict(fdArray.items[0]);
    EXPECT_EQ(p.string(font.at(1038).at(0)), "Big");
  }
}

TEST(CffOutput, UnnamedAndMissingGlyphsStayReadable) {
  ot::tCff output;
  output.glyphs = {newGlyph(".notdef", 500), newGlyph("", 400), nullptr, newGlyph("glyph1", 300)};
  output.names.postScriptName = "Gaps";
  Bytes b = build(output);
  Parsed p = parse(b);
  ASSERT_EQ(p.charStrings.items.size(), 4u);
  for (const Bytes& cs : p.charStrings.items) {
    ASSERT_FALSE(cs.empty());
    EXPECT_EQ(cs.back(), 14);  // endchar
  }
  std::vector<std::string> names;
  for (size_t i = 1; i < 4; ++i) names.push_back(p.string(output.impl->sids[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"glyph1.1", "glyph2", "glyph1"}));
}

TEST(CffOutput, FontToolsReadsEveryCharstring) {
  ot::tCff output;
  output.glyphs = {newGlyph(".notdef", 500), newGlyph("A", 600), newGlyph("B", 650), newGlyph("space", 250)};
  addRect(output.glyphs[0], 50, 0, 450, 700);
  addRect(output.glyphs[1], 10, -20, 590, 710);
  addRect(output.glyphs[2], 30, 0, 600, 700);
  addRect(output.glyphs[2], 100, 100, 500, 600);
  output.names.postScriptName = "Boxes";
  Bytes b = build(output);
  const std::string path = tempPath("boxes.cff");
  writeFile(path, b);
  std::string result = cffTools(
      path,
      "cs = top.CharStrings\n"
      "for name in top.charset:\n"
      "  pen = BoundsPen(None)\n"
      "  cs[name].draw(pen)\n"
      "  print(name, cs[name].width, pen.bounds)\n");
  EXPECT_EQ(result,
            ".notdef 500 (50, 0, 450, 700)\n"
            "A 600 (10, -20, 590, 710)\n"
            "B 650 (30, 0, 600, 700)\n"
            "space 250 None\n");
  std::remove(path.c_str());
}

TEST(CffOutput, BuilderTurnsFlexAndSeacIntoTheirType2Forms) {
  // The Type 1 writer never produces flex or seac; fonts read from Type 1
  // files may, through the flex othersubrs (1 start, 2 point, 0 end) called
  // directly or through the usual Subrs 0 to 2, and through seac.
  using namespace t1_fixture::ops;
  using t1_fixture::charstring;
  using t1_fixture::Item;
  const std::vector<Item> points = {10.0, 0.0,  rmoveto, 10.0, 5.0,  rmoveto, 10.0, 5.0,  rmoveto, 10.0, 0.0, rmoveto,
                                    10.0, 0.0,  rmoveto, 10.0, -5.0, rmoveto, 10.0, -5.0, rmoveto};
  auto flexGlyph = [&](bool throughSubrs) {
    std::vector<Item> items = {0.0, 500.0, hsbw, 0.0, 0.0, rmoveto};
    if (throughSubrs) items.insert(items.end(), {1.0, callsubr});
    else items.insert(items.end(), {0.0, 1.0, callothersubr});
    for (size_t k = 0; k < points.size(); k += 3) {
      items.insert(items.end(), points.begin() + long(k), points.begin() + long(k) + 3);
      if (throughSubrs) items.insert(items.end(), {2.0, callsubr});
      else items.insert(items.end(), {0.0, 2.0, callothersubr});
    }
    if (throughSubrs) items.insert(items.end(), {50.0, 70.0, 0.0, 0.0, callsubr});
    else items.insert(items.end(), {50.0, 70.0, 0.0, 3.0, 0.0, callothersubr, pop, pop, setcurrentpoint});
    items.insert(items.end(), {0.0, -100.0, rlineto, closepath, endchar});
    ps::Charstring cs;
    for (int i = 0; i < 4; ++i) cs.putByte(0);
    for (const Item& item : items) {
      if (const t1_fixture::Op* op = std::get_if<t1_fixture::Op>(&item)) cs.putOperator(op->id);
      else cs.putInteger(static_cast<int32_t>(std::get<double>(item)));
    }
    return t1::encrypt(cs.bytes, t1::kCharstringKey);
  };
  t1_fixture::Program p;
  p.subrs = {charstring({3.0, 0.0, callothersubr, pop, pop, setcurrentpoint, ret}),
             charstring({0.0, 1.0, callothersubr, ret}), charstring({0.0, 2.0, callothersubr, ret}),
             charstring({ret})};
  p.glyphs = {{".notdef", charstring({0.0, 500.0, hsbw, endchar})},
              {"F", flexGlyph(false)},
              {"G", flexGlyph(true)},
              {"A", charstring({20.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, 0.0, 100.0, rlineto,
                                closepath, endchar})},
              {"acute", charstring({30.0, 300.0, hsbw, 0.0, 500.0, rmoveto, 50.0, 0.0, rlineto, 0.0, 50.0, rlineto,
                                    closepath, endchar})},
              {"Aacute", charstring({20.0, 600.0, hsbw, 30.0, 150.0, 200.0, 65.0, 194.0, seac})}};
  for (uint32_t flags : {CffBuilder::kKeepGlyphOrder, CffBuilder::kKeepGlyphOrder | CffBuilder::kSubroutinize}) {
    SCOPED_TRACE(flags);
    std::istringstream in(p.pfa());
    const std::string table = CffBuilder().compile(flags, in);
    ASSERT_FALSE(table.empty());
    const std::string path = tempPath("flexseac.cff");
    writeFile(path, Bytes(table.begin(), table.end()));
    // The programs as fontTools reads them (subroutines expanded), then the
    // outlines: flex as its two curves, seac as base and accent.
    std::string result = cffTools(
        path,
        "from fontTools.pens.recordingPen import DecomposingRecordingPen\n"
        "import fontTools.subset\n"
        "cff.desubroutinize()\n"
        "cs = top.CharStrings\n"
        "for name in ('F', 'G', 'Aacute'):\n"
        "  c = cs[name]\n"
        "  c.decompile()\n"
        "  prog = c.program\n"
        "  print(name, prog[-17:] if name != 'Aacute' else prog[-5:])\n"
        "  pen = DecomposingRecordingPen(cs)\n"
        "  c.draw(pen)\n"
        "  print(pen.value)\n");
    EXPECT_EQ(result,
              "F [20, 5, 10, 5, 10, 0, 10, 0, 10, -5, 10, -5, 50, 'flex', -100, 'vlineto', 'endchar']\n"
              "[('moveTo', ((0, 0),)), ('curveTo', ((20, 5), (30, 10), (40, 10))), "
              "('curveTo', ((50, 10), (60, 5), (70, 0))), ('lineTo', ((70, -100),)), ('closePath', ())]\n"
              "G [20, 5, 10, 5, 10, 0, 10, 0, 10, -5, 10, -5, 50, 'flex', -100, 'vlineto', 'endchar']\n"
              "[('moveTo', ((0, 0),)), ('curveTo', ((20, 5), (30, 10), (40, 10))), "
              "('curveTo', ((50, 10), (60, 5), (70, 0))), ('lineTo', ((70, -100),)), ('closePath', ())]\n"
              "Aacute [140, 200, 65, 194, 'endchar']\n"
              "[('moveTo', ((20, 0),)), ('lineTo', ((120, 0),)), ('lineTo', ((120, 100),)), ('closePath', ()), "
              "('moveTo', ((170, 700),)), ('lineTo', ((220, 700),)), ('lineTo', ((220, 750),)), ('closePath', ())]\n");
    std::remove(path.c_str());
  }
}

TEST(CffOutput, BuilderGivesEachGlyphTheCharstringItGetsAlone) {
  // One worker compiles glyph after glyph in the same working room: what
  // one glyph leaves there (stems in force, hint masks, a replacement
  // under way, stems of the previous glyph) must not reach the next.
  using namespace t1_fixture::ops;
  using t1_fixture::charstring;
  t1_fixture::Program p;
  p.subrs = {charstring({ret}), charstring({ret}), charstring({ret}), charstring({ret}),
             charstring({200.0, 60.0, hstem, 30.0, 40.0, vstem, ret})};
  const std::vector<std::pair<std::string, Bytes>> glyphs = {
      // Hint replacement through othersubr 3 and Subrs 4, in mid-contour.
      {"H", charstring({0.0, 500.0, hsbw, 100.0, 50.0, hstem, 10.0, 20.0, vstem, 0.0, 0.0, rmoveto, 100.0, 0.0,
                        rlineto, 4.0, 1.0, 3.0, callothersubr, pop, callsubr, 0.0, 100.0, rlineto, closepath,
                        endchar})},
      {"A", charstring({0.0, 500.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, 0.0, 100.0, rlineto, closepath,
                        endchar})},
      {"S", charstring({0.0, 500.0, hsbw, 100.0, 50.0, hstem, 300.0, 20.0, hstem, 10.0, 20.0, vstem, 0.0, 0.0,
                        rmoveto, 100.0, 0.0, rlineto, 0.0, 100.0, rlineto, closepath, endchar})},
      {"H2", charstring({0.0, 500.0, hsbw, 100.0, 50.0, hstem, 0.0, 0.0, rmoveto, 4.0, 1.0, 3.0, callothersubr, pop,
                         callsubr, 100.0, 0.0, rlineto, 0.0, 100.0, rlineto, closepath, endchar})},
      {"B", charstring({0.0, 500.0, hsbw, 5.0, 5.0, rmoveto, 50.0, 0.0, rlineto, closepath, endchar})},
      // No stems before the first move: its first mask is the empty set.
      {"H3", charstring({0.0, 500.0, hsbw, 0.0, 0.0, rmoveto, 4.0, 1.0, 3.0, callothersubr, pop, callsubr, 100.0,
                         0.0, rlineto, 0.0, 100.0, rlineto, closepath, endchar})},
  };
  const std::pair<std::string, Bytes> notdef{".notdef", charstring({0.0, 500.0, hsbw, endchar})};
  auto compile = [&](const std::vector<std::pair<std::string, Bytes>>& list) {
    t1_fixture::Program program = p;
    program.glyphs = {notdef};
    program.glyphs.insert(program.glyphs.end(), list.begin(), list.end());
    std::istringstream in(program.pfa());
    const std::string table = CffBuilder().compile(CffBuilder::kKeepGlyphOrder, in);
    EXPECT_FALSE(table.empty());
    return parse(Bytes(table.begin(), table.end())).charStrings.items;
  };
  ku::setWorkerCount(1);
  const std::vector<Bytes> together = compile(glyphs);
  std::vector<Bytes> alone;
  for (const auto& glyph : glyphs) alone.push_back(compile({glyph}).at(1));
  ku::setWorkerCount(0);
  ASSERT_EQ(together.size(), glyphs.size() + 1);
  for (size_t k = 0; k < glyphs.size(); ++k) EXPECT_EQ(together[k + 1], alone[k]) << glyphs[k].first;
  // The replacement glyphs do carry masks (hintmask, 19), the others none.
  for (size_t k = 0; k < glyphs.size(); ++k)
    EXPECT_EQ(std::count(alone[k].begin(), alone[k].end(), uint8_t(19)) > 0, glyphs[k].first[0] == 'H')
        << glyphs[k].first;
}

TEST(CffOutput, BuilderKeepsTheFirstHintSetOfAGlyphWithTooManyStems) {
  // Two hint sets of 60 stems each: together more than a hint mask holds.
  // The glyph keeps the stems in force where its drawing starts, without
  // masks, and the font is still built (not handed to the fallback encoder).
  using namespace t1_fixture::ops;
  using t1_fixture::charstring;
  using t1_fixture::Item;
  auto stems = [&](double from) {
    std::vector<Item> items;
    for (int k = 0; k < 60; ++k) items.insert(items.end(), {from + 20.0 * k, 10.0, hstem});
    return items;
  };
  std::vector<Item> replacement = stems(2000);
  replacement.push_back(ret);
  std::vector<Item> glyph = {0.0, 500.0, hsbw};
  const std::vector<Item> first = stems(0);
  glyph.insert(glyph.end(), first.begin(), first.end());
  glyph.insert(glyph.end(), {0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, 4.0, 1.0, 3.0, callothersubr, pop, callsubr, 0.0,
                             100.0, rlineto, closepath, endchar});
  t1_fixture::Program p;
  p.subrs = {charstring({ret}), charstring({ret}), charstring({ret}), charstring({ret}), charstring(replacement)};
  p.glyphs = {{".notdef", charstring({0.0, 500.0, hsbw, endchar})}, {"M", charstring(glyph)}};
  LogCapture log;
  std::istringstream in(p.pfa());
  const std::string table = CffBuilder().compile(CffBuilder::kKeepGlyphOrder, in);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(log.text(),
            "CFF output: 1 glyph(s) with more stems than a hint mask holds keep only their first hint set: M\n");
  const std::string path = tempPath("manystems.cff");
  writeFile(path, Bytes(table.begin(), table.end()));
  const std::string result = cffTools(path,
                                      "from fontTools.pens.recordingPen import RecordingPen\n"
                                      "c = top.CharStrings['M']\n"
                                      "c.decompile()\n"
                                      "ops = [x for x in c.program if isinstance(x, str)]\n"
                                      "stems = c.program[:c.program.index('vmoveto')]\n"
                                      "print(ops, sum(not isinstance(x, str) for x in stems) // 2)\n"
                                      "pen = RecordingPen()\n"
                                      "c.draw(pen)\n"
                                      "print(pen.value)\n");
  EXPECT_EQ(result,
            "['hstem', 'hstem', 'hstem', 'vmoveto', 'hlineto', 'endchar'] 60\n"
            "[('moveTo', ((0, 0),)), ('lineTo', ((100, 0),)), ('lineTo', ((100, 100),)), ('closePath', ())]\n");
  std::remove(path.c_str());
}

TEST(CffOutput, BuilderGetsTheSameTableFromEntriesHeldApart) {
  // The export hands the writer's Subrs and CharStrings to the builder
  // without putting them into the program; the table is the one the whole
  // program gives, hint replacement (subroutines of its own) included.
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->names.postScriptName = "Held-Apart";
  style->names.family = "Held";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  font->glyphs.push_back(newGlyph(".notdef", 500));
  // Counter-clockwise, as the encoder keeps them: the replacement point is
  // the second contour's first node.
  auto rectangle = [](ku::Glyph* g, double x0, double y0, double x1, double y1) {
    ku::Contour c;
    c.nodes = {ku::Node(ku::Node::Move, x0, y0), ku::Node(ku::Node::Line, x1, y0), ku::Node(ku::Node::Line, x1, y1),
               ku::Node(ku::Node::Line, x0, y1)};
    g->kumoData()->addContour(c);
  };
  for (int i = 0; i < 12; ++i) {
    ku::Glyph* g = newGlyph("g" + std::to_string(i), 600 + 10 * (i % 3));
    rectangle(g, 50, 0, 550, 700);
    rectangle(g, 100 + i, 100, 200, 200);
    if (i % 4 != 3) {
      ku::Layer& body = g->findKumoData()->bodyLayer();
      body.hints = {ku::Hint(0, 50, true), ku::Hint(650, 50, true), ku::Hint(50, 60, false),
                    ku::Hint(100 + i % 5, 30, false)};
      body.hintCommands = {{1, 0}, {2, 2}, {3, 4}, {1, 1}, {2, 3}};
    }
    font->glyphs.push_back(g);
  }
  const ku::Package package(style.get(), font.get());
  LogCapture quiet;
  for (bool subroutinize : {false, true}) {
    SCOPED_TRACE(subroutinize);
    uint32_t flags = 0;
    ku::Rect box;
    std::stringstream whole;
    ASSERT_TRUE(writeBuilderProgram(package, whole, {}, flags, box));
    flags = (flags & ~CffBuilder::kSubroutinize) | (subroutinize ? CffBuilder::kSubroutinize : 0);
    const std::string expected = CffBuilder().compile(flags, whole);
    ASSERT_FALSE(expected.empty());

    std::stringstream program;
    std::vector<t1::CharString> glyphs;
    std::vector<t1::Subroutine> subroutines;
    uint32_t unused = 0;
    ASSERT_TRUE(writeBuilderProgram(package, program, {}, unused, box, &glyphs, nullptr, &subroutines));
    // The five standard subroutines and the five replacement sets.
    EXPECT_EQ(subroutines.size(), 10u);
    const Bytes table =
        CffBuilder().impl().compileTable(flags, program.str(), std::move(glyphs), std::move(subroutines));
    EXPECT_TRUE(table == Bytes(expected.begin(), expected.end()));
    const Parsed parsed = parse(table);
    ASSERT_EQ(parsed.charStrings.items.size(), 13u);
    // Replacement reached the Type 2 glyphs as hint masks (hintmask, 19).
    if (!subroutinize) {
      const Bytes& first = parsed.charStrings.items[1];
      EXPECT_NE(std::count(first.begin(), first.end(), uint8_t(19)), 0);
    }
  }
}

TEST(CffOutput, GlyphsHandedOverAsType2GiveTheTableTheirType1CharstringsGive) {
  // Kept in memory, a glyph reaches the builder as its Type 2 path with the
  // width and stems its Type 1 charstring would give when run; the others
  // as Type 1. Either way the table (and the log) is the one the whole
  // program gives, whose every glyph the builder runs from Type 1.
  using Nodes = std::vector<ku::Node>;
  auto contour = [](ku::Glyph* g, const Nodes& nodes, bool open = false) {
    ku::Contour c(open);
    c.nodes = nodes;
    g->kumoData()->addContour(c);
  };
  auto rect = [&](ku::Glyph* g, double x0, double y0, double x1, double y1) {
    contour(g, {ku::Node(ku::Node::Move, x0, y0), ku::Node(ku::Node::Line, x0, y1), ku::Node(ku::Node::Line, x1, y1),
                ku::Node(ku::Node::Line, x1, y0)});
  };
  auto hints = [](ku::Glyph* g, std::vector<ku::Hint> list, std::vector<ku::HintCommand> commands = {}) {
    ku::Layer& body = g->kumoData()->bodyLayer();
    body.hints = std::move(list);
    body.hintCommands = std::move(commands);
  };
  auto component = [](ku::Glyph* g, const std::string& base, const ku::Matrix& m) {
    g->components.emplace_back(base, m);
  };
  using Glyphs = std::vector<ku::Glyph*>;
  struct Case {
    const char* what;
    std::function<void(Glyphs&)> make;
    std::size_t type1;  // glyphs the builder still gets as Type 1
  };
  const Case cases[] = {
      {"stems and widths that are not whole",
       [&](Glyphs& glyphs) {
         ku::Glyph* a = newGlyph("a", 500.5);
         rect(a, 40, 0, 460, 700);
         // 10.4 and 10.2 read back as one stem; a ghost stem; a vertical
         // stem half a unit off the side bearing.
         hints(a, {ku::Hint(10.4, 30.6, true), ku::Hint(10.2, 30.6, true), ku::Hint(700, -21, true),
                   ku::Hint(90.5, 60.5, false), ku::Hint(-20.5, 15.5, false)});
         glyphs.push_back(a);
         ku::Glyph* b = newGlyph("b", 333.25);
         rect(b, -35, -10, 300, 500);
         // Three even horizontal stems (hstem3) and three even vertical ones.
         hints(b, {ku::Hint(0, 20, true), ku::Hint(100, 20, true), ku::Hint(200, 20, true), ku::Hint(-30, 10, false),
                   ku::Hint(70, 10, false), ku::Hint(170, 10, false)});
         glyphs.push_back(b);
         ku::Glyph* c = newGlyph("c", 1200.75);
         rect(c, 1000, 2000, 1131, 3131);
         rect(c, -1200, -1300, -1000, 16000);
         glyphs.push_back(c);
       },
       0},
      {"curves of every kind",
       [&](Glyphs& glyphs) {
         ku::Glyph* o = newGlyph("o", 560);
         // Quadratic, as TrueType draws it.
         contour(o, {ku::Node(ku::Node::Move, 280, 0), ku::Node(ku::Node::Off, 500, 0),
                     ku::Node(ku::Node::Off, 500, 350), ku::Node(ku::Node::Off, 500, 710),
                     ku::Node(ku::Node::Off, 280, 710), ku::Node(ku::Node::Off, 60, 710),
                     ku::Node(ku::Node::Off, 60, 350), ku::Node(ku::Node::Off, 60, 0)});
         glyphs.push_back(o);
         ku::Glyph* s = newGlyph("s", 520);
         // Cubic: tangents on the axes, off them, and a closing curve.
         contour(s, {ku::Node(ku::Node::Move, 100, 0), ku::Node(ku::Node::Cubic, 300, 0),
                     ku::Node(ku::Node::Cubic, 400, 100), ku::Node(ku::Node::Line, 400, 300),
                     ku::Node(ku::Node::Cubic, 400, 400), ku::Node(ku::Node::Cubic, 350, 450),
                     ku::Node(ku::Node::Line, 250, 480), ku::Node(ku::Node::Cubic, 150, 510),
                     ku::Node(ku::Node::Cubic, 120, 600), ku::Node(ku::Node::Line, 120, 700),
                     ku::Node(ku::Node::Line, 30, 700), ku::Node(ku::Node::Cubic, 30, 300),
                     ku::Node(ku::Node::Cubic, 33, 17)});
         hints(s, {ku::Hint(0, 25, true), ku::Hint(30, 90, false)});
         glyphs.push_back(s);
       },
       0},
      {"composites, decomposed",
       [&](Glyphs& glyphs) {
         ku::Glyph* base = newGlyph("e", 500);
         rect(base, 30, 0, 470, 500);
         hints(base, {ku::Hint(0, 30, true), ku::Hint(30, 40, false)});
         glyphs.push_back(base);
         ku::Glyph* accent = newGlyph("acute", 300);
         rect(accent, 100, 550, 200, 650);
         glyphs.push_back(accent);
         ku::Glyph* accented = newGlyph("eacute", 500);
         component(accented, "e", ku::Matrix());
         component(accented, "acute", ku::Matrix(1, 0, 0, 1, 120.4, 30));
         glyphs.push_back(accented);
         ku::Glyph* scaled = newGlyph("E.small", 400);
         component(scaled, "e", ku::Matrix(0.7, 0, 0, 0.7, -10, 0));
         glyphs.push_back(scaled);
       },
       0},
      {"hint replacement",
       [&](Glyphs& glyphs) {
         // Counter-clockwise, as the encoder keeps them: the replacement
         // point is the second contour's first node.
         ku::Glyph* h = newGlyph("H", 600);
         for (const auto& [x0, y0, x1, y1] : {std::array<double, 4>{50, 0, 550, 700}, {120, 100, 200, 200}})
           contour(h, {ku::Node(ku::Node::Move, x0, y0), ku::Node(ku::Node::Line, x1, y0),
                       ku::Node(ku::Node::Line, x1, y1), ku::Node(ku::Node::Line, x0, y1)});
         hints(h, {ku::Hint(0, 50, true), ku::Hint(650, 50, true), ku::Hint(50, 60, false), ku::Hint(120, 30, false)},
               {{1, 0}, {2, 2}, {3, 4}, {1, 1}, {2, 3}});
         glyphs.push_back(h);
         // Decomposed, a composite of it is a plain glyph again.
         ku::Glyph* composite = newGlyph("Hbar", 600);
         component(composite, "H", ku::Matrix(1, 0, 0, 1, 10, 0));
         glyphs.push_back(composite);
         ku::Glyph* plain = newGlyph("I", 300);
         rect(plain, 100, 0, 200, 700);
         glyphs.push_back(plain);
       },
       1},
      {"open contours and lone points",
       [&](Glyphs& glyphs) {
         ku::Glyph* open = newGlyph("open", 500);
         contour(open, {ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 300, 300)}, true);
         rect(open, 10, 10, 400, 400);
         glyphs.push_back(open);
         // A contour of one point draws nothing and makes no move, so no
         // move follows another and every glyph is handed over.
         ku::Glyph* lone = newGlyph("lone", 500);
         contour(lone, {ku::Node(ku::Node::Move, 250, 800)});
         rect(lone, 10, 10, 400, 400);
         contour(lone, {ku::Node(ku::Node::Move, 10, 900)});
         contour(lone, {ku::Node(ku::Node::Move, 20, 950)});
         glyphs.push_back(lone);
         ku::Glyph* last = newGlyph("last", 500);
         rect(last, 10, 10, 400, 400);
         contour(last, {ku::Node(ku::Node::Move, 250, 800)});
         glyphs.push_back(last);
       },
       0},
      {"coordinates past 16 bits",
       [&](Glyphs& glyphs) {
         ku::Glyph* big = newGlyph("big", 500);
         rect(big, 0, 0, 40000, 100);
         glyphs.push_back(big);
         ku::Glyph* small = newGlyph("small", 70000);
         rect(small, 0, 0, 100, 100);
         hints(small, {ku::Hint(0, 100, true), ku::Hint(50000, 20, false)});
         glyphs.push_back(small);
       },
       1},
      {"glyphs without outlines",
       [&](Glyphs& glyphs) {
         glyphs.push_back(newGlyph("space", 250));
         ku::Glyph* stems = newGlyph("stemsonly", 0);
         hints(stems, {ku::Hint(10, 20, true), ku::Hint(30.5, 40, false)});
         glyphs.push_back(stems);
       },
       0},
      {"more stems than a hint mask holds",
       [&](Glyphs& glyphs) {
         ku::Glyph* many = newGlyph("many", 500);
         rect(many, 0, 0, 400, 400);
         std::vector<ku::Hint> list;
         for (int k = 0; k < 100; ++k) list.emplace_back(k * 10, 5, true);
         hints(many, list);
         glyphs.push_back(many);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
    style->names.postScriptName = "Handed-Over";
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
    font->glyphs.push_back(newGlyph(".notdef", 500));
    Glyphs made;
    c.make(made);
    for (ku::Glyph* g : made) font->glyphs.push_back(g);
    const ku::Package package(style.get(), font.get());
    // The outcome of one road: the table or the failure, the log lines
    // of building it, the flags and the font box.
    struct Outcome {
      std::string table;
      bool failed = false;
      std::string log;
      uint32_t flags = 0;
      ku::Rect box;
    };
    auto build = [&](bool heldApart, std::size_t* type1) {
      Outcome out;
      LogCapture log;
      std::stringstream program;
      std::vector<t1::CharString> glyphs;
      std::vector<t1::Subroutine> subroutines;
      EXPECT_TRUE(writeBuilderProgram(package, program, {}, out.flags, out.box, heldApart ? &glyphs : nullptr,
                                      nullptr, heldApart ? &subroutines : nullptr));
      if (type1)
        *type1 = static_cast<std::size_t>(
            std::count_if(glyphs.begin(), glyphs.end(), [](const t1::CharString& g) { return !g.type2; }));
      try {
        if (heldApart) {
          const Bytes table = CffBuilder().impl().compileTable(out.flags, program.str(), std::move(glyphs),
                                                               std::move(subroutines));
          out.table.assign(table.begin(), table.end());
        } else {
          out.table = CffBuilder().compile(out.flags, program);
        }
      } catch (int) {
        out.failed = true;
      }
      out.log = log.text();
      return out;
    };
    const Outcome whole = build(false, nullptr);
    std::size_t type1 = 0;
    const Outcome apart = build(true, &type1);
    EXPECT_EQ(type1, c.type1);
    EXPECT_EQ(apart.failed, whole.failed);
    EXPECT_TRUE(apart.table == whole.table);
    EXPECT_EQ(apart.log, whole.log);
    EXPECT_EQ(apart.flags, whole.flags);
    EXPECT_TRUE(apart.box == whole.box);
    if (!whole.failed) {
      EXPECT_FALSE(whole.table.empty());
    }
  }
}

// ---------------------------------------------------------------------------

TEST(tCff, RecalcCompletesGlyphsMaxpAndHeadBox) {
  MemoryFont font;
  auto* maxp = font.make<ot::tMaxp>("maxp");
  auto* head = font.make<ot::tHead>("head");
  ASSERT_NE(maxp, nullptr);
  ASSERT_NE(head, nullptr);
  auto* cff = static_cast<ot::tCff*>(font.file.insertTable(std::make_unique<ot::tCff>()));
  cff->setUseCffBuilder(false);
  cff->names.postScriptName = "T";
  cff->metrics.init(1000);
  cff->glyphs = {newGlyph("A", 600)};
  addRect(cff->glyphs[0], -12.7, -200.2, 580.9, 750);
  font.file.outlineKind = ot::FontFile::kCff;

  LogCapture log;
  cff->recalc();
  EXPECT_EQ(cff->state, ot::Table::kRecalculated);
  ASSERT_EQ(cff->glyphs.size(), 2u);
  EXPECT_EQ(cff->glyphs[0]->name, ".notdef");
  EXPECT_EQ(cff->glyphs[0]->advance.x, 500);
  EXPECT_EQ(maxp->numGlyphs, 2);
  EXPECT_EQ(head->xMin, -13);
  EXPECT_EQ(head->yMin, -200);
  EXPECT_EQ(head->xMax, 581);
  EXPECT_EQ(head->yMax, 750);
  EXPECT_EQ(font.file.glyphList(), &cff->glyphs);
  EXPECT_EQ(log.text(), "");

  std::string written = tables_fixture::putBytes(*cff);
  EXPECT_EQ(written, std::string(cff->data().begin(), cff->data().end()));
  EXPECT_EQ(cff->state, ot::Table::kWritten);
}

TEST(tCff, BuilderSwitchStillWritesOutlines) {
  // With the builder switch on, the table comes from the CFF builder: never
  // an empty table (an .otf without outlines).
  MemoryFont font;
  font.make<ot::tMaxp>("maxp");
  font.make<ot::tHead>("head");
  auto* cff = static_cast<ot::tCff*>(font.file.insertTable(std::make_unique<ot::tCff>()));
  cff->names.postScriptName = "T";
  cff->glyphs = {newGlyph(".notdef", 500), newGlyph("A", 600)};
  addRect(cff->glyphs[1], 0, 0, 500, 700);
  LogCapture log;
  // Prepared (recalculated) and put, as the font file compiles it.
  Bytes b = ot::FontFile::putTable(*cff);
  EXPECT_GT(b.size(), 30u);
  EXPECT_EQ(log.text().find("built-in encoder"), std::string::npos) << log.text();
  EXPECT_EQ(parse(b).charStrings.items.size(), 2u);

  // put alone never writes an empty table; nor does it recalculate, which
  // would change maxp and head while a file is compiled.
  ot::tCff fresh;
  EXPECT_EQ(codeOf([&] { tables_fixture::putBytes(fresh); }), ot::Exception::kNoCffGlyphs);
}

TEST(tCff, RecalcNeedsMaxpAndHead) {
  {
    MemoryFont font;
    font.make<ot::tHead>("head");
    auto* cff = static_cast<ot::tCff*>(font.file.insertTable(std::make_unique<ot::tCff>()));
    EXPECT_EQ(codeOf([&] { cff->recalc(); }), ot::Exception::kNoMaxp);
  }
  {
    MemoryFont font;
    font.make<ot::tMaxp>("maxp");
    auto* cff = static_cast<ot::tCff*>(font.file.insertTable(std::make_unique<ot::tCff>()));
    EXPECT_EQ(codeOf([&] { cff->recalc(); }), ot::Exception::kNoHead);
  }
  ot::tCff orphan;
  EXPECT_EQ(codeOf([&] { orphan.recalc(); }), ot::Exception::kNoMaxp);
}

}}  // namespace KESTREL_UNITY_ID
