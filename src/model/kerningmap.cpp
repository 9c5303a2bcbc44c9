#include "model/kerningmap.h"

#include <functional>
#include <iterator>
#include <tuple>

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

namespace {

// Orders members by glyph id; a glyph listed twice keeps its first class.
void settleMembers(std::vector<KerningClasses::Member>& members) {
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  members.erase(std::unique(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                members.end());
}

std::optional<std::uint16_t> classOf(const std::vector<KerningClasses::Member>& members, std::uint32_t glyph) {
  const auto it = std::lower_bound(members.begin(), members.end(), glyph,
                                   [](const KerningClasses::Member& m, std::uint32_t g) { return m.first < g; });
  if (it == members.end() || it->first != glyph) return std::nullopt;
  return it->second;
}

}  // namespace

KerningClasses::KerningClasses(std::vector<Member> left, std::vector<Member> right, std::vector<Cell> cells)
    : left_(std::move(left)), right_(std::move(right)), cells_(std::move(cells)) {
  settleMembers(left_);
  settleMembers(right_);
  std::erase_if(cells_, [](const Cell& cell) { return cell.value == 0; });
  // Readers hand cells over in order: a sort would take a buffer as large
  // as the cells for nothing.
  auto byClasses = [](const Cell& a, const Cell& b) { return std::tie(a.left, a.right) < std::tie(b.left, b.right); };
  if (!std::is_sorted(cells_.begin(), cells_.end(), byClasses))
    std::stable_sort(cells_.begin(), cells_.end(), byClasses);
  cells_.erase(std::unique(cells_.begin(), cells_.end(),
                           [](const Cell& a, const Cell& b) { return a.left == b.left && a.right == b.right; }),
               cells_.end());
  // The right glyphs grouped by class, each group in id order (the members
  // are): one counting pass, one placing pass.
  std::uint16_t lastClass = 0;
  for (const Member& member : right_) lastClass = std::max(lastClass, member.second);
  rightStart_.assign(std::size_t{lastClass} + 2, 0);
  for (const Member& member : right_) ++rightStart_[member.second + 1u];
  for (std::size_t c = 1; c < rightStart_.size(); ++c) rightStart_[c] += rightStart_[c - 1];
  rightByClass_.resize(right_.size());
  std::vector<std::size_t> next(rightStart_.begin(), rightStart_.end() - 1);
  for (const Member& member : right_) rightByClass_[next[member.second]++] = member.first;
  // Left class sizes, for the count of glyph pairs.
  std::vector<std::uint64_t> leftSize;
  for (const Member& member : left_) {
    if (member.second >= leftSize.size()) leftSize.resize(member.second + 1u, 0);
    ++leftSize[member.second];
  }
  for (const Cell& cell : cells_) {
    if (cell.left >= leftSize.size() || std::size_t{cell.right} + 1 >= rightStart_.size()) continue;
    pairCount_ += leftSize[cell.left] * (rightStart_[cell.right + 1u] - rightStart_[cell.right]);
  }
  auto mix = [this](std::uint64_t value) { hash_ = (hash_ ^ value) * 0x100000001b3ull + (hash_ >> 29); };
  mix(left_.size());
  for (const Member& member : left_) mix((std::uint64_t{member.first} << 16) | member.second);
  mix(right_.size());
  for (const Member& member : right_) mix((std::uint64_t{member.first} << 16) | member.second);
  for (const Cell& cell : cells_) {
    mix((std::uint64_t{cell.left} << 16) | cell.right);
    mix(std::hash<double>{}(cell.value));
  }
}

std::optional<std::uint16_t> KerningClasses::leftClassOf(std::uint32_t glyph) const { return classOf(left_, glyph); }

std::optional<std::uint16_t> KerningClasses::rightClassOf(std::uint32_t glyph) const { return classOf(right_, glyph); }

std::optional<double> KerningClasses::find(std::uint32_t left, std::uint32_t right) const {
  const auto first = leftClassOf(left);
  if (!first) return std::nullopt;
  const auto second = rightClassOf(right);
  if (!second) return std::nullopt;
  const Cell probe{*first, *second, 0};
  const auto it = std::lower_bound(cells_.begin(), cells_.end(), probe, [](const Cell& a, const Cell& b) {
    return std::tie(a.left, a.right) < std::tie(b.left, b.right);
  });
  if (it == cells_.end() || it->left != probe.left || it->right != probe.right) return std::nullopt;
  return it->value;
}

std::vector<std::uint32_t> KerningClasses::rightGlyphs(std::uint16_t cls) const {
  if (std::size_t{cls} + 1 >= rightStart_.size()) return {};
  return std::vector<std::uint32_t>(rightByClass_.begin() + static_cast<std::ptrdiff_t>(rightStart_[cls]),
                                    rightByClass_.begin() + static_cast<std::ptrdiff_t>(rightStart_[cls + 1u]));
}

std::vector<std::uint32_t> KerningClasses::leftGlyphs(std::uint16_t cls) const {
  std::vector<std::uint32_t> glyphs;
  for (const Member& member : left_)
    if (member.second == cls) glyphs.push_back(member.first);
  return glyphs;
}

KerningMap::KerningMap(std::initializer_list<Row> rows) {
  for (const Row& row : rows)
    for (const auto& [right, value] : row.second) insert(row.first, right, value, false);
}

std::optional<double> KerningMap::find(std::uint32_t left, std::uint32_t right) const {
  return KerningPrecedence::firstEntry(KerningPrecedence::kGlyphPairs, rankEnd(),
                                       [&](KerningPrecedence::Rank rank) { return entryAt(rank, left, right); });
}

std::optional<double> KerningMap::findInClasses(std::uint32_t left, std::uint32_t right) const {
  return KerningPrecedence::firstEntry(KerningPrecedence::ofTable(0), rankEnd(),
                                       [&](KerningPrecedence::Rank rank) { return entryAt(rank, left, right); });
}

std::optional<double> KerningMap::entryAt(KerningPrecedence::Rank rank, std::uint32_t left, std::uint32_t right) const {
  if (rank != KerningPrecedence::kGlyphPairs) return classes_[rank - KerningPrecedence::ofTable(0)]->find(left, right);
  const Pair probe{left, right, 0};
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), probe, byGlyphs);
  if (it == pairs_.end() || key(*it) != key(probe)) return std::nullopt;
  return it->value;
}

