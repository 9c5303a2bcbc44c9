// Binary layout building blocks and the GSUB/GDEF reader and writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/coverage.h"
#include "layout/featuresdata.h"
#include "layout/gdef.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "layout/valuerecord.h"
#include "model/font.h"
#include "model/glyph.h"
#include "otcore/exception.h"
#include "otcore/stream.h"
#include "layout_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace ot_layout;
using ot_bin_layout::Output;
using testsupport::u16;
using testsupport::u32;

using layout_fixture::Order;

std::string coverageBytes(const std::vector<std::uint16_t>& indices) {
  Output out;
  Coverage::writeBinary(out, indices);
  return out.bytes();
}

}  // namespace

TEST(Coverage, FormatFollowsTheRunCount) {
  struct Case {
    std::vector<std::uint16_t> indices;
    std::string bytes;
  };
  std::vector<std::uint16_t> twoRuns;
  for (int i = 1; i <= 9; ++i) twoRuns.push_back(static_cast<std::uint16_t>(i));
  for (int i = 20; i <= 29; ++i) twoRuns.push_back(static_cast<std::uint16_t>(i));
  const Case cases[] = {
      {{}, u16({2, 0})},
      {{1, 2, 3, 10, 11}, u16({1, 5, 1, 2, 3, 10, 11})},  // 2 runs, not below 5 / 3
      {twoRuns, u16({2, 2, 1, 9, 0, 20, 29, 9})},
  };
  for (const Case& c : cases) EXPECT_EQ(coverageBytes(c.indices), c.bytes);
}

TEST(Coverage, WritersSortAndDropRepeatsAndUnmappedGlyphs) {
  Order glyphs("cov.w", 8);
  std::vector<std::uint32_t> ids = glyphs.ids({5, 2, 5, 7});
  ids.insert(ids.begin() + 1, 999999);  // not in the order
  const SortedGlyphs sorted = sortGlyphs(ids, glyphs.order);
  EXPECT_EQ(sorted.sorted(), (std::vector<std::uint16_t>{2, 5, 7}));
  EXPECT_EQ(sorted.positions, (std::vector<std::uint32_t>{2, 0, 4}));  // the first rule of glyph 5 stays
}

TEST(Coverage, ReadsRangesInFileOrderAndRejectsDamage) {
  Order glyphs("cov.r", 16);
  Coverage coverage;
  coverage.readBinary(ot::Reader(u16({2, 2, 10, 12, 0, 5, 5, 3})), 0, glyphs.order);
  EXPECT_EQ(coverage.glyphs, glyphs.ids({10, 11, 12, 5}));

  // Ranges the model takes but a copy of the table could not keep:
  // sanitizers refuse a range that begins before the previous one's end,
  // and a start coverage index that does not count the glyphs before it.
  const struct {
    const char* name;
    std::string bytes;
    bool unordered;
  } ranges[] = {
      {"in order", u16({2, 2, 2, 3, 0, 5, 6, 2}), false},
      {"on the previous end", u16({2, 2, 2, 3, 0, 3, 4, 2}), false},
      {"descending", u16({2, 2, 10, 12, 0, 5, 5, 3}), true},
      {"index skips", u16({2, 2, 2, 3, 0, 5, 6, 4}), true},
      {"index repeats", u16({2, 2, 2, 3, 0, 5, 6, 0}), true},
  };
  for (const auto& c : ranges) {
    SCOPED_TRACE(c.name);
    glyphs.order.resetIndicesBeyondCount();
    Coverage read;
    read.readBinary(ot::Reader(c.bytes), 0, glyphs.order);
    EXPECT_EQ(glyphs.order.unorderedRanges() != 0, c.unordered);
  }

  const std::string damaged[] = {
      u16({2, 1, 12, 10, 0}),                    // range ending before its start
      u16({2, 2, 0, 0xFFFF, 0, 0, 0xFFFF, 0}),   // more glyphs than a font has
      u16({1, 3, 1, 2}),                          // list beyond the table
  };
  for (const std::string& bytes : damaged) {
    Coverage c;
    EXPECT_THROW(c.readBinary(ot::Reader(bytes), 0, glyphs.order), ot::Exception);
  }
  Coverage c;
  try {
    c.readBinary(ot::Reader(u16({3, 0})), 0, glyphs.order);
    ADD_FAILURE() << "format 3 read";
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kBadSubtableFormat);
  }
}

TEST(ClassDefinitionTable, WritesFormatByRunsAndReadsBack) {
  Order glyphs("cls", 12);
  ClassDefinitionTable classes;
  classes.glyphs = glyphs.ids({9, 4, 5});
  classes.classes = {2, 1, 1};
  Output out;
  classes.writeBinary(out, glyphs.order);
  EXPECT_EQ(out.bytes(), u16({1, 4, 6, 1, 1, 0, 0, 0, 2}));

  ClassDefinitionTable read;
  read.readBinary(ot::Reader(out.bytes()), 0, glyphs.order);
  std::vector<std::uint32_t> one;
  EXPECT_EQ(read.getGlyphs(one, 1), 2u);
  EXPECT_EQ(one, glyphs.ids({4, 5}));
  EXPECT_EQ(read.classCount(), 3);
  EXPECT_EQ(read.maxClass(), 2);
  EXPECT_EQ(read.classZeroGlyphs.size(), 9u);  // every other glyph of the order
  read.removeGlyphs({});
  EXPECT_EQ(read.glyphs, glyphs.ids({4, 5, 9}));  // explicit zeros gone

  ClassDefinitionTable empty;
  Output emptyOut;
  empty.writeBinary(emptyOut, glyphs.order);
  EXPECT_EQ(emptyOut.bytes(), u16({2, 0}));
  EXPECT_TRUE(empty.hasClass(0));
  EXPECT_TRUE(empty.empty());
}

