// GPOS lookup type 2, pair adjustment: glyph pairs (format 1, with shared
// PairSets) and class pairs (format 2); conversion between the two forms,
// kerning maps, and splitting a subtable too large for 16-bit offsets.
#include <algorithm>
#include <array>
#include <tuple>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/limits.h"
#include "layout/readbudget.h"
#include "layout/positioning.h"
#include "model/numbers.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"

namespace ot_layout {

using ot_bin_layout::Output;

namespace {

[[noreturn]] void noForm() { throw ot::Exception(ot::Exception::kBadSubtableFormat); }

bool bothEmpty(const GPosPair& pair) { return pair.value1.isEmpty() && pair.value2.isEmpty(); }

// A class definition's glyphs with their classes, those of class 0 first.
void classMembers(const ClassDefinitionTable& classes, std::vector<ku::KerningClasses::Member>& into) {
  into.reserve(classes.classZeroGlyphs.size() + classes.entries());
  for (std::uint32_t glyph : classes.classZeroGlyphs) into.emplace_back(glyph, 0);
  for (std::size_t i = 0, n = classes.entries(); i < n; ++i)
    if (classes.classes[i] != 0) into.emplace_back(classes.glyphs[i], classes.classes[i]);
}

// The glyphs of every class in one walk over the entries (class 0: the
// class-0 glyph list), so that listing all classes stays linear.
std::map<std::uint16_t, std::vector<std::uint32_t>> classMembers(const ClassDefinitionTable& classes) {
  std::map<std::uint16_t, std::vector<std::uint32_t>> members;
  members[0] = classes.classZeroGlyphs;
  for (std::size_t i = 0, n = classes.entries(); i < n; ++i)
    if (classes.classes[i] != 0) members[classes.classes[i]].push_back(classes.glyphs[i]);
  return members;
}

const std::vector<std::uint32_t>& membersOf(const std::map<std::uint16_t, std::vector<std::uint32_t>>& members,
                                            std::uint16_t cls) {
  static const std::vector<std::uint32_t> none;
  auto found = members.find(cls);
  return found == members.end() ? none : found->second;
}

void readFormat1(LpPairFormat1Impl& form, const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset + 2);
  Coverage firsts;
  firsts.readBinary(table, offset + in.u16(), order);
  const std::uint16_t format1 = in.u16(), format2 = in.u16(), sets = in.u16();
  checkValueFormat(format1);
  checkValueFormat(format2);
  if (sets > firsts.size()) in.fail();
  const std::size_t size1 = valueRecordSize(format1), size2 = valueRecordSize(format2);
  in.need(2u * sets);
  std::vector<std::uint16_t> offsets(sets);
  std::map<std::uint16_t, std::size_t> uses;
  for (std::uint16_t& setOffset : offsets) ++uses[setOffset = in.u16()];
  auto readSet = [&](std::uint16_t setOffset, std::uint32_t first, std::vector<GPosSpecificPair>& into) {
    const std::size_t setStart = offset + setOffset;
    ot::Reader set = table.at(setStart);
    const std::uint16_t count = set.u16();
    set.need((2 + size1 + size2) * count);
    ReadBudget::charge(1u + count);
    // Room for this set at least, and twice the last room: a reserve of
    // just the set's pairs made every set move all the pairs before it.
    if (into.capacity() - into.size() < count) into.reserve(std::max(2 * into.capacity(), into.size() + count));
    for (std::uint16_t k = 0; k < count; ++k) {
      GPosSpecificPair pair;
      pair.firstGlyph = first;
      pair.secondGlyph = order.getGlyphId(set.u16());
      // Device offsets of a PairSet's records count from the PairSet.
      pair.value1.readBinary(table, set.pos(), setStart, format1);
      pair.value2.readBinary(table, set.pos() + size1, setStart, format2);
      set.skip(size1 + size2);
      into.push_back(std::move(pair));
    }
  };
  // A PairSet that several first glyphs point at is read once and shared
  // by them: each costs the budget one entry, not a copy of the set.
  std::map<std::uint16_t, std::shared_ptr<const LpPairFormat1Impl::SharedSet>> held;
  for (std::uint16_t i = 0; i < sets; ++i) {
    if (uses[offsets[i]] < 2) {
      readSet(offsets[i], firsts[i], form.pairs);
      continue;
    }
    auto& set = held[offsets[i]];
    if (set) {
      ReadBudget::charge(1);
    } else {
      auto read = std::make_shared<LpPairFormat1Impl::SharedSet>();
      readSet(offsets[i], 0, *read);
      set = std::move(read);
    }
    form.shared.push_back({form.pairs.size(), firsts[i], set});
  }
}

void readFormat2(LpPairFormat2Impl& form, const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset + 2);
  Coverage firsts;
  firsts.readBinary(table, offset + in.u16(), order);
  const std::uint16_t format1 = in.u16(), format2 = in.u16();
  checkValueFormat(format1);
  checkValueFormat(format2);
  const std::uint16_t classDef1 = in.u16(), classDef2 = in.u16();
  const std::uint16_t count1 = in.u16(), count2 = in.u16();
  form.classDef1.readBinary(table, offset + classDef1, order);
  form.classDef2.readBinary(table, offset + classDef2, order);
  // A class at or beyond its stated count has no values; a writer sizing
  // its matrix by the largest class would grow it without bound.
  auto checkClasses = [](const ClassDefinitionTable& classes, std::uint16_t count) {
    for (std::size_t i = 0, n = classes.entries(); i < n; ++i)
      if (classes.classes[i] >= count) throw ot::Exception(ot::Exception::kSubtableCountMismatch);
  };
  checkClasses(form.classDef1, count1);
  checkClasses(form.classDef2, count2);
  form.setCoverage(firsts.glyphs);
  const std::size_t size1 = valueRecordSize(format1), size2 = valueRecordSize(format2);
  in.need((size1 + size2) * count1 * count2);
  // Records without values take no bytes: nothing to read, however many.
  if (size1 + size2 == 0) return;
  GPosPair pair;
  for (std::uint16_t c1 = 0; c1 < count1; ++c1)
    for (std::uint16_t c2 = 0; c2 < count2; ++c2) {
      pair.value1.readBinary(table, in.pos(), offset, format1);
      pair.value2.readBinary(table, in.pos() + size1, offset, format2);
      in.skip(size1 + size2);
      if (!bothEmpty(pair)) form.pairs.add(c1, c2, pair);
    }
}

struct PairValueRecord {
  std::uint16_t second = 0;
  const GPosPair* values = nullptr;
};
using PairSet = std::vector<PairValueRecord>;

bool sameSet(const PairSet& a, const PairSet& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const PairValueRecord &x = a[i], &y = b[i];
    if (x.second != y.second || !(x.values->value1 == y.values->value1) || !(x.values->value2 == y.values->value2))
      return false;
  }
  return true;
}

