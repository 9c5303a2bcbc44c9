// GPOS single and pair positioning, kerning conversion and the kern feature.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "layout/readbudget.h"
#include "model/font.h"
#include "model/glyph.h"
#include "otcore/stream.h"
#include "layout_fixture.h"
#include "../opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace ot_layout;
using ot_bin_layout::Output;
using testsupport::u16;

using ku::KerningMap;
using layout_fixture::Order;

GPosValue advance(int x) {
  GPosValue v;
  v.xAdvance = static_cast<std::int16_t>(x);
  return v;
}

std::string write(const LookupSubtable& subtable, const GlyphOrder& order) {
  Output out;
  subtable.writeBinary(out, {}, order, 0);
  return out.bytes();
}

// Writes the GPOS of `layout` and reads it into `back`; false when either
// fails.
bool writeAndReadGpos(LayoutFea& layout, LayoutFea& back, const GlyphOrder& order) {
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  if (!layout.writeTable(&stream, kGpos, order)) return false;
  std::stringstream in(bytes.str());
  ot::Stream input(&in);
  return back.readTable(&input, kGpos, order);
}

}  // namespace

TEST(LpSingle, OneValueForAllIsFormatOne) {
  Order g("lps", 8);
  LpSingle single;
  single.coverage.glyphs = {g.id(5), g.id(3), g.id(4)};
  single.values = {advance(10), advance(10), advance(10)};
  EXPECT_EQ(write(single, g.order), u16({1, 8, 4, 10, 1, 3, 3, 4, 5}));
  single.values[1].xPlacement = 5;
  // Format 2, common ValueFormat 0x0005, values in glyph order (3, 4, 5).
  EXPECT_EQ(write(single, g.order), u16({2, 20, 5, 3, 5, 10, 0, 10, 0, 10, 1, 3, 3, 4, 5}));
  LpSingle back;
  back.readBinary(ot::Reader(write(single, g.order)), 0, {}, g.order);
  EXPECT_EQ(back.coverage.glyphs, (std::vector<std::uint32_t>{g.id(3), g.id(4), g.id(5)}));
  EXPECT_EQ(back.values[0].xPlacement, 5);
  std::ostringstream text;
  back.dumpFea(text);
  EXPECT_EQ(text.str(), "      pos \\lps.3 <5 0 10 0>;\n      pos [\\lps.4 \\lps.5] 10;\n");
}

TEST(LpPair, IdenticalPairSetsAreWrittenOnce) {
  Order g("lpp", 8);
  LpPair pairs;
  KerningMap kerning{{g.id(1), {{g.id(4), -30}, {g.id(5), -40}}}, {g.id(2), {{g.id(4), -30}, {g.id(5), -40}}}};
  pairs.setKerning(kerning);
  const std::string bytes = write(pairs, g.order);
  const ot::Reader table(bytes);
  EXPECT_EQ(table.u16At(10), table.u16At(12));  // both PairSet offsets name one table
  LpPair back;
  back.readBinary(table, 0, {}, g.order);
  KerningMap read;
  back.getKerning(read);
  EXPECT_EQ(read, kerning);
}