TEST(DeviceTable, PacksDeltasByFormat) {
  DeviceTable read;
  ASSERT_TRUE(read.readBinary(ot::Reader(u16({12, 15, 1, 0x6C00})), 0));
  EXPECT_EQ(read.records, (std::vector<DeviceTableRecord>{{12, 1}, {13, -2}, {14, -1}, {15, 0}}));

  struct Case {
    std::vector<DeviceTableRecord> records;
    std::string bytes;
  };
  const Case cases[] = {
      {{{12, 1}, {14, -1}}, u16({12, 14, 1, 0x4C00})},
      {{{10, 5}}, u16({10, 10, 2, 0x5000})},
      {{{10, -9}, {11, 3}}, u16({10, 11, 3, 0xF703})},
  };
  for (const Case& c : cases) {
    DeviceTable device;
    device.records = c.records;
    Output out;
    device.writeBinary(out);
    EXPECT_EQ(out.bytes(), c.bytes);
    DeviceTable back;
    ASSERT_TRUE(back.readBinary(ot::Reader(out.bytes()), 0));
    EXPECT_EQ(back.records.front(), c.records.front());
  }
  DeviceTable variation;
  EXPECT_FALSE(variation.readBinary(ot::Reader(u16({0, 0, 0x8000})), 0));
}

TEST(ValueRecords, FormatTextAndAnchors) {
  GPosValue value;
  value.xAdvance = 30;
  value.devices[3] = std::make_unique<DeviceTable>();
  EXPECT_EQ(value.valueFormat(), 0x0084);
  std::ostringstream text;
  value.xAdvance = -50;
  value.printFea(text);
  GPosValue placed;
  placed.xPlacement = 10;
  text << ' ';
  placed.printFea(text);
  // Device tables are written, so the single-number form cannot be used.
  EXPECT_EQ(text.str(), "<0 0 -50 0 <device NULL> <device NULL> <device NULL> <device NULL>> <10 0 0 0>");
  // Every defined field set: the eight defined bits and no other, one word
  // each (device offsets left as placeholders).
  GPosValue full;
  full.xPlacement = full.yPlacement = full.xAdvance = full.yAdvance = 1;
  for (auto& device : full.devices) device = std::make_unique<DeviceTable>();
  EXPECT_EQ(full.valueFormat(), kValueFormatBits);
  Output fullOut;
  DeviceTablesOffsets placeholders;
  full.writeBinary(fullOut, full.valueFormat(), placeholders);
  EXPECT_EQ(fullOut.bytes(), u16({1, 1, 1, 1, 0, 0, 0, 0}));
  GPosValue other(value);
  other.devices[3]->records.push_back({12, 1});
  EXPECT_FALSE(other == value);
  EXPECT_FALSE(other < value || value < other);

  AnchorTable anchor;
  anchor.x = 5;
  anchor.contourPoint = 3;
  anchor.xDevice = std::make_unique<DeviceTable>();
  Output out;
  anchor.writeBinary(out);
  EXPECT_EQ(out.bytes(), u16({2, 5, 0, 3}));
  AnchorTable bad;
  EXPECT_THROW(bad.readBinary(ot::Reader(u16({4, 0, 0})), 0), ot::Exception);
}

TEST(OffsetPatching, ChecksTheSixteenBitRange) {
  Output out;
  out.u16(0);
  const std::string filler(0xFFFC, '\0');
  for (char c : filler) out.u16(static_cast<std::uint8_t>(c)), (void)c;
  // 2 + 2 * 0xFFFC bytes: too far for a 16-bit offset from 0.
  EXPECT_THROW(ot_bin_layout::writeOffset(out, 0, 0), ot_bin_layout::SubtableOffsetException);
  Output small;
  small.u16(0);
  small.u32(0);
  ot_bin_layout::writeOffset(small, 0, 0);
  EXPECT_EQ(small.bytes().substr(0, 2), u16({6}));
  EXPECT_THROW(ot_bin_layout::writeOffset(small, 7, 0), ot_bin_layout::SubtableOffsetException);
  Output edge;
  edge.u16(0);
  while (edge.pos() < 0xFFFE) edge.u16(0);
  EXPECT_NO_THROW(ot_bin_layout::writeOffset(edge, 0, 0));  // 0xFFFE fits
  edge.u16(0);
  EXPECT_THROW(ot_bin_layout::writeOffset(edge, 1, 0), ot_bin_layout::SubtableOffsetException);  // 0xFFFF does not
}