void writeFormat1(const LpPairFormat1Impl& form, Output& out, const GlyphOrder& order) {
  // Each first glyph's records (setOf: its set by glyph index). A shared
  // set's records are listed once for all its first glyphs; one that has
  // pairs beside them takes a copy of its own.
  std::vector<PairSet> sets;
  std::map<std::uint16_t, std::size_t> setOf;
  std::map<const LpPairFormat1Impl::SharedSet*, std::size_t> sharedSets;
  std::vector<bool> isShared;
  std::uint16_t format1 = 0, format2 = 0;
  auto ownSet = [&](std::size_t& index) {
    if (!isShared[index]) return;
    PairSet copy = sets[index];
    index = sets.size();
    sets.push_back(std::move(copy));
    isShared.push_back(false);
  };
  auto addPair = [&](std::uint32_t firstGlyph, std::uint32_t secondGlyph, const GPosPair& pair) {
    // Pairs naming a glyph the output lacks cannot be written.
    if (!order.hasGlyphId(firstGlyph) || !order.hasGlyphId(secondGlyph)) return;
    const std::uint16_t first = order.getGlyphIndex(firstGlyph);
    auto [it, added] = setOf.emplace(first, sets.size());
    if (added) {
      sets.emplace_back();
      isShared.push_back(false);
    } else {
      ownSet(it->second);
    }
    sets[it->second].push_back({order.getGlyphIndex(secondGlyph), &pair});
  };
  for (const GPosSpecificPair& pair : form.pairs) {
    format1 |= pair.value1.valueFormat();
    format2 |= pair.value2.valueFormat();
  }
  form.walk(
      [&](const GPosSpecificPair& pair) { addPair(pair.firstGlyph, pair.secondGlyph, pair); },
      [&](const LpPairFormat1Impl::SharedRow& row) {
        auto [set, fresh] = sharedSets.emplace(row.set.get(), sets.size());
        if (fresh) {
          sets.emplace_back();
          isShared.push_back(true);
          for (const GPosSpecificPair& pair : *row.set) {
            format1 |= pair.value1.valueFormat();
            format2 |= pair.value2.valueFormat();
            if (order.hasGlyphId(pair.secondGlyph))
              sets.back().push_back({order.getGlyphIndex(pair.secondGlyph), &pair});
          }
        }
        // A first glyph without a writable pair gets no PairSet.
        if (!order.hasGlyphId(row.first) || sets[set->second].empty()) return;
        auto [it, added] = setOf.emplace(order.getGlyphIndex(row.first), set->second);
        if (added) return;
        ownSet(it->second);
        PairSet& own = sets[it->second];
        own.insert(own.end(), sets[set->second].begin(), sets[set->second].end());
      });
  for (PairSet& set : sets) {
    std::stable_sort(set.begin(), set.end(),
                     [](const PairValueRecord& a, const PairValueRecord& b) { return a.second < b.second; });
    // One record per second glyph: the first pair stays.
    set.erase(std::unique(set.begin(), set.end(),
                          [](const PairValueRecord& a, const PairValueRecord& b) { return a.second == b.second; }),
              set.end());
  }
  const std::size_t start = out.pos();
  out.u16(1);
  out.u16(0);
  out.u16(format1);
  out.u16(format2);
  out.u16(ot_bin_layout::checked16(setOf.size()));
  for (std::size_t k = 0; k < setOf.size(); ++k) out.u16(0);
  // Identical PairSets are written once; a hash of the records finds the
  // candidates so that sharing stays linear. A set shared by several first
  // glyphs is looked up once.
  std::multimap<std::size_t, std::pair<const PairSet*, std::size_t>> written;
  std::map<std::size_t, std::size_t> writtenAt;
  // Each PairSet written, where it starts (its device offsets count from
  // there) and its records' device placeholders.
  struct WrittenSet {
    const PairSet* set;
    std::size_t start;
    std::vector<std::array<DeviceTablesOffsets, 2>> offsets;
  };
  std::vector<WrittenSet> devices;
  std::vector<std::uint16_t> firsts;
  std::size_t k = 0;
  for (const auto& [first, index] : setOf) {
    firsts.push_back(first);
    const PairSet& set = sets[index];
    const std::size_t field = start + 10 + 2 * k++;
    auto at = writtenAt.find(index);
    if (at == writtenAt.end()) {
      std::size_t hash = set.size();
      for (const PairValueRecord& r : set)
        hash = hash * 131 + r.second * 7 + static_cast<std::uint16_t>(r.values->value1.xAdvance);
      for (auto [it, end] = written.equal_range(hash); it != end; ++it)
        if (sameSet(*it->second.first, set)) {
          at = writtenAt.emplace(index, it->second.second).first;
          break;
        }
      if (at == writtenAt.end()) {
        written.emplace(hash, std::make_pair(&set, out.pos()));
        writtenAt.emplace(index, out.pos());
        ot_bin_layout::writeOffset(out, start, field);
        devices.push_back({&set, out.pos(), std::vector<std::array<DeviceTablesOffsets, 2>>(set.size())});
        out.u16(ot_bin_layout::checked16(set.size()));
        for (std::size_t r = 0; r < set.size(); ++r) {
          out.u16(set[r].second);
          set[r].values->value1.writeBinary(out, format1, devices.back().offsets[r][0]);
          set[r].values->value2.writeBinary(out, format2, devices.back().offsets[r][1]);
        }
        continue;
      }
    }
    const std::size_t offset = at->second - start;
    if (offset > ot_bin_layout::kMaxOffset16) throw ot_bin_layout::SubtableOffsetException(1);
    out.patch16(field, static_cast<std::uint16_t>(offset));
  }
  for (const WrittenSet& written : devices)
    for (std::size_t r = 0; r < written.set->size(); ++r) {
      (*written.set)[r].values->value1.writeDeviceTables(out, written.start, written.offsets[r][0]);
      (*written.set)[r].values->value2.writeDeviceTables(out, written.start, written.offsets[r][1]);
    }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, firsts);
}

