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

  class Batch;
  // Adds the pairs that `fill(emit)` hands to emit(left, right, value), in
  // any order. Of pairs with the same glyphs, with `replace` the last one
  // added counts, without it the first (a pair already in the map before
  // those added). `fill` may be called a second time (see Batch::add).
  template <typename Fill>
  void add(bool replace, Fill&& fill);

  bool operator==(const KerningMap&) const = default;

 private:
  std::vector<Pair> pairs_;
};

// Several bulk adds in a row (the subtables of a font's 'kern' lookups),
// each a run of pairs. Runs are merged as they come only while the one
// before is at most twice as long, so that the work grows with the pairs
// times the logarithm of the runs, not with the pairs times the runs (a
// table split into a thousand subtables). The map is whole again, and
// only then to be read, when the batch ends.
class KerningMap::Batch {
 public:
  // Of pairs with the same glyphs, with `replace` the last one added
  // counts, without it the first.
  Batch(KerningMap& map, bool replace);
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { finish(); }

  // Room for `count` more pairs, so that a run of a known size does not
  // grow the array step by step.
  void reserve(std::size_t count);
  // Adds the run that `fill(emit)` hands to emit(left, right, value), in any
  // order. An unordered run is sorted where it is; only one that also
  // repeats a pair is collected again (`fill` called a second time, which
  // must hand over the same pairs in the same order) to be sorted stably,
  // as the order of repeats decides which value counts.
  template <typename Fill>
  void add(Fill&& fill) {
    std::vector<Pair>& pairs = map_.pairs_;
    const std::size_t start = pairs.size();
    try {
      fill([&pairs](std::uint32_t left, std::uint32_t right, double value) {
        pairs.push_back(Pair{left, right, value});
      });
    } catch (...) {
      pairs.resize(start);
      throw;
    }
    if (!settleRun(start)) {
      pairs.resize(start);
      std::vector<Pair> run;
      fill([&run](std::uint32_t left, std::uint32_t right, double value) { run.push_back(Pair{left, right, value}); });
      addStably(std::move(run));
    }
    pushRun(start);
  }
  // Merges every run: the map is whole.
  void finish();

 private:
  // Orders the run from `start` on and drops its repeats; false when it
  // came unordered and repeats a pair.
  bool settleRun(std::size_t start);
  void addStably(std::vector<Pair> run);
  void pushRun(std::size_t start);
  // Merges the last two runs.
  void mergeLast();

  KerningMap& map_;
  bool replace_;
  // Where each run not yet merged starts, the first at 0.
  std::vector<std::size_t> starts_;
};

template <typename Fill>
void KerningMap::add(bool replace, Fill&& fill) {
  Batch batch(*this, replace);
  batch.add(std::forward<Fill>(fill));
}

}  // namespace ku