// A format 1 first-class table fills the gaps between its classed glyphs
// with class 0 entries. Those glyphs start no pair unless the coverage
// lists them: not in our dump's coverage, not in shaping, not once written.
// A covered glyph whose class row holds no value stays covered (it keeps
// later subtables from its pairs).
TEST(LpPair, ClassZeroGapsOfTheFirstClassesAreNotCovered) {
  Order g("lpz", 8);
  // Coverage 1, 2, 6; first classes from glyph 2: 2 in class 1, 3-5 in
  // class 0, 6 in class 2; glyph 7 in second class 1. Rows (x advance
  // before glyph 7): class 0 -30, class 1 none, class 2 -5.
  const std::string bytes = u16({2, 28, 4, 0, 38, 54, 3, 2, 0, -30, 0, 0, 0, -5, 1, 3, 1, 2, 6,
                                 1, 2, 5, 1, 0, 0, 0, 2, 1, 7, 1, 1});
  LpPair read;
  read.readBinary(ot::Reader(bytes), 0, {}, g.order);
  std::ostringstream xml;
  read.writeXml(xml, 0, {}, g.order);
  const std::string text = xml.str();
  const std::size_t from = text.find("<Coverage"), to = text.find("</Coverage>");
  ASSERT_LT(from, to) << text;
  const std::string coverage = text.substr(from, to - from);
  for (int i = 0; i < 8; ++i) {
    const bool covered = i == 1 || i == 2 || i == 6;
    EXPECT_EQ(coverage.find("\"lpz." + std::to_string(i) + "\"") != std::string::npos, covered) << i << text;
  }

  LpPair written;
  written.readBinary(ot::Reader(write(read, g.order)), 0, {}, g.order);
  const struct {
    int first;
    double advance;
    bool covered;
  } cases[] = {{1, -30, true}, {2, 0, true}, {3, 0, false}, {5, 0, false}, {6, -5, true}, {0, 0, false}};
  const LookupsTable lookups;
  for (const LpPair* pairs : {&read, &written})
    for (const auto& c : cases) {
      const std::vector<std::uint32_t> run = g.ids({c.first, 7});
      std::vector<GlyphPosition> positions(2);
      int pos = 0;
      pairs->doPositioning(run, positions, 2, lookups, pos);
      EXPECT_EQ(positions[0].values[3], c.advance) << (pairs == &read ? "read, " : "written, ") << c.first;
      EXPECT_EQ(pos, c.covered ? 1 : 0) << (pairs == &read ? "read, " : "written, ") << c.first;
    }
}

TEST(LpPair, ClassesKeepEveryPairValue) {
  Order g("lpc", 8);
  const std::uint32_t T = g.id(1), V = g.id(2), o = g.id(3), e = g.id(4), a = g.id(5);
  LpPair pairs;
  // e and o kern alike after T and V; a only after V.
  pairs.setKerning({{T, {{o, -80}, {e, -80}}}, {V, {{o, -60}, {e, -60}, {a, -20}}}});
  pairs.toFormat2();
  ASSERT_TRUE(pairs.format2);
  const auto& classes = pairs.format2->classDef2;
  std::set<std::uint16_t> classOfEAndO;
  for (std::size_t i = 0; i < classes.glyphs.size(); ++i)
    if (classes.glyphs[i] == e || classes.glyphs[i] == o) classOfEAndO.insert(classes.classes[i]);
  EXPECT_EQ(classOfEAndO.size(), 1u);
  EXPECT_EQ(classes.glyphs.size(), 3u) << "each glyph has one class";
  LpPair back;
  back.readBinary(ot::Reader(write(pairs, g.order)), 0, {}, g.order);
  EXPECT_EQ(back.format, 2);
  KerningMap read;
  back.getKerning(read);
  EXPECT_EQ(read, (KerningMap{{T, {{o, -80}, {e, -80}}}, {V, {{o, -60}, {e, -60}, {a, -20}}}}));
}

