// GSUB lookup types 2 and 3, multiple and alternate substitution: one
// format each, the same layout (a coverage and one glyph list per glyph).
#include <algorithm>
#include <set>

#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/readbudget.h"
#include "layout/substitution.h"
#include "otcore/exception.h"

namespace ot_layout {

namespace {

// An empty list passes, so a rule that replaces its glyph by nothing still counts as writable.
bool allMapped(const GlyphIDsArr& glyphs, const GlyphOrder& order) {
  return std::all_of(glyphs.begin(), glyphs.end(), [&](std::uint32_t g) { return order.hasGlyphId(g); });
}

void printGlyphs(std::ostream& out, const GlyphIDsArr& glyphs) {
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i) out << ' ';
    printGlyphName(out, glyphs[i]);
  }
}

}  // namespace

void LsMultiple::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                            const GlyphOrder& order) {
  // Every offset in the subtable counts from its own start, so both the coverage and the sequences
  // are located at `offset` plus the stored number rather than from the start of `table`.
  ot::Reader in = table.at(offset);
  if (in.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const std::uint16_t coverageOffset = in.u16();
  // Read into a local because `coverage` may already hold rules: cutting the surplus glyphs must
  // touch only this subtable's, and `appendTo` then adds them behind the earlier ones, in step
  // with `sequences`.
  Coverage read;
  read.readBinary(table, offset + coverageOffset, order);
  const std::uint16_t count = in.u16();
  if (count > read.size()) throw ot::Exception(ot::Exception::kSubtableCountMismatch);
  // Coverage glyphs without a sequence have no rule: only whole rules are
  // kept, so every rule-wise operation sees parallel lists.
  read.glyphs.resize(count);
  in.need(2u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    ot::Reader sequence = table.at(offset + in.u16());
    const std::uint16_t glyphCount = sequence.u16();
    sequence.need(2u * glyphCount);
    // Charged before the list is reserved. Several offsets may lead to one sequence, so a small
    // table can unfold into many glyphs; the extra 1 makes empty sequences cost something as well.
    // A sequence of 3 glyphs costs 4.
    ReadBudget::charge(1u + glyphCount);
    GlyphIDsArr glyphs;
    glyphs.reserve(glyphCount);
    for (std::uint16_t g = 0; g < glyphCount; ++g) glyphs.push_back(order.getGlyphId(sequence.u16()));
    sequences.push_back(std::move(glyphs));
  }
  read.appendTo(coverage);
}

void LsMultiple::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                             int /*format*/) const {
  const std::size_t n = rules();
  std::vector<std::uint32_t> sources(coverage.glyphs.begin(), coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(n));
  // Zero marks a source to be left out by `sortGlyphs`. A rule is dropped whole when one glyph of
  // its sequence has no place in the order, since a shortened sequence would be another
  // substitution.
  for (std::size_t i = 0; i < n; ++i)
    if (!allMapped(sequences[i], order)) sources[i] = 0;
  const SortedGlyphs sorted = sortGlyphs(sources, order);
  const std::size_t count = sorted.positions.size();
  const std::size_t start = out.pos();
  out.u16(1);
  out.u16(0);
  out.u16(ot_bin_layout::checked16(count));
  // Reserves the offset array, because the position of each sequence is not known until those
  // before it are written.
  for (std::size_t j = 0; j < count; ++j) out.u16(0);
  for (std::size_t j = 0; j < count; ++j) {
    // The three 16-bit fields of the header take 6 bytes, so the offset field of sequence j lies
    // at start + 6 + 2 * j; for j = 2 that is start + 10. It is filled just before the sequence is
    // written at the current end.
    ot_bin_layout::writeOffset(out, start, start + 6 + 2 * j);
    // `positions` leads from the written order back to the rule, which keeps sequence j beside the
    // j-th glyph of the sorted coverage.
    const GlyphIDsArr& glyphs = sequences[sorted.positions[j]];
    out.u16(ot_bin_layout::checked16(glyphs.size()));
    for (std::uint32_t g : glyphs) out.u16(order.getGlyphIndex(g));
  }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sorted.sorted());
}

void LsMultiple::dumpFea(std::ostream& out) const {
  dumpRulesSoundFirst(out, [&](int rule) { return sequences[static_cast<std::size_t>(rule)].size(); });
}

void LsMultiple::dumpFeaRecord(std::ostream& out, int rule, bool commented) const {
  if (rule < 0 || static_cast<std::size_t>(rule) >= rules()) return;
  if (commented) out << "# ";
  // One glyph for one reads back as a single substitution, which a
  // multiple substitution lookup cannot hold.
  if (sequences[static_cast<std::size_t>(rule)].size() == 1) out << kBadFeaGlyphName;
  out << "      sub ";
  printGlyphName(out, coverage[static_cast<std::size_t>(rule)]);
  out << " by ";
  printGlyphs(out, sequences[static_cast<std::size_t>(rule)]);
  out << ";\n";
  out.flush();
}