void writeFormat2(const LpPairFormat2Impl& form, Output& out, const GlyphOrder& order) {
  const std::size_t count1 = std::size_t(form.classDef1.maxClass()) + 1, count2 = std::size_t(form.classDef2.maxClass()) + 1;
  if (count1 * count2 > ot::kMaxLayoutGlyphList * 16) throw ot_bin_layout::SubtableOffsetException(1);
  std::uint16_t format1 = 0, format2 = 0;
  for (const auto& pair : form.pairs) {
    format1 |= pair.value1.valueFormat();
    format2 |= pair.value2.valueFormat();
  }
  // The coverage follows the header and the value matrix: a matrix too
  // large for its offset is refused before any of it is built. Kerning
  // tables of thousands of pairs are tried whole first, then halved, and
  // each try would otherwise fill megabytes only to throw them away.
  const std::size_t matrixBytes = count1 * count2 * (valueRecordSize(format1) + valueRecordSize(format2));
  if (16 + matrixBytes > ot_bin_layout::kMaxOffset16) throw ot_bin_layout::SubtableOffsetException(1);
  std::vector<const GPosPair*> matrix(count1 * count2, nullptr);
  for (const auto& pair : form.pairs)
    if (pair.firstClass < count1 && pair.secondClass < count2)
      matrix[pair.firstClass * count2 + pair.secondClass] = &pair.values;
  // Every first glyph stays covered, also one whose class row holds no
  // value: a covered glyph keeps the lookup's later subtables from its
  // pairs, which is what such a row is for.
  std::vector<std::uint32_t> covered = form.classDef1.classZeroGlyphs;
  for (std::size_t i = 0, n = form.classDef1.entries(); i < n; ++i)
    if (form.classDef1.classes[i] != 0) covered.push_back(form.classDef1.glyphs[i]);
  const std::size_t start = out.pos();
  out.u16(2);
  out.u16(0);
  out.u16(format1);
  out.u16(format2);
  out.u16(0);
  out.u16(0);
  out.u16(static_cast<std::uint16_t>(count1));
  out.u16(static_cast<std::uint16_t>(count2));
  const GPosValue none;
  // Device placeholders are remembered only where a format has devices: a
  // matrix of plain values needs none per cell.
  constexpr std::uint16_t kDeviceBits = 0xF0;
  const bool withDevices = ((format1 | format2) & kDeviceBits) != 0;
  std::vector<std::array<DeviceTablesOffsets, 2>> devices(withDevices ? matrix.size() : 0);
  std::array<DeviceTablesOffsets, 2> unused{};
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    auto& slots = withDevices ? devices[i] : unused;
    (matrix[i] ? matrix[i]->value1 : none).writeBinary(out, format1, slots[0]);
    (matrix[i] ? matrix[i]->value2 : none).writeBinary(out, format2, slots[1]);
  }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sortedIndices(covered, order));
  ot_bin_layout::writeOffset(out, start, start + 8);
  form.classDef1.writeBinary(out, order);
  ot_bin_layout::writeOffset(out, start, start + 10);
  form.classDef2.writeBinary(out, order);
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (matrix[i]) {
      matrix[i]->value1.writeDeviceTables(out, start, devices[i][0]);
      matrix[i]->value2.writeDeviceTables(out, start, devices[i][1]);
    }
}

// Calls visit(first glyph, second glyph, class pair) for the glyph pairs of
// every class pair whose values are not both empty. Returns how many such
// class pairs name a second class without listed glyphs (the class 0 of a
// table read from a file stands for every unlisted glyph).
template <typename Visit>
std::size_t forEachClassGlyphPair(const LpPairFormat2Impl& form, Visit&& visit) {
  const auto firsts = classMembers(form.classDef1), seconds = classMembers(form.classDef2);
  std::size_t unlisted = 0;
  for (const auto& pair : form.pairs) {
    if (bothEmpty(pair.values)) continue;
    if (pair.secondClass == 0 && seconds.at(0).empty() && !membersOf(firsts, pair.firstClass).empty()) ++unlisted;
    for (std::uint32_t g1 : membersOf(firsts, pair.firstClass))
      for (std::uint32_t g2 : membersOf(seconds, pair.secondClass)) visit(g1, g2, pair.values);
  }
  return unlisted;
}

// The glyph pairs of the class pairs (see forEachClassGlyphPair).
std::size_t classesToPairs(const LpPairFormat2Impl& form, LpPairFormat1Impl& target) {
  return forEachClassGlyphPair(
      form,
      [&target](std::uint32_t g1, std::uint32_t g2, const GPosPair& pair) {
        GPosSpecificPair glyphs;
        glyphs.firstGlyph = g1;
        glyphs.secondGlyph = g2;
        glyphs.value1 = pair.value1;
        glyphs.value2 = pair.value2;
        target.pairs.push_back(std::move(glyphs));
      });
}

void logUnlistedClassPairs(std::size_t unlisted) {
  if (unlisted)
    logLine("Layout: " + std::to_string(unlisted) +
            " class kerning values for glyphs outside every second class are not turned into glyph pairs and are left out");
}

// The kerning a value pair stands for: the first value's advance, else the
// second's; nullopt when neither moves anything.
std::optional<double> kerningValue(const GPosPair& pair) {
  if (!pair.value1.isEmpty() && pair.value1.xAdvance != 0) return pair.value1.xAdvance;
  if (!pair.value2.isEmpty() && pair.value2.xAdvance != 0) return pair.value2.xAdvance;
  return std::nullopt;
}

// A value pair as a sortable key (device tables take part).
struct ValueKey {
  const GPosPair* pair;
  bool operator<(const ValueKey& other) const {
    const GPosValue* a[] = {&pair->value1, &pair->value2};
    const GPosValue* b[] = {&other.pair->value1, &other.pair->value2};
    for (int i = 0; i < 2; ++i) {
      if (*a[i] < *b[i]) return true;
      if (*b[i] < *a[i]) return false;
      if (*a[i] == *b[i]) continue;
      // Same numbers, other device tables: order by the format bits, then
      // the device records.
      if (a[i]->valueFormat() != b[i]->valueFormat()) return a[i]->valueFormat() < b[i]->valueFormat();
      for (std::size_t d = 0; d < 4; ++d) {
        const auto& x = a[i]->devices[d];
        const auto& y = b[i]->devices[d];
        if (!x || !y) continue;
        if (x->records.size() != y->records.size()) return x->records.size() < y->records.size();
        for (std::size_t r = 0; r < x->records.size(); ++r)
          if (x->records[r].ppem != y->records[r].ppem || x->records[r].delta != y->records[r].delta)
            return std::make_pair(x->records[r].ppem, x->records[r].delta) <
                   std::make_pair(y->records[r].ppem, y->records[r].delta);
      }
    }
    return false;
  }
};

// Class building over a groups map: key (a first glyph, then a second
// class) -> value rank -> glyphs that have that value with the key. Glyphs
// that lie in exactly the same sets form one class, so no glyph gets two
// classes and every pair keeps its value. Classes are numbered in the order
// they are taken: the walk takes the smallest sets first (sets of one glyph
// in the first scans), keys ascending, values in value order.
class ClassBuilder {
public:
  using Groups = std::map<std::uint32_t, std::map<int, std::set<std::uint32_t>>>;
  using Records = std::map<std::uint32_t, std::vector<std::pair<std::uint16_t, int>>>;
  using Classes = std::map<std::uint16_t, std::vector<std::uint32_t>>;