// 300 first glyphs whose offsets all point at one PairSet of 300 records:
// 90 000 glyph pairs in under 2 KB. The set is read once (each first glyph
// costs the read budget an entry, not a copy), the kerning map keeps it as
// one class table, shaping finds every pair, and the subtable is written
// back as it was, the set shared.
TEST(LpPair, ASharedPairSetIsReadAndHeldOnce) {
  Order g("lps", 302);
  // Header and 300 offsets (610: the set after them), the set, a coverage
  // of one range (glyphs 1 to 300).
  std::string bytes = u16({1, 1812, 4, 0, 300});
  for (int i = 0; i < 300; ++i) bytes += u16({610});
  bytes += u16({300});
  for (int i = 1; i <= 300; ++i) bytes += u16({i, -(1 + i % 9)});
  bytes += u16({2, 1, 1, 300, 0});
  ASSERT_EQ(bytes.size(), 1822u);
  LpPair read;
  {
    ReadBudget budget(bytes.size());
    read.readBinary(ot::Reader(bytes), 0, {}, g.order);
    EXPECT_LT(ReadBudget::used(), 1000u);
  }
  KerningMap kerning;
  read.getKerning(kerning);
  EXPECT_TRUE(kerning.glyphPairs().empty());
  EXPECT_EQ(kerning.classTables().size(), 1u);
  EXPECT_EQ(kerning.size(), 90000u);
  const LookupsTable lookups;
  for (const auto& [first, second] : {std::pair{1, 1}, {300, 2}, {17, 300}, {150, 9}}) {
    SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
    const double value = -(1 + second % 9);
    EXPECT_EQ(kerning.find(g.id(first), g.id(second)), value);
    std::vector<GlyphPosition> positions(2);
    int pos = 0;
    read.doPositioning(g.ids({first, second}), positions, 2, lookups, pos);
    EXPECT_EQ(positions[0].values[3], value);
  }
  EXPECT_EQ(write(read, g.order), bytes);
}

TEST(KernFeature, SixtyThousandPairsWriteAndReadBack) {
  Order g("kern60", 502);
  KerningMap kerning;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 200; ++j) kerning.set(g.id(i + 1), g.id(j + 301), -1 - (i * 7 + j * 13) % 499);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(kerning));
  auto* pairs = dynamic_cast<const LpPair*>(layout.gpos().lookups.lookups.at(1).subtables.at(0).get());
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->format, 2);  // more than 2048 pairs
  LayoutFea back(&g.font);
  ASSERT_TRUE(writeAndReadGpos(layout, back, g.order));
  EXPECT_GT(back.gpos().lookups.lookups.at(1).subtables.size(), 1u) << "split to fit";
  KerningMap read;
  back.extractKerning(read);
  EXPECT_EQ(read, kerning);
}

TEST(KernFeature, SmallMapsStayGlyphPairsAndFeaturesNameEachLookup) {
  Order g("kernsmall", 4);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature({{g.id(1), {{g.id(2), -50.7}, {g.id(3), 0}}}}));
  ASSERT_TRUE(layout.addKernFeature({{g.id(2), {{g.id(1), 20}}}}));
  for (const char* script : {"DFLT", "latn"})
    EXPECT_EQ(layout.gpos().scripts.at(script).languages.at("dflt").features.at("kern").lookups,
              (std::vector<int>{1, 2}));
  auto* pairs = dynamic_cast<const LpPair*>(layout.gpos().lookups.lookups.at(1).subtables.at(0).get());
  ASSERT_TRUE(pairs && pairs->format1);
  EXPECT_EQ(pairs->format1->pairs.size(), 2u);
  EXPECT_EQ(pairs->format1->pairs[0].value1.xAdvance, -50);
  KerningMap read;
  layout.extractKerning(read);
  EXPECT_EQ(read, (KerningMap{{g.id(1), {{g.id(2), -50}}}, {g.id(2), {{g.id(1), 20}}}}));
}

// Values a font built in memory may hold (a reader's or an effect's) that
// no 16-bit field does: held at the nearest end, NaN as 0, and counted in
// one line; values inside keep their truncation.
TEST(LpPair, ValuesBeyondSixteenBitsAreHeldAndNamed) {
  Order g("lpv", 6);
  const std::uint32_t A = g.id(1), b = g.id(2), c = g.id(3), d = g.id(4), e = g.id(5);
  testsupport::LogCapture log;
  LpPair pairs;
  pairs.setKerning({{A, {{b, 1e300}, {c, -1e19}, {d, std::nan("")}, {e, -12.7}}}});
  ASSERT_TRUE(pairs.format1);
  std::vector<std::int16_t> values;
  for (const GPosSpecificPair& p : pairs.format1->pairs) values.push_back(p.value1.xAdvance);
  EXPECT_EQ(values, (std::vector<std::int16_t>{32767, -32768, 0, -12}));
  EXPECT_EQ(log.text(), "OpenType export: 3 kerning value(s) outside 16 bits were held at the nearest end\n");
}

