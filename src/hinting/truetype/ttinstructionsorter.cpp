#include "hinting/truetype/ttinstructionsorter.h"

#include <algorithm>
#include <stdexcept>

namespace ku {

int SortedArray::_compare(const int&, const int&) const { return 0; }

bool SortedArray::find(const int& key, int lo, int hi, int& pos) const {
  if (hi < 0) hi = static_cast<int>(size());
  if (empty()) {
    pos = 0;
    return false;
  }
  int mid = 0;
  int rc = 0;
  for (;;) {
    mid = (lo + hi) / 2;
    rc = _compare(key, at(static_cast<std::size_t>(mid)));
    if (rc == 0) {
      pos = mid;
      return true;
    }
    if (rc > 0) {
      if (mid == hi) break;
      lo = mid + 1;
    } else {
      if (mid == lo) break;
      hi = mid - 1;
    }
  }
  pos = rc > 0 ? mid + 1 : mid;
  return false;
}

void SortedArray::insert(const int& value) {
  if (capacity() - size() <= 15) reserve(capacity() + 16);
  if (empty()) {
    push_back(value);
    return;
  }
  int pos = 0;
  find(value, 0, static_cast<int>(size()) - 1, pos);
  if (pos >= static_cast<int>(size()))
    push_back(value);
  else
    std::vector<int>::insert(begin() + pos, value);
}

int InstructionList::_compare(const int& a, const int& b) const {
  return instructions_->at(static_cast<std::size_t>(a)).key - instructions_->at(static_cast<std::size_t>(b)).key;
}

ttInstructionSorter::ttInstructionSorter(int listCount) {
  instructions_.reserve(100);
  reset(listCount);
}

void ttInstructionSorter::reset(int listCount) {
  instructions_.clear();
  for (int i = 0; i < listCount_; ++i) {
    lists_[static_cast<std::size_t>(i)].clear();
    lists_[static_cast<std::size_t>(i)].visited = false;
  }
  listCount_ = std::max(listCount, 0);
  if (lists_.size() < static_cast<std::size_t>(listCount_)) {
    lists_.reserve(static_cast<std::size_t>(listCount_));
    while (lists_.size() < static_cast<std::size_t>(listCount_)) lists_.emplace_back(&instructions_);
  }
}

void ttInstructionSorter::file(const Instruction& instruction, int list) {
  if (list < 0 || list >= listCount()) return;
  instructions_.push_back(instruction);
  lists_[list].insert(static_cast<int>(instructions_.size()) - 1);
}

void ttInstructionSorter::addInstruction(int value, int list) { file({value, 1, list, -1, 0}, list); }

void ttInstructionSorter::addInstruction(int value, int list, int dependency) {
  file({value, 0, dependency, -1, 0}, list);
}

void ttInstructionSorter::addInstruction(int value, int list, int dependency1, int dependency2) {
  file({value, 0, dependency1, dependency2, 0}, list);
}

// Depth first like a recursive walk, but with an explicit stack so a long
// chain of dependencies cannot overflow the call stack. A frame stands for
// one list: the position of the next of its instructions to look at and
// which of that instruction's two dependencies comes next.
void ttInstructionSorter::outputList(int start) {
  auto valid = [this](int l) { return l >= 0 && l < listCount(); };
  if (!valid(start)) return;

  std::vector<Frame>& stack = stack_;
  stack.clear();
  // Entering a list: the checks of the recursive form's first three steps.
  auto enter = [&](int l) {
    InstructionList& list = lists_[l];
    if (list.empty()) return;
    if (list.visited) {
      outLoop(l);
      return;
    }
    list.visited = true;
    stack.push_back({l, 0, 0, -1});
  };
  enter(start);
  while (!stack.empty()) {
    Frame& f = stack.back();
    InstructionList& list = lists_[f.list];
    if (f.pending >= 0) {
      instructions_[f.pending].state = 0;
      f.pending = -1;
    }
    if (f.index < list.size()) {
      int ii = list[f.index];
      Instruction& in = instructions_[ii];
      int dep = f.dependency == 0 ? in.dependency1 : in.dependency2;
      if (++f.dependency == 2) {
        f.dependency = 0;
        ++f.index;
      }
      if (dep != -1 && dep != f.list && in.state == 0 && valid(dep)) {
        in.state = 1;
        f.pending = ii;
        enter(dep);  // may push; f is not used after this
      }
      continue;
    }
    int l = f.list;
    stack.pop_back();
    // Copy: outInstruction may be overridden by code that does not touch the
    // lists, but the list is emptied right after anyway.
    InstructionList& done = lists_[l];
    for (int ii : done) {
      Instruction& in = instructions_[ii];
      if (in.state == 0) {
        in.state = 2;
        outInstruction(in);
      }
    }
    done.clear();
  }
}

void ttInstructionSorter::output() {
  // A list without instructions outputs nothing; most of a glyph's points
  // have none.
  for (int i = 0; i < listCount(); ++i)
    if (!lists_[i].empty()) outputList(i);
}

void ttInstructionSorter::outLoop(int) {}
void ttInstructionSorter::outInstruction(const Instruction&) {}

}  // namespace ku
