// GSUB lookup type 8, reverse chaining contextual single substitution.
#include <algorithm>

#include "layout/binout.h"
#include "layout/context.h"
#include "layout/glyphorder.h"
#include "otcore/exception.h"

namespace ot_layout {

void LsReverseChainedContext::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                                         const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  if (in.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const std::uint16_t coverageOffset = in.u16();
  coverage.readBinary(table, offset + coverageOffset, order);
  // Reads one counted offset array and moves `in` past it, so the two calls below must keep the
  // order of the file: backtrack, then lookahead, with the substitute count right after.
  auto offsets = [&]() {
    const std::uint16_t n = in.u16();
    in.need(2u * n);
    std::vector<std::uint16_t> list(n);
    for (auto& at : list) at = in.u16();
    return list;
  };
  const std::vector<std::uint16_t> backtrackOffsets = offsets();
  const std::vector<std::uint16_t> lookaheadOffsets = offsets();
  // The count is not compared with the coverage here. The two lists may therefore differ in
  // length, and the methods that pair them go by index and stop at the shorter one.
  const std::uint16_t count = in.u16();
  in.need(2u * count);
  for (std::uint16_t i = 0; i < count; ++i) substitutes.push_back(order.getGlyphId(in.u16()));
  // The context coverages are read through `table` with their own offsets, which leaves `in`
  // undisturbed; their order in the file is kept, as it gives each set its distance from the input
  // glyph.
  for (std::uint16_t at : backtrackOffsets) {
    backtrack.emplace_back();
    backtrack.back().readBinary(table, offset + at, order);
  }
  for (std::uint16_t at : lookaheadOffsets) {
    lookahead.emplace_back();
    lookahead.back().readBinary(table, offset + at, order);
  }
}

void LsReverseChainedContext::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/,
                                          const GlyphOrder& order, int /*format*/) const {
  // Input glyphs beyond the substitutes have no rule; a rule whose
  // substitute the order lacks cannot be written.
  const std::size_t n = std::min(coverage.size(), substitutes.size());
  std::vector<std::uint32_t> sources(coverage.glyphs.begin(), coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(n));
  // Zero marks the source for `sortGlyphs` to leave out, which keeps the remaining positions valid
  // as indices into `substitutes`.
  for (std::size_t i = 0; i < n; ++i)
    if (!order.hasGlyphId(substitutes[i])) sources[i] = 0;
  const SortedGlyphs sorted = sortGlyphs(sources, order);

  const std::size_t start = out.pos();
  out.u16(1);
  out.u16(0);
  // Remembers where each context offset must be filled in later. With one backtrack and two
  // lookahead sets the fields lie at start + 6, + 10 and + 12, the lookahead count sitting between
  // them at + 8.
  std::vector<std::size_t> fields;
  for (const auto* sets : {&backtrack, &lookahead}) {
    out.u16(ot_bin_layout::checked16(sets->size()));
    for (std::size_t k = 0; k < sets->size(); ++k) {
      fields.push_back(out.pos());
      out.u16(0);
    }
  }
  out.u16(ot_bin_layout::checked16(sorted.positions.size()));
  // Substitutes follow the sorted order of their sources, since a reader pairs them with the
  // coverage by index alone.
  for (std::uint32_t p : sorted.positions) out.u16(order.getGlyphIndex(substitutes[p]));
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sorted.sorted());
  CoverageWriter coverages(out, start, order);
  // Runs through `fields` in the order they were collected, so this loop must visit backtrack
  // before lookahead just as the one above does.
  std::size_t field = 0;
  for (const auto* sets : {&backtrack, &lookahead})
    for (const Coverage& set : *sets) coverages.write(set, fields[field++]);
}

// Without substitutes the rule is written as an exception, "ignore rsub", and has no "by" part.
void LsReverseChainedContext::dumpFea(std::ostream& out) const {
  if (coverage.empty()) return;
  out << (substitutes.empty() ? "      ignore rsub" : "      rsub");
  // Backtrack sets are stored from the input glyph outwards, while feature text reads left to
  // right, so the farthest one is printed first.
  for (auto it = backtrack.rbegin(); it != backtrack.rend(); ++it) {
    out << ' ';
    it->printFea(out, 0, 0, -1);
  }
  out << ' ';
  coverage.printFea(out, 0, 0, -1);
  // The quote marks the set before it as the input, apart from the context around it.
  out << '\'';
  for (const Coverage& set : lookahead) {
    out << ' ';
    set.printFea(out, 0, 0, -1);
  }
  if (!substitutes.empty()) {
    out << " by ";
    Coverage{substitutes}.printFea(out, 0, 0, -1);
  }
  out << ";\n";
  out.flush();
}

// Every context set must match some glyph, so once one is empty the rule can never apply and the
// whole subtable is cleared. Otherwise input glyphs and substitutes are thinned out together:
// coverage 4, 5, 6 with substitutes 7, 8 becomes 5, 6 with 8 when 4 is removed.
void LsReverseChainedContext::removeGlyphs(const std::set<std::uint32_t>& ids) {
  auto gone = [&](std::uint32_t g) { return ids.count(g) != 0; };
  for (auto* sets : {&backtrack, &lookahead})
    for (Coverage& set : *sets) {
      std::erase_if(set.glyphs, gone);
      if (set.empty()) {
        clear();
        return;
      }
    }
  // Substitutes go with their input glyph; those beyond the coverage (a
  // count mismatch read from a file) have none and go too. A substitute
  // that is itself removed is left to the writer, which leaves its rule
  // out.
  std::vector<std::uint32_t> keptCoverage, keptSubstitutes;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (gone(coverage[i])) continue;
    keptCoverage.push_back(coverage[i]);
    if (i < substitutes.size()) keptSubstitutes.push_back(substitutes[i]);
  }
  coverage.glyphs = std::move(keptCoverage);
  substitutes = std::move(keptSubstitutes);
  // With no input glyph left the context is useless, so it is dropped too.
  if (coverage.empty()) clear();
}

void LsReverseChainedContext::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const auto* sets : {&backtrack, &lookahead})
    for (const Coverage& set : *sets) ids.insert(set.glyphs.begin(), set.glyphs.end());
  ids.insert(coverage.glyphs.begin(), coverage.glyphs.end());
}

void LsReverseChainedContext::clear() {
  backtrack.clear();
  lookahead.clear();
  coverage.glyphs.clear();
  substitutes.clear();
}

}  // namespace ot_layout
