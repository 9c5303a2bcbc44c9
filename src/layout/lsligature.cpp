// GSUB lookup type 4, ligature substitution (format 1).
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

// The rules of one first glyph while a subtable is written.
struct Liga {
  std::vector<std::uint16_t> components;  // components 2..n
  // Index into the model's ligatureGlyphs, kept because sorting the ligatures loses their original
  // position.
  std::uint32_t rule = 0;
};
struct FirstLigaLetter {
  std::uint16_t firstGlyph = 0;
  std::vector<Liga> ligatures;
};

// Strict comparison: equal lists are not prefixes of each other, so duplicates keep their order.
// The size test must come first, or std::equal could run past the end of the longer list.
bool isProperPrefix(const std::vector<std::uint16_t>& shorter, const std::vector<std::uint16_t>& longer) {
  return shorter.size() < longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// Puts every ligature before those whose components are a proper prefix of
// its own (the longer match must be tried first) and otherwise keeps the
// model order: each ligature is placed just before the first earlier one
// it extends.
void orderLigatures(std::vector<Liga>& ligatures) {
  std::vector<Liga> ordered;
  ordered.reserve(ligatures.size());
  for (Liga& liga : ligatures) {
    // With components (i), (l), (i k) in that order, the third goes before (i) and the result is
    // (i k), (i), (l). When nothing matches, the iterator is the end and the insert appends.
    auto before = std::find_if(ordered.begin(), ordered.end(),
                               [&](const Liga& placed) { return isProperPrefix(placed.components, liga.components); });
    ordered.insert(before, std::move(liga));
  }
  ligatures = std::move(ordered);
}

}  // namespace

// Flattens the sets into parallel arrays: each ligature appends one entry to sequences and one to
// ligatureGlyphs, and the two must stay in step.
void LsLigature::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                            const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  if (in.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  Coverage firsts;
  firsts.readBinary(table, offset + in.u16(), order);
  const std::uint16_t setCount = in.u16();
  // Set s belongs to covered glyph s, so more sets than glyphs would index past the end of firsts.
  // Fewer sets are accepted, and the surplus glyphs get no rules.
  if (setCount > firsts.size()) throw ot::Exception(ot::Exception::kSubtableCountMismatch);
  in.need(2u * setCount);
  for (std::uint16_t s = 0; s < setCount; ++s) {
    // Set offsets count from the start of the subtable, while the ligature offsets inside a set
    // count from the start of that set.
    const std::size_t setOffset = offset + in.u16();
    ot::Reader set = table.at(setOffset);
    const std::uint16_t count = set.u16();
    set.need(2u * count);
    for (std::uint16_t l = 0; l < count; ++l) {
      ot::Reader liga = table.at(setOffset + set.u16());
      const std::uint32_t glyph = order.getGlyphId(liga.u16());
      const std::uint16_t components = liga.u16();
      // The count includes the first glyph, so it is at least 1. Zero would make the unsigned
      // subtraction below wrap around.
      if (components == 0) liga.fail();
      liga.need(2u * (components - 1u));
      // Offsets may point several times at the same ligature data, so the file size alone does not
      // bound the rules produced. A ligature of 3 components is charged 4.
      ReadBudget::charge(1u + components);
      // The first glyph comes from the coverage and is not stored in the ligature, hence the loop
      // from 1: a count of 3 reads two more glyphs.
      GlyphIDsArr sequence{firsts[s]};
      for (std::uint16_t c = 1; c < components; ++c) sequence.push_back(order.getGlyphId(liga.u16()));
      sequences.push_back(std::move(sequence));
      ligatureGlyphs.push_back(glyph);
    }
  }
}

void LsLigature::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                             int /*format*/) const {
  std::vector<FirstLigaLetter> groups;
  // Maps a first glyph to its place in groups. Being an ordered map, it later yields the glyphs in
  // the ascending order a coverage table requires, whatever order the rules came in.
  std::map<std::uint16_t, std::size_t> groupOf;
  for (std::size_t i = 0; i < ligatureGlyphs.size() && i < sequences.size(); ++i) {
    const GlyphIDsArr& sequence = sequences[i];
    // A rule naming a glyph the output lacks cannot be written.
    if (sequence.empty() || !order.hasGlyphId(ligatureGlyphs[i]) ||
        !std::all_of(sequence.begin(), sequence.end(), [&](std::uint32_t g) { return order.hasGlyphId(g); }))
      continue;
    const std::uint16_t first = order.getGlyphIndex(sequence.front());
    // The current size of groups is the index the new group will get. For a glyph seen before,
    // emplace changes nothing and the iterator leads to its existing group.
    auto [it, added] = groupOf.emplace(first, groups.size());
    if (added) groups.push_back({first, {}});
    Liga liga;
    liga.rule = static_cast<std::uint32_t>(i);
    for (std::size_t c = 1; c < sequence.size(); ++c) liga.components.push_back(order.getGlyphIndex(sequence[c]));
    groups[it->second].ligatures.push_back(std::move(liga));
  }
  // Needed only within a group, since ligatures with different first glyphs never compete for the
  // same position.
  for (FirstLigaLetter& group : groups) orderLigatures(group.ligatures);

  const std::size_t start = out.pos();
  out.u16(1);
  out.u16(0);
  out.u16(ot_bin_layout::checked16(groups.size()));
  // Reserves one offset slot per set, to be filled as each set is written.
  for (std::size_t k = 0; k < groups.size(); ++k) out.u16(0);
  std::vector<std::uint16_t> firsts;
  firsts.reserve(groupOf.size());
  std::size_t k = 0;
  for (const auto& [first, index] : groupOf) {  // ascending first glyph
    firsts.push_back(first);
    const FirstLigaLetter& group = groups[index];
    // The slots follow a 6-byte header of format, coverage offset and set count, so the second
    // set's slot is at start + 8. Sets and firsts are filled in the same pass, which keeps set k
    // matched to coverage glyph k.
    ot_bin_layout::writeOffset(out, start, start + 6 + 2 * k++);
    const std::size_t setStart = out.pos();
    out.u16(ot_bin_layout::checked16(group.ligatures.size()));
    for (std::size_t d = 0; d < group.ligatures.size(); ++d) out.u16(0);
    for (std::size_t d = 0; d < group.ligatures.size(); ++d) {
      const Liga& liga = group.ligatures[d];
      // Relative to the set, whose slots follow its 2-byte count: the second ligature's slot is at
      // setStart + 4.
      ot_bin_layout::writeOffset(out, setStart, setStart + 2 + 2 * d);
      out.u16(order.getGlyphIndex(ligatureGlyphs[liga.rule]));
      // The stored count includes the first glyph, which components leaves out.
      out.u16(ot_bin_layout::checked16(liga.components.size() + 1));
      for (std::uint16_t c : liga.components) out.u16(c);
    }
  }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, firsts);
}

