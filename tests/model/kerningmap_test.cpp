#include "model/kerningmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

using Pair = ku::KerningMap::Pair;
using Pairs = std::vector<Pair>;

Pairs listed(const ku::KerningMap& map) { return Pairs(map.begin(), map.end()); }

// Adds `pairs` in one bulk add; returns how often the fill ran.
int addAll(ku::KerningMap& map, const Pairs& pairs, bool replace) {
  int runs = 0;
  map.add(replace, [&](auto&& emit) {
    ++runs;
    for (const Pair& p : pairs) emit(p.left, p.right, p.value);
  });
  return runs;
}

// Which value counts for repeated glyphs, ordered or not, alone or against
// pairs already there; the result is always ordered by left, then right.
TEST(KerningMap, BulkAddKeepsFirstOrLastValueInGlyphOrder) {
  struct Case {
    std::string name;
    ku::KerningMap before;
    Pairs added;
    bool replace;
    Pairs expected;
  };
  const Case cases[] = {
      {"unordered, no repeats", {}, {{2, 1, -5}, {1, 9, -7}, {1, 3, 4}}, false, {{1, 3, 4}, {1, 9, -7}, {2, 1, -5}}},
      {"ordered repeats, first counts", {}, {{1, 2, -1}, {1, 2, -2}, {1, 3, -3}}, false, {{1, 2, -1}, {1, 3, -3}}},
      {"ordered repeats, last counts", {}, {{1, 2, -1}, {1, 2, -2}, {1, 3, -3}}, true, {{1, 2, -2}, {1, 3, -3}}},
      // Sorting where the pairs are loses the order of equal pairs: these
      // are collected again and sorted stably.
      {"unordered repeats, first counts", {}, {{5, 5, 1}, {1, 1, 2}, {5, 5, 3}, {1, 1, 4}, {3, 3, 5}},
       false, {{1, 1, 2}, {3, 3, 5}, {5, 5, 1}}},
      {"unordered repeats, last counts", {}, {{5, 5, 1}, {1, 1, 2}, {5, 5, 3}, {1, 1, 4}, {3, 3, 5}},
       true, {{1, 1, 4}, {3, 3, 5}, {5, 5, 3}}},
      {"after those there", {{1, {{1, 1}}}}, {{2, 1, -1}, {2, 2, -2}}, false, {{1, 1, 1}, {2, 1, -1}, {2, 2, -2}}},
      {"between those there, theirs kept", {{1, {{1, 1}, {5, 5}}}, {4, {{1, 6}}}},
       {{4, 1, -6}, {1, 3, -3}, {1, 5, -5}, {9, 9, -9}}, false, {{1, 1, 1}, {1, 3, -3}, {1, 5, 5}, {4, 1, 6}, {9, 9, -9}}},
      {"between those there, replaced", {{1, {{1, 1}, {5, 5}}}, {4, {{1, 6}}}},
       {{4, 1, -6}, {1, 3, -3}, {1, 5, -5}, {9, 9, -9}}, true, {{1, 1, 1}, {1, 3, -3}, {1, 5, -5}, {4, 1, -6}, {9, 9, -9}}},
      // Left ids past 16 bits order before right ids do.
      {"wide ids", {}, {{0x10000, 1, 1}, {1, 0x10000, 2}, {0xFFFFFFFF, 0, 3}}, false,
       {{1, 0x10000, 2}, {0x10000, 1, 1}, {0xFFFFFFFF, 0, 3}}},
      {"nothing added", {{1, {{2, 3}}}}, {}, false, {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::KerningMap map = c.before;
    addAll(map, c.added, c.replace);
    EXPECT_EQ(listed(map), c.expected);
    EXPECT_EQ(map.size(), c.expected.size());
  }
}

// Batches of random runs (ordered or not, of any lengths, with repeats,
// against pairs already there) end as a tree of trees of the same pairs
// would, whichever runs the batch merges early.
TEST(KerningMap, BatchesOfRunsMatchATreeOfTrees) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ku::KerningMap map;
    std::map<std::uint32_t, std::map<std::uint32_t, double>> tree;
    for (int batchNumber = 0; batchNumber < 3; ++batchNumber) {
      const bool replace = random() % 2;
      ku::KerningMap::Batch batch(map, replace);
      for (int run = 0, runs = 1 + random() % 8; run < runs; ++run) {
        Pairs added(random() % (run % 3 == 0 ? 60 : 8));
        const std::uint32_t glyphs = 2 + random() % 8;
        for (Pair& p : added) p = Pair{static_cast<std::uint32_t>(random() % glyphs),
                                       static_cast<std::uint32_t>(random() % glyphs), static_cast<double>(random() % 100)};
        if (random() % 2) std::stable_sort(added.begin(), added.end(), [](const Pair& a, const Pair& b) {
            return std::pair(a.left, a.right) < std::pair(b.left, b.right);
          });
        if (random() % 2) batch.reserve(added.size());
        batch.add([&](auto&& emit) {
          for (const Pair& p : added) emit(p.left, p.right, p.value);
        });
        for (const Pair& p : added) {
          if (replace)
            tree[p.left][p.right] = p.value;
          else
            tree[p.left].emplace(p.right, p.value);
        }
      }
    }
    Pairs expected;
    for (const auto& [left, row] : tree)
      for (const auto& [right, value] : row) expected.push_back(Pair{left, right, value});
    ASSERT_EQ(listed(map), expected);
  }
}

