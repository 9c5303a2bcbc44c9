/*
 * Applies a lookup's subtables to a run of glyph ids and handles creating, copying, pruning and
 * checking them. Subtables are built by table kind and internal type code, then enter a lookup
 * through addSubtable, which may split one into several. For substitution and positioning, the
 * lookup walks the run, asks applicable whether the glyph at hand qualifies by its flags and its
 * place in the word, and then tries the subtables in order until one acts. Order in the subtable
 * list is therefore priority.
 */
#include "layout/lookup.h"

#include <algorithm>

#include "layout/attachment.h"
#include "layout/binout.h"
#include "layout/context.h"
#include "layout/featuresdata.h"
#include "layout/glyphnamesengine.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "model/glyph.h"
#include "otcore/limits.h"

namespace ot_layout {

// Internal codes keep both tables in one number range: GPOS types stay 1 to 9, GSUB types are
// shifted by ten. GSUB code 14 gives type 4. A code that doesn't belong to the given kind gives 0.
std::uint16_t openTypeLookupType(int code, int kind) {
  if (kind == kGpos && code >= 1 && code <= 9) return static_cast<std::uint16_t>(code);
  if (kind == kGsub && code >= 11 && code <= 18) return static_cast<std::uint16_t>(code - 10);
  return 0;
}

// Inverse of openTypeLookupType: GSUB type 4 becomes 14, GPOS type 4 stays 4, and 0 means the type
// is out of range for the kind.
int internalLookupType(std::uint16_t type, int kind) {
  if (kind == kGpos && type >= 1 && type <= 9) return type;
  if (kind == kGsub && type >= 1 && type <= 8) return 10 + type;
  return 0;
}

std::string LayoutErrors::getErrorDescription(ErrorCode code) {
  switch (code) {
    case kOnlyGlyphInLigature:
      return "The only glyph in ligature sequence";
    case kOnlyGlyphInMultiple:
      return "The only glyph in multiple sequence";
    case kDuplicateSingleSource:
      return "Duplicate single substitution source glyph";
    case kDuplicateLigatureSequence:
      return "Duplicate ligature substitution source sequence";
    case kDuplicateMultipleSource:
      return "Duplicate multiple substitution source glyph";
    case kDuplicateAlternateSource:
      return "Duplicate alternate substitution source glyph";
  }
  return std::string();
}

// The set is ordered, so descriptions come out in error code order, each once, joined by commas.
// An empty set gives an empty string.
std::string LayoutErrors::getErrorDescription(const std::set<ErrorCode>& codes) {
  std::string text;
  for (ErrorCode code : codes) {
    if (!text.empty()) text += ", ";
    text += getErrorDescription(code);
  }
  return text;
}

void LookupSubtable::dumpRule(std::ostream& out, int rule, const ProblemsMap& problems) const {
  auto found = problems.find(rule);
  if (found != problems.end()) {
    // A leading # starts a comment in feature file syntax, so the note can stand above the rule.
    out << "### " << "Problems in rule: " << LayoutErrors::getErrorDescription(found->second) << '\n';
    out.flush();
  }
  dumpFeaRecord(out, rule, false);
}

void LookupSubtable::checkRules(ProblemsMap& problems) const {
  checkDuplicateRules(problems);
  for (int i = 0, n = rulesCount(); i < n; ++i) {
    std::set<ErrorCode> codes;
    // Merges into the entry instead of replacing it, so what checkDuplicateRules recorded for the
    // same rule is kept.
    if (!checkRule(i, codes)) problems[i].insert(codes.begin(), codes.end());
  }
}

// Finds out by a trial write into a scratch buffer that is then thrown away. Only the offset
// exception means "does not fit"; others pass through to the caller.
bool LookupSubtable::fitsOffsets(const LookupIndexMap& indices, const GlyphOrder& order) const {
  ot_bin_layout::Output scratch;
  try {
    writeBinary(scratch, indices, order, 0);
  } catch (const ot_bin_layout::SubtableOffsetException&) {
    return false;
  }
  return true;
}

// Context types are tried first, so the branches below cover just the remaining ones. The type is
// the internal code, hence 11 to 14 for substitution. Null means no class handles the pair.
std::unique_ptr<LookupSubtable> createSubtable(int kind, int type) {
  if (auto context = createContextSubtable(kind, type)) return context;
  if (kind == kGpos) {
    if (type == 1) return std::make_unique<LpSingle>();
    if (type == 2) return std::make_unique<LpPair>();
    if (type == 3) return std::make_unique<LpCursive>();
    if (type == 4) return std::make_unique<LpMarkToBase>();
    if (type == 5) return std::make_unique<LpMarkToLigature>();
    if (type == 6) return std::make_unique<LpMarkToMark>();
    return nullptr;
  }
  switch (type) {
    case 11:
      return std::make_unique<LsSingle>();
    case 12:
      return std::make_unique<LsMultiple>();
    case 13:
      return std::make_unique<LsAlternate>();
    case 14:
      return std::make_unique<LsLigature>();
    default:
      return nullptr;
  }
}

std::unique_ptr<LookupSubtable> cloneSubtable(const LookupSubtable& subtable) {
  // The instance made here is discarded; it only tests that the kind and type pair can be created.
  if (!createSubtable(subtable.tableKind, subtable.lookupType)) return nullptr;
  return subtable.clone();
}

Lookup& Lookup::operator=(const Lookup& other) {
  // Without this check, clearing the subtables below would destroy the source of the copy.
  if (this == &other) return *this;
  tableKind = other.tableKind;
  type = other.type;
  flags = other.flags;
  key = other.key;
  markFilteringSet = other.markFilteringSet;
  unsupportedSubtables = other.unsupportedSubtables;
  subtables.clear();
  // Copies go through addSubtable, so they may be split again; a subtable that cannot be cloned is
  // dropped.
  for (const auto& subtable : other.subtables)
    if (auto copy = cloneSubtable(*subtable)) addSubtable(std::move(copy));
  return *this;
}

// Subtables left empty are removed, but the lookup itself stays, even with none left.
void Lookup::removeGlyphs(const std::set<std::uint32_t>& ids) {
  std::erase_if(subtables, [&](std::unique_ptr<LookupSubtable>& s) {
    s->removeGlyphs(ids);
    return s->empty();
  });
}

void Lookup::deleteEmptyReferences(const LookupsTable* lookups) {
  std::erase_if(subtables, [&](std::unique_ptr<LookupSubtable>& s) {
    s->deleteEmptyReferences(lookups);
    return s->empty();
  });
}

void Lookup::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const auto& s : subtables) s->getUsedGlyphs(ids);
}

