#pragma once

#include <cstddef>

namespace ot_layout {

// Entries (glyph ids, rules, pairs, sets) that reading one binary layout
// table may create. Offsets in these tables may all point at the same
// bytes, so a few kilobytes can describe billions of entries when every
// offset is followed: readers charge what they create, and the reading
// stops with ot::Exception::kBudgetExceeded once the table's budget (a
// ku::InputBudget of the table's bytes) is spent. Charges made while no budget is open (the feature compiler, tests
// that read one subtable) cost nothing.
class ReadBudget {
public:
  // Opens the budget of a table of `tableBytes` bytes on this thread for
  // the lifetime of the object; an open budget stays the one in force.
  explicit ReadBudget(std::size_t tableBytes);
  ~ReadBudget();
  ReadBudget(const ReadBudget&) = delete;
  ReadBudget& operator=(const ReadBudget&) = delete;

  // Counts `entries` against the open budget.
  static void charge(std::size_t entries);
  // What the open budget allows and has used (0 and 0 without one).
  static std::size_t allowed();
  static std::size_t used();

private:
  bool owner_ = false;
};

}  // namespace ot_layout