TEST(LpPair, ClassesAreNumberedInTheOrderTheyAreTaken) {
  // V has a lower glyph index than T; the -80 values come first in value
  // order, so T's class is numbered 1.
  Order g("lpn", 8);
  const std::uint32_t V = g.id(1), T = g.id(2), o = g.id(3), e = g.id(4);
  LpPair pairs;
  pairs.setKerning({{T, {{o, -80}, {e, -80}}}, {V, {{o, -60}, {e, -60}}}});
  pairs.toFormat2();
  ASSERT_TRUE(pairs.format2);
  EXPECT_EQ(pairs.format2->classDef2.glyphs, (std::vector<std::uint32_t>{o, e}));
  EXPECT_EQ(pairs.format2->classDef2.classes, (std::vector<std::uint16_t>{1, 1}));
  EXPECT_EQ(pairs.format2->classDef1.glyphs, (std::vector<std::uint32_t>{T, V}));
  EXPECT_EQ(pairs.format2->classDef1.classes, (std::vector<std::uint16_t>{1, 2}));
  ASSERT_EQ(pairs.format2->pairs.size(), 2u);
  EXPECT_EQ(pairs.format2->pairs[0].firstClass, 1);
  EXPECT_EQ(pairs.format2->pairs[0].value1.xAdvance, -80);
  EXPECT_EQ(pairs.format2->pairs[1].firstClass, 2);
  EXPECT_EQ(pairs.format2->pairs[1].value1.xAdvance, -60);

  // Sets of one glyph are taken first: a, which only V kerns, is class 1
  // ahead of the pair {b, c} that both first glyphs kern.
  Order h("lpm", 8);
  const std::uint32_t A = h.id(1), B = h.id(2), a = h.id(3), b = h.id(4), c = h.id(5);
  LpPair second;
  second.setKerning({{A, {{b, -10}, {c, -10}}}, {B, {{a, -30}, {b, -20}, {c, -20}}}});
  second.toFormat2();
  ASSERT_TRUE(second.format2);
  EXPECT_EQ(second.format2->classDef2.glyphs, (std::vector<std::uint32_t>{a, b, c}));
  EXPECT_EQ(second.format2->classDef2.classes, (std::vector<std::uint16_t>{1, 2, 2}));
}

// More second-glyph classes than 16-bit class numbers: the conversion fails
// and the glyph pairs stay, nothing half converted.
TEST(LpPair, FailedConversionKeepsTheGlyphPairs) {
  Order g("lpf", 2);
  KerningMap kerning;
  for (std::uint32_t i = 0; i < 0x10000; ++i)
    kerning.set(g.id(0), 0x7F000000u + i, static_cast<double>(static_cast<std::int16_t>(i)));
  LpPair pairs;
  pairs.setKerning(kerning);
  EXPECT_THROW(pairs.toFormat2(), ot_bin_layout::SubtableOffsetException);
  EXPECT_EQ(pairs.format, 1);
  ASSERT_TRUE(pairs.format1);
  EXPECT_FALSE(pairs.format2);
  EXPECT_EQ(pairs.format1->pairs.size(), 0x10000u);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(kerning));
  auto* kept = dynamic_cast<const LpPair*>(layout.gpos().lookups.lookups.at(1).subtables.at(0).get());
  ASSERT_TRUE(kept && kept->format1);
  EXPECT_EQ(kept->format1->pairs.size(), 0x10000u);
}