namespace {

// A GSUB with one lookup of each substitution type under latn/dflt and
// latn/TRK.
FeaturesData sampleGsub(const Order& g) {
  FeaturesData data;
  auto add = [&](std::unique_ptr<LookupSubtable> subtable, int type) {
    Lookup* lookup = data.lookups.newLookup();
    lookup->tableKind = kGsub;
    lookup->type = type;
    lookup->addSubtable(std::move(subtable));
    return lookup->key;
  };
  auto single = std::make_unique<LsSingle>();
  single->coverage.glyphs = g.ids({7, 3});
  single->substitutes = g.ids({17, 13});  // one delta: format 1
  auto multiple = std::make_unique<LsMultiple>();
  multiple->coverage.glyphs = g.ids({4});
  multiple->sequences = {g.ids({5, 6})};
  auto alternate = std::make_unique<LsAlternate>();
  alternate->coverage.glyphs = g.ids({8, 2});
  alternate->sequences = {g.ids({9, 10}), g.ids({11})};
  auto ligature = std::make_unique<LsLigature>();
  ligature->sequences = {g.ids({1, 2}), g.ids({1, 2, 3}), g.ids({0, 4})};
  ligature->ligatureGlyphs = g.ids({20, 21, 22});
  const int k1 = add(std::move(single), 11), k2 = add(std::move(multiple), 12), k3 = add(std::move(alternate), 13),
            k4 = add(std::move(ligature), 14);
  Language* dflt = data.scripts.createNew("latn")->languages.createNew("dflt");
  dflt->features.createNew("smcp")->lookups = {k1};
  dflt->features.createNew("ccmp")->lookups = {k2};
  dflt->features.createNew("liga")->lookups = {k4};
  Language* turkish = data.scripts.createNew("latn")->languages.createNew("TRK ");
  turkish->features.createNew("salt")->lookups = {k3};
  turkish->features.createNew("liga")->lookups = {k4};
  return data;
}

using layout_fixture::readTable;
using layout_fixture::writeTable;

}  // namespace

TEST(GsubBinary, EmptyTableIsSixteenBytes) {
  FeaturesData empty;
  GlyphOrder order;
  EXPECT_EQ(writeTable(empty, order), u32({0x00010000}) + u16({10, 12, 14, 0, 0, 0}));
}

TEST(GsubBinary, RoundTripKeepsRulesScriptsAndFeatures) {
  Order g("gsub.rt", 24);
  const FeaturesData data = sampleGsub(g);
  const std::string bytes = writeTable(data, g.order);
  const FeaturesData back = readTable(bytes, g.order);
  ASSERT_EQ(back.lookups.lookups.size(), 4u);
  const auto& lookups = back.lookups.lookups;
  auto* single = dynamic_cast<const LsSingle*>(lookups.at(1).subtables.at(0).get());
  ASSERT_TRUE(single);
  EXPECT_EQ(single->coverage.glyphs, g.ids({3, 7}));  // written in glyph order
  EXPECT_EQ(single->substitutes, g.ids({13, 17}));
  auto* alternate = dynamic_cast<const LsAlternate*>(lookups.at(3).subtables.at(0).get());
  ASSERT_TRUE(alternate);
  EXPECT_EQ(alternate->sequences, (std::vector<GlyphIDsArr>{g.ids({11}), g.ids({9, 10})}));
  auto* ligature = dynamic_cast<const LsLigature*>(lookups.at(4).subtables.at(0).get());
  ASSERT_TRUE(ligature);
  // The first glyph 0 set comes first; within glyph 1 the longer match
  // comes first.
  EXPECT_EQ(ligature->sequences, (std::vector<GlyphIDsArr>{g.ids({0, 4}), g.ids({1, 2, 3}), g.ids({1, 2})}));
  EXPECT_EQ(ligature->ligatureGlyphs, g.ids({22, 21, 20}));

  const Script& latn = back.scripts.at("latn");
  ASSERT_EQ(latn.languages.size(), 2u);
  EXPECT_EQ(latn.languages.begin()->first, ot::Tag("DFLT"));  // the default language system
  EXPECT_EQ(latn.languages.at("TRK ").features.at("salt").lookups, std::vector<int>{3});
  EXPECT_EQ(latn.languages.at("DFLT").features.at("liga").lookups, std::vector<int>{4});
  // Written again, it reads back to the same table ("dflt" is now "DFLT",
  // which moves its FeatureRecords before those of "TRK ").
  const std::string again = writeTable(back, g.order);
  EXPECT_EQ(writeTable(readTable(again, g.order), g.order), again);
}

TEST(GsubBinary, RequiredFeatureAndMarkFilteringSetSurvive) {
  Order g("gsub.req", 8);
  FeaturesData data = sampleGsub(g);
  Language& dflt = data.scripts.at("latn").languages.at("dflt");
  dflt.requiredFeature = "rlig";
  dflt.features.createNew("rlig")->lookups = {1};
  Lookup& lookup = data.lookups.lookups.at(2);
  lookup.flags = Lookup::kIgnoreMarks | Lookup::kUseMarkFilteringSet;
  lookup.markFilteringSet = 3;
  const std::string bytes = writeTable(data, g.order);
  const FeaturesData back = readTable(bytes, g.order);
  EXPECT_EQ(back.lookups.lookups.at(2).flags, Lookup::kIgnoreMarks | Lookup::kUseMarkFilteringSet);
  EXPECT_EQ(back.lookups.lookups.at(2).markFilteringSet, 3);
  EXPECT_EQ(back.scripts.at("latn").languages.at("DFLT").requiredFeature, ot::Tag("rlig"));

  // A ReqFeatureIndex that the language's FeatureIndex does not list: the
  // required feature is kept and written back.
  std::string patched = writeTable(sampleGsub(g), g.order);
  const ot::Reader table(patched);
  const std::size_t script = 10 + table.u16At(10 + 6);
  const std::size_t turkish = script + table.u16At(script + 4 + 4);  // the only LangSysRecord
  patched[turkish + 2] = 0;
  patched[turkish + 3] = 4;  // the 'smcp' record, used by dflt only
  const FeaturesData required = readTable(patched, g.order);
  const Language& trk = required.scripts.at("latn").languages.at("TRK ");
  EXPECT_EQ(trk.requiredFeature, ot::Tag("smcp"));
  ASSERT_TRUE(trk.features.count("smcp"));
  EXPECT_EQ(trk.features.at("smcp").lookups, std::vector<int>{1});
  const FeaturesData again = readTable(writeTable(required, g.order), g.order);
  EXPECT_EQ(again.scripts.at("latn").languages.at("TRK ").requiredFeature, ot::Tag("smcp"));
}

