#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/limits.h"

namespace ku {

// Which entry gives a glyph pair its value when several kern it. This is
// the one statement of the rule: the map's lookups, its walk and the
// readers that build it all ask here.
//
// The rule is the one a shaper applies to a pair-positioning lookup. It
// tries the lookup's subtables in order and stops at the first that takes
// the left glyph: a glyph-pair subtable takes it only when it lists the
// pair, a class subtable whenever its coverage holds the left glyph, and
// it applies that class pair's value even when the value is 0 (HarfBuzz's
// PairPosFormat2::apply returns there). Compilers write fonts for that
// rule: fontTools' PairPosBuilder puts the glyph pairs' subtables before
// the class subtables, so that a pair spelled out for two glyphs wins over
// the class pair its glyphs fall in, and its ClassPairPosSubtableBuilder
// starts a new subtable rather than put a left glyph in two classes, as
// only the first subtable covering a glyph is ever read for it.
//
// Kerning held in the model keeps that order:
//  - Sources are ranked: the glyph pairs first, then the class tables in
//    the order they came (a font's subtables in lookup order).
//  - A pair's value is the entry of the best-ranked source that has one;
//    the sources after it are not asked.
//  - An entry of 0 is an entry: a glyph pair of value 0 cancels the value
//    of every class pair its glyphs fall in. A class table keeps no cell of
//    0 (its class pair lets the next table kern), so a subtable that stops
//    the lookup for a whole row whatever its cells hold has its left glyphs
//    claimed (KerningRowClaims), and later tables of the lookup lose them.
class KerningPrecedence {
 public:
  using Rank = std::uint32_t;
  static constexpr Rank kGlyphPairs = 0;
  // The rank of the class table at `index` among a map's class tables.
  static constexpr Rank ofTable(std::size_t index) { return static_cast<Rank>(index + 1); }
  // True when an entry from `a` gives the pair its value over one from `b`.
  static constexpr bool outranks(Rank a, Rank b) { return a < b; }
  // The entry of the best-ranked source from `first` up to `end`:
  // `entryAt(rank)` gives that source's entry for the pair, if any.
  template <typename EntryAt>
  static std::optional<double> firstEntry(Rank first, Rank end, EntryAt&& entryAt) {
    for (Rank rank = first; rank < end; ++rank)
      if (const std::optional<double> entry = entryAt(rank)) return entry;
    return std::nullopt;
  }
};

// Class kerning as a pair-positioning class table holds it: a class for
// each left and right glyph it lists and a value for some class pairs. A
// table of a few dozen bytes can stand for every glyph against every glyph
// (a hundred million pairs in a font of 10 001 glyphs): it stays in this
// form, and a pair's value is found through its glyphs' classes.
class KerningClasses {
 public:
  // A glyph and its class.
  using Member = std::pair<std::uint32_t, std::uint16_t>;
  // A class pair with a kerning value (not 0).
  struct Cell {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    double value = 0;
    bool operator==(const Cell&) const = default;
  };

  // Takes the members of either side (a glyph listed twice keeps its first
  // class) and the cells (a class pair listed twice keeps its first value;
  // cells of value 0 are dropped).
  KerningClasses(std::vector<Member> left, std::vector<Member> right, std::vector<Cell> cells);

  // The value of the pair through its glyphs' classes.
  std::optional<double> find(std::uint32_t left, std::uint32_t right) const;
  // The class of a left glyph, if it is a member.
  std::optional<std::uint16_t> leftClassOf(std::uint32_t glyph) const;
  // The class of a right glyph, if it is a member.
  std::optional<std::uint16_t> rightClassOf(std::uint32_t glyph) const;
  // The glyph pairs the cells stand for, counted in 64 bits.
  std::uint64_t pairCount() const { return pairCount_; }
  bool empty() const { return pairCount_ == 0; }

