#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "layout/classpaircells.h"
#include "layout/coverage.h"
#include "layout/lookup.h"
#include "layout/valuerecord.h"
#include "model/kerningmap.h"

namespace ot_layout {

// GPOS type 1: one value record per covered glyph.
class LpSingle : public LookupSubtable {
public:
  LpSingle() : LookupSubtable(kGpos, 1) {}

  Coverage coverage;
  std::vector<GPosValue> values;  // parallel to the coverage

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void writeFea(std::ostream& out, FeaDump& dump) const override;
  void dumpFeaRecord(std::ostream& out, int rule, bool commented) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return coverage.empty(); }
  void fillSource(Coverage& source) const override { coverage.appendTo(source); }
  // Adds the value of the glyph at `pos` (device tables not applied);
  // `pos` stays, so the lookup's next subtable is offered the glyph too.
  void doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions, int next,
                     const LookupsTable& lookups, int& pos) const override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpSingle>(*this); }
};

struct GPosSpecificPair : GPosPair {
  std::uint32_t firstGlyph = 0, secondGlyph = 0;
};

// Glyph pairs (PairPos format 1). A PairSet that several first glyphs
// point at is held once: a few bytes of offsets to one PairSet can stand
// for millions of glyph pairs.
struct LpPairFormat1Impl {
  // The pairs of a shared PairSet, their firstGlyph 0.
  using SharedSet = std::vector<GPosSpecificPair>;
  // A first glyph whose pairs are those of a shared set; they come before
  // pairs[at] (after all of them for an `at` past the end).
  struct SharedRow {
    std::size_t at = 0;
    std::uint32_t first = 0;
    std::shared_ptr<const SharedSet> set;
  };

  std::vector<GPosSpecificPair> pairs;
  // Ordered by `at`.
  std::vector<SharedRow> shared;

  bool empty() const { return pairs.empty() && shared.empty(); }
  // Calls onRow(shared row) and onPair(listed pair) in their order, until
  // one returns false (one that returns nothing goes on); false when
  // stopped.
  template <typename OnPair, typename OnRow>
  bool walk(OnPair&& onPair, OnRow&& onRow) const;
  // Calls visit(first, second, values) for every pair, the shared rows'
  // pairs in their places, until a visit returns false. Rows `keep(row)`
  // refuses are passed over.
  template <typename Visit, typename Keep>
  void forEachPair(Visit&& visit, Keep&& keep) const;
  template <typename Visit>
  void forEachPair(Visit&& visit) const {
    forEachPair(std::forward<Visit>(visit), [](const SharedRow&) { return true; });
  }
};

namespace lppair_detail {
template <typename Call, typename... Args>
bool goesOn(Call& call, Args&&... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call&, Args...>>) {
    call(std::forward<Args>(args)...);
    return true;
  } else {
    return static_cast<bool>(call(std::forward<Args>(args)...));
  }
}
}  // namespace lppair_detail

template <typename OnPair, typename OnRow>
bool LpPairFormat1Impl::walk(OnPair&& onPair, OnRow&& onRow) const {
  std::size_t next = 0;
  for (std::size_t i = 0; i <= pairs.size(); ++i) {
    for (; next < shared.size() && (shared[next].at <= i || i == pairs.size()); ++next)
      if (!lppair_detail::goesOn(onRow, shared[next])) return false;
    if (i < pairs.size() && !lppair_detail::goesOn(onPair, pairs[i])) return false;
  }
  return true;
}

template <typename Visit, typename Keep>
void LpPairFormat1Impl::forEachPair(Visit&& visit, Keep&& keep) const {
  walk(
      [&visit](const GPosSpecificPair& pair) {
        return lppair_detail::goesOn(visit, pair.firstGlyph, pair.secondGlyph, pair);
      },
      [&visit, &keep](const SharedRow& row) {
        if (!keep(row)) return true;
        for (const GPosSpecificPair& pair : *row.set)
          if (!lppair_detail::goesOn(visit, row.first, pair.secondGlyph, pair)) return false;
        return true;
      });
}

// Class pairs over two class definitions (PairPos format 2).
struct LpPairFormat2Impl {
  ClassDefinitionTable classDef1, classDef2;
  ClassPairCells pairs;

  // Takes the coverage of a subtable read: its unclassed glyphs become the
  // first class 0, and classed glyphs outside it (which start no pair)
  // leave the first class definition.
  void setCoverage(const std::vector<std::uint32_t>& firsts);
};

// GPOS type 2: pair adjustment, kept as glyph pairs or as class pairs.
class LpPair : public LookupSubtable {
public:
  LpPair() : LookupSubtable(kGpos, 2) {}
  LpPair(const LpPair& other);
  LpPair& operator=(const LpPair& other);

  std::uint16_t format = 1;
  std::unique_ptr<LpPairFormat1Impl> format1;
  std::unique_ptr<LpPairFormat2Impl> format2;
  // Glyph pairs that class subtables after this one complete: they stay
  // glyph pairs, also when split to be written, since a class subtable
  // would stop a shaper at every pair of their first glyphs.
  bool keepsGlyphPairs = false;

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void writeFea(std::ostream& out, FeaDump& dump) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override;
  void fillSource(Coverage& source) const override;
  bool rewriteWriting(std::vector<std::unique_ptr<LookupSubtable>>& pieces, const LookupIndexMap& indices,
                      const GlyphOrder& order) override;
  // Adds the values of the pair the glyph at `pos` starts with the glyph
  // after it (device tables not applied) and moves `pos` to that glyph, so
  // the lookup's later subtables are not offered the pair.
  void doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions, int next,
                     const LookupsTable& lookups, int& pos) const override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpPair>(*this); }

  // Halves this subtable by its first glyphs until each piece fits: class
  // form by first classes (each half a class subtable of its own, never
  // listed as glyph pairs), glyph-pair form by first glyphs. Pieces that
  // cannot be halved further and still do not fit are left out.
  void splitInTwo(std::vector<std::unique_ptr<LookupSubtable>>& pieces, const LookupIndexMap& indices,
                  const GlyphOrder& order, int depth = 0);
  void toFormat1();
  void toFormat2();
  // In class form, takes the rows of the first glyphs it covers: each
  // stops the lookup there, whatever glyph follows. Nothing in glyph-pair
  // form.
  void claimClassRows(ku::KerningRowClaims& claims) const;
  // Glyph pairs with the x advance of each of the map's glyph pairs (its
  // class tables are not listed: class subtables follow for them).
  bool setKerning(const ku::KerningMap& kerning);
  // Class pairs as the class table holds them.
  void setKerningClasses(const ku::KerningClasses& classes);
  // Adds the x advance of every pair to the map, keeping values there.
  bool getKerning(ku::KerningMap& kerning) const;
  // The same as one run of a batch (the subtables of a lookup list). With
  // `claims`, the first glyphs earlier class subtables of the same lookup
  // took: this subtable gives them nothing, and a class subtable takes its
  // own first glyphs (see ku::KerningPrecedence). With `sharedListed`, the
  // glyph pairs listed for shared PairSets count on from there for all the
  // subtables read (see kSharedPairSetListedPairs).
  bool getKerning(ku::KerningMap::Batch& kerning, ku::KerningRowClaims* claims = nullptr,
                  std::uint64_t* sharedListed = nullptr) const;
};

}  // namespace ot_layout