void LsLigature::dumpFea(std::ostream& out) const {
  dumpRulesSoundFirst(out, [&](int rule) { return sequences[static_cast<std::size_t>(rule)].size(); });
}

void LsLigature::dumpFeaRecord(std::ostream& out, int rule, bool commented) const {
  if (rule < 0 || rule >= rulesCount()) return;
  if (commented) out << "# ";
  const GlyphIDsArr& sequence = sequences[static_cast<std::size_t>(rule)];
  // A one-glyph sequence reads back as a single substitution, which a
  // ligature lookup cannot hold.
  if (sequence.size() < 2) out << kBadFeaGlyphName;
  out << "      sub ";
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (i) out << ' ';
    printGlyphName(out, sequence[i]);
  }
  out << " by ";
  printGlyphName(out, ligatureGlyphs[static_cast<std::size_t>(rule)]);
  out << ";\n";
  out.flush();
}

bool LsLigature::checkRule(int rule, std::set<ErrorCode>& codes) const {
  if (rule >= 0 && rule < rulesCount() && sequences[static_cast<std::size_t>(rule)].size() < 2)
    codes.insert(kOnlyGlyphInLigature);
  // The result reflects the whole set, so codes present before the call also make it false.
  return codes.empty();
}

// Only the input sequences are compared, not the ligature glyphs. The first occurrence is not
// reported, just the later ones, which doSubstitution can never reach.
void LsLigature::checkDuplicateRules(ProblemsMap& problems) const {
  std::set<GlyphIDsArr> seen;
  for (int i = 0, n = rulesCount(); i < n; ++i)
    if (!seen.insert(sequences[static_cast<std::size_t>(i)]).second) problems[i].insert(kDuplicateLigatureSequence);
}

// A rule goes if its ligature or any of its components is removed, since it could not work without
// them. The survivors keep their order.
void LsLigature::removeGlyphs(const std::set<std::uint32_t>& ids) {
  std::size_t kept = 0;
  for (std::size_t i = 0, n = std::min(sequences.size(), ligatureGlyphs.size()); i < n; ++i) {
    const GlyphIDsArr& sequence = sequences[i];
    if (ids.count(ligatureGlyphs[i]) ||
        std::any_of(sequence.begin(), sequence.end(), [&](std::uint32_t g) { return ids.count(g); }))
      continue;
    if (kept != i) sequences[kept] = std::move(sequences[i]);  // a self-move would empty it
    ligatureGlyphs[kept] = ligatureGlyphs[i];
    ++kept;
  }
  // Both arrays end at the same length, even if one was longer before.
  sequences.resize(kept);
  ligatureGlyphs.resize(kept);
}

void LsLigature::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const GlyphIDsArr& sequence : sequences) ids.insert(sequence.begin(), sequence.end());
  ids.insert(ligatureGlyphs.begin(), ligatureGlyphs.end());
}

void LsLigature::countSubstitutions(int& in, int& out) const {
  in = sequences.empty() ? 0 : static_cast<int>(sequences.front().size());
  // Judged by the first rule alone: if it has three glyphs, the result is 3 in and 1 out.
  out = sequences.empty() ? 0 : 1;
}

// The first matching rule in stored order wins. On a match one glyph is appended and 1 returned;
// otherwise the result is 0, with output and pos unchanged.
int LsLigature::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                               const LookupsTable& /*lookups*/, int& pos) const {
  if (pos < 0) return 0;
  const std::size_t at = static_cast<std::size_t>(pos);
  for (int i = 0, n = rulesCount(); i < n; ++i) {
    const GlyphIDsArr& sequence = sequences[static_cast<std::size_t>(i)];
    // An empty sequence would match anywhere without advancing pos. The length test keeps the
    // comparison inside the input: at position 3 of 5 glyphs, a three-glyph rule is skipped.
    if (sequence.empty() || at + sequence.size() > input.size()) continue;
    if (!std::equal(sequence.begin(), sequence.end(), input.begin() + static_cast<std::ptrdiff_t>(at))) continue;
    output.push_back(ligatureGlyphs[static_cast<std::size_t>(i)]);
    // Moves past all the glyphs the ligature replaced, so none of them is matched again.
    pos += static_cast<int>(sequence.size());
    return 1;
  }
  return 0;
}

}  // namespace ot_layout
