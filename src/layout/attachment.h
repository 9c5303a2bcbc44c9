#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "layout/coverage.h"
#include "layout/lookup.h"
#include "layout/valuerecord.h"

namespace ot_layout {

// Erases the covered glyphs of `ids` with their entries (same position);
// entries beyond the coverage, which no glyph names, go too, and glyphs
// without an entry keep none.
template <class Entry>
void removeCovered(Coverage& coverage, std::vector<Entry>& entries, const std::set<std::uint32_t>& ids) {
  std::size_t kept = 0, keptEntries = 0;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (ids.count(coverage[i])) continue;
    coverage.glyphs[kept] = coverage[i];
    if (i < entries.size()) {
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++keptEntries;
    }
    ++kept;
  }
  coverage.glyphs.resize(kept);
  entries.resize(std::min(entries.size(), keptEntries));
}

// Entry and exit anchor of one cursive glyph; either may be absent.
struct LpCursiveEntryExitRecord {
  LpCursiveEntryExitRecord() = default;
  LpCursiveEntryExitRecord(const LpCursiveEntryExitRecord& other) { *this = other; }
  LpCursiveEntryExitRecord& operator=(const LpCursiveEntryExitRecord& other);
  LpCursiveEntryExitRecord(LpCursiveEntryExitRecord&&) = default;
  LpCursiveEntryExitRecord& operator=(LpCursiveEntryExitRecord&&) = default;

  std::unique_ptr<AnchorTable> entry, exit;
};

// GPOS type 3: cursive attachment.
class LpCursive : public LookupSubtable {
public:
  LpCursive() : LookupSubtable(kGpos, 3) {}

  Coverage coverage;
  std::vector<LpCursiveEntryExitRecord> records;  // parallel to the coverage

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void dumpFeaRecord(std::ostream& out, int rule, bool commented) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return coverage.empty(); }
  void fillSource(Coverage& source) const override { coverage.appendTo(source); }
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpCursive>(*this); }
};

struct MarkRecord {
  std::uint16_t markClass = 0;
  AnchorTable anchor;
};

// One anchor slot per mark class (null: no anchor for that class).
struct MarkClassAnchors {
  MarkClassAnchors() = default;
  MarkClassAnchors(const MarkClassAnchors& other) { *this = other; }
  MarkClassAnchors& operator=(const MarkClassAnchors& other);
  MarkClassAnchors(MarkClassAnchors&&) = default;
  MarkClassAnchors& operator=(MarkClassAnchors&&) = default;

  // The anchors sit in the slots themselves: a font's mark attachments
  // hold thousands of them, each a block of its own if held by pointer.
  std::vector<std::optional<AnchorTable>> anchors;
  const AnchorTable* at(std::size_t cls) const {
    return cls < anchors.size() && anchors[cls] ? &*anchors[cls] : nullptr;
  }
};

// The mark half shared by the three mark attachment subtables.
struct LpMarkTo {
  Coverage markCoverage;
  std::vector<MarkRecord> markRecords;  // parallel to the mark coverage
  std::uint16_t classCount = 0;

protected:
  void readMarks(const ot::Reader& table, std::size_t offset, const GlyphOrder& order, std::size_t& otherCoverage,
                 std::size_t& otherArray);
  // Writes the header, both coverages and the MarkArray; returns the
  // subtable start. `others` are the base (ligature) glyphs to write.
  std::size_t writeMarks(ot_bin_layout::Output& out, const GlyphOrder& order,
                         const std::vector<std::uint32_t>& others, std::vector<std::uint32_t>& otherPositions) const;
  // The "markClass" lines; returns the number naming this subtable's
  // classes within the text `fea` is making.
  int dumpMarkClasses(std::ostream& out, FeaDump& fea) const;
  // Per class: whether a "markClass" line of the text defines it (a mark
  // whose name the text can carry is in it).
  std::vector<bool> definedClasses() const;
  void removeMarks(const std::set<std::uint32_t>& ids);
};

// GPOS type 4 (and the data of type 6): marks on base glyphs.
class LpMarkToBase : public LookupSubtable, public LpMarkTo {
public:
  LpMarkToBase() : LookupSubtable(kGpos, 4) {}

  Coverage baseCoverage;
  std::vector<MarkClassAnchors> baseAnchors;  // parallel to the base coverage

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void writeFea(std::ostream& out, FeaDump& fea) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return markRecords.empty() || baseAnchors.empty(); }
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpMarkToBase>(*this); }

protected:
  explicit LpMarkToBase(int type) : LookupSubtable(kGpos, type) {}
};

// GPOS type 6: marks on marks; the base glyphs are the marks attached to.
class LpMarkToMark : public LpMarkToBase {
public:
  LpMarkToMark() : LpMarkToBase(6) {}
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpMarkToMark>(*this); }
};

// GPOS type 5: marks on the components of ligatures.
class LpMarkToLigature : public LookupSubtable, public LpMarkTo {
public:
  LpMarkToLigature() : LookupSubtable(kGpos, 5) {}

  Coverage ligatureCoverage;
  // Per ligature glyph, per component, the anchors by class.
  std::vector<std::vector<MarkClassAnchors>> ligatureAnchors;

  void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                  const GlyphOrder& order) override;
  void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                   int format) const override;
  void writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                const GlyphOrder& order) const override;
  void dumpFea(std::ostream& out) const override;
  void writeFea(std::ostream& out, FeaDump& fea) const override;
  void removeGlyphs(const std::set<std::uint32_t>& ids) override;
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const override;
  bool empty() const override { return markRecords.empty() || ligatureAnchors.empty(); }
  std::unique_ptr<LookupSubtable> clone() const override { return std::make_unique<LpMarkToLigature>(*this); }
};

}  // namespace ot_layout
