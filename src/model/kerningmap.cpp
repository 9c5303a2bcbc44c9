#include "model/kerningmap.h"

#include <iterator>

namespace ku {

namespace {

std::uint64_t key(const KerningMap::Pair& pair) { return (std::uint64_t{pair.left} << 32) | pair.right; }

bool byGlyphs(const KerningMap::Pair& a, const KerningMap::Pair& b) { return key(a) < key(b); }

// Of ordered pairs, keeps one of each run with the same glyphs: the last
// with `replace`, else the first. Returns the new end.
std::vector<KerningMap::Pair>::iterator dropRepeats(std::vector<KerningMap::Pair>::iterator first,
                                                    std::vector<KerningMap::Pair>::iterator last, bool replace) {
  if (first == last) return last;
  auto kept = first;
  for (auto it = std::next(first); it != last; ++it) {
    if (key(*it) == key(*kept)) {
      if (replace) kept->value = it->value;
    } else if (++kept != it) {
      *kept = *it;
    }
  }
  return std::next(kept);
}

}  // namespace

KerningMap::KerningMap(std::initializer_list<Row> rows) {
  for (const Row& row : rows)
    for (const auto& [right, value] : row.second) insert(row.first, right, value, false);
}

std::optional<double> KerningMap::find(std::uint32_t left, std::uint32_t right) const {
  const Pair probe{left, right, 0};
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), probe, byGlyphs);
  if (it == pairs_.end() || key(*it) != key(probe)) return std::nullopt;
  return it->value;
}

void KerningMap::insert(std::uint32_t left, std::uint32_t right, double value, bool replace) {
  const Pair pair{left, right, value};
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), pair, byGlyphs);
  if (it == pairs_.end() || key(*it) != key(pair))
    pairs_.insert(it, pair);
  else if (replace)
    it->value = value;
}

bool KerningMap::erase(std::uint32_t left, std::uint32_t right) {
  const Pair probe{left, right, 0};
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), probe, byGlyphs);
  if (it == pairs_.end() || key(*it) != key(probe)) return false;
  pairs_.erase(it);
  return true;
}

KerningMap::Batch::Batch(KerningMap& map, bool replace) : map_(map), replace_(replace) {
  if (!map.pairs_.empty()) starts_.push_back(0);
}

void KerningMap::Batch::reserve(std::size_t count) {
  std::vector<Pair>& pairs = map_.pairs_;
  const std::size_t needed = pairs.size() + count;
  if (needed <= pairs.capacity()) return;
  // Half as much again at least: runs of known sizes, one after another,
  // would otherwise copy the array for each.
  pairs.reserve(std::max(needed, pairs.capacity() + pairs.capacity() / 2));
}

bool KerningMap::Batch::settleRun(std::size_t start) {
  std::vector<Pair>& pairs = map_.pairs_;
  const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(start);
  if (std::is_sorted(first, pairs.end(), byGlyphs)) {
    pairs.erase(dropRepeats(first, pairs.end(), replace_), pairs.end());
    return true;
  }
  // Sorting where the pairs are takes no room beside them; it keeps the
  // order of equal pairs only by chance, hence the check for repeats.
  std::sort(first, pairs.end(), byGlyphs);
  return std::adjacent_find(first, pairs.end(), [](const Pair& a, const Pair& b) { return key(a) == key(b); }) ==
         pairs.end();
}

void KerningMap::Batch::addStably(std::vector<Pair> run) {
  std::stable_sort(run.begin(), run.end(), byGlyphs);
  run.erase(dropRepeats(run.begin(), run.end(), replace_), run.end());
  map_.pairs_.insert(map_.pairs_.end(), run.begin(), run.end());
}

void KerningMap::Batch::pushRun(std::size_t start) {
  const std::size_t end = map_.pairs_.size();
  if (start == end) return;
  starts_.push_back(start);
  while (starts_.size() >= 2) {
    const std::size_t last = starts_.back(), before = starts_[starts_.size() - 2];
    if (last - before > 2 * (map_.pairs_.size() - last)) break;
    mergeLast();
  }
}

void KerningMap::Batch::mergeLast() {
  std::vector<Pair>& pairs = map_.pairs_;
  const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(starts_[starts_.size() - 2]);
  const auto middle = pairs.begin() + static_cast<std::ptrdiff_t>(starts_.back());
  starts_.pop_back();
  // A run after all the pairs before it (the common case of one source).
  if (key(*std::prev(middle)) < key(*middle)) return;
  // A stable merge puts the earlier run's pair first among equal glyphs.
  std::inplace_merge(first, middle, pairs.end(), byGlyphs);
  pairs.erase(dropRepeats(first, pairs.end(), replace_), pairs.end());
}

void KerningMap::Batch::finish() {
  while (starts_.size() >= 2) mergeLast();
}

}  // namespace ku