  // Members ordered by glyph id.
  const std::vector<Member>& leftMembers() const { return left_; }
  const std::vector<Member>& rightMembers() const { return right_; }
  // Cells ordered by left class, then right class.
  const std::vector<Cell>& cells() const { return cells_; }
  // The right glyphs of a class, in id order.
  std::vector<std::uint32_t> rightGlyphs(std::uint16_t cls) const;
  // The left glyphs of a class, in id order.
  std::vector<std::uint32_t> leftGlyphs(std::uint16_t cls) const;
  // Calls emit(right, value) for the left glyph's pairs, in no set order.
  template <typename Emit>
  void forEachRight(std::uint16_t leftClass, Emit&& emit) const;

  // The same table without the glyphs `keep` refuses.
  template <typename Keep>
  KerningClasses keeping(Keep&& keep) const {
    return keeping(keep, keep);
  }
  // The same table with the left glyphs `keepLeft` and the right glyphs
  // `keepRight` accepts.
  template <typename KeepLeft, typename KeepRight>
  KerningClasses keeping(KeepLeft&& keepLeft, KeepRight&& keepRight) const;

  bool operator==(const KerningClasses& other) const {
    return hash_ == other.hash_ && left_ == other.left_ && right_ == other.right_ && cells_ == other.cells_;
  }
  // Equal tables have equal hashes: a map of thousands of tables finds a
  // table equal to a new one among the few with its hash.
  std::size_t hash() const { return hash_; }

 private:
  std::vector<Member> left_, right_;
  std::vector<Cell> cells_;
  // The right glyphs by class: those of class c are rightByClass_ from
  // rightStart_[c] to rightStart_[c + 1].
  std::vector<std::uint32_t> rightByClass_;
  std::vector<std::size_t> rightStart_;
  std::uint64_t pairCount_ = 0;
  std::size_t hash_ = 0;
};

// The left glyphs the class subtables of one pair lookup have taken (see
// KerningPrecedence): the first subtable whose coverage holds a left glyph
// gives its whole row, cells of 0 included, so the lookup's later
// subtables, glyph pairs or classes, give that glyph nothing.
class KerningRowClaims {
 public:
  // True when no subtable before has taken the left glyph.
  bool open(std::uint32_t left) const { return !claimed_.count(left); }
  // Leaves out of `left` the glyphs taken before, and takes the rest.
  void claim(std::vector<KerningClasses::Member>& left);

 private:
  std::set<std::uint32_t> claimed_;
};

// Kerning pairs keyed by process-wide layout glyph ids: left id, right id,
// value in font units. The ids stay meaningful only while the glyph names
// are registered with the layout's glyph-name registry.
//
// Glyph pairs are one flat array ordered by left id, then right id, sixteen
// bytes a pair. Class kerning stays classes (KerningClasses), after the
// glyph pairs: a pair's value is that of its glyph pair, else that of the
// first class table that kerns it (KerningPrecedence). Walking the map lists the class pairs'
// glyph pairs on the way, in the same order as the glyph pairs and merged
// with them, up to the map's listing budget: a road that must list glyph
// pairs stops there and names what it left out (unlisted()). Every writer
// walks the pairs in that order, so that its output does not depend on how
// they came in.
class KerningMap {
 public:
  struct Pair {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    double value = 0;
    bool operator==(const Pair&) const = default;
  };
  class const_iterator;

  // A left glyph and its right glyphs with values, as tests and small
  // tables spell them out.
  using Row = std::pair<std::uint32_t, std::initializer_list<std::pair<std::uint32_t, double>>>;

  KerningMap() = default;
  KerningMap(std::initializer_list<Row> rows);

  // Every pair in glyph order, class pairs up to the listing budget.
  const_iterator begin() const;
  const_iterator end() const;
  // The number of pairs: the glyph pairs and those each class table stands
  // for, but for the glyph pairs that give their own value (a pair that
  // several tables kern is counted for each of them).
  std::uint64_t size() const;
  bool empty() const { return pairs_.empty() && classes_.empty(); }
  void clear() {
    pairs_ = {};
    classes_ = {};
    classPairs_ = 0;
    tableByHash_ = {};
  }

