#include "layout/readbudget.h"

#include "otcore/exception.h"
#include "otcore/limits.h"

namespace ot_layout {

namespace {

struct Open {
  bool active = false;
  std::size_t allowed = 0;
  std::size_t used = 0;
};

thread_local Open open;

}  // namespace

ReadBudget::ReadBudget(std::size_t tableBytes) {
  if (open.active) return;
  owner_ = true;
  open.active = true;
  open.used = 0;
  open.allowed = ot::kLayoutReadEntriesFloor + ot::kLayoutReadEntriesPerByte * tableBytes;
}

ReadBudget::~ReadBudget() {
  if (owner_) open = Open{};
}

void ReadBudget::charge(std::size_t entries) {
  if (!open.active) return;
  open.used += entries;
  if (open.used > open.allowed) throw ot::Exception(ot::Exception::kBudgetExceeded);
}

std::size_t ReadBudget::allowed() { return open.allowed; }
std::size_t ReadBudget::used() { return open.used; }

}  // namespace ot_layout