// A class form read back from a table holds every pair once: converting a
// CJK-sized class kerning to glyph pairs gives exactly the product of the
// class sizes, so extraction stays proportional to the pairs it yields.
TEST(KernFeature, ClassKerningExtractsOnePairPerCell) {
  Order g("kerncjk", 401);
  LpPair classes;
  classes.format = 2;
  classes.format2 = std::make_unique<LpPairFormat2Impl>();
  for (int i = 1; i <= 200; ++i) {
    classes.format2->classDef1.glyphs.push_back(g.id(i));
    classes.format2->classDef1.classes.push_back(static_cast<std::uint16_t>(1 + i % 4));
    classes.format2->classDef2.glyphs.push_back(g.id(200 + i));
    classes.format2->classDef2.classes.push_back(static_cast<std::uint16_t>(1 + i % 5));
  }
  for (std::uint16_t c1 = 1; c1 <= 4; ++c1)
    for (std::uint16_t c2 = 1; c2 <= 5; ++c2) {
      classes.format2->pairs.add(c1, c2, advance(-(c1 * 10 + c2)), GPosValue());
    }
  LayoutFea layout(&g.font);
  Lookup* lookup = layout.gpos().lookups.newLookup();
  lookup->tableKind = kGpos;
  lookup->type = 2;
  lookup->addSubtable(std::make_unique<LpPair>(classes));
  layout.gpos().scripts.createNew("DFLT")->languages.createNew("dflt")->features.createNew("kern")->lookups.push_back(
      lookup->key);
  KerningMap read;
  layout.extractKerning(read);
  EXPECT_EQ(read.size(), 200u * 200u);
  EXPECT_EQ(read.find(g.id(4), g.id(205)), -(1 * 10 + 1));
}

// 60 000 distinct pairs in classes (split over several subtables behind
// extension lookups) and a glyph-pair lookup with shared PairSets, read
// back by fontTools with every pair value.
TEST(KernFeature, SixtyThousandPairsReadBackInFontTools) {
  Order g("kernft", 502);
  KerningMap many, shared;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 200; ++j) many.set(g.id(i + 1), g.id(j + 301), -1 - (i * 7 + j * 13) % 499);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 128; ++j) shared.set(g.id(i + 1), g.id(j + 301), -1 - (j * 3 + (i % 4) * 11) % 97);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(many));
  ASSERT_TRUE(layout.addKernFeature(shared));
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  ASSERT_TRUE(layout.writeTable(&stream, kGpos, g.order));

  sfnt_fixture::TempFile table("GPOS.bin"), expected("pairs.txt");
  table.write(bytes.str());
  std::ofstream lines(expected.path());
  int lookupIndex = 0;
  for (const KerningMap* kerning : {&many, &shared}) {
    for (const auto& [first, second, value] : *kerning)
      lines << lookupIndex << ' ' << g.order.getGlyphIndex(first) << ' ' << g.order.getGlyphIndex(second) << ' '
            << value << '\n';
    ++lookupIndex;
  }
  lines.close();
  const std::string checker = (std::filesystem::path(__FILE__).parent_path() / "gpos_pairs_check.py").string();
  auto [status, text] = sfnt_fixture::run("/usr/bin/python3 '" + checker + "' '" + table.path() + "' 502 '" +
                                          expected.path() + "' 2>&1");
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("types 9 "), std::string::npos) << text;  // the class lookup needs extension subtables
}