  // The bytes the map holds: its glyph pairs and its class tables' members
  // and cells (not the pairs the classes stand for).
  std::size_t heldBytes() const;

  // The glyph pairs alone, in glyph order.
  const std::vector<Pair>& glyphPairs() const { return pairs_; }
  // The class tables, the first to kern a pair giving its value.
  const std::vector<std::shared_ptr<const KerningClasses>>& classTables() const { return classes_; }

  // Class pairs a walk lists at most: what any input may make
  // (kInputEntriesFloor) unless a reader sets what the bytes the classes
  // came from may make (InputBudget::allowed).
  std::uint64_t listBudget() const { return listBudget_; }
  void setListBudget(std::uint64_t pairs) { listBudget_ = pairs; }
  // How many class pairs a walk leaves out, at most (0 when it lists all).
  std::uint64_t unlisted() const { return classPairs_ > listBudget_ ? classPairs_ - listBudget_ : 0; }

  std::optional<double> find(std::uint32_t left, std::uint32_t right) const;
  // Sets the pair's value (adding the pair when missing); a glyph pair
  // counts before the classes.
  void set(std::uint32_t left, std::uint32_t right, double value) { insert(left, right, value, true); }
  // With `replace` the value is set; without, an existing pair (or one the
  // classes kern) is kept and only a missing one is added. One pair at a
  // time costs a move of the pairs after it: many pairs go through add.
  void insert(std::uint32_t left, std::uint32_t right, double value, bool replace);
  // True when the glyph pair was there (the classes are left as they are).
  bool erase(std::uint32_t left, std::uint32_t right);
  // Erases the glyph pairs `drop` names.
  template <typename Predicate>
  void eraseIf(Predicate&& drop) {
    std::erase_if(pairs_, drop);
  }
  // Keeps only pairs whose two glyphs `keep` accepts, in glyph pairs and
  // classes alike.
  template <typename Keep>
  void keepGlyphs(Keep&& keep);

  class Batch;
  // Adds the pairs that `fill(emit)` hands to emit(left, right, value), in
  // any order. Of pairs with the same glyphs, with `replace` the last one
  // added counts, without it the first (a pair already in the map before
  // those added). `fill` may be called a second time (see Batch::add).
  template <typename Fill>
  void add(bool replace, Fill&& fill);

  // The same pairs, however held.
  bool operator==(const KerningMap& other) const;

 private:
  // The value the class tables give the pair.
  std::optional<double> findInClasses(std::uint32_t left, std::uint32_t right) const;
  // The entry the source of `rank` holds for the pair.
  std::optional<double> entryAt(KerningPrecedence::Rank rank, std::uint32_t left, std::uint32_t right) const;
  KerningPrecedence::Rank rankEnd() const { return KerningPrecedence::ofTable(classes_.size()); }
  void pushClasses(std::shared_ptr<const KerningClasses> classes);

  std::vector<Pair> pairs_;
  std::vector<std::shared_ptr<const KerningClasses>> classes_;
  // Each table's index in classes_ by its hash.
  std::unordered_multimap<std::size_t, std::size_t> tableByHash_;
  std::uint64_t classPairs_ = 0;
  std::uint64_t listBudget_ = kInputEntriesFloor;
};

// Walks the pairs in glyph order, one left glyph's row at a time: the glyph
// pairs of the left glyph and the pairs of its class in each class table,
// the best-ranked to give a pair counting (KerningPrecedence). Rows of class pairs are made as the
// walk reaches them, so a walk holds one row, never the whole list.
class KerningMap::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Pair;
  using difference_type = std::ptrdiff_t;
  using pointer = const Pair*;
  using reference = const Pair&;

  const_iterator() = default;
  reference operator*() const { return row_[at_]; }
  pointer operator->() const { return &row_[at_]; }
  const_iterator& operator++();
  void operator++(int) { ++*this; }
  bool operator==(const const_iterator& other) const {
    return done() == other.done() && (done() || (map_ == other.map_ && listed_ == other.listed_));
  }