  ClassBuilder(Groups& groups, Records& records, Classes& classes)
      : groups_(groups), records_(records), classes_(classes) {
    for (const auto& [key, sets] : groups_)
      for (const auto& [rank, glyphs] : sets)
        for (std::uint32_t glyph : glyphs) memberships_[glyph].emplace_back(key, rank);
  }

  void build() {
    std::size_t threshold = 1;
    while (!groups_.empty()) {
      std::size_t minSize = groups_.begin()->second.begin()->second.size();
      auto key = groups_.begin();
      while (key != groups_.end()) {
        bool took = false;
        for (const auto& [rank, glyphs] : key->second) {
          const std::size_t size = glyphs.size();
          if (size > threshold) {
            minSize = std::min(minSize, size);
            continue;
          }
          splitGroup(std::vector<std::uint32_t>(glyphs.begin(), glyphs.end()));
          threshold = size;
          took = true;
          break;
        }
        if (!took) {
          ++key;
          continue;
        }
        if (groups_.empty()) return;
        // The walk goes on from the second key; the first is visited again
        // in the next scan.
        key = std::next(groups_.begin());
      }
      threshold = minSize;
    }
  }

private:
  // Classes of the candidates in ascending id order, each made of the
  // candidates whose sets are exactly those of its first glyph.
  void splitGroup(const std::vector<std::uint32_t>& candidates) {
    std::map<const std::vector<std::pair<std::uint32_t, int>>*, std::vector<std::uint32_t>> bySets;
    std::map<std::vector<std::pair<std::uint32_t, int>>, const std::vector<std::pair<std::uint32_t, int>>*> first;
    std::vector<const std::vector<std::pair<std::uint32_t, int>>*> order;
    for (std::uint32_t glyph : candidates) {
      const auto& sets = memberships_[glyph];
      auto [it, added] = first.emplace(sets, &sets);
      if (added) order.push_back(&sets);
      bySets[it->second].push_back(glyph);
    }
    for (const auto* sets : order) takeClass(*sets, bySets[sets]);
  }

  void takeClass(std::vector<std::pair<std::uint32_t, int>> sets, const std::vector<std::uint32_t>& members) {
    // Class numbers are 16-bit; more classes cannot be written.
    if (classes_.size() >= 0xFFFF) throw ot_bin_layout::SubtableOffsetException(1);
    const auto number = static_cast<std::uint16_t>(classes_.size() + 1);
    classes_[number] = members;
    for (const auto& [key, rank] : sets) {
      records_[key].emplace_back(number, rank);
      auto keyIt = groups_.find(key);
      auto setIt = keyIt->second.find(rank);
      for (std::uint32_t glyph : members) setIt->second.erase(glyph);
      if (setIt->second.empty()) keyIt->second.erase(setIt);
      if (keyIt->second.empty()) groups_.erase(keyIt);
    }
    for (std::uint32_t glyph : members) memberships_.erase(glyph);
  }

  Groups& groups_;
  Records& records_;
  Classes& classes_;
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, int>>> memberships_;
};

// Glyph pairs to class pairs: classes of second glyphs first (over the
// first glyphs), then classes of first glyphs (over the second classes).
void pairsToClasses(const LpPairFormat1Impl& source, LpPairFormat2Impl& target) {
  // The first pair of a (first, second) glyph pair wins, as when written.
  std::map<std::pair<std::uint32_t, std::uint32_t>, const GPosPair*> cells;
  source.forEachPair([&cells](std::uint32_t first, std::uint32_t second, const GPosPair& pair) {
    cells.emplace(std::make_pair(first, second), &pair);
  });
  // Value ranks in value order.
  std::map<ValueKey, int> ranks;
  // Each cell's entry, kept so that its rank is not looked up again.
  std::vector<std::map<ValueKey, int>::iterator> rankOf;
  rankOf.reserve(cells.size());
  for (const auto& [key, pair] : cells) rankOf.push_back(ranks.emplace(ValueKey{pair}, 0).first);
  std::vector<const GPosPair*> valueOf;
  for (auto& [value, rank] : ranks) {
    rank = static_cast<int>(valueOf.size());
    valueOf.push_back(value.pair);
  }
  ClassBuilder::Groups firstGroups, secondGroups;
  ClassBuilder::Records firstRecords, secondRecords;
  ClassBuilder::Classes secondClasses, firstClasses;
  std::size_t cell = 0;
  for (const auto& [key, pair] : cells) firstGroups[key.first][rankOf[cell++]->second].insert(key.second);
  ClassBuilder(firstGroups, firstRecords, secondClasses).build();
  for (const auto& [first, records] : firstRecords)
    for (const auto& [cls, rank] : records) secondGroups[cls][rank].insert(first);
  ClassBuilder(secondGroups, secondRecords, firstClasses).build();
  for (const auto& [cls, members] : firstClasses)
    for (std::uint32_t glyph : members) {
      target.classDef1.glyphs.push_back(glyph);
      target.classDef1.classes.push_back(cls);
    }
  for (const auto& [cls, members] : secondClasses)
    for (std::uint32_t glyph : members) {
      target.classDef2.glyphs.push_back(glyph);
      target.classDef2.classes.push_back(cls);
    }
  // Pairs in (first, second) class order. Each class pair occurs once, so
  // the rank never decides; the numbers are sorted rather than the pairs,
  // whose values copy their device tables on every move.
  std::vector<std::tuple<std::uint16_t, std::uint16_t, int>> order;
  for (const auto& [second, records] : secondRecords)
    for (const auto& [first, rank] : records)
      order.emplace_back(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second), rank);
  std::sort(order.begin(), order.end());
  target.pairs.reserve(target.pairs.size() + order.size());
  for (const auto& [first, second, rank] : order) target.pairs.add(first, second, *valueOf[static_cast<std::size_t>(rank)]);
}

void printValues(std::ostream& out, const GPosPair& pair, bool second, bool vertical, auto printFirst,
                 auto printSecond) {
  out << "      pos ";
  printFirst();
  out << ' ';
  if (second) {
    pair.value1.printFea(out, vertical);
    out << ' ';
    printSecond();
    out << ' ';
    pair.value2.printFea(out, vertical);
  } else {
    printSecond();
    out << ' ';
    pair.value1.printFea(out, vertical);
  }
  out << ";\n";
}

}  // namespace

void LpPairFormat2Impl::setCoverage(const std::vector<std::uint32_t>& firsts) {
  std::vector<std::uint32_t> sorted = firsts;
  std::sort(sorted.begin(), sorted.end());
  ClassDefinitionTable& classes = classDef1;
  std::size_t kept = 0;
  for (std::size_t i = 0, n = classes.entries(); i < n; ++i) {
    if (classes.classes[i] != 0 && !std::binary_search(sorted.begin(), sorted.end(), classes.glyphs[i])) continue;
    classes.glyphs[kept] = classes.glyphs[i];
    classes.classes[kept] = classes.classes[i];
    ++kept;
  }
  classes.glyphs.resize(kept);
  classes.classes.resize(kept);
  classes.setClassZeroGlyphs(sorted);
}