void Lookup::getUsedLookups(std::set<int>& keys) const {
  for (const auto& s : subtables) s->getUsedLookups(keys);
}

// When rewriteReading succeeds, its pieces take the subtable's place in the same order and the
// original is destroyed on return. A null pointer is ignored.
void Lookup::addSubtable(std::unique_ptr<LookupSubtable> subtable) {
  if (!subtable) return;
  std::vector<std::unique_ptr<LookupSubtable>> pieces;
  if (subtable->rewriteReading(pieces)) {
    for (auto& piece : pieces) subtables.push_back(std::move(piece));
    return;
  }
  subtables.push_back(std::move(subtable));
}

// --- glyph-run application ----------------------------------------------------

namespace {

bool isSeparator(std::uint32_t id, const LayoutFont* font) {
  return font && !font->defaultGlyphName.empty() && GlyphNamesEngine::getGlyphName(id) == font->defaultGlyphName;
}

// A neighbour ends the search when it is a base glyph, has no class, or is
// unknown; marks, ligatures and components are passed over.
bool passedOver(std::uint32_t id, const LayoutFont* font) {
  // Without a font or a known glyph this is false, so such a neighbour counts as a joining letter.
  const ku::Glyph* glyph = font ? font->findGlyph(id) : nullptr;
  return glyph && glyph->otClass != 0 && glyph->otClass != 1;
}

}  // namespace