TEST(GsubBinary, FeatureParamsOfKnownKindsSurvive) {
  Order g("gsub.params", 4);
  const std::string size = u16({100, 1, 256, 95, 110});
  const std::string ss01 = u16({0, 300});
  const std::string cv01 = u16({0, 301, 302, 303, 2, 304, 1}) + std::string("\0\0A", 3);
  const std::string table =
      u32({0x00010000}) + u16({10, 38, 121}) +                         // 0: header
      u16({1}) + "latn" + u16({8}) + u16({4, 0}) +                     // 10: one script, its default system
      u16({0, 0xFFFF, 5, 0, 1, 2, 3, 4}) +                             // 22: five features
      u16({5}) + "size" + u16({32}) + "ss01" + u16({36}) + "cv01" + u16({40}) + "liga" + u16({44}) + "ss02" +
      u16({48}) +                                                      // 38: FeatureList
      u16({52, 0}) +     // 70: 'size', its params counted from the FeatureList as early tools did
      u16({26, 0}) +     // 74: 'ss01'
      u16({26, 0}) +     // 78: 'cv01'
      u16({18, 0}) +     // 82: 'liga' with params of no known layout
      u16({0xFFF0, 0}) + // 86: 'ss02' with params outside the table
      size + ss01 + cv01 + u16({0});  // 90, 100, 104; 121: no lookups
  ASSERT_EQ(table.size(), 123u);
  testsupport::LogCapture log;
  const FeaturesData data = readTable(table, g.order);
  EXPECT_EQ(log.text(), "Layout: GSUB: the FeatureParams of 2 feature(s) are left out: damaged, or of a kind "
                        "without a known layout\n");
  // Params outside the table ('ss02') would make a copy of it refused; the
  // table written from the model has none.
  EXPECT_EQ(g.order.unorderedRanges(), 1u);
  g.order.resetIndicesBeyondCount();
  readTable(writeTable(data, g.order), g.order);
  EXPECT_EQ(g.order.unorderedRanges(), 0u);
  for (const FeaturesData& read : {data, readTable(writeTable(data, g.order), g.order)}) {
    const auto& features = read.scripts.at("latn").languages.at("DFLT").features;
    ASSERT_EQ(features.size(), 5u);
    EXPECT_EQ(features.at("size").params, size);
    EXPECT_EQ(features.at("ss01").params, ss01);
    EXPECT_EQ(features.at("cv01").params, cv01);
    EXPECT_EQ(features.at("liga").params, "");
    EXPECT_EQ(features.at("ss02").params, "");
  }
}

TEST(GsubBinary, MissingLookupsAndDamageRaise) {
  Order g("gsub.bad", 8);
  FeaturesData data;
  data.scripts.createNew("latn")->languages.createNew("dflt")->features.createNew("liga")->lookups = {5};
  Output out;
  ot_bin_layout::LayoutBinWriter writer;
  try {
    writer.write(&data, out, g.order);
    ADD_FAILURE() << "dangling lookup key written";
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kBadGlyphId);
  }
  // A lookup count far beyond the table.
  const std::string damaged = u32({0x00010000}) + u16({10, 12, 14, 0, 0, 0x7FFF});
  FeaturesData target;
  ot_bin_layout::LayoutBinParser parser;
  EXPECT_THROW(parser.parse(&target, ot::Reader(damaged), kGsub, g.order), ot::Exception);
  // A GSUB lookup of type 9.
  const std::string wrongType = u32({0x00010000}) + u16({10, 12, 14, 0, 0, 1, 4, 9, 0, 0});
  FeaturesData target2;
  EXPECT_THROW(parser.parse(&target2, ot::Reader(wrongType), kGsub, g.order), ot::Exception);
}

