/*
 * Turns an input's size into an allowance that saturates instead of wrapping, grants or refuses
 * charges against it, and reports the refused names in one line.
 */
#include "model/inputbudget.h"

#include <algorithm>

#include "model/limits.h"
#include "model/programlog.h"

namespace ku {

namespace {

std::uint64_t timesSaturated(std::uint64_t bytes, std::uint64_t factor) {
  // Dividing first detects overflow before the product could wrap; factor must not be 0.
  return bytes > UINT64_MAX / factor ? UINT64_MAX : bytes * factor;
}

}  // namespace

std::uint64_t InputBudget::allowed() const {
  const std::uint64_t perByte = timesSaturated(inputBytes_, kInputEntriesPerByte);
  return perByte > UINT64_MAX - kInputEntriesFloor ? UINT64_MAX : kInputEntriesFloor + perByte;
}

std::uint64_t InputBudget::repeatBytes(std::uint64_t inputBytes) {
  return std::max(kRepeatBytesFloor, timesSaturated(inputBytes, kRepeatBytesPerSourceByte));
}

bool InputBudget::charge(std::uint64_t entries, const std::string& what) {
  // Comparing with left() avoids a sum that could wrap, and keeps spent_ within allowed() so
  // left() cannot underflow. After a refusal, a smaller charge may still fit.
  if (entries <= left()) {
    spent_ += entries;
    return true;
  }
  if (std::find(leftOut_.begin(), leftOut_.end(), what) == leftOut_.end()) leftOut_.push_back(what);
  return false;
}

void InputBudget::log(const std::string& road) const {
  if (leftOut_.empty()) return;
  std::string line = road + ": left out past the " + std::to_string(allowed()) + " entries the input's " +
                     std::to_string(inputBytes_) + " bytes allow: ";
  for (std::size_t i = 0; i < leftOut_.size(); ++i) line += (i ? ", " : "") + leftOut_[i];
  logLine(line);
}

}  // namespace ku