// Place of a glyph in its word, judged by the nearest neighbour on each side that isn't passed
// over. In a run of base, mark, base, the first is initial because the search skips the mark; the
// last is final.
int positionClass(const std::vector<std::uint32_t>& run, std::size_t index, const LayoutFont* font) {
  if (run.empty() || index >= run.size() || isSeparator(run[index], font)) return kNoPosition;
  if (run.size() == 1) return kIsolated;
  auto neighbour = [&](std::ptrdiff_t step) {
    // The index is signed so that stepping back from 0 gives -1 and ends the loop.
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(index) + step; j >= 0 && j < std::ptrdiff_t(run.size());
         j += step) {
      const std::uint32_t id = run[static_cast<std::size_t>(j)];
      if (isSeparator(id, font)) return false;
      if (!passedOver(id, font)) return true;
    }
    return false;
  };
  const bool before = neighbour(-1), after = neighbour(1);
  if (before && after) return kMedial;
  if (after) return kInitial;
  if (before) return kFinal;
  return kIsolated;
}

bool Lookup::applicable(const std::vector<std::uint32_t>& run, std::size_t index, const LookupsTable& lookups,
                        int mask) const {
  if (index >= run.size()) return false;
  if (const ku::Glyph* glyph = lookups.layoutFont ? lookups.layoutFont->findGlyph(run[index]) : nullptr)
    if ((glyph->otClass == 1 && (flags & kIgnoreBaseGlyphs)) || (glyph->otClass == 2 && (flags & kIgnoreLigatures)) ||
        (glyph->otClass == 3 && (flags & kIgnoreMarks)))
      return false;
  // A mask of 0 accepts every position; otherwise the position's bit must be set in it.
  return mask == 0 || (mask & positionClass(run, index, lookups.layoutFont)) != 0;
}

void Lookup::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                            const LookupsTable& lookups, int mask) const {
  std::vector<std::uint32_t> run = input;
  // Context lookups may call each other without end.
  thread_local int depth = 0;
  // The counter is shared by all lookups on the thread, so it measures nesting across them. At the
  // limit the run is returned unchanged.
  if (depth < ot::kMaxContextNesting) {
    ++depth;
    std::size_t pos = 0;
    while (pos < run.size()) {
      int produced = 0;
      // Tested against the run as already changed, so earlier replacements affect the position
      // class of later glyphs.
      if (applicable(run, pos, lookups, mask))
        for (const auto& subtable : subtables) {
          std::vector<std::uint32_t> made;
          int next = static_cast<int>(pos);
          produced = subtable->doSubstitution(run, made, lookups, next);
          if (produced <= 0) continue;
          // The subtable reports in next where its consumed input ends. Clamping keeps the erased
          // range inside the run and never before pos.
          const std::size_t end = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(next, 0)), pos, run.size());
          run.erase(run.begin() + static_cast<std::ptrdiff_t>(pos), run.begin() + static_cast<std::ptrdiff_t>(end));
          run.insert(run.begin() + static_cast<std::ptrdiff_t>(pos), made.begin(), made.end());
          break;
        }
      // Steps over the new glyphs so this pass doesn't start on them again. With run 5, 6, 7, if 5
      // and 6 become 9, next is 2 and produced is 1: the run is 9, 7 and work resumes at 7.
      pos += produced > 0 ? static_cast<std::size_t>(produced) : 1;
    }
    --depth;
  }
  output = std::move(run);
}

void Lookup::doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions,
                           const LookupsTable& lookups, int mask) const {
  // Only grows the list, so adjustments already in it are kept.
  if (positions.size() < run.size()) positions.resize(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (!applicable(run, i, lookups, mask)) continue;
    for (const auto& subtable : subtables) {
      int pos = static_cast<int>(i);
      subtable->doPositioning(run, positions, static_cast<int>(i) + 2, lookups, pos);
      // A moved pos is the sign that the subtable acted, which ends the search for this glyph. The
      // outer loop still advances by one, so the following glyph gets its own turn.
      if (pos != static_cast<int>(i)) break;
    }
  }
}

}  // namespace ot_layout