TEST(LpSingle, PositionsTheGlyphAtThePositionOnly) {
  Order g("lprun", 6);
  LpSingle single;
  single.coverage.glyphs = g.ids({2, 3});
  single.values = {advance(10)};  // shorter than the coverage
  single.values[0].xPlacement = -5;
  single.values[0].yAdvance = 7;
  const std::vector<std::uint32_t> run = g.ids({1, 2, 3});
  std::vector<GlyphPosition> positions(3);
  positions[1].values[0] = 100;
  const LookupsTable lookups;
  struct Case {
    int pos;
    std::vector<double> glyph1;  // the nine values of the second glyph afterwards
  };
  const Case cases[] = {
      {1, {100, -5, 0, 10, 7, 0, 0, 0, 0}},  // covered glyph: values added
      {0, {100, -5, 0, 10, 7, 0, 0, 0, 0}},  // glyph not covered
      {2, {100, -5, 0, 10, 7, 0, 0, 0, 0}},  // covered but without a value
      {3, {100, -5, 0, 10, 7, 0, 0, 0, 0}},  // past the run
  };
  for (const Case& c : cases) {
    int pos = c.pos;
    single.doPositioning(run, positions, c.pos + 2, lookups, pos);
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(std::vector<double>(positions[1].values, positions[1].values + 9), c.glyph1) << c.pos;
    EXPECT_EQ(std::vector<double>(positions[2].values, positions[2].values + 9), std::vector<double>(9, 0.0));
  }
  std::vector<GlyphPosition> none;
  int pos = 0;
  single.doPositioning(run, none, 2, lookups, pos);
  EXPECT_TRUE(none.empty());
}

// A class pair subtable too large for its offsets is refused before its
// value matrix is built: the refusal must not come any earlier than the
// offsets demand. The widest matrix that fits leaves no room for one more
// second class, and that one more is refused.
TEST(LpPair, WidestClassMatrixThatFitsIsWrittenAndOneMoreClassIsRefused) {
  Order g("lpwide", 16400);
  auto classPairs = [&](int seconds) {
    LpPair pairs;
    pairs.format = 2;
    pairs.format2 = std::make_unique<LpPairFormat2Impl>();
    pairs.format2->classDef1.glyphs = {g.id(1)};
    pairs.format2->classDef1.classes = {1};
    for (int k = 1; k <= seconds; ++k) {
      pairs.format2->classDef2.glyphs.push_back(g.id(1 + k));
      pairs.format2->classDef2.classes.push_back(static_cast<std::uint16_t>(k));
      pairs.format2->pairs.add(1, static_cast<std::uint16_t>(k), advance(-1 - k % 500), GPosValue());
    }
    return pairs;
  };
  int widest = 16390;
  std::string bytes;
  for (; widest > 16300 && bytes.empty(); --widest) {
    try {
      bytes = write(classPairs(widest), g.order);
    } catch (const ot_bin_layout::SubtableOffsetException&) {
    }
  }
  ++widest;
  ASSERT_FALSE(bytes.empty()) << "no matrix of 16300 to 16390 second classes was written";
  // The second class definition is the last thing an offset points to;
  // one more class adds a 4-byte column (two first classes, 2-byte values).
  const ot::Reader table(bytes);
  EXPECT_GT(table.u16At(10) + 4u, ot_bin_layout::kMaxOffset16);
  EXPECT_THROW(write(classPairs(widest + 1), g.order), ot_bin_layout::SubtableOffsetException);
  LpPair back;
  back.readBinary(table, 0, {}, g.order);
  KerningMap read;
  back.getKerning(read);
  ASSERT_EQ(read.size(), static_cast<std::size_t>(widest));
  EXPECT_EQ(read.begin()->left, g.id(1));
  // The walk goes one way: the last pair is the one it ends with.
  KerningMap::Pair last;
  for (const KerningMap::Pair& pair : read) last = pair;
  EXPECT_EQ(last.left, g.id(1));
  EXPECT_EQ(read.find(g.id(1), g.id(1 + widest)), -1 - widest % 500);
}

// A first glyph whose row alone passes 16-bit offsets cannot be split
// further: its pairs are named in the log while the other pieces stay.
TEST(KernFeature, UnsplittablePieceIsNamedAndTheRestKept) {
  Order g("kernrow", 33003);
  KerningMap kerning;
  for (int i = 0; i < 33000; ++i) kerning.set(g.id(1), g.id(3 + i), -16000.0 + i);
  kerning.set(g.id(2), g.id(1), -25);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(kerning));
  testsupport::LogCapture log;
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  ASSERT_TRUE(layout.writeTable(&stream, kGpos, g.order));
  EXPECT_NE(log.text().find("kerning pairs of 1 first glyphs are too many for 16-bit offsets and are left out"),
            std::string::npos)
      << log.text();
  LayoutFea back(&g.font);
  std::stringstream in(bytes.str());
  ot::Stream input(&in);
  ASSERT_TRUE(back.readTable(&input, kGpos, g.order));
  KerningMap read;
  back.extractKerning(read);
  EXPECT_EQ(read, (KerningMap{{g.id(2), {{g.id(1), -25}}}}));
}