LpPair::LpPair(const LpPair& other) : LookupSubtable(other) { *this = other; }

LpPair& LpPair::operator=(const LpPair& other) {
  if (this == &other) return *this;
  tableKind = other.tableKind;
  lookupType = other.lookupType;
  format = other.format;
  keepsGlyphPairs = other.keepsGlyphPairs;
  format1 = other.format1 ? std::make_unique<LpPairFormat1Impl>(*other.format1) : nullptr;
  format2 = other.format2 ? std::make_unique<LpPairFormat2Impl>(*other.format2) : nullptr;
  return *this;
}

void LpPair::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                        const GlyphOrder& order) {
  const std::uint16_t read = table.u16At(offset);
  format1.reset();
  format2.reset();
  if (read == 1) {
    format = 1;
    format1 = std::make_unique<LpPairFormat1Impl>();
    readFormat1(*format1, table, offset, order);
  } else if (read == 2) {
    format = 2;
    format2 = std::make_unique<LpPairFormat2Impl>();
    readFormat2(*format2, table, offset, order);
  } else {
    throw ot::Exception(ot::Exception::kBadSubtableFormat);
  }
}

void LpPair::writeBinary(Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order, int requested) const {
  const int chosen = requested ? requested : format;
  if (chosen == 1 && format1)
    writeFormat1(*format1, out, order);
  else if (chosen == 2 && format2)
    writeFormat2(*format2, out, order);
  else
    noForm();
}

void LpPair::dumpFea(std::ostream& out) const {
  FeaDump dump;
  writeFea(out, dump);
}

void LpPair::writeFea(std::ostream& out, FeaDump& dump) const {
  if (format == 1 && format1) {
    bool second = false;
    format1->forEachPair([&second](std::uint32_t, std::uint32_t, const GPosPair& pair) {
      second |= pair.value2.valueFormat() != 0;
    });
    std::size_t count = 0;
    bool breakPending = false;
    std::uint32_t breakAfter = 0;
    format1->forEachPair([&](std::uint32_t firstGlyph, std::uint32_t secondGlyph, const GPosPair& pair) {
      if (dump.classCovered && !dump.classCovered->open(firstGlyph)) return;
      if (breakPending && firstGlyph != breakAfter) {
        out << "      subtable;\n";
        breakPending = false;
      }
      if (++count >= 15000 && !breakPending) {
        breakPending = true;
        breakAfter = firstGlyph;
        count = 0;
      }
      printValues(out, pair, second, dump.vertical, [&] { printGlyphName(out, firstGlyph); },
                  [&] { printGlyphName(out, secondGlyph); });
    });
  } else if (format == 2 && format2) {
    bool second = false;
    for (const auto& pair : format2->pairs) second |= pair.value2.valueFormat() != 0;
    const auto firsts = classMembers(format2->classDef1), seconds = classMembers(format2->classDef2);
    // A first class whose pairs all do nothing still keeps its glyphs from
    // later subtables of the lookup: one of its pairs stays for that.
    std::set<std::uint16_t> acting, keep;
    for (const auto& pair : format2->pairs)
      if (second || !pair.value1.isEmpty()) acting.insert(pair.firstClass);
    if (dump.laterGlyphs)
      for (const auto& [cls, glyphs] : firsts)
        if (!acting.count(cls) && std::any_of(glyphs.begin(), glyphs.end(),
                                              [&](std::uint32_t g) { return dump.laterGlyphs->count(g) != 0; }))
          keep.insert(cls);
    // Each class is defined once by name, so the text grows with the pairs
    // and the classes, not with their product.
    const int number = ++dump.classes;
    std::set<std::pair<int, std::uint16_t>> defined;
    auto name = [&](int side, std::uint16_t cls) {
      return "@PAIR_" + std::to_string(number) + "_" + std::to_string(side) + "_" + std::to_string(cls);
    };
    auto use = [&](int side, std::uint16_t cls) {
      const auto& members = side == 1 ? firsts : seconds;
      if (defined.insert({side, cls}).second) {
        out << "      " << name(side, cls) << " = ";
        Coverage{membersOf(members, cls)}.printFea(out, 1, 0, -1);
        out << ";\n";
      }
    };
    for (const auto& pair : format2->pairs) {
      const bool acts = second || !pair.value1.isEmpty();
      if (!acts && !keep.count(pair.firstClass)) continue;
      // Pairs with a class the text cannot list (class 0 of the second
      // glyphs is every other glyph) are marked as not written.
      if (membersOf(firsts, pair.firstClass).empty() || membersOf(seconds, pair.secondClass).empty()) {
        out << kBadFeaGlyphName << "      pos @" << pair.firstClass << " @" << pair.secondClass << ";\n";
        continue;
      }
      if (!acts) keep.erase(pair.firstClass);
      use(1, pair.firstClass);
      use(2, pair.secondClass);
      printValues(out, pair.values, second, dump.vertical, [&] { out << name(1, pair.firstClass); },
                  [&] { out << name(2, pair.secondClass); });
    }
  }
  out.flush();
}

void LpPair::removeGlyphs(const std::set<std::uint32_t>& ids) {
  if (format == 1 && format1) {
    auto removed = [&ids](const GPosSpecificPair& p) { return ids.count(p.firstGlyph) || ids.count(p.secondGlyph); };
    auto secondRemoved = [&ids](const GPosSpecificPair& p) { return ids.count(p.secondGlyph) != 0; };
    // Shared rows keep their places among the pairs left; a shared set
    // that loses pairs is copied once for all its rows.
    std::vector<std::size_t> keptBefore(format1->pairs.size() + 1, 0);
    for (std::size_t i = 0; i < format1->pairs.size(); ++i)
      keptBefore[i + 1] = keptBefore[i] + (removed(format1->pairs[i]) ? 0 : 1);
    std::erase_if(format1->pairs, removed);
    std::map<const LpPairFormat1Impl::SharedSet*, std::shared_ptr<const LpPairFormat1Impl::SharedSet>> kept;
    for (LpPairFormat1Impl::SharedRow& row : format1->shared) {
      row.at = keptBefore[std::min(row.at, keptBefore.size() - 1)];
      auto [set, fresh] = kept.emplace(row.set.get(), row.set);
      if (fresh && std::any_of(row.set->begin(), row.set->end(), secondRemoved)) {
        auto left = std::make_shared<LpPairFormat1Impl::SharedSet>(*row.set);
        std::erase_if(*left, secondRemoved);
        set->second = std::move(left);
      }
      row.set = set->second;
    }
    std::erase_if(format1->shared,
                  [&ids](const LpPairFormat1Impl::SharedRow& row) { return ids.count(row.first) || row.set->empty(); });
  } else if (format == 2 && format2) {
    format2->classDef1.removeGlyphs(ids);
    format2->classDef2.removeGlyphs(ids);
    format2->pairs.eraseIf([&](const ClassPairCells::Entry& p) {
      return !format2->classDef1.hasClass(p.firstClass) || !format2->classDef2.hasClass(p.secondClass) ||
             bothEmpty(p.values);
    });
  } else {
    noForm();
  }
}

