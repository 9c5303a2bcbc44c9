// GSUB lookup type 1, single substitution: formats 1 (delta) and 2 (list).
#include <set>

#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/substitution.h"
#include "otcore/exception.h"

namespace ot_layout {

void LsSingle::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                          const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  const std::uint16_t coverageOffset = in.u16();
  if (format != 1 && format != 2) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  // The coverage may already hold glyphs from an earlier read; the delta below must add
  // substitutes only for those read now, or the lists would fall out of step.
  const std::size_t first = coverage.size();
  coverage.readBinary(table, offset + coverageOffset, order);
  if (format == 1) {
    const std::int16_t delta = in.s16();
    for (std::size_t i = first; i < coverage.size(); ++i) {
      // The delta applies to glyph indices of the font, whereas the coverage holds ids, so each
      // glyph goes from id to index and the sum back to an id.
      const std::uint16_t source = order.getGlyphIndex(coverage[i]);
      // The cast makes the sum wrap at 65536, as the format requires: index 10 with delta -3 gives
      // 7, and index 2 with delta -3 gives 65535.
      substitutes.push_back(order.getGlyphId(static_cast<std::uint16_t>(source + delta)));
    }
  } else {
    const std::uint16_t count = in.u16();
    in.need(2u * count);
    for (std::uint16_t i = 0; i < count; ++i) substitutes.push_back(order.getGlyphId(in.u16()));
  }
}

void LsSingle::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                           int format) const {
  // Only glyphs with a partner on the other side form rules; the surplus of the longer list is not
  // written.
  const std::size_t n = std::min(coverage.size(), substitutes.size());
  std::vector<std::uint32_t> sources(coverage.glyphs.begin(), coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(n));
  // A rule whose substitute the order lacks cannot be written: its source
  // is left out with it.
  for (std::size_t i = 0; i < n; ++i)
    if (!order.hasGlyphId(substitutes[i])) sources[i] = 0;
  const SortedGlyphs sorted = sortGlyphs(sources, order);
  const std::size_t written = sorted.positions.size();
  auto target = [&](std::uint32_t p) { return order.getGlyphIndex(substitutes[p]); };

  // Format 1 is chosen when every written rule has the same distance from source to target, unless
  // the caller asks for format 2. Rules 10 to 40 and 11 to 41 share 30 and fit it; adding 12 to 50
  // forces the list. No rules at all also give an empty list, as there is no first rule to take a
  // delta from.
  bool delta = format != 2 && written > 0 && coverage.size() == substitutes.size();
  for (std::size_t j = 1; delta && j < written; ++j) {
    const std::uint32_t p = sorted.positions[j], q = sorted.positions[0];
    // Compared as `int`, so a negative distance stays negative and is not mistaken for a wrapped
    // one.
    delta = int(target(p)) - int(sorted.indices[p]) == int(target(q)) - int(sorted.indices[q]);
  }
  const std::size_t start = out.pos();
  out.u16(delta ? 1 : 2);
  out.u16(0);
  if (delta) {
    const std::uint32_t q = sorted.positions[0];
    // A negative delta is stored wrapped to 16 bits: target 5 for source 10 is written as 65531,
    // which `readBinary` takes back as -5.
    out.u16(static_cast<std::uint16_t>(target(q) - sorted.indices[q]));
  } else {
    out.u16(ot_bin_layout::checked16(written));
    for (std::uint32_t p : sorted.positions) out.u16(target(p));
  }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sorted.sorted());
}

// One test decides for both glyphs of a rule, so sources and targets stay parallel in each pair of
// lists. Rules with an unwritable name come after the others, whatever their place in the
// subtable.
void LsSingle::dumpFea(std::ostream& out) const {
  const std::size_t n = std::min(coverage.size(), substitutes.size());
  // Rules whose glyph names the text can carry go four to a statement;
  // each other rule stands alone, so that only it is lost.
  Coverage sources, targets, badSources, badTargets;
  auto writable = [](std::uint32_t id) { return GlyphNamesEngine::hasFeaName(id); };
  for (std::size_t i = 0; i < n; ++i) {
    const bool good = writable(coverage[i]) && writable(substitutes[i]);
    (good ? sources : badSources).glyphs.push_back(coverage[i]);
    (good ? targets : badTargets).glyphs.push_back(substitutes[i]);
  }
  const int count = static_cast<int>(sources.size());
  const int mode = n == 1 ? 2 : 1;
  // Ten rules start statements at 0, 4 and 8, the last one holding two.
  for (int k = 0; k < count; k += 4) {
    out << "      sub ";
    sources.printFea(out, mode, k, 4);
    out << " by ";
    targets.printFea(out, mode, k, 4);
    out << ";\n";
  }
  for (std::size_t k = 0; k < badSources.size(); ++k) {
    out << "      sub ";
    badSources.printFea(out, 2, static_cast<int>(k), 1);
    out << " by ";
    badTargets.printFea(out, 2, static_cast<int>(k), 1);
    out << ";\n";
  }
  out.flush();
}

// Goes through the whole coverage, including glyphs without a substitute, and flags each repeat
// but not the first occurrence.
void LsSingle::checkDuplicateRules(ProblemsMap& problems) const {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < coverage.size(); ++i)
    if (!seen.insert(coverage[i]).second) problems[static_cast<int>(i)].insert(kDuplicateSingleSource);
}

// A rule needs both of its glyphs, so losing either one removes it. Survivors move forward in
// order, and the final resize also drops unpaired entries.
void LsSingle::removeGlyphs(const std::set<std::uint32_t>& ids) {
  const std::size_t n = std::min(coverage.size(), substitutes.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (ids.count(coverage[i]) || ids.count(substitutes[i])) continue;
    coverage.glyphs[kept] = coverage[i];
    substitutes[kept] = substitutes[i];
    ++kept;
  }
  coverage.glyphs.resize(kept);
  substitutes.resize(kept);
}

void LsSingle::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  ids.insert(coverage.glyphs.begin(), coverage.glyphs.end());
  ids.insert(substitutes.begin(), substitutes.end());
}

// Replaces one glyph and moves `pos` past it. A glyph that is covered but lies beyond the
// substitutes counts as unmatched: 0 is returned, with `output` and `pos` unchanged.
int LsSingle::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                             const LookupsTable& /*lookups*/, int& pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) >= input.size()) return 0;
  const int k = coverage.indexOf(input[static_cast<std::size_t>(pos)]);
  if (k < 0 || static_cast<std::size_t>(k) >= substitutes.size()) return 0;
  output.push_back(substitutes[static_cast<std::size_t>(k)]);
  ++pos;
  return 1;
}

}  // namespace ot_layout