// Class 0 of the second class definition stands for every glyph the table
// does not list; its values cannot become glyph pairs, and the log says how
// many are left out rather than dropping them unnoticed.
TEST(KernFeature, SecondClassZeroValuesAreNamedWhenLeftOut) {
  Order g("kernzero", 5);
  LpPair classes;
  classes.format = 2;
  classes.format2 = std::make_unique<LpPairFormat2Impl>();
  classes.format2->classDef1.glyphs = {g.id(1)};
  classes.format2->classDef1.classes = {1};
  classes.format2->classDef2.glyphs = {g.id(2)};
  classes.format2->classDef2.classes = {1};
  for (std::uint16_t c2 : {0, 1}) {
    classes.format2->pairs.add(1, c2, advance(c2 == 0 ? -7 : -30), GPosValue());
  }
  KerningMap kerning;
  testsupport::LogCapture log;
  ASSERT_TRUE(classes.getKerning(kerning));
  EXPECT_EQ(kerning, (KerningMap{{g.id(1), {{g.id(2), -30}}}}));
  EXPECT_NE(log.text().find("1 class kerning values for glyphs outside every second class"), std::string::npos)
      << log.text();
}

// What a lookup of these subtables does to each pair of the glyphs, as a
// shaper applies it: the first subtable that takes the pair's first glyph
// gives the moves. One line a pair: its glyphs, the x advance and whether
// a subtable took it.
std::string lookupMoves(const std::vector<const LpPair*>& subtables, const std::vector<std::uint32_t>& firsts,
                        const std::vector<std::uint32_t>& seconds) {
  const LookupsTable lookups;
  std::ostringstream moves;
  for (std::uint32_t first : firsts)
    for (std::uint32_t second : seconds) {
      std::vector<GlyphPosition> positions(2);
      int pos = 0;
      for (const LpPair* subtable : subtables) {
        subtable->doPositioning({first, second}, positions, 2, lookups, pos);
        if (pos != 0) break;
      }
      moves << first << ' ' << second << ' ' << positions[0].values[3] << ' ' << pos << '\n';
    }
  return moves.str();
}

std::vector<const LpPair*> pairSubtables(const std::vector<std::unique_ptr<LookupSubtable>>& subtables) {
  std::vector<const LpPair*> pairs;
  for (const auto& subtable : subtables) pairs.push_back(dynamic_cast<const LpPair*>(subtable.get()));
  return pairs;
}