 private:
  friend class KerningMap;
  explicit const_iterator(const KerningMap* map);
  bool done() const { return map_ == nullptr || at_ >= row_.size(); }
  // Fills the row of the next left glyph that has pairs; an empty row ends.
  void nextRow();

  const KerningMap* map_ = nullptr;
  // Where the walk stands in the glyph pairs and in each class table's
  // left members.
  std::size_t glyphPair_ = 0;
  std::vector<std::size_t> member_;
  // The tables not yet walked to their end, a heap ordered by the left
  // glyph each stands at (least first): a row costs the tables that kern
  // its glyph, not every table of the map.
  std::vector<std::pair<std::uint32_t, std::size_t>> next_;
  std::vector<Pair> row_;
  std::size_t at_ = 0;
  // Pairs handed out.
  std::uint64_t listed_ = 0;
  // Class pairs the walk may still list (a row is filled only once the
  // rows before it are handed out).
  std::uint64_t classBudget_ = 0;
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
    // Without `replace`, a pair the classes before it kern keeps their value.
    auto kept = [this](std::uint32_t left, std::uint32_t right) {
      return replace_ || map_.classes_.empty() || !map_.findInClasses(left, right);
    };
    try {
      fill([&pairs, &kept](std::uint32_t left, std::uint32_t right, double value) {
        if (kept(left, right)) pairs.push_back(Pair{left, right, value});
      });
    } catch (...) {
      pairs.resize(start);
      throw;
    }
    if (!settleRun(start)) {
      pairs.resize(start);
      std::vector<Pair> run;
      fill([&run, &kept](std::uint32_t left, std::uint32_t right, double value) {
        if (kept(left, right)) run.push_back(Pair{left, right, value});
      });
      addStably(std::move(run));
    }
    pushRun(start);
  }
  // Adds a class table after those there; a table equal to one there adds
  // nothing (a subtable listed many times). Without `replace` only: the
  // glyph pairs count before the classes.
  void addClasses(std::shared_ptr<const KerningClasses> classes);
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

template <typename Emit>
void KerningClasses::forEachRight(std::uint16_t leftClass, Emit&& emit) const {
  auto cell = std::lower_bound(cells_.begin(), cells_.end(), leftClass,
                               [](const Cell& c, std::uint16_t cls) { return c.left < cls; });
  for (; cell != cells_.end() && cell->left == leftClass; ++cell) {
    if (std::size_t{cell->right} + 1 >= rightStart_.size()) continue;
    for (std::size_t i = rightStart_[cell->right]; i < rightStart_[cell->right + 1u]; ++i)
      emit(rightByClass_[i], cell->value);
  }
}

template <typename KeepLeft, typename KeepRight>
KerningClasses KerningClasses::keeping(KeepLeft&& keepLeft, KeepRight&& keepRight) const {
  std::vector<Member> left, right;
  for (const Member& member : left_)
    if (keepLeft(member.first)) left.push_back(member);
  for (const Member& member : right_)
    if (keepRight(member.first)) right.push_back(member);
  return KerningClasses(std::move(left), std::move(right), cells_);
}

template <typename Keep>
void KerningMap::keepGlyphs(Keep&& keep) {
  std::erase_if(pairs_, [&keep](const Pair& pair) { return !keep(pair.left) || !keep(pair.right); });
  auto tables = std::move(classes_);
  classes_ = {};
  classPairs_ = 0;
  tableByHash_ = {};
  for (auto& table : tables) {
    KerningClasses kept = table->keeping(keep);
    if (kept == *table)
      pushClasses(std::move(table));
    else if (!kept.empty())
      pushClasses(std::make_shared<const KerningClasses>(std::move(kept)));
  }
}

template <typename Fill>
void KerningMap::add(bool replace, Fill&& fill) {
  Batch batch(*this, replace);
  batch.add(std::forward<Fill>(fill));
}

}  // namespace ku