TEST(GsubBinary, LookupsBeyondTheWindowBecomeExtensionLookups) {
  // Twelve lookups of 3000 scattered rules each (about 12 KB apiece) do not
  // fit one 64K LookupList window.
  Order g("gsub.ext", 6002);
  FeaturesData data;
  Language* dflt = data.scripts.createNew("DFLT")->languages.createNew("dflt");
  for (int l = 0; l < 12; ++l) {
    auto single = std::make_unique<LsSingle>();
    for (int i = 0; i < 3000; ++i) {
      single->coverage.glyphs.push_back(g.id(2 * i + 2));
      single->substitutes.push_back(g.id((2 * i + 3 + l) % 6000 + 1));
    }
    Lookup* lookup = data.lookups.newLookup();
    lookup->tableKind = kGsub;
    lookup->type = 11;
    lookup->addSubtable(std::move(single));
    dflt->features.createNew("salt")->lookups.push_back(lookup->key);
  }
  const std::string bytes = writeTable(data, g.order);
  const ot::Reader table(bytes);
  const std::size_t list = table.u16At(8);
  std::vector<std::uint16_t> types;
  for (std::size_t i = 0; i < 12; ++i) types.push_back(table.u16At(list + table.u16At(list + 2 + 2 * i)));
  EXPECT_EQ(types.front(), 1);
  EXPECT_EQ(types.back(), 7);
  const FeaturesData back = readTable(bytes, g.order);
  ASSERT_EQ(back.lookups.lookups.size(), 12u);
  for (const auto& [key, lookup] : back.lookups.lookups) {
    EXPECT_EQ(lookup.type, 11);
    auto* single = dynamic_cast<const LsSingle*>(lookup.subtables.at(0).get());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->coverage.size(), 3000u);
  }
}

TEST(FeaturesData, UsedLookupsFollowCallsToAnyDepth) {
  // A stand-in context subtable that calls one lookup.
  class Call : public LsSingle {
  public:
    explicit Call(int callee) : callee_(callee) { coverage.glyphs = {1}; substitutes = {1}; }
    void getUsedLookups(std::set<int>& keys) const override { keys.insert(callee_); }
    std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<Call>(*this); }
  private:
    int callee_;
  };
  FeaturesData data;
  for (int key = 1; key <= 6; ++key) {
    Lookup* lookup = data.lookups.lookups.createNew(key);
    lookup->tableKind = kGsub;
    lookup->type = 11;
    // 1 -> 2 -> 3 -> 4 -> 5 -> 2 (a cycle); 6 is called by nobody.
    lookup->addSubtable(std::make_unique<Call>(key == 5 ? 2 : key + 1));
  }
  data.scripts.createNew("DFLT")->languages.createNew("dflt")->features.createNew("calt")->lookups = {1};
  std::set<int> unused;
  data.getUnusedLookups(unused);
  EXPECT_EQ(unused, std::set<int>{6});
  data.removeUnusedLookups();
  EXPECT_EQ(data.lookups.lookups.size(), 5u);
}

TEST(FeaturesData, PruningRemovesEmptiedLookupsAndTheirReferences) {
  Order g("prune", 24);
  FeaturesData data = sampleGsub(g);
  // Glyph 4 is the only source of the multiple substitution (lookup 2)
  // and a component of one ligature.
  data.removeGlyphIds({g.id(4)});
  EXPECT_FALSE(data.lookups.lookups.count(2));
  EXPECT_FALSE(data.scripts.at("latn").languages.at("dflt").features.count("ccmp"));
  auto* ligature = dynamic_cast<const LsLigature*>(data.lookups.lookups.at(4).subtables.at(0).get());
  ASSERT_TRUE(ligature);
  EXPECT_EQ(ligature->rulesCount(), 2);
  FeaturesData other;
  other.scripts.createNew("latn")->languages.createNew("dflt")->features.createNew("kern")->lookups = {3};
  other.remove(TagsUniqueId{{}, "dflt", {}}, nullptr);  // a language without a script: nothing
  EXPECT_EQ(other.scripts.size(), 1u);
  std::set<int> three{3};
  other.remove(TagsUniqueId{}, &three);
  EXPECT_TRUE(other.scripts.empty());
}

TEST(Gdef, ReadWriteAndFontExchange) {
  Order g("gdef", 10);
  GDefTableData data;
  data.glyphClasses.glyphs = g.ids({1, 2, 3});
  data.glyphClasses.classes = {1, 3, 2};
  data.caretList.coverage.glyphs = g.ids({3});
  CaretValue caret;
  caret.coordinate = 250;
  CaretValue pointCaret;
  pointCaret.contourPoint = 5;
  pointCaret.device.records = {{12, 1}};
  data.caretList.carets = {{caret, pointCaret}};
  data.markAttachClasses.glyphs = g.ids({2});
  data.markAttachClasses.classes = {1};
  data.markGlyphSets.push_back(Coverage{g.ids({2})});
  Output out;
  ASSERT_TRUE(data.writeBinary(out, g.order));
  EXPECT_EQ(ot::Reader(out.bytes()).u32At(0), 0x00010002u);

  LayoutFea layout(&g.font);
  std::stringstream bytes(out.bytes());
  ot::Stream stream(&bytes);
  ASSERT_TRUE(layout.readTable(&stream, kGdef, g.order));
  ku::Glyph* ligature = g.font.findGlyph("gdef.3");
  ASSERT_TRUE(ligature);
  EXPECT_EQ(ligature->otClass, 2);
  ASSERT_EQ(ligature->carets.size(), 2u);
  EXPECT_EQ(ligature->carets[0].position.value, 250);
  EXPECT_EQ(ligature->carets[1].position.point, 5);  // format 2: no device written
  EXPECT_EQ(g.font.findGlyph("gdef.2")->markAttachClass, 1);
  EXPECT_EQ(layout.gdef().markGlyphSets.size(), 1u);

  // Written for an output that lacks glyph 2: only the copy is pruned.
  GlyphOrder smaller;
  std::vector<ku::Glyph*> kept(g.font.glyphs.begin(), g.font.glyphs.end());
  kept.erase(kept.begin() + 2);
  smaller.assign(kept);
  std::stringstream written;
  ot::Stream writeStream(&written);
  ASSERT_TRUE(layout.writeTable(&writeStream, kGdef, smaller));
  EXPECT_EQ(g.font.findGlyph("gdef.2")->otClass, 3);
  GDefTableData back;
  back.readBinary(ot::Reader(written.str()), smaller);
  std::vector<std::uint32_t> marks;
  back.glyphClasses.getGlyphs(marks, 3);
  EXPECT_TRUE(marks.empty());
  std::vector<std::uint32_t> bases;
  back.glyphClasses.getGlyphs(bases, 1);
  EXPECT_EQ(bases, g.ids({1}));
}