void KerningMap::insert(std::uint32_t left, std::uint32_t right, double value, bool replace) {
  const Pair pair{left, right, value};
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), pair, byGlyphs);
  if (it == pairs_.end() || key(*it) != key(pair)) {
    if (replace || !findInClasses(left, right)) pairs_.insert(it, pair);
  } else if (replace) {
    it->value = value;
  }
}

std::uint64_t KerningMap::size() const {
  std::uint64_t count = pairs_.size() + classPairs_;
  // A class pair that a glyph pair also gives is counted with the glyph
  // pairs. Each table's left glyphs find their glyph pairs by a search, so
  // that the count costs the members, not the glyph pairs times the tables.
  for (const auto& table : classes_)
    for (const auto& [left, cls] : table->leftMembers()) {
      auto row = std::lower_bound(pairs_.begin(), pairs_.end(), Pair{left, 0, 0}, byGlyphs);
      for (; row != pairs_.end() && row->left == left; ++row) count -= table->find(left, row->right).has_value();
    }
  return count;
}

void KerningMap::pushClasses(std::shared_ptr<const KerningClasses> classes) {
  tableByHash_.emplace(classes->hash(), classes_.size());
  classPairs_ += classes->pairCount();
  classes_.push_back(std::move(classes));
}

bool KerningMap::operator==(const KerningMap& other) const {
  auto sameTables = [&] {
    if (classes_.size() != other.classes_.size()) return false;
    for (std::size_t i = 0; i < classes_.size(); ++i)
      if (!(*classes_[i] == *other.classes_[i])) return false;
    return true;
  };
  if (pairs_ == other.pairs_ && sameTables()) return true;
  // Held differently, the same pairs all the same (classes against the
  // glyph pairs they stand for).
  if (classes_.empty() && other.classes_.empty()) return false;
  return std::equal(begin(), end(), other.begin(), other.end());
}

std::size_t KerningMap::heldBytes() const {
  std::size_t bytes = pairs_.size() * sizeof(Pair);
  for (const auto& table : classes_)
    bytes += (table->leftMembers().size() + table->rightMembers().size()) * sizeof(KerningClasses::Member) +
             table->cells().size() * sizeof(KerningClasses::Cell);
  return bytes;
}

KerningMap::const_iterator KerningMap::begin() const { return const_iterator(this); }
KerningMap::const_iterator KerningMap::end() const { return const_iterator(); }

