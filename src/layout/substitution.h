/*
 * Holds the rules of the GSUB substitutions that map glyphs directly, one class per lookup type,
 * behind the LookupSubtable interface. A subtable is filled by readBinary or through its public
 * lists, then checked, pruned, applied or written out through virtual calls. Rules live in
 * parallel lists, so one index names the same rule in both and an edit has to touch both.
 * LsAlternate keeps the storage and binary form of LsMultiple but gives a list entry another
 * meaning.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "layout/coverage.h"
#include "layout/lookup.h"

namespace ot_layout {

// GSUB type 1: one glyph by another.
class LsSingle : public LookupSubtable {
public:
  // The codes in these constructors are ten plus the GSUB type, from 11 for single to 14 for
  // ligature.
  LsSingle() : LookupSubtable(kGsub, 11) {}

  Coverage coverage;                     // source of each rule, in rule order
  // Entry i replaces glyph i of the coverage. Erasing from one list alone would shift the later
  // rules onto the wrong glyphs.
  std::vector<std::uint32_t> substitutes;  // parallel

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void checkDuplicateRules(ProblemsMap& problems) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return coverage.empty(); }
  void fillSource(Coverage& source) const override { coverage.appendTo(source); }
  // A rule takes one glyph and gives one, so the counts need no look at the rules.
  void countSubstitutions(int& in, int& out) const override { in = out = 1; }
  int doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                     const LookupsTable& lookups, int& pos) const override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsSingle>(*this); }
};

// GSUB type 2: one glyph by a sequence.
class LsMultiple : public LookupSubtable {
public:
  LsMultiple() : LookupSubtable(kGsub, 12) {}

  Coverage coverage;
  // For LsMultiple an entry is the whole output in order; LsAlternate takes the same entry as a
  // list of choices. An index is valid in both lists only below rules(), the smaller of the two
  // sizes: 3 covered glyphs and 2 sequences give 2.
  std::vector<GlyphIDsArr> sequences;  // parallel to the coverage

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void dumpFeaRecord(std::ostream& out, int rule, bool commented) const override;
  int rulesCount() const override { return static_cast<int>(sequences.size()); }
  bool checkRule(int rule, std::set<ErrorCode>& codes) const override;
  void checkDuplicateRules(ProblemsMap& problems) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return coverage.empty(); }
  void fillSource(Coverage& source) const override { coverage.appendTo(source); }
  void countSubstitutions(int& in, int& out) const override;
  int doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                     const LookupsTable& lookups, int& pos) const override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsMultiple>(*this); }

protected:
  // Rules that have both a source and a sequence.
  std::size_t rules() const { return std::min(coverage.size(), sequences.size()); }
};

// GSUB type 3: one glyph by one of a set of alternates.
class LsAlternate : public LsMultiple {
public:
  // The LsMultiple constructor takes no argument and has already passed 12 on, so the type is
  // replaced here, once the base is built.
  LsAlternate() { lookupType = 13; }

  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFeaRecord(std::ostream& out, int rule, bool commented) const override;
  // Replaces the check of LsMultiple: a rule passes with no error code added, however many
  // alternates it lists.
  bool checkRule(int /*rule*/, std::set<ErrorCode>& /*codes*/) const override { return true; }
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  int doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                     const LookupsTable& lookups, int& pos) const override;
  // Has to be overridden again: the inherited version would build a plain LsMultiple from this
  // object and lose the overrides above.
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsAlternate>(*this); }
};

// GSUB type 4: a run of components by one ligature glyph.
class LsLigature : public LookupSubtable {
public:
  LsLigature() : LookupSubtable(kGsub, 14) {}

  // Here the lists are the input side, the reverse of LsMultiple: entry i is the run that
  // ligatureGlyphs[i] replaces. There is no coverage member, and fillSource is left to the base
  // class.
  std::vector<GlyphIDsArr> sequences;     // components, first first
  std::vector<std::uint32_t> ligatureGlyphs;  // parallel

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void dumpFeaRecord(std::ostream& out, int rule, bool commented) const override;
  // Both the rule count and empty() go by ligatureGlyphs, so a component list without a ligature
  // glyph does not count as a rule.
  int rulesCount() const override { return static_cast<int>(ligatureGlyphs.size()); }
  bool checkRule(int rule, std::set<ErrorCode>& codes) const override;
  void checkDuplicateRules(ProblemsMap& problems) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return ligatureGlyphs.empty(); }
  void countSubstitutions(int& in, int& out) const override;
  int doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                     const LookupsTable& lookups, int& pos) const override;
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LsLigature>(*this); }
};

}  // namespace ot_layout