void LpPair::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  if (format == 1 && format1) {
    for (const auto& p : format1->pairs) {
      ids.insert(p.firstGlyph);
      ids.insert(p.secondGlyph);
    }
    std::set<const LpPairFormat1Impl::SharedSet*> seen;
    for (const LpPairFormat1Impl::SharedRow& row : format1->shared) {
      ids.insert(row.first);
      if (seen.insert(row.set.get()).second)
        for (const auto& p : *row.set) ids.insert(p.secondGlyph);
    }
  } else if (format == 2 && format2) {
    format2->classDef1.getUsedGlyphs(ids);
    format2->classDef2.getUsedGlyphs(ids);
  } else {
    noForm();
  }
}

bool LpPair::empty() const {
  if (format == 1 && format1) return format1->empty();
  // A class subtable acts on every first glyph it covers, also where none
  // of its values moves anything: shapers stop at it, so the lookup's later
  // subtables never see those pairs. It is empty only when it covers no
  // glyph at all.
  if (format == 2 && format2) return format2->classDef1.empty() && format2->classDef1.classZeroGlyphs.empty();
  noForm();
}

void LpPair::claimClassRows(ku::KerningRowClaims& claims) const {
  if (format != 2 || !format2) return;
  std::vector<ku::KerningClasses::Member> left;
  classMembers(format2->classDef1, left);
  claims.claim(left);
}

void LpPair::fillSource(Coverage& source) const {
  if (format == 1 && format1)
    format1->forEachPair([&source](std::uint32_t first, std::uint32_t, const GPosPair&) { source.glyphs.push_back(first); });
}

void LpPair::toFormat1() {
  if (format1) {
    format = 1;
    return;
  }
  if (!format2) return;
  auto glyphs = std::make_unique<LpPairFormat1Impl>();
  logUnlistedClassPairs(classesToPairs(*format2, *glyphs));
  format1 = std::move(glyphs);
  format2.reset();
  format = 1;
}

void LpPair::toFormat2() {
  if (format2) {
    format = 2;
    return;
  }
  if (!format1) return;
  auto classes = std::make_unique<LpPairFormat2Impl>();
  pairsToClasses(*format1, *classes);
  format2 = std::move(classes);
  format1.reset();
  format = 2;
}

bool LpPair::setKerning(const ku::KerningMap& kerning) {
  format2.reset();
  format1 = std::make_unique<LpPairFormat1Impl>();
  format = 1;
  std::size_t clamped = 0;
  auto add = [&](std::uint32_t first, std::uint32_t second, double value) {
    GPosSpecificPair pair;
    pair.firstGlyph = first;
    pair.secondGlyph = second;
    pair.value1.xAdvance = ku::clampTo<std::int16_t>(value, clamped);
    format1->pairs.push_back(std::move(pair));
  };
  // The class subtables follow this one: its glyph pairs are the
  // exceptions to their class pairs. As glyph pairs they stop a shaper only
  // at the pairs they list, so that every other pair of their first glyphs
  // reaches the classes; they stay glyph pairs when split to be written.
  keepsGlyphPairs = !kerning.classTables().empty();
  for (const auto& [first, second, value] : kerning.glyphPairs()) add(first, second, value);
  if (clamped)
    logLine("OpenType export: " + std::to_string(clamped) +
            " kerning value(s) outside 16 bits were held at the nearest end");
  return true;
}

void LpPair::setKerningClasses(const ku::KerningClasses& classes) {
  format1.reset();
  format2 = std::make_unique<LpPairFormat2Impl>();
  format = 2;
  // A right class 0 stands for every glyph the second classes do not list,
  // as in the table the classes were read from.
  std::vector<std::uint32_t> firsts;
  for (const auto& [glyph, cls] : classes.leftMembers()) {
    firsts.push_back(glyph);
    if (cls == 0) continue;
    format2->classDef1.glyphs.push_back(glyph);
    format2->classDef1.classes.push_back(cls);
  }
  for (const auto& [glyph, cls] : classes.rightMembers()) {
    if (cls == 0) continue;
    format2->classDef2.glyphs.push_back(glyph);
    format2->classDef2.classes.push_back(cls);
  }
  format2->setCoverage(firsts);
  std::size_t clamped = 0;
  format2->pairs.reserve(classes.cells().size());
  GPosPair values;
  for (const ku::KerningClasses::Cell& cell : classes.cells()) {
    values.value1.xAdvance = ku::clampTo<std::int16_t>(cell.value, clamped);
    format2->pairs.add(cell.left, cell.right, values);
  }
  if (clamped)
    logLine("OpenType export: " + std::to_string(clamped) +
            " kerning value(s) outside 16 bits were held at the nearest end");
}

bool LpPair::getKerning(ku::KerningMap& kerning) const {
  ku::KerningMap::Batch batch(kerning, false);
  return getKerning(batch);
}