KerningMap::const_iterator::const_iterator(const KerningMap* map)
    : map_(map), member_(map->classes_.size(), 0), classBudget_(map->listBudget_) {
  for (std::size_t t = 0; t < map->classes_.size(); ++t)
    if (!map->classes_[t]->leftMembers().empty()) next_.emplace_back(map->classes_[t]->leftMembers().front().first, t);
  std::make_heap(next_.begin(), next_.end(), std::greater<>());
  nextRow();
}

KerningMap::const_iterator& KerningMap::const_iterator::operator++() {
  ++listed_;
  if (++at_ >= row_.size()) nextRow();
  return *this;
}

void KerningMap::const_iterator::nextRow() {
  row_.clear();
  at_ = 0;
  const std::vector<Pair>& pairs = map_->pairs_;
  const auto& tables = map_->classes_;
  std::uint64_t& budget = classBudget_;
  while (row_.empty()) {
    const bool classesLeft = budget > 0;
    // The next left glyph: the least one a glyph pair or a class table
    // has not yet been walked past.
    std::optional<std::uint32_t> left;
    if (glyphPair_ < pairs.size()) left = pairs[glyphPair_].left;
    if (classesLeft && !next_.empty() && (!left || next_.front().first < *left)) left = next_.front().first;
    if (!left) return;
    // Each pair tagged with the rank of its source: sorted by right glyph
    // and, of one right glyph, the entry that counts first.
    struct Entry {
      std::uint32_t right;
      KerningPrecedence::Rank source;
      double value;
    };
    std::vector<Entry> entries;
    for (; glyphPair_ < pairs.size() && pairs[glyphPair_].left == *left; ++glyphPair_)
      entries.push_back(Entry{pairs[glyphPair_].right, KerningPrecedence::kGlyphPairs, pairs[glyphPair_].value});
    const std::size_t glyphPairs = entries.size();
    // The tables come in order (the heap breaks ties by table). Once the
    // budget is spent the tables are walked no further; within a row, no
    // more is gathered than the budget can list, so that tables kerning
    // the same pairs over and over cost what the walk lists, not what they
    // repeat.
    while (classesLeft && !next_.empty() && next_.front().first == *left) {
      std::pop_heap(next_.begin(), next_.end(), std::greater<>());
      const std::size_t t = next_.back().second;
      next_.pop_back();
      const auto& members = tables[t]->leftMembers();
      const std::uint16_t cls = members[member_[t]++].second;
      if (member_[t] < members.size()) {
        next_.emplace_back(members[member_[t]].first, t);
        std::push_heap(next_.begin(), next_.end(), std::greater<>());
      }
      if (entries.size() - glyphPairs >= budget + glyphPairs) continue;
      tables[t]->forEachRight(cls, [&](std::uint32_t right, double value) {
        entries.push_back(Entry{right, KerningPrecedence::ofTable(t), value});
      });
    }
    if (entries.size() > glyphPairs)
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.right < b.right || (a.right == b.right && KerningPrecedence::outranks(a.source, b.source));
      });
    // A class pair counts against the budget when listed, and when an
    // earlier table's pair hides it (one a glyph pair hides costs nothing,
    // as the glyph pairs are listed whatever the budget).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0 && entries[i].right == entries[i - 1].right) {
        if (entries[kept].source != KerningPrecedence::kGlyphPairs && budget > 0) --budget;
        continue;
      }
      kept = i;
      if (entries[i].source != KerningPrecedence::kGlyphPairs) {
        if (budget == 0) continue;
        --budget;
      }
      row_.push_back(Pair{*left, entries[i].right, entries[i].value});
    }
  }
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

void KerningMap::Batch::addClasses(std::shared_ptr<const KerningClasses> classes) {
  if (!classes || classes->empty()) return;
  for (auto [it, end] = map_.tableByHash_.equal_range(classes->hash()); it != end; ++it) {
    const auto& table = map_.classes_[it->second];
    if (table == classes || *table == *classes) return;
  }
  map_.pushClasses(std::move(classes));
}

void KerningRowClaims::claim(std::vector<KerningClasses::Member>& left) {
  std::erase_if(left, [this](const KerningClasses::Member& member) { return !open(member.first); });
  for (const KerningClasses::Member& member : left) claimed_.insert(member.first);
}

void KerningMap::Batch::finish() {
  while (starts_.size() >= 2) mergeLast();
}

}  // namespace ku