TEST(Gdef, ClassesGoToTheFontsGlyphsInClassOrder) {
  Order g("gdef.apply", 6);
  Order other("gdef.elsewhere", 2);  // registered, but not glyphs of this font
  // A glyph renamed since the maps were made is still found by its old
  // name, as a search by name finds it.
  ku::Glyph* renamed = *std::next(g.font.glyphs.begin(), 5);
  renamed->name = "gdef.apply.renamed";
  LayoutFont font;
  font.font = &g.font;
  const std::vector<ku::Glyph*> byId = font.glyphsByLayoutId();
  const std::uint32_t top = std::max({g.id(5), other.id(1)}) + 2;
  for (std::uint32_t id = 0; id <= top; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id < byId.size() ? byId[id] : nullptr, font.findGlyph(id));
  }
  EXPECT_EQ(byId.at(g.id(5)), renamed);
  EXPECT_TRUE(LayoutFont().glyphsByLayoutId().empty());

  // Entries go on class by class, 1 to 4: a glyph listed twice keeps the
  // higher class; classes past 4 and glyphs of other fonts set nothing.
  GDefTableData data;
  data.layoutFont = &font;
  data.glyphClasses.glyphs = {g.id(1), g.id(1), g.id(2), g.id(3), other.id(0), g.id(5)};
  data.glyphClasses.classes = {3, 1, 5, 4, 2, 2};
  for (ku::Glyph* glyph : g.font.glyphs) glyph->otClass = 7;
  for (ku::Glyph* glyph : other.font.glyphs) glyph->otClass = 7;
  data.applyToFont();
  std::vector<int> classes;
  for (const ku::Glyph* glyph : g.font.glyphs) classes.push_back(glyph->otClass);
  EXPECT_EQ(classes, (std::vector<int>{0, 3, 0, 4, 0, 2}));
  EXPECT_EQ(other.font.glyphs.front()->otClass, 7);
}

TEST(LayoutFea, DamagedTableLeavesTheStoredDataAlone) {
  Order g("fea.dmg", 24);
  LayoutFea layout(&g.font);
  const std::string good = writeTable(sampleGsub(g), g.order);
  std::stringstream in(good);
  ot::Stream stream(&in);
  ASSERT_TRUE(layout.readTable(&stream, kGsub, g.order));
  EXPECT_TRUE(layout.hasTable(kGsub));
  EXPECT_TRUE(layout.hasFeature("liga"));
  std::string damaged = good.substr(0, good.size() - 10);
  std::stringstream bad(damaged);
  ot::Stream badStream(&bad);
  EXPECT_THROW(layout.readTable(&badStream, kGsub, g.order), ot::Exception);
  EXPECT_EQ(layout.gsub().lookups.lookups.size(), 4u);
  std::list<std::string> tags;
  EXPECT_EQ(layout.getFeatureTags(tags, true, true), 4u);
}

TEST(GsubBinary, SubtableThatCannotFitIsLeftOutWithItsReferences) {
  // 6600 sequences of ten glyphs put most Sequence tables beyond 16-bit
  // offsets: the multiple substitution cannot be written and cannot split.
  Order g("gsub.big", 6700);
  FeaturesData data = sampleGsub(g);
  auto multiple = std::make_unique<LsMultiple>();
  for (int i = 0; i < 6600; ++i) {
    multiple->coverage.glyphs.push_back(g.id(30 + i));
    GlyphIDsArr sequence;
    for (int k = 0; k < 10; ++k) sequence.push_back(g.id(k + 1));
    multiple->sequences.push_back(sequence);
  }
  Lookup* lookup = data.lookups.newLookup();
  lookup->tableKind = kGsub;
  lookup->type = 12;
  lookup->addSubtable(std::move(multiple));
  data.scripts.at("latn").languages.at("dflt").features.createNew("ccmp")->lookups.push_back(lookup->key);
  testsupport::LogCapture log;
  const FeaturesData back = readTable(writeTable(data, g.order), g.order);
  EXPECT_NE(log.text().find("GSUB subtable of lookup type 2 is too large"), std::string::npos) << log.text();
  EXPECT_EQ(back.lookups.lookups.size(), 4u);
  EXPECT_EQ(back.scripts.at("latn").languages.at("DFLT").features.at("ccmp").lookups, std::vector<int>{2});
}