// Pairs that come unordered without repeats are sorted where they are: the
// fill runs once.
TEST(KerningMap, UnorderedPairsWithoutRepeatsAreNotCollectedTwice) {
  ku::KerningMap map;
  EXPECT_EQ(addAll(map, {{3, 1, 1}, {1, 1, 2}, {2, 1, 3}}, false), 1);
  EXPECT_EQ(addAll(map, {{5, 1, 1}, {4, 1, 2}, {5, 1, 3}}, false), 2);
  EXPECT_EQ(map.size(), 5u);
}

// A run that fails leaves nothing of itself; the runs before it stay.
TEST(KerningMap, FailedFillLeavesThePairsAsTheyWere) {
  ku::KerningMap map{{1, {{2, -10}}}};
  auto failing = [](auto&& emit) {
    emit(0, 0, 1);
    emit(7, 7, 1);
    throw std::runtime_error("damaged");
  };
  EXPECT_THROW(map.add(false, failing), std::runtime_error);
  EXPECT_EQ(map, (ku::KerningMap{{1, {{2, -10}}}}));
  try {
    ku::KerningMap::Batch batch(map, false);
    batch.add([](auto&& emit) { emit(0, 5, 3); });
    batch.add(failing);
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(map, (ku::KerningMap{{0, {{5, 3}}}, {1, {{2, -10}}}}));
}

TEST(KerningMap, SinglePairs) {
  ku::KerningMap map;
  map.insert(2, 1, -10, false);
  map.insert(2, 1, -20, false);  // kept: not replacing
  map.insert(1, 7, 5, false);
  EXPECT_EQ(map.find(2, 1), -10);
  map.set(2, 1, -30);
  EXPECT_EQ(map.find(2, 1), -30);
  EXPECT_EQ(map.find(1, 2), std::nullopt);
  EXPECT_EQ(listed(map), (Pairs{{1, 7, 5}, {2, 1, -30}}));
  EXPECT_TRUE(map.erase(1, 7));
  EXPECT_FALSE(map.erase(1, 7));
  map.set(3, 3, 0);
  map.eraseIf([](const Pair& p) { return p.value == 0; });
  EXPECT_EQ(listed(map), (Pairs{{2, 1, -30}}));
  map.clear();
  EXPECT_TRUE(map.empty());
}

// Two class tables after a glyph pair: a pair's value is its glyph pair's,
// else the first table's to kern it; a class pair without a value lets the
// next table kern. The walk lists each pair once, in glyph order, and a
// right class 0 stands for the glyphs the table lists under it.
std::shared_ptr<const ku::KerningClasses> classes(std::vector<ku::KerningClasses::Member> left,
                                                  std::vector<ku::KerningClasses::Member> right,
                                                  std::vector<ku::KerningClasses::Cell> cells) {
  return std::make_shared<const ku::KerningClasses>(std::move(left), std::move(right), std::move(cells));
}

ku::KerningMap twoTables() {
  ku::KerningMap map{{1, {{10, -5}}}};
  ku::KerningMap::Batch batch(map, false);
  batch.addClasses(classes({{3, 2}, {1, 1}, {2, 1}}, {{10, 1}, {11, 1}, {12, 2}, {14, 0}},
                           {{1, 1, -40}, {2, 2, -70}, {2, 0, -3}, {1, 2, 0}}));
  batch.addClasses(classes({{1, 1}}, {{12, 1}, {13, 1}}, {{1, 1, -90}}));
  return map;
}

TEST(KerningMap, ClassTablesStayClassesAndAreWalkedAsGlyphPairs) {
  const ku::KerningMap map = twoTables();
  ASSERT_EQ(map.classTables().size(), 2u);
  EXPECT_EQ(map.glyphPairs(), (Pairs{{1, 10, -5}}));
  // 1 glyph pair; 2 x 2 + 1 x 1 + 1 x 1 of the first table, of which the
  // glyph pair (1, 10) gives its own value; 1 x 2 of the second: each pair
  // the walk lists counted once.
  EXPECT_EQ(map.size(), 8u);
  EXPECT_EQ(map.size(), listed(map).size());
  EXPECT_EQ(listed(map), (Pairs{{1, 10, -5}, {1, 11, -40}, {1, 12, -90}, {1, 13, -90}, {2, 10, -40}, {2, 11, -40},
                                {3, 12, -70}, {3, 14, -3}}));
  const std::pair<std::pair<std::uint32_t, std::uint32_t>, std::optional<double>> finds[] = {
      {{1, 10}, -5}, {{2, 10}, -40}, {{1, 12}, -90}, {{3, 14}, -3}, {{3, 10}, std::nullopt}, {{4, 10}, std::nullopt},
      {{1, 15}, std::nullopt}};
  for (const auto& [pair, value] : finds) {
    SCOPED_TRACE(std::to_string(pair.first) + " " + std::to_string(pair.second));
    EXPECT_EQ(map.find(pair.first, pair.second), value);
  }
  EXPECT_EQ(map, twoTables());
  EXPECT_EQ(map.unlisted(), 0u);
}

// Which entry gives a pair its value, case by case: a glyph pair over the
// classes, also one of value 0; the first table over a later one; a table
// without a value for the pair lets the next one kern, unless the left
// glyph's row is claimed (a subtable that covers it ends the lookup).
TEST(KerningMap, TheBestRankedEntryGivesAPairItsValue) {
  using Cells = std::vector<ku::KerningClasses::Cell>;
  const struct {
    const char* name;
    Pairs glyphPairs;
    Cells first, second;
    bool claimed;
    std::optional<double> value;
  } cases[] = {
      {"a glyph pair over the classes", {{1, 2, -5}}, {{1, 1, -10}}, {}, false, -5},
      {"a glyph pair of 0 cancels them", {{1, 2, 0}}, {{1, 1, -10}}, {}, false, 0},
      {"the first table over a later one", {}, {{1, 1, -10}}, {{1, 1, -30}}, false, -10},
      {"a class pair of 0 lets the next table kern", {}, {{1, 1, 0}}, {{1, 1, -30}}, false, -30},
      {"a claimed row gives the next table nothing", {}, {{1, 1, 0}}, {{1, 1, -30}}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ku::KerningMap map;
    {
      ku::KerningMap::Batch batch(map, false);
      ku::KerningRowClaims claims;
      batch.add([&](auto&& emit) {
        for (const Pair& p : c.glyphPairs) emit(p.left, p.right, p.value);
      });
      for (const Cells* cells : {&c.first, &c.second}) {
        std::vector<ku::KerningClasses::Member> left{{1, 1}};
        if (c.claimed) claims.claim(left);
        batch.addClasses(classes(left, {{2, 1}}, *cells));
      }
    }
    EXPECT_EQ(map.find(1, 2), c.value);
    EXPECT_EQ(listed(map), (c.value ? Pairs{{1, 2, *c.value}} : Pairs{}));
  }
}

// A walk lists class pairs up to the map's budget and no further; what it
// leaves out is counted.
TEST(KerningMap, WalkStopsAtTheListingBudget) {
  ku::KerningMap map = twoTables();
  map.setListBudget(3);
  EXPECT_EQ(listed(map), (Pairs{{1, 10, -5}, {1, 11, -40}, {1, 12, -90}, {1, 13, -90}}));
  EXPECT_EQ(map.unlisted(), 5u);
  // A table of every glyph against every glyph of 100 000 glyphs: ten
  // billion pairs, counted, never made.
  std::vector<ku::KerningClasses::Member> all;
  for (std::uint32_t g = 1; g <= 100000; ++g) all.emplace_back(g, 1);
  ku::KerningMap huge;
  ku::KerningMap::Batch(huge, false).addClasses(classes(all, all, {{1, 1, -50}}));
  EXPECT_EQ(huge.size(), 10000000000u);
  EXPECT_EQ(huge.find(99999, 7), -50);
  std::uint64_t walked = 0;
  for (const Pair& pair : huge) walked += pair.value == -50;
  EXPECT_EQ(walked, ku::kInputEntriesFloor);
}

// In one batch, glyph pairs after a class table do not change the pairs it
// kerns; a table equal to one there is not kept twice; leaving glyphs out
// leaves them out of both.
TEST(KerningMap, BatchOrderRepeatedTablesAndKeptGlyphs) {
  ku::KerningMap map;
  {
    ku::KerningMap::Batch batch(map, false);
    batch.addClasses(classes({{1, 1}}, {{2, 1}, {3, 1}}, {{1, 1, -10}}));
    batch.add([](auto&& emit) {
      emit(1, 2, -99);
      emit(1, 4, -20);
    });
    for (int i = 0; i < 200; ++i) batch.addClasses(classes({{1, 1}}, {{2, 1}, {3, 1}}, {{1, 1, -10}}));
  }
  EXPECT_EQ(map.classTables().size(), 1u);
  EXPECT_EQ(listed(map), (Pairs{{1, 2, -10}, {1, 3, -10}, {1, 4, -20}}));
  map.insert(1, 3, -30, false);
  EXPECT_EQ(map.find(1, 3), -10);
  map.set(1, 3, -30);
  EXPECT_EQ(map.find(1, 3), -30);
  map.keepGlyphs([](std::uint32_t glyph) { return glyph != 2; });
  EXPECT_EQ(listed(map), (Pairs{{1, 3, -30}, {1, 4, -20}}));
  map.keepGlyphs([](std::uint32_t glyph) { return glyph != 3; });
  EXPECT_TRUE(map.classTables().empty());
  EXPECT_EQ(listed(map), (Pairs{{1, 4, -20}}));
}

}}  // namespace KESTREL_UNITY_ID
