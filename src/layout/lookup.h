#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "otcore/reader.h"

namespace ku {
class KerningRowClaims;
}

namespace ot_layout {

class Coverage;
class GlyphOrder;
class LookupsTable;
namespace ot_bin_layout {
class Output;
}

// Table kinds.
inline constexpr int kGsub = 1;
inline constexpr int kGpos = 2;
inline constexpr int kGdef = 3;

// Lookup type codes inside the model: GPOS types as in OpenType (1-9),
// GSUB types as 10 + the OpenType type (11-18).
inline constexpr int kGposExtension = 9;
inline constexpr int kGsubExtension = 17;

// The OpenType lookup type of an internal code for a table kind; 0 when the
// code does not belong to that table.
std::uint16_t openTypeLookupType(int code, int kind);
// The internal code of an OpenType lookup type; 0 for a pair that does not
// exist.
int internalLookupType(std::uint16_t type, int kind);

using GlyphIDsArr = std::vector<std::uint32_t>;
// LookupList index -> lookup key (filled while a table is read).
using LookupKeyMap = std::map<std::uint16_t, int>;
// Lookup key -> LookupList index (built while a table is written).
using LookupIndexMap = std::map<int, std::uint16_t>;

enum ErrorCode {
  kOnlyGlyphInLigature = 1,
  kOnlyGlyphInMultiple = 2,
  kDuplicateSingleSource = 3,
  kDuplicateLigatureSequence = 4,
  kDuplicateMultipleSource = 5,
  kDuplicateAlternateSource = 6,
};
using ProblemsMap = std::map<int, std::set<ErrorCode>>;

class LayoutErrors {
public:
  static std::string getErrorDescription(ErrorCode code);
  // The texts in ascending code order, joined by ", ".
  static std::string getErrorDescription(const std::set<ErrorCode>& codes);
};

// The position record of one glyph while a glyph run is positioned: nine
// values, of which positioning adds x placement, y placement, x advance and
// y advance into the second to the fifth.
struct GlyphPosition {
  double values[9] = {};
};

class LookupsTable;
struct LayoutFont;
class Lookup;

// Lookup names for rule text, by (table kind, lookup key).
using LookupNames = std::map<std::pair<int, int>, std::string>;

// What one feature-file dump shares between the subtables it writes.
struct FeaDump {
  // Numbers the classes the text defines (mark classes, pair classes), so
  // that names never clash within the text and never depend on what was
  // dumped before.
  int classes = 0;
  // Inside a vertical feature a single-number value is a y advance.
  bool vertical = false;
  // The lookups and names context rules call (null: calls are left out;
  // an empty name: the lookup does nothing and its calls are left out).
  const std::map<int, Lookup>* lookups = nullptr;
  const LookupNames* names = nullptr;
  // The first glyphs the later subtables of the lookup being dumped cover
  // (null: none): pairs that do nothing still keep those glyphs here.
  const std::set<std::uint32_t>* laterGlyphs = nullptr;
  // The rows the class pair subtables before the one being dumped have
  // taken (null: none): a glyph pair starting with one of their first
  // glyphs never applies, as those subtables stop the lookup at that glyph.
  const ku::KerningRowClaims* classCovered = nullptr;
};

// Where a glyph stands in its word, for lookups applied by position: words
// are separated by the layout font's default glyph, and glyphs of a class
// other than base or none (marks, ligatures, components) are passed over
// when looking for neighbours.
enum PositionClass : int {
  kNoPosition = 0,
  kInitial = 1,   // a next neighbour only
  kFinal = 2,     // a previous neighbour only
  kMedial = 4,    // both
  kIsolated = 8,  // neither
};
int positionClass(const std::vector<std::uint32_t>& run, std::size_t index, const LayoutFont* font);

// One subtable of a lookup. Each lookup type is a class of its own; this is
// the contract between them and the table reader, writer and pruning.
class LookupSubtable {
public:
  LookupSubtable(int kind, int type) : tableKind(kind), lookupType(type) {}
  virtual ~LookupSubtable() = default;