TEST(SubstitutionText, RulesAsFeatureFileStatements) {
  Order g("fea.txt", 12);
  auto name = [&](int i) { return "\\fea.txt." + std::to_string(i); };
  LsSingle single;
  for (int i = 0; i < 5; ++i) {
    single.coverage.glyphs.push_back(g.id(i));
    single.substitutes.push_back(g.id(i + 5));
  }
  std::ostringstream singleText;
  single.dumpFea(singleText);
  EXPECT_EQ(singleText.str(), "      sub [" + name(0) + " " + name(1) + " " + name(2) + " " + name(3) + "] by [" +
                                  name(5) + " " + name(6) + " " + name(7) + " " + name(8) + "];\n      sub [" + name(4) +
                                  "] by [" + name(9) + "];\n");

  LsMultiple multiple;
  multiple.coverage.glyphs = g.ids({1, 2});
  multiple.sequences = {g.ids({3}), g.ids({4, 5})};
  std::ostringstream multipleText;
  multiple.dumpFea(multipleText);
  EXPECT_EQ(multipleText.str(), "      sub " + name(2) + " by " + name(4) + " " + name(5) +
                                    ";\n### Problems in rule: The only glyph in multiple sequence\n" + kBadFeaGlyphName + "      sub " + name(1) +
                                    " by " + name(3) + ";\n");

  LsLigature ligature;
  ligature.sequences = {g.ids({1, 2}), g.ids({1, 2})};
  ligature.ligatureGlyphs = g.ids({6, 7});
  ProblemsMap problems;
  ligature.checkRules(problems);
  EXPECT_EQ(problems, (ProblemsMap{{1, {kDuplicateLigatureSequence}}}));
}

namespace {

// A GSUB or GPOS of one lookup of `type` holding `subtable`, with empty
// script and feature lists.
std::string oneLookupTable(int type, const std::string& subtable) {
  return u32({0x00010000}) + u16({10, 12, 14}) + u16({0}) + u16({0}) + u16({1, 4}) + u16({type, 0, 1, 8}) + subtable;
}

// A format 1 subtable whose `n` set offsets all point at `shared`: its
// format, coverage offset, the fields `middle`, the set count and offsets,
// then a range coverage of glyphs 0 .. n-1 and the shared set.
std::string sharedSets(const std::string& middle, int n, const std::string& shared) {
  const int headBytes = 6 + static_cast<int>(middle.size()) + 2 * n;
  std::string t = u16({1, headBytes}) + middle + u16({n});
  for (int i = 0; i < n; ++i) t += u16({headBytes + 10});
  return t + u16({2, 1, 0, n - 1, 0}) + shared;
}

}  // namespace

