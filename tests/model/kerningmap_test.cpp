#include "model/kerningmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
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

}}  // namespace KESTREL_UNITY_ID
