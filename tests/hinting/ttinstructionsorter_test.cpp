#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hinting/truetype/ttinstructionsorter.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Records what the sorter reports.
class RecordingSorter : public ku::ttInstructionSorter {
 public:
  using ku::ttInstructionSorter::ttInstructionSorter;
  std::vector<int> out;
  std::vector<int> loops;

 protected:
  void outLoop(int list) override { loops.push_back(list); }
  void outInstruction(const ku::Instruction& i) override { out.push_back(i.value); }
};

std::vector<int> values(const ku::ttInstructionSorter& s, int list) {
  std::vector<int> v;
  for (int i : s.list(list)) v.push_back(s.instructions()[i].value);
  return v;
}

TEST(InstructionSorter, InsertOrderFollowsTheSearchPath) {
  RecordingSorter s(3);
  s.addInstruction(1, 0, 1);  // a
  s.addInstruction(2, 0, 1);  // b
  EXPECT_EQ(values(s, 0), (std::vector<int>{2, 1}));
  s.addInstruction(3, 0, 1);  // c
  EXPECT_EQ(values(s, 0), (std::vector<int>{3, 2, 1}));
  s.addInstruction(4, 0, 1);  // d
  EXPECT_EQ(values(s, 0), (std::vector<int>{3, 4, 2, 1}));
  // An adjusting instruction goes behind the placing ones.
  s.addInstruction(5, 0);
  EXPECT_EQ(values(s, 0).back(), 5);
  // A placing one lands before the placing element of [key 0, key 1].
  s.addInstruction(6, 1, 2);
  s.addInstruction(7, 1);
  s.addInstruction(8, 1, 2);
  EXPECT_EQ(values(s, 1), (std::vector<int>{8, 6, 7}));
}

TEST(InstructionSorter, FindOnEmptyAndOutOfRange) {
  ku::SortedArray a;
  int pos = -1;
  EXPECT_FALSE(a.find(5, 0, -1, pos));
  EXPECT_EQ(pos, 0);
  std::vector<ku::Instruction> none;
  ku::InstructionList bad(&none);
  EXPECT_THROW(bad._compare(0, 1), std::out_of_range);
}

TEST(InstructionSorter, DependenciesComeFirst) {
  RecordingSorter s(3);
  s.addInstruction(10, 0, 1);
  s.addInstruction(11, 1, 2);
  s.addInstruction(12, 2, 2);  // depends on its own list: no recursion
  s.outputList(0);
  EXPECT_EQ(s.out, (std::vector<int>{12, 11, 10}));
  EXPECT_TRUE(s.loops.empty());
}

TEST(InstructionSorter, MutualDependencyIsALoop) {
  RecordingSorter s(2);
  s.addInstruction(20, 0, 1);
  s.addInstruction(21, 1, 0);
  s.output();
  EXPECT_EQ(s.loops, (std::vector<int>{0}));
  EXPECT_EQ(s.out, (std::vector<int>{21, 20}));
}

TEST(InstructionSorter, EmptySorterReportsNothing) {
  RecordingSorter s(4);
  s.output();
  EXPECT_TRUE(s.out.empty());
  EXPECT_TRUE(s.loops.empty());
}

TEST(InstructionSorter, LongChainNeedsNoDeepRecursion) {
  const int n = 200000;
  RecordingSorter s(n);
  for (int i = 0; i < n - 1; ++i) s.addInstruction(i, i, i + 1);
  s.addInstruction(n - 1, n - 1);
  s.output();
  ASSERT_EQ(static_cast<int>(s.out.size()), n);
  EXPECT_EQ(s.out.front(), n - 1);
  EXPECT_EQ(s.out.back(), 0);
}

TEST(InstructionSorter, TwoDependenciesInOrder) {
  RecordingSorter s(4);
  s.addInstruction(30, 0, 2, 1);
  s.addInstruction(31, 1, 3);
  s.addInstruction(32, 2, 3);
  s.addInstruction(33, 3);
  s.output();
  EXPECT_EQ(s.out, (std::vector<int>{33, 32, 31, 30}));
}

TEST(InstructionSorter, AResetSorterSortsAsAFreshOne) {
  // Seeded rounds of random instructions (loops, out-of-range lists and
  // lists left unfinished by a single outputList among them), more lists
  // and fewer in turn: one sorter reset for each round reports what a new
  // sorter reports.
  std::mt19937 random(11);
  RecordingSorter reused(0);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int lists = static_cast<int>(random() % (round % 2 ? 6 : 40));
    const int count = static_cast<int>(random() % 60);
    RecordingSorter fresh(lists);
    reused.reset(lists);
    reused.out.clear();
    reused.loops.clear();
    for (int k = 0; k < count; ++k) {
      const int list = static_cast<int>(random() % (lists + 2)) - 1;
      const int a = static_cast<int>(random() % (lists + 2)) - 1, b = static_cast<int>(random() % (lists + 2)) - 1;
      switch (random() % 3) {
        case 0:
          fresh.addInstruction(k, list);
          reused.addInstruction(k, list);
          break;
        case 1:
          fresh.addInstruction(k, list, a);
          reused.addInstruction(k, list, a);
          break;
        default:
          fresh.addInstruction(k, list, a, b);
          reused.addInstruction(k, list, a, b);
          break;
      }
    }
    if (round % 3 == 0 && lists > 0) {
      fresh.outputList(0);
      reused.outputList(0);
    } else {
      fresh.output();
      reused.output();
    }
    EXPECT_EQ(reused.listCount(), fresh.listCount());
    EXPECT_EQ(reused.out, fresh.out);
    EXPECT_EQ(reused.loops, fresh.loops);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