TEST(LayoutBinary, OffsetsSharingOneSetStopAtTheTablesBudget) {
  // Each table is a few kilobytes whose offsets all point at one set, so
  // following every offset would create millions of entries (a chained
  // context of 400 sets of 400 rules of 400 backtrack glyphs asks for 64 M).
  // A PairSet is the exception: it is read once and its first glyphs share
  // it, so its four million pairs cost a few thousand entries.
  const int n = 400, m = 2000;
  std::string chainRule = u16({n});
  for (int i = 0; i < n; ++i) chainRule += u16({0});
  chainRule += u16({1, 0, 0});
  std::string ruleSet = u16({n});
  for (int i = 0; i < n; ++i) ruleSet += u16({2 + 2 * n});
  std::string sequence = u16({m});
  for (int i = 0; i < m; ++i) sequence += u16({i});
  std::string pairSet = u16({m});
  for (int i = 0; i < m; ++i) pairSet += u16({i, -20});
  const struct {
    const char* name;
    int kind;
    int glyphs;
    std::string table;
    bool heldOnce;
  } cases[] = {
      {"chained context rule sets", kGsub, n, oneLookupTable(6, sharedSets("", n, ruleSet + chainRule)), false},
      {"multiple substitution sequences", kGsub, m, oneLookupTable(2, sharedSets("", m, sequence)), false},
      {"pair sets", kGpos, m, oneLookupTable(2, sharedSets(u16({4, 0}), m, pairSet)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.table.size(), 20000u);
    Order g(std::string("budget.") + c.name, c.glyphs);
    LayoutFea layout(&g.font);
    std::stringstream bytes(c.table);
    ot::Stream stream(&bytes);
    int code = 0;
    try {
      layout.readTable(&stream, c.kind, g.order);
    } catch (const ot::Exception& e) {
      code = e.code;
    }
    if (c.heldOnce) {
      ASSERT_EQ(code, 0);
      const auto& subtables = layout.gpos().lookups.lookups.begin()->second.subtables;
      ASSERT_EQ(subtables.size(), 1u);
      const auto* pairs = dynamic_cast<const LpPair*>(subtables.front().get());
      ASSERT_TRUE(pairs && pairs->format1);
      EXPECT_TRUE(pairs->format1->pairs.empty());
      ASSERT_EQ(pairs->format1->shared.size(), std::size_t(m));
      EXPECT_EQ(pairs->format1->shared.front().set, pairs->format1->shared.back().set);
      continue;
    }
    EXPECT_EQ(code, ot::Exception::kBudgetExceeded);
    EXPECT_TRUE((c.kind == kGsub ? layout.gsub() : layout.gpos()).lookups.lookups.empty());
  }
}

TEST(LayoutBinary, ClassPairsWithClassesBeyondTheirCountsAreRefused) {
  // Class counts 2 x 2; the class definitions give the classes in the
  // cases. A writer sizing its matrix by the largest class would build
  // 60 000 x 60 000 entries from these few bytes.
  const struct {
    int first, second;
    bool read;
  } cases[] = {{1, 1, true}, {2, 1, false}, {1, 60000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    // format, coverage, value formats, class definitions, counts, 2 x 2 values
    std::string pair = u16({2, 24, 4, 0, 30, 38, 2, 2}) + u16({0, 0, 0, -50});
    pair += u16({1, 1, 1});                   // coverage: glyph 1 (at 24)
    pair += u16({1, 1, 1, c.first});          // first classes: glyph 1 (at 30)
    pair += u16({1, 2, 1, c.second});         // second classes: glyph 2 (at 38)
    Order g("pairclass." + std::to_string(c.first) + "." + std::to_string(c.second), 3);
    LayoutFea layout(&g.font);
    std::stringstream bytes(oneLookupTable(2, pair));
    ot::Stream stream(&bytes);
    int code = 0;
    try {
      layout.readTable(&stream, kGpos, g.order);
    } catch (const ot::Exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.read ? 0 : ot::Exception::kSubtableCountMismatch);
    EXPECT_EQ(layout.gpos().lookups.lookups.size(), c.read ? 1u : 0u);
  }
}

// A value format with bits beyond the eight defined ones gives records of
// a size and content no other reader knows: the subtable is left out with
// one line naming its table and lookup (a lookup left without subtables
// goes), the rest of the table is read, and a copy of the bytes is refused.
TEST(LayoutBinary, ValueFormatsWithUndefinedBitsLeaveTheirSubtableOut) {
  // Lookup 0, a sound single adjustment, before lookup 1 of the case.
  const std::string sound = u16({1, 0, 1, 8}) + u16({1, 8, 0x0004, -20}) + u16({1, 1, 2});
  auto twoLookups = [&](int type, const std::string& subtable) {
    return u32({0x00010000}) + u16({10, 12, 14}) + u16({0}) + u16({0}) +
           u16({2, 6, 6 + static_cast<int>(sound.size())}) + sound + u16({type, 0, 1, 8}) + subtable;
  };
  const struct {
    const char* name;
    std::string subtable;
    const char* logged;  // "" when the subtable is read
  } cases[] = {
      {"single, x advance", u16({1, 8, 0x0004, -50}) + u16({1, 1, 1}), ""},
      {"single, every defined bit", u16({1, 22, 0x00FF, 1, 2, 3, 4, 0, 0, 0, 0}) + u16({1, 1, 1}), ""},
      {"single, x advance and two undefined bits", u16({1, 12, 0x0704, -50, 0, 0}) + u16({1, 1, 1}),
       "lookup 1 (value format 0x0704 sets undefined bits)"},
      {"single per glyph, highest bit", u16({2, 10, 0x8000, 1, 7}) + u16({1, 1, 1}),
       "lookup 1 (value format 0x8000 sets undefined bits)"},
      {"glyph pairs, second format", u16({1, 12, 0x0004, 0x0100, 1, 18}) + u16({1, 1, 1}) + u16({1, 2, -50, 0}),
       "lookup 1 (value format 0x0100 sets undefined bits)"},
      {"class pairs, first format",
       u16({2, 32, 0x0804, 0, 38, 46, 2, 2}) + u16({0, 0, 0, 0, 0, 0, 0, -50}) + u16({1, 1, 1}) +
           u16({1, 1, 1, 1}) + u16({1, 2, 1, 1}),
       "lookup 1 (value format 0x0804 sets undefined bits)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool read = *c.logged == '\0';
    const int type = c.name[0] == 's' ? 1 : 2;
    const std::string table = twoLookups(type, c.subtable);
    Order g(std::string("valueformat.") + c.name, 3);
    LayoutFea layout(&g.font);
    std::stringstream bytes(table);
    ot::Stream stream(&bytes);
    testsupport::LogCapture log;
    ASSERT_NO_THROW(layout.readTable(&stream, kGpos, g.order));
    ASSERT_EQ(layout.gpos().lookups.lookups.size(), read ? 2u : 1u);
    for (const auto& [key, lookup] : layout.gpos().lookups.lookups) EXPECT_EQ(lookup.subtables.size(), 1u);
    EXPECT_EQ(layout.gpos().droppedOnReading, read ? 0 : 1);
    if (read)
      EXPECT_EQ(log.text().find("damaged"), std::string::npos) << log.text();
    else
      EXPECT_NE(log.text().find(std::string("Layout: GPOS: 1 damaged subtable(s) left out: ") + c.logged + "\n"),
                std::string::npos)
          << log.text();
    EXPECT_EQ(LayoutFea::checkTable(table, kGpos, g.order), read ? 0 : ot::Exception::kBadSubtableFormat);
  }
}

TEST(LayoutBinary, NullListOffsetsAreEmptyLists) {
  // A GSUB whose three list offsets are 0 (fonts whose layout is still
  // empty ship one) reads as a table without lookups, features or scripts.
  Order g("nulllists", 2);
  const std::string table = u32({0x00010000}) + u16({0, 0, 0});
  FeaturesData read;
  ot_bin_layout::LayoutBinParser parser;
  ASSERT_TRUE(parser.parse(&read, ot::Reader(table), kGsub, g.order));
  EXPECT_TRUE(read.lookups.lookups.empty());
}

}}  // namespace KESTREL_UNITY_ID
