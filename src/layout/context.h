#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layout/coverage.h"
#include "layout/lookup.h"

namespace ot_layout {

// A call of a lookup at one position of a context rule's input.
struct SubstLookupRecord {
  int sequenceIndex = 0;
  int lookupKey = -1;  // key in the table's lookups; -1 names no lookup
  bool operator==(const SubstLookupRecord&) const = default;
};

// One contextual rule as explicit glyph sets, whatever binary format it
// came from: the glyphs before the input (nearest first), one set per
// input position, the glyphs after the input (nearest first) and the
// lookups applied at input positions. A rule without lookup records (an
// "ignore" rule) still matches and so keeps later rules of its lookup from
// applying.
class Context {
public:
  std::vector<Coverage> backtrack;
  std::vector<Coverage> lookahead;
  std::vector<Coverage> input;
  std::vector<SubstLookupRecord> lookupRecords;

  // Removes the glyphs from every set; a set left empty can never match,
  // so the whole rule is cleared.
  void removeGlyphs(const std::set<std::uint32_t>& ids);
  // Erases the calls of lookups the table does not hold. The rule itself
  // stays: it still matches, so it keeps blocking later rules as before.
  void deleteEmptyReferences(const LookupsTable* lookups);
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const;
  void getUsedLookups(std::set<int>& keys) const;
  // True when the rule can never match (no input position, or a set
  // without glyphs).
  bool empty() const;
  void clear();

  // One feature-file statement ("sub" for GSUB, "pos" otherwise).
  void dumpFea(std::ostream& out, int kind, const std::map<int, Lookup>& lookups, const LookupNames& names);
  bool matches(const std::vector<std::uint32_t>& glyphs, int pos) const;
  // The key of the lookup that acts on input position `q`, following how
  // earlier calls shift the positions; -1 for none.
  int lookupAt(int q, const LookupsTable& lookups) const;
  // Applies the rule at `pos` (which must match): appends the result and
  // moves `pos` past the input; returns the number of glyphs appended.
  int apply(const std::vector<std::uint32_t>& glyphs, std::vector<std::uint32_t>& output, const LookupsTable& lookups,
            int& pos) const;

  bool operator==(const Context&) const = default;
};

// GSUB lookup type 6 (chained contexts). Rules of every binary format are
// read; one rule is written, as format 3, so a subtable splits into one
// subtable per rule when it is added to its lookup.
class LsChainedContext : public LookupSubtable {
public:
  LsChainedContext() : LookupSubtable(kGsub, 16) {}

  std::vector<Context> rules;
  // Lookup records the last readBinary left out: their sequence index lay
  // at or beyond their rule's input.
  int droppedRecords = 0;
  // The stored subtable a one-rule piece came from (0: none) and its
  // format, so that pieces of one subtable can be written together again.
  int storedGroup = 0;
  int storedFormat = 3;
  // 1 or 2: writeBinary writes all the rules in the glyph or class form of
  // that format (mergeStoredForms sets it); 0: the one rule as format 3.
  int writeFormat = 0;

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void writeFea(std::ostream& out, FeaDump& dump) const override;
  // The rules as text, with the names of the lookups they call.
  void dumpFea(std::ostream& out, const std::map<int, Lookup>& lookups, const LookupNames& names) const;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  void getUsedLookups(std::set<int>& keys) const override;
  bool empty() const override { return rules.empty(); }
  void countSubstitutions(int& in, int& out) const override { in = out = 1; }
  int doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                     const LookupsTable& lookups, int& pos) const override;
  bool rewriteReading(std::vector<std::unique_ptr<LookupSubtable>>& pieces) override;
  void deleteEmptyReferences(const LookupsTable* lookups) override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsChainedContext>(*this); }

protected:
  LsChainedContext(int kind, int type) : LookupSubtable(kind, type) {}
  void writeStoredForm(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order) const;
  // Types 5 (GSUB) and 7 (GPOS) have no backtrack or lookahead.
  bool chained() const { return lookupType == 16 || lookupType == 8; }
};

// GSUB lookup type 5 (contexts without backtrack and lookahead).
class LsContext : public LsChainedContext {
public:
  LsContext() : LsChainedContext(kGsub, 15) {}
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsContext>(*this); }

protected:
  LsContext(int kind, int type) : LsChainedContext(kind, type) {}
};

// A GPOS context: its rules position glyphs, so it substitutes nothing.
template <class Base>
class PositioningContext : public Base {
public:
  using Base::Base;
  void countSubstitutions(int& in, int& out) const override { in = out = 0; }
  int doSubstitution(const std::vector<std::uint32_t>&, std::vector<std::uint32_t>&, const LookupsTable&,
                     int&) const override {
    return 0;
  }
};

// GPOS lookup type 8.
class LpChainedContext : public PositioningContext<LsChainedContext> {
public:
  LpChainedContext() : PositioningContext(kGpos, 8) {}
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpChainedContext>(*this); }
};

// GPOS lookup type 7.
class LpContext : public PositioningContext<LsContext> {
public:
  LpContext() : PositioningContext(kGpos, 7) {}
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpContext>(*this); }
};

// GSUB lookup type 8: each input glyph by the substitute at its coverage
// position, when the glyphs around it match the backtrack and lookahead.
class LsReverseChainedContext : public LookupSubtable {
public:
  LsReverseChainedContext() : LookupSubtable(kGsub, 18) {}

  std::vector<Coverage> backtrack;  // nearest first
  std::vector<Coverage> lookahead;  // nearest first
  Coverage coverage;
  std::vector<std::uint32_t> substitutes;  // parallel to the coverage

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return coverage.empty() || substitutes.empty(); }
  void countSubstitutions(int& in, int& out) const override { in = out = 1; }
  void clear();
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsReverseChainedContext>(*this); }
};

// Where one-rule pieces of a stored format 1 or 2 subtable follow each
// other in the lookup, they become one subtable again, written in the
// glyph or class form their rules allow (the stored format first). Used
// when the one-rule form does not fit a table's 16-bit offsets. True when
// anything was joined.
bool mergeStoredForms(Lookup& lookup, const GlyphOrder& order);

// The context subtable class of a table kind and internal type code; null
// for any other pair.
std::unique_ptr<LookupSubtable> createContextSubtable(int kind, int type);

// Writes the coverages of one subtable that starts at `start` of `out`:
// each set sorted, unmapped glyphs and repeats left out, and equal sets
// sharing one table.
class CoverageWriter {
public:
  CoverageWriter(ot_bin_layout::Output& out, std::size_t start, const GlyphOrder& order)
      : out_(out), start_(start), order_(order) {}
  // Points the offset placeholder at `field` to the coverage of `set`.
  void write(const Coverage& set, std::size_t field);

private:
  ot_bin_layout::Output& out_;
  std::size_t start_;
  const GlyphOrder& order_;
  std::map<std::vector<std::uint16_t>, std::uint16_t> written_;
};

}  // namespace ot_layout