// A class matrix too wide for 16-bit offsets (1201 first classes against
// 31 second classes) is split by first classes, each piece a class
// subtable of its own: the class-0 first glyphs and the pairs of the
// second class 0 (every glyph the second classes do not list) move as
// before, which glyph pairs could not say.
TEST(LpPair, AClassMatrixTooWideIsSplitByFirstClassesKeepingClassZero) {
  Order g("lpsplit", 1400);
  LpPair whole;
  whole.format = 2;
  whole.format2 = std::make_unique<LpPairFormat2Impl>();
  LpPairFormat2Impl& form = *whole.format2;
  for (int i = 1; i <= 1200; ++i) {
    form.classDef1.glyphs.push_back(g.id(i));
    form.classDef1.classes.push_back(static_cast<std::uint16_t>(i));
  }
  form.classDef1.setClassZeroGlyphs({g.id(1201), g.id(1202)});
  for (int k = 1; k <= 30; ++k) {
    form.classDef2.glyphs.push_back(g.id(1300 + k));
    form.classDef2.classes.push_back(static_cast<std::uint16_t>(k));
  }
  for (std::uint16_t c1 = 0; c1 <= 1200; ++c1)
    for (std::uint16_t c2 = 0; c2 <= 30; ++c2)
      if ((c1 + c2) % 3 != 0) {
        form.pairs.add(c1, c2, advance(-1 - (c1 * 7 + c2) % 97), GPosValue());
      }
  ASSERT_FALSE(whole.fitsOffsets({}, g.order));
  std::vector<std::unique_ptr<LookupSubtable>> pieces;
  ASSERT_TRUE(whole.rewriteWriting(pieces, {}, g.order));
  ASSERT_GE(pieces.size(), 2u);
  for (const LpPair* piece : pairSubtables(pieces)) {
    ASSERT_TRUE(piece && piece->format == 2 && piece->format2);
    EXPECT_TRUE(piece->fitsOffsets({}, g.order));
  }
  // First glyphs of low and high classes, of class 0 and one not covered;
  // second glyphs of classes and of class 0.
  const std::vector<std::uint32_t> firsts = g.ids({1, 2, 3, 599, 600, 601, 1199, 1200, 1201, 1202, 1250});
  const std::vector<std::uint32_t> seconds = g.ids({1301, 1302, 1303, 1315, 1330, 5, 1201});
  EXPECT_EQ(lookupMoves(pairSubtables(pieces), firsts, seconds), lookupMoves({&whole}, firsts, seconds));
}

// Glyph pairs beside class tables are the classes' exceptions: they are
// written as glyph pairs in subtables before the class subtable, split as
// glyph pairs when they pass 16-bit offsets (a class subtable would stop a
// shaper at every pair of their first glyphs), and every pair reads back
// with its value.
TEST(KernFeature, GlyphPairsBesideClassesStayGlyphPairsBeforeTheClasses) {
  const int glyphs = 600;
  Order g("kernexc", glyphs + 1);
  std::vector<ku::KerningClasses::Member> left, right;
  for (int i = 1; i <= glyphs; ++i) {
    left.emplace_back(g.id(i), static_cast<std::uint16_t>(1 + i % 2));
    right.emplace_back(g.id(i), static_cast<std::uint16_t>(i <= glyphs / 2 ? 1 : 2));
  }
  KerningMap kerning;
  {
    KerningMap::Batch batch(kerning, false);
    batch.add([&](auto&& emit) {
      for (int i = 1; i <= glyphs; ++i)
        for (int k = 0; k < 30; ++k) emit(g.id(i), g.id((i + 20 * (k + 1) - 1) % glyphs + 1), -(5 + k + i % 7));
    });
    batch.addClasses(std::make_shared<const ku::KerningClasses>(
        left, right, std::vector<ku::KerningClasses::Cell>{{1, 1, -50}, {1, 2, -30}, {2, 1, -20}}));
  }
  ASSERT_EQ(kerning.glyphPairs().size(), 18000u);
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(kerning));
  LayoutFea back(&g.font);
  ASSERT_TRUE(writeAndReadGpos(layout, back, g.order));
  const std::vector<const LpPair*> subtables = pairSubtables(back.gpos().lookups.lookups.at(1).subtables);
  std::string formats;
  for (const LpPair* subtable : subtables) formats += subtable && subtable->format == 1 ? '1' : '2';
  EXPECT_EQ(formats, "112");
  std::vector<std::uint32_t> sample;
  for (int i = 1; i <= glyphs; i += 10) sample.push_back(g.id(i));
  std::ostringstream expected;
  for (std::uint32_t first : sample)
    for (std::uint32_t second : sample)
      expected << first << ' ' << second << ' ' << kerning.find(first, second).value_or(0) << " 1\n";
  EXPECT_EQ(lookupMoves(subtables, sample, sample), expected.str());
}

}}  // namespace KESTREL_UNITY_ID
