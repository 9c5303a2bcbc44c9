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

bool KerningMap::settleAdded(std::size_t start, bool replace) {
  const auto first = pairs_.begin() + static_cast<std::ptrdiff_t>(start);
  if (!std::is_sorted(first, pairs_.end(), byGlyphs)) {
    // Sorting where the pairs are takes no room beside them; it keeps the
    // order of equal pairs only by chance, hence the check for repeats.
    std::sort(first, pairs_.end(), byGlyphs);
    if (std::adjacent_find(first, pairs_.end(), [](const Pair& a, const Pair& b) { return key(a) == key(b); }) !=
        pairs_.end())
      return false;
  } else {
    pairs_.erase(dropRepeats(first, pairs_.end(), replace), pairs_.end());
  }
  mergeFrom(start, replace);
  return true;
}

void KerningMap::addStably(std::vector<Pair> run, bool replace) {
  std::stable_sort(run.begin(), run.end(), byGlyphs);
  run.erase(dropRepeats(run.begin(), run.end(), replace), run.end());
  const std::size_t start = pairs_.size();
  pairs_.insert(pairs_.end(), run.begin(), run.end());
  mergeFrom(start, replace);
}

void KerningMap::mergeFrom(std::size_t start, bool replace) {
  if (start == 0 || start == pairs_.size()) return;
  const auto middle = pairs_.begin() + static_cast<std::ptrdiff_t>(start);
  // Pairs added after all those there: the common case of one source.
  if (key(*std::prev(middle)) < key(*middle)) return;
  // A stable merge puts a pair that was there before the added one with
  // the same glyphs.
  std::inplace_merge(pairs_.begin(), middle, pairs_.end(), byGlyphs);
  pairs_.erase(dropRepeats(pairs_.begin(), pairs_.end(), replace), pairs_.end());
}

}  // namespace ku