  // Reads the subtable at `offset` of `table` (the whole GSUB or GPOS
  // window). Exception 2 for damage, 26 for an unknown format.
  virtual void readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                          const GlyphOrder& order) = 0;
  // Writes the subtable at the end of `out`; format 0 lets the class choose.
  // Glyphs the order does not map are left out. SubtableOffsetException
  // when an offset does not fit.
  virtual void writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                           int format) const = 0;
  // All rules as feature-file text, one statement a line.
  virtual void dumpFea(std::ostream& out) const = 0;
  // The same as part of a larger text: names and context come from `dump`.
  virtual void writeFea(std::ostream& out, FeaDump& /*dump*/) const { dumpFea(out); }
  // The subtable as TTX-style XML, number `index` of its lookup, in the
  // form the binary writer gives it for `order` (formats, coverage order,
  // lookup indices from `indices`). Never changes the subtable.
  virtual void writeXml(std::ostream& /*out*/, const unsigned& /*index*/, const LookupIndexMap& /*indices*/,
                        const GlyphOrder& /*order*/) const {}
  // One rule, preceded by a "### Problems in rule: " line when it has any.
  void dumpRule(std::ostream& out, int rule, const ProblemsMap& problems) const;
  virtual void dumpFeaRecord(std::ostream& /*out*/, int /*rule*/, bool /*commented*/) const {}
  // Every rule through dumpRule, the first rule whose glyph sequence has
  // two or more glyphs first (rule 0 when none has): `length` gives the
  // sequence length of a rule.
  template <class Length>
  void dumpRulesSoundFirst(std::ostream& out, Length length) const {
    ProblemsMap problems;
    checkRules(problems);
    const int n = rulesCount();
    int first = 0;
    for (int i = 0; i < n; ++i)
      if (length(i) >= 2) {
        first = i;
        break;
      }
    if (n > 0) dumpRule(out, first, problems);
    for (int i = 0; i < n; ++i)
      if (i != first) dumpRule(out, i, problems);
  }
  virtual int rulesCount() const { return 0; }
  virtual bool checkRule(int /*rule*/, std::set<ErrorCode>& /*codes*/) const { return true; }
  void checkRules(ProblemsMap& problems) const;
  virtual void checkDuplicateRules(ProblemsMap& /*problems*/) const {}
  // Drops every rule or entry that uses one of the glyphs.
  virtual void removeGlyphs(const std::set<std::uint32_t>& ids) = 0;
  virtual void getUsedGlyphs(std::set<std::uint32_t>& ids) const = 0;
  virtual void getUsedLookups(std::set<int>& /*keys*/) const {}
  virtual bool empty() const = 0;
  virtual void fillSource(Coverage& /*source*/) const {}
  virtual void countSubstitutions(int& in, int& out) const { in = out = 0; }
  // Applies the subtable at `pos` of `input`: appends its result to
  // `output`, moves `pos` past the glyphs used and returns the number of
  // glyphs appended (0: not applied).
  virtual int doSubstitution(const std::vector<std::uint32_t>& /*input*/, std::vector<std::uint32_t>& /*output*/,
                             const LookupsTable& /*lookups*/, int& /*pos*/) const {
    return 0;
  }
  // Positions the glyph at `pos` of `run`; a subtable that moves `pos`
  // has applied and ends the offer to the lookup's further subtables.
  virtual void doPositioning(const std::vector<std::uint32_t>& /*run*/, std::vector<GlyphPosition>& /*positions*/,
                             int /*next*/, const LookupsTable& /*lookups*/, int& /*pos*/) const {}
  // For a subtable that does not fit its offsets: true when the pieces put
  // in `pieces` are to replace it, false when it is dropped.
  virtual bool rewriteWriting(std::vector<std::unique_ptr<LookupSubtable>>& /*pieces*/,
                              const LookupIndexMap& /*indices*/, const GlyphOrder& /*order*/) {
    return false;
  }
  // When a subtable is added to a lookup: true when the pieces are added
  // instead of it.
  virtual bool rewriteReading(std::vector<std::unique_ptr<LookupSubtable>>& /*pieces*/) { return false; }
  virtual void deleteEmptyReferences(const LookupsTable* /*lookups*/) {}
  virtual std::unique_ptr<LookupSubtable> clone() const = 0;

  // Whether the subtable can be written with 16-bit offsets.
  bool fitsOffsets(const LookupIndexMap& indices, const GlyphOrder& order) const;

  int tableKind;
  int lookupType;
};

// A new empty subtable of the class for a table kind and type code; null
// for extension codes and every pair that has no class (yet).
std::unique_ptr<LookupSubtable> createSubtable(int kind, int type);
std::unique_ptr<LookupSubtable> cloneSubtable(const LookupSubtable& subtable);

// One lookup: flags and an ordered list of owned subtables.
class Lookup {
public:
  // LookupFlag bits the model reads.
  static constexpr std::uint16_t kIgnoreBaseGlyphs = 0x0002;
  static constexpr std::uint16_t kIgnoreLigatures = 0x0004;
  static constexpr std::uint16_t kIgnoreMarks = 0x0008;
  static constexpr std::uint16_t kUseMarkFilteringSet = 0x0010;

  explicit Lookup(int key = 0) : key(key) {}
  Lookup(const Lookup& other) { *this = other; }
  Lookup& operator=(const Lookup& other);
  Lookup(Lookup&&) = default;
  Lookup& operator=(Lookup&&) = default;
  virtual ~Lookup() = default;

  virtual bool empty() const { return subtables.empty(); }
  virtual void removeGlyphs(const std::set<std::uint32_t>& ids);
  virtual void deleteEmptyReferences(const LookupsTable* lookups);
  virtual void getUsedGlyphs(std::set<std::uint32_t>& ids) const;
  virtual void getUsedLookups(std::set<int>& keys) const;
  // Applies the lookup to a glyph run: each position the lookup may act on
  // (its flags, and with a non-zero `mask` the glyph's position class) is
  // offered to the subtables in order; the first that applies replaces the
  // glyphs it consumed by those it produced, which are not offered again.
  // `output` becomes the resulting run.
  virtual void doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                              const LookupsTable& lookups, int mask) const;
  // Positions a glyph run: each glyph the lookup may act on is offered to
  // the subtables in order until one applies. `positions` gets one record
  // per glyph of the run.
  virtual void doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions,
                             const LookupsTable& lookups, int mask) const;
  // Whether the lookup may act on the glyph at `index` of the run.
  bool applicable(const std::vector<std::uint32_t>& run, std::size_t index, const LookupsTable& lookups,
                  int mask) const;

  // Takes ownership; the subtable may replace itself by pieces.
  void addSubtable(std::unique_ptr<LookupSubtable> subtable);
  std::unique_ptr<LookupSubtable> createSubtable() const { return ot_layout::createSubtable(tableKind, type); }

  int tableKind = 0;
  int type = 0;
  std::uint16_t flags = 0;
  int key = 0;
  // The GDEF mark glyph set of a lookup with kUseMarkFilteringSet.
  std::uint16_t markFilteringSet = 0;
  // Subtables read from a file that the model cannot hold (types not
  // supported yet); the lookup is written without them.
  int unsupportedSubtables = 0;
  std::vector<std::unique_ptr<LookupSubtable>> subtables;
};

}  // namespace ot_layout
