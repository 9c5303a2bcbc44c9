// GPOS single and pair positioning, kerning conversion and the kern feature.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "model/font.h"
#include "model/glyph.h"
#include "opentype/core/stream.h"
#include "layout_fixture.h"
#include "testsupport.h"

namespace {

using namespace ot_layout;
using ot_bin_layout::Output;
using testsupport::u16;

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
  KerningPairs kerning{{g.id(1), {{g.id(4), -30}, {g.id(5), -40}}}, {g.id(2), {{g.id(4), -30}, {g.id(5), -40}}}};
  pairs.setKerning(kerning);
  const std::string bytes = write(pairs, g.order);
  const ot::Reader table(bytes);
  EXPECT_EQ(table.u16At(10), table.u16At(12));  // both PairSet offsets name one table
  LpPair back;
  back.readBinary(table, 0, {}, g.order);
  KerningPairs read;
  back.getKerning(read);
  EXPECT_EQ(read, kerning);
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
  KerningPairs read;
  back.getKerning(read);
  EXPECT_EQ(read, (KerningPairs{{T, {{o, -80}, {e, -80}}}, {V, {{o, -60}, {e, -60}, {a, -20}}}}));
}

TEST(KernFeature, SixtyThousandPairsWriteAndReadBack) {
  Order g("kern60", 502);
  KerningPairs kerning;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 200; ++j) kerning[g.id(i + 1)][g.id(j + 301)] = -1 - (i * 7 + j * 13) % 499;
  LayoutFea layout(&g.font);
  ASSERT_TRUE(layout.addKernFeature(kerning));
  auto* pairs = dynamic_cast<const LpPair*>(layout.gpos().lookups.lookups.at(1).subtables.at(0).get());
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->format, 2);  // more than 2048 pairs
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  ASSERT_TRUE(layout.writeTable(&stream, kGpos, g.order));

  LayoutFea back(&g.font);
  std::stringstream in(bytes.str());
  ot::Stream input(&in);
  ASSERT_TRUE(back.readTable(&input, kGpos, g.order));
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