bool LpPair::getKerning(ku::KerningMap::Batch& kerning, ku::KerningRowClaims* claims,
                        std::uint64_t* sharedListed) const {
  auto open = [claims](std::uint32_t first) { return !claims || claims->open(first); };
  if (format1) {
    using SharedSet = LpPairFormat1Impl::SharedSet;
    // A shared PairSet is listed for each of its first glyphs while the
    // pairs that makes stay few; past that it stays one class table (its
    // first glyphs one class, its second glyphs a class per value), as a
    // few bytes of offsets may stand for millions of pairs. The pairs
    // listed count against one allowance for all the subtables read
    // together: a lookup of hundreds of subtables that share one set must
    // not list it once for each.
    std::uint64_t listedHere = 0;
    std::uint64_t& listed = sharedListed ? *sharedListed : listedHere;
    std::map<const SharedSet*, std::vector<std::uint32_t>> firstsOf;
    std::vector<const SharedSet*> sets;
    for (const LpPairFormat1Impl::SharedRow& row : format1->shared)
      if (open(row.first)) {
        auto& firsts = firstsOf[row.set.get()];
        if (firsts.empty()) sets.push_back(row.set.get());
        firsts.push_back(row.first);
      }
    std::set<const SharedSet*> asClasses;
    for (const SharedSet* set : sets) {
      const std::uint64_t pairs = std::uint64_t{firstsOf[set].size()} * set->size();
      if (listed + pairs <= kSharedPairSetListedPairs)
        listed += pairs;
      else
        asClasses.insert(set);
    }
    kerning.add([&](auto&& emit) {
      format1->forEachPair(
          [&](std::uint32_t first, std::uint32_t second, const GPosPair& pair) {
            if (const auto value = kerningValue(pair); value && open(first)) emit(first, second, *value);
          },
          [&](const LpPairFormat1Impl::SharedRow& row) { return !asClasses.count(row.set.get()); });
    });
    for (const SharedSet* set : sets) {
      if (!asClasses.count(set)) continue;
      std::vector<ku::KerningClasses::Member> left, right;
      std::vector<ku::KerningClasses::Cell> cells;
      for (std::uint32_t first : firstsOf[set]) left.emplace_back(first, 1);
      // The first record of a second glyph counts, also one without a
      // value: its class has no cell.
      std::map<std::optional<double>, std::uint16_t> classOf;
      for (const GPosSpecificPair& pair : *set) {
        const auto value = kerningValue(pair);
        auto [cls, fresh] = classOf.emplace(value, static_cast<std::uint16_t>(classOf.size() + 1));
        if (fresh && value) cells.push_back(ku::KerningClasses::Cell{1, cls->second, *value});
        right.emplace_back(pair.secondGlyph, cls->second);
      }
      kerning.addClasses(std::make_shared<const ku::KerningClasses>(std::move(left), std::move(right), std::move(cells)));
    }
    return true;
  }
  if (!format2) return true;
  // The classes stay classes: a class table of a few dozen bytes can stand
  // for every glyph against every glyph, a hundred million glyph pairs.
  std::vector<ku::KerningClasses::Member> left, right;
  classMembers(format2->classDef1, left);
  classMembers(format2->classDef2, right);
  if (claims) claims->claim(left);
  std::vector<ku::KerningClasses::Cell> cells;
  std::set<std::uint16_t> leftClasses;
  for (const ku::KerningClasses::Member& member : left) leftClasses.insert(member.second);
  std::size_t unlisted = 0;
  for (const auto& pair : format2->pairs) {
    if (bothEmpty(pair.values)) continue;
    if (pair.secondClass == 0 && format2->classDef2.classZeroGlyphs.empty() && leftClasses.count(pair.firstClass))
      ++unlisted;
    if (const auto value = kerningValue(pair.values))
      cells.push_back(ku::KerningClasses::Cell{pair.firstClass, pair.secondClass, *value});
  }
  kerning.addClasses(std::make_shared<const ku::KerningClasses>(std::move(left), std::move(right), std::move(cells)));
  logUnlistedClassPairs(unlisted);
  return true;
}

bool LpPair::rewriteWriting(std::vector<std::unique_ptr<LookupSubtable>>& pieces, const LookupIndexMap& indices,
                            const GlyphOrder& order) {
  if ((format == 2 && format2) || (format == 1 && format1 && keepsGlyphPairs)) {
    splitInTwo(pieces, indices, order);
    return !pieces.empty();
  }
  // Glyph pairs become classes of their own.
  LpPair classes(*this);
  try {
    classes.toFormat2();
  } catch (const ot_bin_layout::SubtableOffsetException&) {
    return false;  // more classes than 16 bits number: the writer reports it
  }
  if (!classes.format2) return false;
  if (classes.fitsOffsets(indices, order)) {
    pieces.push_back(std::make_unique<LpPair>(std::move(classes)));
    return true;
  }
  classes.splitInTwo(pieces, indices, order);
  return !pieces.empty();
}