// Flags sequences of 0 or 1 glyphs; 2 or more pass, and a rule number out of range adds nothing.
// The result looks at the whole of `codes`, so codes the caller put in beforehand also make it
// false.
bool LsMultiple::checkRule(int rule, std::set<ErrorCode>& codes) const {
  if (rule >= 0 && static_cast<std::size_t>(rule) < sequences.size() && sequences[static_cast<std::size_t>(rule)].size() < 2)
    codes.insert(kOnlyGlyphInMultiple);
  return codes.empty();
}

// Reports the later rules, not the first one for a glyph: sources 5, 7, 5 flag rule 2 alone.
// `doSubstitution` asks the coverage for one index per glyph, so two rules for one source cannot
// both apply.
void LsMultiple::checkDuplicateRules(ProblemsMap& problems) const {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0, n = rules(); i < n; ++i)
    if (!seen.insert(coverage[i]).second) problems[static_cast<int>(i)].insert(kDuplicateMultipleSource);
}

// Drops a rule when its source or any glyph of its sequence goes, and packs the survivors towards
// the front of both lists in their old order. With three rules and the second removed, rule 2
// moves to slot 1 and both lists end at length 2.
void LsMultiple::removeGlyphs(const std::set<std::uint32_t>& ids) {
  const std::size_t n = rules();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const GlyphIDsArr& glyphs = sequences[i];
    if (ids.count(coverage[i]) || std::any_of(glyphs.begin(), glyphs.end(), [&](std::uint32_t g) { return ids.count(g); }))
      continue;
    coverage.glyphs[kept] = coverage[i];
    if (kept != i) sequences[kept] = std::move(sequences[i]);  // a self-move would empty it
    ++kept;
  }
  // Also cuts off entries that lay beyond `rules()` in either list, so the two come out equally
  // long.
  coverage.glyphs.resize(kept);
  sequences.resize(kept);
}

void LsMultiple::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  ids.insert(coverage.glyphs.begin(), coverage.glyphs.end());
  for (const GlyphIDsArr& glyphs : sequences) ids.insert(glyphs.begin(), glyphs.end());
}

// Speaks for the first rule only, though later sequences may differ in length; without rules the
// output count is 0.
void LsMultiple::countSubstitutions(int& in, int& out) const {
  in = 1;
  out = sequences.empty() ? 0 : static_cast<int>(sequences.front().size());
}

// Appends the whole sequence, steps over one input glyph and returns how many glyphs were added: 2
// for a sequence of two. Without a match it returns 0 and leaves `output` and `pos` alone. An
// empty sequence returns 0 too but moves `pos`, so `pos` tells a deleted glyph from an unmatched
// one.
int LsMultiple::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                               const LookupsTable& /*lookups*/, int& pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) >= input.size()) return 0;
  const int k = coverage.indexOf(input[static_cast<std::size_t>(pos)]);
  if (k < 0 || static_cast<std::size_t>(k) >= sequences.size()) return 0;
  const GlyphIDsArr& glyphs = sequences[static_cast<std::size_t>(k)];
  output.insert(output.end(), glyphs.begin(), glyphs.end());
  ++pos;
  return static_cast<int>(glyphs.size());
}

void LsAlternate::dumpFeaRecord(std::ostream& out, int rule, bool commented) const {
  if (rule < 0 || static_cast<std::size_t>(rule) >= rules()) return;
  if (commented) out << "# ";
  out << "      sub ";
  printGlyphName(out, coverage[static_cast<std::size_t>(rule)]);
  out << " from [";
  printGlyphs(out, sequences[static_cast<std::size_t>(rule)]);
  out << "];\n";
  out.flush();
}

// Unlike in a multiple substitution, losing one alternate does not end the rule: it goes only with
// its source or when no alternate is left. The order of the others stays, which matters because
// `doSubstitution` takes the front one.
void LsAlternate::removeGlyphs(const std::set<std::uint32_t>& ids) {
  const std::size_t n = rules();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (ids.count(coverage[i])) continue;
    // Taken into a local first, so that storing it back is never a self-move when `kept` equals
    // `i`.
    GlyphIDsArr glyphs = std::move(sequences[i]);
    std::erase_if(glyphs, [&](std::uint32_t g) { return ids.count(g) != 0; });
    if (glyphs.empty()) continue;
    coverage.glyphs[kept] = coverage[i];
    sequences[kept] = std::move(glyphs);
    ++kept;
  }
  coverage.glyphs.resize(kept);
  sequences.resize(kept);
}

// Applies the first alternate, as there is no parameter to choose another. An empty list counts as
// no match: 0 is returned and `pos` stays.
int LsAlternate::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                                const LookupsTable& /*lookups*/, int& pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) >= input.size()) return 0;
  const int k = coverage.indexOf(input[static_cast<std::size_t>(pos)]);
  if (k < 0 || static_cast<std::size_t>(k) >= sequences.size() || sequences[static_cast<std::size_t>(k)].empty()) return 0;
  output.push_back(sequences[static_cast<std::size_t>(k)].front());
  ++pos;
  return 1;
}

}  // namespace ot_layout
