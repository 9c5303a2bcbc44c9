#include "model/namehandle.h"

#include <deque>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace ku {

namespace {

// Texts other than plain numbers, by handle - 1. Never emptied: handles
// stay valid for the whole run, and distinct node and hint names are few
// next to the nodes that carry them.
struct NameTable {
  std::shared_mutex mutex;
  std::deque<std::string> texts;  // a deque keeps the texts (and the views below) in place
  std::unordered_map<std::string_view, std::uint32_t> handles;
};

NameTable& nameTable() {
  // Never destroyed: worker threads may still read names while the
  // program ends.
  static NameTable* const table = new NameTable;
  return *table;
}

// The number `text` stands for when it is a number's own decimal text
// within kMaxNumber.
std::optional<std::uint32_t> plainNumber(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > NameHandle::kMaxNumber) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

NameHandle::NameHandle(std::string_view text) {
  if (text.empty()) return;
  if (const auto n = plainNumber(text)) {
    bits_ = kNumberTag | *n;
    return;
  }
  NameTable& table = nameTable();
  {
    std::shared_lock lock(table.mutex);
    if (const auto it = table.handles.find(text); it != table.handles.end()) {
      bits_ = it->second;
      return;
    }
  }
  std::unique_lock lock(table.mutex);
  if (const auto it = table.handles.find(text); it != table.handles.end()) {
    bits_ = it->second;
    return;
  }
  if (table.texts.size() >= kMaxNumber) throw std::length_error("too many distinct names");
  const std::string& stored = table.texts.emplace_back(text);
  bits_ = static_cast<std::uint32_t>(table.texts.size());
  table.handles.emplace(stored, bits_);
}

std::optional<NameHandle> NameHandle::find(std::string_view text) {
  if (text.empty()) return NameHandle();
  if (const auto n = plainNumber(text)) return number(*n);
  NameTable& table = nameTable();
  std::shared_lock lock(table.mutex);
  const auto it = table.handles.find(text);
  if (it == table.handles.end()) return std::nullopt;
  return NameHandle(it->second);
}

std::string NameHandle::str() const {
  if (bits_ == 0) return std::string();
  if (bits_ & kNumberTag) return std::to_string(bits_ & ~kNumberTag);
  NameTable& table = nameTable();
  std::shared_lock lock(table.mutex);
  return table.texts[bits_ - 1];
}

std::ostream& operator<<(std::ostream& out, const NameHandle& name) { return out << name.str(); }

}  // namespace ku
