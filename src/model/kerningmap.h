#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace ku {

// Kerning pairs keyed by process-wide layout glyph ids: left id, right id,
// value in font units. The ids stay meaningful only while the glyph names
// are registered with the layout's glyph-name registry.
//
// The pairs are one flat array ordered by left id, then right id, sixteen
// bytes a pair: a GPOS class table of a few kilobytes can stand for
// millions of glyph pairs (Junicode's stand for 3.4 million), which a tree
// of trees holds in three times the room. Every writer walks the pairs
// in that order, so that its output does not depend on how they came in.
class KerningMap {
 public:
  struct Pair {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    double value = 0;
    bool operator==(const Pair&) const = default;
  };
  using const_iterator = std::vector<Pair>::const_iterator;

  // A left glyph and its right glyphs with values, as tests and small
  // tables spell them out.
  using Row = std::pair<std::uint32_t, std::initializer_list<std::pair<std::uint32_t, double>>>;

  KerningMap() = default;
  KerningMap(std::initializer_list<Row> rows);

  const_iterator begin() const { return pairs_.begin(); }
  const_iterator end() const { return pairs_.end(); }
  // The number of pairs.
  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  void clear() { pairs_ = {}; }
  // Room for `count` pairs in all, so that a bulk add of a known size does
  // not grow the array step by step.
  void reserve(std::size_t count) { pairs_.reserve(count); }

  std::optional<double> find(std::uint32_t left, std::uint32_t right) const;
  // Sets the pair's value (adding the pair when missing).
  void set(std::uint32_t left, std::uint32_t right, double value) { insert(left, right, value, true); }
  // With `replace` the value is set; without, an existing pair is kept and
  // only a missing one is added. One pair at a time costs a move of the
  // pairs after it: many pairs go through add.
  void insert(std::uint32_t left, std::uint32_t right, double value, bool replace);
  // True when the pair was there.
  bool erase(std::uint32_t left, std::uint32_t right);
  template <typename Predicate>
  void eraseIf(Predicate&& drop) {
    std::erase_if(pairs_, drop);
  }

  // Adds the pairs that `fill(emit)` hands to emit(left, right, value), in
  // any order. Of pairs with the same glyphs, with `replace` the last one
  // added counts, without it the first (a pair already in the map before
  // those added). `fill` may be called a second time with another emit and
  // must then hand over the same pairs in the same order: pairs that come
  // unordered are sorted where they are, and only a run that repeats a pair
  // is collected again to be sorted stably.
  template <typename Fill>
  void add(bool replace, Fill&& fill) {
    const std::size_t start = pairs_.size();
    try {
      fill([this](std::uint32_t left, std::uint32_t right, double value) {
        pairs_.push_back(Pair{left, right, value});
      });
    } catch (...) {
      pairs_.resize(start);
      throw;
    }
    if (settleAdded(start, replace)) return;
    // The run repeats a pair and came unordered: which value counts depends
    // on the order it came in, which sorting in place lost.
    pairs_.resize(start);
    std::vector<Pair> run;
    fill([&run](std::uint32_t left, std::uint32_t right, double value) { run.push_back(Pair{left, right, value}); });
    addStably(std::move(run), replace);
  }

  bool operator==(const KerningMap&) const = default;

 private:
  // Orders and merges the pairs from `start` on with those before; false
  // (with the run sorted but not merged) when the run repeats a pair and
  // was not in order.
  bool settleAdded(std::size_t start, bool replace);
  void addStably(std::vector<Pair> run, bool replace);
  // Merges the ordered run from `start` on, without repeats, with the
  // pairs before it.
  void mergeFrom(std::size_t start, bool replace);

  std::vector<Pair> pairs_;
};

}  // namespace ku
