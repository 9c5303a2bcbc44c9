// Lookups applied to glyph runs: where a glyph stands in its word, which
// glyphs a lookup may act on, substitution that replaces what a subtable
// consumed, positioning that stops at the first subtable that applies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "layout_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace ot_layout;
using layout_fixture::Order;

// Glyph 0 is the word separator; glyph 5 is a mark, glyph 6 a ligature.
struct RunFont {
  RunFont() : g("run", 10) {
    layout.font = &g.font;
    layout.defaultGlyphName = "run.0";
    lookups.layoutFont = &layout;
    std::vector<ku::Glyph*> glyphs(g.font.glyphs.begin(), g.font.glyphs.end());
    glyphs[5]->otClass = 3;
    glyphs[6]->otClass = 2;
    for (int i : {1, 2, 3, 4}) glyphs[static_cast<std::size_t>(i)]->otClass = 1;
  }
  Order g;
  LayoutFont layout;
  LookupsTable lookups;
};

Lookup singleLookup(const Order& g, std::initializer_list<int> from, std::initializer_list<int> to,
                    std::uint16_t flags = 0) {
  Lookup lookup;
  lookup.tableKind = kGsub;
  lookup.type = 11;
  lookup.flags = flags;
  auto single = std::make_unique<LsSingle>();
  single->coverage.glyphs = g.ids(from);
  single->substitutes = g.ids(to);
  lookup.addSubtable(std::move(single));
  return lookup;
}

TEST(GlyphRun, PositionClassesFollowWordsAndPassOverMarks) {
  RunFont f;
  struct Case {
    const char* name;
    std::initializer_list<int> run;
    std::vector<int> classes;
  };
  const Case cases[] = {
      {"A space B C", {1, 0, 2, 3}, {kIsolated, kNoPosition, kInitial, kFinal}},
      {"a mark between B and C is passed over", {2, 5, 3}, {kInitial, kMedial, kFinal}},
      {"three letters", {1, 2, 3}, {kInitial, kMedial, kFinal}},
      {"a ligature alone is passed over by its neighbours", {1, 6}, {kIsolated, kFinal}},
      {"one glyph", {4}, {kIsolated}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> run = f.g.ids(c.run);
    std::vector<int> classes;
    for (std::size_t i = 0; i < run.size(); ++i) classes.push_back(positionClass(run, i, &f.layout));
    EXPECT_EQ(classes, c.classes);
  }
  EXPECT_EQ(positionClass({}, 0, &f.layout), kNoPosition);
  EXPECT_EQ(positionClass(f.g.ids({1, 2}), 2, &f.layout), kNoPosition);
}

TEST(GlyphRun, SubstitutionByFlagsAndPositionMask) {
  RunFont f;
  std::vector<std::uint32_t> out;
  // a b c with b -> x gives a x c.
  singleLookup(f.g, {2}, {7}).doSubstitution(f.g.ids({1, 2, 3}), out, f.lookups, 0);
  EXPECT_EQ(out, f.g.ids({1, 7, 3}));
  // Word-initial glyphs only.
  singleLookup(f.g, {1, 2}, {7, 8}).doSubstitution(f.g.ids({1, 2, 0, 2, 1}), out, f.lookups, kInitial);
  EXPECT_EQ(out, f.g.ids({7, 2, 0, 8, 1}));
  // Marks ignored: the mark stays, the base changes.
  singleLookup(f.g, {5, 1}, {9, 8}, Lookup::kIgnoreMarks).doSubstitution(f.g.ids({1, 5}), out, f.lookups, 0);
  EXPECT_EQ(out, f.g.ids({8, 5}));
  // A produced glyph is not offered again: 1 -> 1 1 does not grow forever.
  Lookup multiple;
  multiple.tableKind = kGsub;
  multiple.type = 12;
  auto split = std::make_unique<LsMultiple>();
  split->coverage.glyphs = f.g.ids({1});
  split->sequences = {f.g.ids({1, 1})};
  multiple.addSubtable(std::move(split));
  multiple.doSubstitution(f.g.ids({1, 2, 1}), out, f.lookups, 0);
  EXPECT_EQ(out, f.g.ids({1, 1, 2, 1, 1}));
}

TEST(GlyphRun, PositioningStopsAtTheFirstSubtableThatApplies) {
  RunFont f;
  Lookup lookup;
  lookup.tableKind = kGpos;
  lookup.type = 2;
  auto pairs = std::make_unique<LpPair>();
  pairs->setKerning({{f.g.id(1), {{f.g.id(2), -50}}}});
  lookup.addSubtable(std::move(pairs));
  auto later = std::make_unique<LpPair>();
  later->setKerning({{f.g.id(1), {{f.g.id(2), -7}}}, {f.g.id(2), {{f.g.id(3), -20}}}});
  lookup.addSubtable(std::move(later));
  std::vector<GlyphPosition> positions;
  lookup.doPositioning(f.g.ids({1, 2, 3, 1}), positions, f.lookups, 0);
  ASSERT_EQ(positions.size(), 4u);
  EXPECT_EQ(positions[0].values[3], -50);  // the first subtable's pair only
  EXPECT_EQ(positions[1].values[3], -20);  // the second glyph starts its own pair
  EXPECT_EQ(positions[2].values[3], 0);
  EXPECT_EQ(positions[3].values[3], 0);

  // A single adjustment lets the next subtable see the glyph too.
  Lookup single;
  single.tableKind = kGpos;
  single.type = 1;
  for (int value : {10, 5}) {
    auto adjust = std::make_unique<LpSingle>();
    adjust->coverage.glyphs = f.g.ids({4});
    adjust->values.resize(1);
    adjust->values[0].xAdvance = static_cast<std::int16_t>(value);
    single.addSubtable(std::move(adjust));
  }
  positions.clear();
  single.doPositioning(f.g.ids({4, 0, 4}), positions, f.lookups, kIsolated);
  EXPECT_EQ(positions[0].values[3], 15);
  EXPECT_EQ(positions[1].values[3], 0);
  EXPECT_EQ(positions[2].values[3], 15);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