namespace {

// Where `key` stands in the ascending `keys`.
std::size_t rankIn(const std::vector<std::uint32_t>& keys, std::uint32_t key) {
  return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

bool isIn(const std::vector<std::uint32_t>& keys, std::uint32_t key) {
  return std::binary_search(keys.begin(), keys.end(), key);
}

// A class subtable of the pairs of the given first classes (ascending; 0
// stands for the class-0 first glyphs), taken as they are: the first
// classes numbered anew, the second classes narrowed to those its pairs
// name, unless one of them names the second class 0 (every glyph the
// second classes do not list), which keeps them all.
std::unique_ptr<LpPair> firstClassPiece(const LpPairFormat2Impl& form, const std::vector<std::uint32_t>& firsts) {
  auto piece = std::make_unique<LpPair>();
  piece->format = 2;
  piece->format2 = std::make_unique<LpPairFormat2Impl>();
  LpPairFormat2Impl& part = *piece->format2;
  const bool zero = !firsts.empty() && firsts.front() == 0;
  // Class 0 keeps its number; the others count from 1.
  auto firstClass = [&](std::uint16_t cls) { return static_cast<std::uint16_t>(rankIn(firsts, cls) + (zero ? 0 : 1)); };
  if (zero) part.classDef1.classZeroGlyphs = form.classDef1.classZeroGlyphs;
  for (std::size_t i = 0, n = form.classDef1.entries(); i < n; ++i)
    if (form.classDef1.classes[i] != 0 && isIn(firsts, form.classDef1.classes[i])) {
      part.classDef1.glyphs.push_back(form.classDef1.glyphs[i]);
      part.classDef1.classes.push_back(firstClass(form.classDef1.classes[i]));
    }
  std::vector<std::uint32_t> seconds;
  bool everyOther = false;
  auto taken = [&](const ClassPairCells::Entry& pair) { return !bothEmpty(pair.values) && isIn(firsts, pair.firstClass); };
  part.pairs.reserve(static_cast<std::size_t>(std::count_if(form.pairs.begin(), form.pairs.end(), taken)));
  for (const auto& pair : form.pairs)
    if (taken(pair)) {
      part.pairs.add(firstClass(pair.firstClass), pair.secondClass, pair.values);
      everyOther |= pair.secondClass == 0;
      seconds.push_back(pair.secondClass);
    }
  if (everyOther) {
    part.classDef2 = form.classDef2;
    return piece;
  }
  std::sort(seconds.begin(), seconds.end());
  seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
  auto secondClass = [&](std::uint16_t cls) { return static_cast<std::uint16_t>(rankIn(seconds, cls) + 1); };
  for (std::size_t i = 0, n = form.classDef2.entries(); i < n; ++i)
    if (form.classDef2.classes[i] != 0 && isIn(seconds, form.classDef2.classes[i])) {
      part.classDef2.glyphs.push_back(form.classDef2.glyphs[i]);
      part.classDef2.classes.push_back(secondClass(form.classDef2.classes[i]));
    }
  part.pairs.renumber([](std::uint16_t cls) { return cls; }, secondClass);
  return piece;
}

// A glyph-pair subtable of the pairs of the given first glyphs (ascending).
std::unique_ptr<LpPair> firstGlyphPiece(const LpPairFormat1Impl& form, const std::vector<std::uint32_t>& firsts) {
  auto piece = std::make_unique<LpPair>();
  piece->format = 1;
  piece->keepsGlyphPairs = true;
  piece->format1 = std::make_unique<LpPairFormat1Impl>();
  LpPairFormat1Impl& part = *piece->format1;
  form.walk(
      [&](const GPosSpecificPair& pair) {
        if (isIn(firsts, pair.firstGlyph)) part.pairs.push_back(pair);
      },
      [&](const LpPairFormat1Impl::SharedRow& row) {
        if (isIn(firsts, row.first)) part.shared.push_back({part.pairs.size(), row.first, row.set});
      });
  return piece;
}

// Glyphs the first classes `firsts` (ascending) of `form` cover.
std::size_t firstClassGlyphs(const LpPairFormat2Impl& form, const std::vector<std::uint32_t>& firsts) {
  std::size_t glyphs = !firsts.empty() && firsts.front() == 0 ? form.classDef1.classZeroGlyphs.size() : 0;
  for (std::size_t i = 0, n = form.classDef1.entries(); i < n; ++i)
    glyphs += form.classDef1.classes[i] != 0 && isIn(firsts, form.classDef1.classes[i]);
  return glyphs;
}

// LpPair::splitInTwo for the class form: each piece is cut from the whole
// subtable by its first classes, so that a piece too large to write is let
// go before its halves are cut (a piece of a piece holds what the piece
// cut from the whole by the same classes holds).
void splitClassesInTwo(const LpPairFormat2Impl& whole, const std::vector<std::uint32_t>& firsts,
                       std::vector<std::unique_ptr<LookupSubtable>>& pieces, const LookupIndexMap& indices,
                       const GlyphOrder& order, int depth) {
  if (firsts.size() < 2 || depth > 32) {
    if (depth > 0)
      logLine("OpenType export: kerning pairs of " + std::to_string(firstClassGlyphs(whole, firsts)) +
              " first glyphs are too many for 16-bit offsets and are left out");
    return;
  }
  const auto middle = firsts.begin() + static_cast<std::ptrdiff_t>(firsts.size() / 2);
  for (const std::vector<std::uint32_t>& half : {std::vector<std::uint32_t>(firsts.begin(), middle),
                                                 std::vector<std::uint32_t>(middle, firsts.end())}) {
    auto piece = firstClassPiece(whole, half);
    if (piece->fitsOffsets(indices, order)) {
      pieces.push_back(std::move(piece));
    } else {
      piece.reset();
      splitClassesInTwo(whole, half, pieces, indices, order, depth + 1);
    }
  }
}

}  // namespace

void LpPair::splitInTwo(std::vector<std::unique_ptr<LookupSubtable>>& pieces, const LookupIndexMap& indices,
                        const GlyphOrder& order, int depth) {
  // The first classes (class form) or first glyphs (glyph-pair form) in
  // ascending order; each half takes its share of them.
  std::vector<std::uint32_t> firsts;
  if (format == 2 && format2) {
    if (!format2->classDef1.classZeroGlyphs.empty()) firsts.push_back(0);
    for (std::size_t i = 0, n = format2->classDef1.entries(); i < n; ++i)
      if (format2->classDef1.classes[i] != 0) firsts.push_back(format2->classDef1.classes[i]);
  } else if (format == 1 && format1) {
    for (const GPosSpecificPair& pair : format1->pairs) firsts.push_back(pair.firstGlyph);
    for (const LpPairFormat1Impl::SharedRow& row : format1->shared) firsts.push_back(row.first);
  } else {
    return;
  }
  std::sort(firsts.begin(), firsts.end());
  firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
  if (format == 2) return splitClassesInTwo(*format2, firsts, pieces, indices, order, depth);
  // A single first class or glyph cannot be halved: it is left out. The
  // writer reports a subtable that yields no piece at all; a piece lost
  // while others are kept is named here.
  if (firsts.size() < 2 || depth > 32) {
    if (depth > 0)
      logLine("OpenType export: kerning pairs of " + std::to_string(firsts.size()) +
              " first glyphs are too many for 16-bit offsets and are left out");
    return;
  }
  const auto middle = firsts.begin() + static_cast<std::ptrdiff_t>(firsts.size() / 2);
  for (const std::vector<std::uint32_t>& half : {std::vector<std::uint32_t>(firsts.begin(), middle),
                                                 std::vector<std::uint32_t>(middle, firsts.end())}) {
    auto piece = firstGlyphPiece(*format1, half);
    if (piece->fitsOffsets(indices, order))
      pieces.push_back(std::move(piece));
    else
      piece->splitInTwo(pieces, indices, order, depth + 1);
  }
}

void LpPair::doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions, int /*next*/,
                           const LookupsTable& /*lookups*/, int& pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) + 1 >= run.size() ||
      static_cast<std::size_t>(pos) + 1 >= positions.size())
    return;
  const std::uint32_t first = run[static_cast<std::size_t>(pos)], second = run[static_cast<std::size_t>(pos) + 1];
  const GPosPair* found = nullptr;
  if (format == 1 && format1) {
    format1->forEachPair([&](std::uint32_t a, std::uint32_t b, const GPosPair& pair) {
      if (a == first && b == second) found = &pair;
      return !found;
    });
  } else if (format == 2 && format2) {
    // The first glyph must be one the subtable covers: in a class of its
    // first class definition, or in that definition's class 0 list. An
    // explicit class 0 entry (a gap of a format 1 class table) covers
    // nothing.
    auto classIn = [](const ClassDefinitionTable& definition, std::uint32_t id) -> int {
      for (std::size_t i = 0, n = definition.entries(); i < n; ++i)
        if (definition.glyphs[i] == id && definition.classes[i] != 0) return definition.classes[i];
      const auto& zero = definition.classZeroGlyphs;
      return std::binary_search(zero.begin(), zero.end(), id) ? 0 : -1;
    };
    const int class1 = classIn(format2->classDef1, first);
    const int class2 = std::max(0, classIn(format2->classDef2, second));
    if (class1 < 0) return;
    for (const auto& pair : format2->pairs)
      if (pair.firstClass == class1 && pair.secondClass == class2) {
        found = &pair.values;
        break;
      }
    // A covered first glyph takes the pair even where its class row holds
    // no value.
    if (!found) {
      ++pos;
      return;
    }
  }
  if (!found) return;
  for (int k = 0; k < 2; ++k) {
    const GPosValue& value = k == 0 ? found->value1 : found->value2;
    double* target = positions[static_cast<std::size_t>(pos) + static_cast<std::size_t>(k)].values;
    target[1] += value.xPlacement;
    target[2] += value.yPlacement;
    target[3] += value.xAdvance;
    target[4] += value.yAdvance;
  }
  ++pos;
}

}  // namespace ot_layout
