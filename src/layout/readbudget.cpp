/*
 * Limits how many layout entries a thread may read, by a budget made from the table's byte size.
 * The outermost `ReadBudget` opens it and closes it when destroyed; nested ones share it. Without
 * an open budget, charges pass uncounted.
 */
#include "layout/readbudget.h"

#include "model/inputbudget.h"
#include "otcore/exception.h"

namespace ot_layout {

namespace {

struct Open {
  bool active = false;
  ku::InputBudget budget;
};

thread_local Open open;

}  // namespace

ReadBudget::ReadBudget(std::size_t tableBytes) {
  if (open.active) return;
  owner_ = true;
  open.active = true;
  open.budget = ku::InputBudget(tableBytes);
}

ReadBudget::~ReadBudget() {
  if (owner_) open = Open{};
}

void ReadBudget::charge(std::size_t entries) {
  if (open.active && !open.budget.charge(entries, "layout entries"))
    throw ot::Exception(ot::Exception::kBudgetExceeded);
}

std::size_t ReadBudget::allowed() { return open.active ? open.budget.allowed() : 0; }
std::size_t ReadBudget::used() { return open.budget.spent(); }

}  // namespace ot_layout
