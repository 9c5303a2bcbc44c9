#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ku {

// A vector of ints kept in the order of a virtual three-way comparison.
class SortedArray : public std::vector<int> {
 public:
  virtual ~SortedArray() = default;
  virtual int _compare(const int& a, const int& b) const;

  // Binary search of key in positions lo..hi (hi < 0: the size). True with
  // pos at an equal element, else false with pos at the insertion point.
  bool find(const int& key, int lo, int hi, int& pos) const;
  // Inserts value at its sorted position, before an equal element the search
  // lands on.
  void insert(const int& value);
};

// One filed instruction of the sorter.
struct Instruction {
  std::int32_t value = 0;        // the caller's identifier
  std::int32_t key = 0;          // 0 places its point, 1 adjusts a placed one
  std::int32_t dependency1 = -1;  // a list to output first, or -1
  std::int32_t dependency2 = -1;
  std::int32_t state = 0;        // 0 waiting, 1 dependencies followed, 2 output
};

// Indexes into the sorter's instruction vector, ordered by key.
class InstructionList : public SortedArray {
 public:
  explicit InstructionList(const std::vector<Instruction>* instructions) : instructions_(instructions) {}
  int _compare(const int& a, const int& b) const override;
  bool visited = false;

 private:
  const std::vector<Instruction>* instructions_;
};

// Orders instructions so that every list comes out after the lists its
// instructions depend on; reports cycles through outLoop.
class ttInstructionSorter {
 public:
  explicit ttInstructionSorter(int listCount);
  // Empties the sorter for a new round of `listCount` lists. The lists keep
  // their room: a glyph's two passes and the next glyph's reuse them.
  void reset(int listCount);
  virtual ~ttInstructionSorter() = default;
  ttInstructionSorter(const ttInstructionSorter&) = delete;
  ttInstructionSorter& operator=(const ttInstructionSorter&) = delete;

  // An adjusting instruction (key 1) in `list`.
  void addInstruction(int value, int list);
  // A placing instruction (key 0) that depends on one or two other lists.
  void addInstruction(int value, int list, int dependency);
  void addInstruction(int value, int list, int dependency1, int dependency2);

  // Outputs one list after its dependencies (depth first, without recursion).
  void outputList(int list);
  // outputList of every list in index order.
  void output();

  int listCount() const { return listCount_; }
  const InstructionList& list(int i) const { return lists_[i]; }
  const std::vector<Instruction>& instructions() const { return instructions_; }

 protected:
  virtual void outLoop(int list);
  virtual void outInstruction(const Instruction& instruction);

 private:
  void file(const Instruction& instruction, int list);

  // One list being output: the position of the next of its instructions to
  // look at, which of that instruction's two dependencies comes next
  // (0 or 1), and the instruction whose state is 1 while a child runs (-1:
  // none).
  struct Frame {
    int list;
    std::size_t index;
    int dependency;
    int pending;
  };

  std::vector<Instruction> instructions_;
  // The first listCount_ lists are in use; the others are empty.
  std::vector<InstructionList> lists_;
  int listCount_ = 0;
  // outputList's stack, kept for its storage: most lists are output alone.
  std::vector<Frame> stack_;
};

}  // namespace ku
