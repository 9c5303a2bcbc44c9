// The whole layout of a font written as one feature file: language
// systems, GDEF classes, every lookup as a named block and the features
// naming them per script and language.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "layout/attachment.h"
#include "layout/context.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "model/font.h"
#include "model/programlog.h"

namespace ot_layout {

namespace {

std::string tagText(const ot::Tag& tag) {
  std::string text = tag.str();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Tags are written as plain names.
bool writableTag(const std::string& text) { return text.size() <= 4 && isFeaGlyphName(text); }

bool isDefaultLanguage(const std::string& tag) { return tag == "dflt" || tag == "DFLT"; }

bool isVerticalFeature(const std::string& tag) {
  return tag == "vkrn" || tag == "vpal" || tag == "vhal" || tag == "valt";
}

// Copies the statements of `text` (each ends with ';' at the end of a
// line; lines starting with '#' are comments) to `out`. A statement that
// holds kBadFeaGlyphName is written as comment lines without it. Returns
// the number of statements so written.
long copyStatements(std::ostream& out, std::string_view text) {
  long commented = 0;
  auto flush = [&](std::string_view statement) {
    if (statement.find(kBadFeaGlyphName) == std::string_view::npos) {
      out << statement;
      return;
    }
    ++commented;
    std::size_t at = 0;
    while (at < statement.size()) {
      std::size_t end = statement.find('\n', at);
      if (end == std::string_view::npos) end = statement.size();
      out << '#';
      for (char c : statement.substr(at, end - at))
        if (c != kBadFeaGlyphName) out << c;
      out << '\n';
      at = end + 1;
    }
  };
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    const bool atStart = start == pos;
    pos = end;
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    const bool commentOrBlank = first == std::string_view::npos || line[first] == '#';
    if ((commentOrBlank && atStart) || (last != std::string_view::npos && line[last] == ';')) {
      flush(text.substr(start, pos - start));
      start = pos;
    }
  }
  if (start < text.size()) flush(text.substr(start));
  return commented;
}


// Subtables of one lookup as one, the first subtable covering a glyph
// deciding for it as it does when the lookup is applied: for lookup types
// whose subtables the text cannot keep apart.
template <class T, class Owner, class Entry>
std::unique_ptr<LookupSubtable> mergeCovered(const Lookup& lookup, std::vector<Entry> Owner::*entries) {
  auto merged = std::make_unique<T>();
  std::set<std::uint32_t> seen;
  for (const auto& subtable : lookup.subtables) {
    const auto* part = dynamic_cast<const T*>(subtable.get());
    if (!part) return nullptr;
    const std::size_t n = std::min(part->coverage.size(), (static_cast<const Owner*>(part)->*entries).size());
    for (std::size_t i = 0; i < n; ++i)
      if (seen.insert(part->coverage[i]).second) {
        merged->coverage.glyphs.push_back(part->coverage[i]);
        (static_cast<Owner*>(merged.get())->*entries).push_back((static_cast<const Owner*>(part)->*entries)[i]);
      }
  }
  return merged;
}

// A mark of merged mark subtables: per subtable its class there (-1: not
// covered) and how far its anchor there lies from its first anchor.
struct MarkSignature {
  std::vector<int> classes;
  std::vector<std::pair<int, int>> shifts;
  auto operator<=>(const MarkSignature&) const = default;
};

// The anchor of the first part that attaches a mark of `signature` to a
// base, moved so that the mark's first anchor lands where that part puts
// it; none when none of them attaches it.
std::optional<AnchorTable> mergedAnchor(const MarkSignature& signature,
                                          const std::function<const AnchorTable*(std::size_t, int)>& anchorOf) {
  for (std::size_t i = 0; i < signature.classes.size(); ++i) {
    if (signature.classes[i] < 0) continue;
    const AnchorTable* anchor = anchorOf(i, signature.classes[i]);
    if (!anchor) continue;
    std::optional<AnchorTable> moved(*anchor);
    moved->x = static_cast<std::int16_t>(moved->x - signature.shifts[i].first);
    moved->y = static_cast<std::int16_t>(moved->y - signature.shifts[i].second);
    return moved;
  }
  return std::nullopt;
}

// Mark subtables of one lookup as one: a mark in different classes of
// different subtables cannot be written so, as a glyph belongs to one mark
// class of a lookup. Marks that the parts treat alike share a class; each
// base gets, per class, the anchor of the first part that attaches it.
template <class T>
std::unique_ptr<LookupSubtable> mergeMarks(const Lookup& lookup) {
  std::vector<const T*> parts;
  for (const auto& subtable : lookup.subtables) {
    const auto* part = dynamic_cast<const T*>(subtable.get());
    if (!part) return nullptr;
    parts.push_back(part);
  }
  const std::size_t n = parts.size();
  std::map<std::uint32_t, MarkSignature> signatures;
  std::map<std::uint32_t, const AnchorTable*> firstAnchor;
  std::vector<std::uint32_t> markOrder;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& marks = parts[i]->markCoverage;
    for (std::size_t j = 0; j < std::min(marks.size(), parts[i]->markRecords.size()); ++j) {
      const std::uint32_t mark = marks[j];
      const MarkRecord& record = parts[i]->markRecords[j];
      auto [it, added] = signatures.try_emplace(mark);
      if (added) {
        it->second.classes.assign(n, -1);
        it->second.shifts.assign(n, {0, 0});
        firstAnchor[mark] = &record.anchor;
        markOrder.push_back(mark);
      }
      if (it->second.classes[i] >= 0) continue;  // the first record of a glyph applies
      it->second.classes[i] = record.markClass;
      it->second.shifts[i] = {record.anchor.x - firstAnchor[mark]->x, record.anchor.y - firstAnchor[mark]->y};
    }
  }
  std::map<MarkSignature, std::uint16_t> classOf;
  std::vector<const MarkSignature*> classes;
  auto merged = std::make_unique<T>();
  for (std::uint32_t mark : markOrder) {
    auto [it, added] = classOf.try_emplace(signatures[mark], static_cast<std::uint16_t>(classes.size()));
    if (added) classes.push_back(&it->first);
    MarkRecord record;
    record.markClass = it->second;
    record.anchor = *firstAnchor[mark];
    merged->markCoverage.glyphs.push_back(mark);
    merged->markRecords.push_back(std::move(record));
  }
  merged->classCount = static_cast<std::uint16_t>(classes.size());
  // Where each base (ligature) glyph stands in each part.
  auto coverageOf = [](const T* part) -> const Coverage& {
    if constexpr (std::is_same_v<T, LpMarkToLigature>)
      return part->ligatureCoverage;
    else
      return part->baseCoverage;
  };
  auto anchorsOf = [](const T* part) -> const auto& {
    if constexpr (std::is_same_v<T, LpMarkToLigature>)
      return part->ligatureAnchors;
    else
      return part->baseAnchors;
  };
  std::vector<std::map<std::uint32_t, std::size_t>> at(n);
  std::vector<std::uint32_t> bases;
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < n; ++i) {
    const Coverage& coverage = coverageOf(parts[i]);
    for (std::size_t k = 0; k < std::min(coverage.size(), anchorsOf(parts[i]).size()); ++k) {
      at[i].emplace(coverage[k], k);
      if (seen.insert(coverage[k]).second) bases.push_back(coverage[k]);
    }
  }
  for (std::uint32_t base : bases) {
    auto position = [&](std::size_t i) -> const std::size_t* {
      auto found = at[i].find(base);
      return found == at[i].end() ? nullptr : &found->second;
    };
    if constexpr (std::is_same_v<T, LpMarkToLigature>) {
      // The components of the first part that has the ligature.
      std::size_t components = 0;
      for (std::size_t i = 0; i < n && !components; ++i)
        if (const std::size_t* k = position(i)) components = parts[i]->ligatureAnchors[*k].size();
      std::vector<MarkClassAnchors> ligature(components);
      for (std::size_t q = 0; q < components; ++q)
        for (const MarkSignature* signature : classes)
          ligature[q].anchors.push_back(mergedAnchor(*signature, [&](std::size_t i, int cls) -> const AnchorTable* {
            const std::size_t* k = position(i);
            if (!k || q >= parts[i]->ligatureAnchors[*k].size()) return nullptr;
            return parts[i]->ligatureAnchors[*k][q].at(static_cast<std::size_t>(cls));
          }));
      merged->ligatureCoverage.glyphs.push_back(base);
      merged->ligatureAnchors.push_back(std::move(ligature));
    } else {
      MarkClassAnchors anchors;
      for (const MarkSignature* signature : classes)
        anchors.anchors.push_back(mergedAnchor(*signature, [&](std::size_t i, int cls) -> const AnchorTable* {
          const std::size_t* k = position(i);
          return k ? parts[i]->baseAnchors[*k].at(static_cast<std::size_t>(cls)) : nullptr;
        }));
      merged->baseCoverage.glyphs.push_back(base);
      merged->baseAnchors.push_back(std::move(anchors));
    }
  }
  return merged;
}

// Ligature subtables without the sequences an earlier subtable of the
// lookup already has (those never apply).
std::vector<std::unique_ptr<LookupSubtable>> withoutRepeatedLigatures(const Lookup& lookup) {
  std::vector<std::unique_ptr<LookupSubtable>> parts;
  std::set<GlyphIDsArr> seen;
  for (const auto& subtable : lookup.subtables) {
    const auto* part = dynamic_cast<const LsLigature*>(subtable.get());
    if (!part) return {};
    auto copy = std::make_unique<LsLigature>();
    for (std::size_t i = 0; i < std::min(part->sequences.size(), part->ligatureGlyphs.size()); ++i)
      if (seen.insert(part->sequences[i]).second) {
        copy->sequences.push_back(part->sequences[i]);
        copy->ligatureGlyphs.push_back(part->ligatureGlyphs[i]);
      }
    if (!copy->sequences.empty()) parts.push_back(std::move(copy));
  }
  return parts;
}

// The subtables to write for a lookup when they differ from its own: one
// merged subtable where compilers keep no subtables apart (or refuse the
// repeats that keeping them apart allows).
// A multiple substitution lookup whose sequences all have one glyph as
// the single substitution it is: text has no other way to write it.
std::unique_ptr<LookupSubtable> asSingleSubstitution(const Lookup& lookup) {
  auto single = std::make_unique<LsSingle>();
  std::set<std::uint32_t> seen;
  for (const auto& subtable : lookup.subtables) {
    const auto* part = dynamic_cast<const LsMultiple*>(subtable.get());
    if (!part || dynamic_cast<const LsAlternate*>(part)) return nullptr;
    for (std::size_t i = 0; i < std::min(part->coverage.size(), part->sequences.size()); ++i) {
      if (part->sequences[i].size() != 1) return nullptr;
      if (!seen.insert(part->coverage[i]).second) continue;
      single->coverage.glyphs.push_back(part->coverage[i]);
      single->substitutes.push_back(part->sequences[i].front());
    }
  }
  return single;
}

// A multiple substitution lookup with one-glyph sequences among longer
// ones as two lookups applied one after the other, its single
// substitutions first: text cannot mix them in one lookup. Only when
// neither part acts on what the other makes, so that the two do what the
// one did; else false.
bool splitMultiple(const Lookup& lookup, Lookup& single, Lookup& multiple) {
  auto singles = std::make_unique<LsSingle>();
  auto others = std::make_unique<LsMultiple>();
  std::set<std::uint32_t> seen, singleOut, multipleOut;
  for (const auto& subtable : lookup.subtables) {
    const auto* part = dynamic_cast<const LsMultiple*>(subtable.get());
    if (!part || dynamic_cast<const LsAlternate*>(part)) return false;
    for (std::size_t i = 0; i < std::min(part->coverage.size(), part->sequences.size()); ++i) {
      if (!seen.insert(part->coverage[i]).second) continue;
      const GlyphIDsArr& sequence = part->sequences[i];
      if (sequence.size() == 1) {
        singles->coverage.glyphs.push_back(part->coverage[i]);
        singles->substitutes.push_back(sequence.front());
        singleOut.insert(sequence.front());
      } else {
        others->coverage.glyphs.push_back(part->coverage[i]);
        others->sequences.push_back(sequence);
        multipleOut.insert(sequence.begin(), sequence.end());
      }
    }
  }
  if (singles->coverage.empty() || others->coverage.empty()) return false;
  for (std::uint32_t g : singles->coverage.glyphs)
    if (multipleOut.count(g)) return false;
  for (std::uint32_t g : others->coverage.glyphs)
    if (singleOut.count(g)) return false;
  for (Lookup* target : {&single, &multiple}) {
    target->tableKind = lookup.tableKind;
    target->flags = lookup.flags;
    target->markFilteringSet = lookup.markFilteringSet;
    target->key = lookup.key;
  }
  single.type = 11;
  single.subtables.push_back(std::move(singles));
  multiple.type = 12;
  multiple.subtables.push_back(std::move(others));
  return true;
}

std::vector<std::unique_ptr<LookupSubtable>> textSubtables(const Lookup& lookup) {
  std::vector<std::unique_ptr<LookupSubtable>> parts;
  if (lookup.type == 12)
    if (auto single = asSingleSubstitution(lookup)) {
      parts.push_back(std::move(single));
      return parts;
    }
  if (lookup.subtables.size() < 2) return parts;
  std::unique_ptr<LookupSubtable> merged;
  switch (lookup.type) {
    case 1: merged = mergeCovered<LpSingle>(lookup, &LpSingle::values); break;
    case 3: merged = mergeCovered<LpCursive>(lookup, &LpCursive::records); break;
    case 4: merged = mergeMarks<LpMarkToBase>(lookup); break;
    case 5: merged = mergeMarks<LpMarkToLigature>(lookup); break;
    case 6: merged = mergeMarks<LpMarkToMark>(lookup); break;
    case 11: merged = mergeCovered<LsSingle>(lookup, &LsSingle::substitutes); break;
    case 12: merged = mergeCovered<LsMultiple>(lookup, &LsMultiple::sequences); break;
    case 13: merged = mergeCovered<LsAlternate>(lookup, &LsAlternate::sequences); break;
    case 14: return withoutRepeatedLigatures(lookup);
    default: break;
  }
  if (merged) parts.push_back(std::move(merged));
  return parts;
}

// Whether text holds a line that is not a comment.
bool hasRule(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t first = text.find_first_not_of(" \t\r", at);
    if (first < end && text[first] != '#') return true;
    at = end + 1;
  }
  return false;
}

const char* const kSubtableBreak = "      subtable;\n";

// Removes the subtable breaks of a lookup's text (each on a line of its own).
void eraseSubtableBreaks(std::string& text) {
  const std::string_view mark = kSubtableBreak;
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
    if (at == 0 || text[at - 1] == '\n')
      text.erase(at, mark.size());
    else
      at += mark.size();
}

class FeaWriter {
public:
  FeaWriter(std::ostream& out, const FeaturesData& gsub, const FeaturesData& gpos, const GDefTableData& gdef)
      : out_(out), gdef_(gdef) {
    tables_[0] = &gsub;
    tables_[1] = &gpos;
  }

  void write() {
    out_ << "# The OpenType layout (GSUB, GPOS, GDEF) as feature-file text.\n\n";
    writeLanguageSystems();
    writeGdef();
    writeLookupClasses();
    for (const FeaturesData* table : tables_) writeLookups(*table);
    for (const FeaturesData* table : tables_) writeFeatures(*table);
  }

  long commented = 0;     // statements written as comments
  long droppedNames = 0;  // glyphs left out of class lists
  long droppedTags = 0;   // scripts, languages and features left out
  long parameters = 0;    // features whose parameters are left out

private:
  int kindOf(const FeaturesData& table) const { return &table == tables_[0] ? kGsub : kGpos; }
  static const char* prefix(int kind) { return kind == kGsub ? "GSUB_" : "GPOS_"; }

  // Glyphs as a bracketed class; names the text cannot carry are left out.
  void glyphList(std::ostream& out, const std::vector<std::uint32_t>& glyphs) {
    out << '[';
    bool first = true;
    int inLine = 0;
    for (std::uint32_t g : glyphs) {
      if (!GlyphNamesEngine::hasFeaName(g)) {
        ++droppedNames;
        continue;
      }
      if (!first) out << (++inLine % 12 == 0 ? "\n    " : " ");
      first = false;
      printGlyphName(out, g);
    }
    out << ']';
  }

  void writeLanguageSystems() {
    std::set<std::pair<std::string, std::string>> systems;
    for (const FeaturesData* table : tables_)
      for (const auto& [scriptTag, script] : table->scripts)
        for (const auto& [languageTag, language] : script.languages) {
          const std::string s = tagText(scriptTag), l = tagText(languageTag);
          if (!writableTag(s) || !writableTag(l)) continue;
          systems.insert({s, isDefaultLanguage(l) ? "dflt" : l});
        }
    // DFLT first, and each script's default language before its others.
    std::vector<std::pair<std::string, std::string>> ordered(systems.begin(), systems.end());
    auto rank = [](const std::pair<std::string, std::string>& s) {
      return std::make_tuple(s.first != "DFLT", s.first, s.second != "dflt", s.second);
    };
    std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    if (ordered.empty() || ordered.front() != std::pair<std::string, std::string>{"DFLT", "dflt"})
      ordered.insert(ordered.begin(), {"DFLT", "dflt"});
    for (const auto& [script, language] : ordered) out_ << "languagesystem " << script << ' ' << language << ";\n";
    out_ << '\n';
  }

  void writeGdef() {
    std::vector<std::uint32_t> classes[4];
    for (std::size_t i = 0, n = gdef_.glyphClasses.entries(); i < n; ++i) {
      const std::uint16_t c = gdef_.glyphClasses.classes[i];
      if (c >= 1 && c <= 4) classes[c - 1].push_back(gdef_.glyphClasses.glyphs[i]);
    }
    const bool anyClass = std::any_of(std::begin(classes), std::end(classes), [](const auto& c) { return !c.empty(); });
    const auto& attach = gdef_.attachList;
    const auto& carets = gdef_.caretList;
    if (!anyClass && attach.coverage.empty() && carets.coverage.empty()) return;
    std::ostringstream text;
    text << "table GDEF {\n";
    if (anyClass) {
      text << "  GlyphClassDef ";
      for (int c = 0; c < 4; ++c) {
        if (!classes[c].empty()) glyphList(text, classes[c]);
        text << (c < 3 ? ", " : ";\n");
      }
    }
    for (std::size_t i = 0; i < std::min(attach.coverage.size(), attach.points.size()); ++i) {
      if (attach.points[i].empty()) continue;
      text << "  Attach ";
      printGlyphName(text, attach.coverage[i]);
      for (std::uint16_t point : attach.points[i]) text << ' ' << point;
      text << ";\n";
    }
    for (std::size_t i = 0; i < std::min(carets.coverage.size(), carets.carets.size()); ++i) {
      const auto& list = carets.carets[i];
      if (list.empty()) continue;
      // One statement holds carets of one kind: by contour point when the
      // first caret has one, else by position.
      const bool byPoint = list.front().contourPoint >= 0;
      std::ostringstream values;
      for (const CaretValue& caret : list) {
        // A caret of the other kind, or a device correction, cannot be
        // written in this statement.
        if ((caret.contourPoint >= 0) != byPoint || !caret.device.records.empty()) values << kBadFeaGlyphName;
        values << ' ' << (byPoint ? caret.contourPoint : caret.coordinate);
      }
      text << (byPoint ? "  LigatureCaretByIndex " : "  LigatureCaretByPos ");
      printGlyphName(text, carets.coverage[i]);
      text << values.str() << ";\n";
    }
    text << "} GDEF;\n\n";
    commented += copyStatements(out_, text.str());
  }

  // Classes of the lookup flags: GDEF's mark attachment classes and mark
  // glyph sets that lookups use.
  void writeLookupClasses() {
    std::set<std::uint16_t> attachUsed, setsUsed;
    for (const FeaturesData* table : tables_)
      for (const auto& [key, lookup] : table->lookups.lookups) {
        if (lookup.flags >> 8) attachUsed.insert(static_cast<std::uint16_t>(lookup.flags >> 8));
        if (lookup.flags & Lookup::kUseMarkFilteringSet) setsUsed.insert(lookup.markFilteringSet);
      }
    std::map<std::uint16_t, std::vector<std::uint32_t>> attach;
    for (std::size_t i = 0, n = gdef_.markAttachClasses.entries(); i < n; ++i)
      if (attachUsed.count(gdef_.markAttachClasses.classes[i]))
        attach[gdef_.markAttachClasses.classes[i]].push_back(gdef_.markAttachClasses.glyphs[i]);
    for (const auto& [cls, glyphs] : attach) {
      out_ << "@MarkAttach_" << cls << " = ";
      glyphList(out_, glyphs);
      out_ << ";\n";
      attachDefined_.insert(cls);
    }
    for (std::uint16_t set : setsUsed) {
      if (set >= gdef_.markGlyphSets.size()) continue;
      out_ << "@MarkSet_" << set << " = ";
      glyphList(out_, gdef_.markGlyphSets[set].glyphs);
      out_ << ";\n";
      setsDefined_.insert(set);
    }
    if (!attach.empty() || !setsDefined_.empty()) out_ << '\n';
  }

  void writeLookupFlag(const Lookup& lookup) {
    std::string flags;
    if (lookup.flags & 0x0001) flags += " RightToLeft";
    if (lookup.flags & Lookup::kIgnoreBaseGlyphs) flags += " IgnoreBaseGlyphs";
    if (lookup.flags & Lookup::kIgnoreLigatures) flags += " IgnoreLigatures";
    if (lookup.flags & Lookup::kIgnoreMarks) flags += " IgnoreMarks";
    if (const std::uint16_t cls = static_cast<std::uint16_t>(lookup.flags >> 8); cls && attachDefined_.count(cls))
      flags += " MarkAttachmentType @MarkAttach_" + std::to_string(cls);
    if ((lookup.flags & Lookup::kUseMarkFilteringSet) && setsDefined_.count(lookup.markFilteringSet))
      flags += " UseMarkFilteringSet @MarkSet_" + std::to_string(lookup.markFilteringSet);
    if (!flags.empty()) out_ << "  lookupflag" << flags << ";\n";
  }

  // Lookups in key order, except that a lookup called from rules comes
  // before the lookups calling it, as the text can only call a lookup
  // defined above.
  void writeLookups(const FeaturesData& table) {
    const int kind = kindOf(table);
    std::set<int> vertical;
    for (const auto& [scriptTag, script] : table.scripts)
      for (const auto& [languageTag, language] : script.languages)
        for (const auto& [featureTag, feature] : language.features)
          if (isVerticalFeature(tagText(featureTag))) vertical.insert(feature.lookups.begin(), feature.lookups.end());
    std::set<int> visited;
    std::function<void(int)> visit = [&](int key) {
      if (!visited.insert(key).second) return;
      auto found = table.lookups.lookups.find(key);
      if (found == table.lookups.lookups.end()) return;
      std::set<int> called;
      found->second.getUsedLookups(called);
      for (int callee : called) visit(callee);
      const bool isVertical = vertical.count(key) != 0;
      const std::string name = prefix(kind) + std::to_string(key);
      Lookup single, multiple;
      if (found->second.type == 12 && splitMultiple(found->second, single, multiple)) {
        std::string joined;
        for (const auto& [part, partName] : {std::pair{&single, name + "_single"}, std::pair{&multiple, name}})
          if (writeLookup(kind, *part, isVertical, partName)) joined += (joined.empty() ? "" : " lookup ") + partName;
        // Calls name both parts, one after the other.
        names_[{kind, key}] = joined;
      } else {
        names_[{kind, key}] = writeLookup(kind, found->second, isVertical, name) ? name : std::string();
      }
    };
    for (const auto& [key, lookup] : table.lookups.lookups) visit(key);
  }

  // Writes the lookup as the named block; false when it has no rule to
  // write (nothing is then defined).
  bool writeLookup(int kind, const Lookup& lookup, bool vertical, const std::string& name) {
    std::ostringstream text;
    FeaDump dump = dump_;
    dump.vertical = vertical;
    dump.lookups = &tables_[kind == kGsub ? 0 : 1]->lookups.lookups;
    dump.names = &names_;
    // The first glyphs of the pair subtables after each one.
    std::vector<std::set<std::uint32_t>> later(lookup.subtables.size());
    if (lookup.type == 2)
      for (std::size_t i = lookup.subtables.size(); i-- > 1;) {
        later[i - 1] = later[i];
        const auto* pair = dynamic_cast<const LpPair*>(lookup.subtables[i].get());
        if (pair) {
          std::set<std::uint32_t> glyphs;
          pair->getUsedGlyphs(glyphs);
          later[i - 1].insert(glyphs.begin(), glyphs.end());
        }
      }
    // Compilers such as feaLib put every glyph pair of a lookup before its
    // class pairs, whatever the subtable breaks say: the glyph pairs that a
    // class subtable before them hides are left out, so that moving the
    // rest changes nothing. For the same reason a break before the first
    // class pair means nothing, and feaLib (4.38) would keep it pending
    // past that pair, whose subtable would then cover its first glyph alone
    // and hide that glyph's further pairs: such breaks are not written.
    ku::KerningRowClaims classCovered;
    bool classPairs = false;
    const auto replaced = textSubtables(lookup);
    const std::size_t count = replaced.empty() ? lookup.subtables.size() : replaced.size();
    for (std::size_t i = 0; i < count; ++i) {
      dump.laterGlyphs = lookup.type == 2 ? &later[i] : nullptr;
      dump.classCovered = lookup.type == 2 ? &classCovered : nullptr;
      const LookupSubtable& subtable = replaced.empty() ? *lookup.subtables[i] : *replaced[i];
      const auto* pair = dynamic_cast<const LpPair*>(&subtable);
      std::ostringstream part, copied;
      subtable.writeFea(part, dump);
      if (pair) pair->claimClassRows(classCovered);
      commented += copyStatements(copied, part.view());
      std::string rules = std::move(copied).str();
      const bool breaks = !pair || classPairs;
      if (!breaks) eraseSubtableBreaks(rules);
      // A subtable break needs a rule before it.
      if (breaks && hasRule(text.view()) && hasRule(rules)) text << kSubtableBreak;
      text << rules;
      if (pair && pair->format == 2 && hasRule(rules)) classPairs = true;
    }
    dump_.classes = dump.classes;
    // A lookup left without rules does nothing: it is not written, and
    // calls of it are left out.
    if (!hasRule(text.view())) {
      out_ << text.view();
      return false;
    }
    out_ << "lookup " << name << " {\n";
    writeLookupFlag(lookup);
    out_ << text.view();
    out_ << "} " << name << ";\n\n";
    return true;
  }

  struct FeatureEntry {
    std::string script, language;
    const std::vector<int>* lookups;
    bool required;
  };

  void writeFeatures(const FeaturesData& table) {
    const int kind = kindOf(table);
    std::map<std::string, std::vector<FeatureEntry>> features;
    for (const auto& [scriptTag, script] : table.scripts) {
      const std::string s = tagText(scriptTag);
      for (const auto& [languageTag, language] : script.languages) {
        std::string l = tagText(languageTag);
        if (isDefaultLanguage(l)) l = "dflt";
        for (const auto& [featureTag, feature] : language.features) {
          const bool required = language.requiredFeature == featureTag;
          std::string f = tagText(featureTag);
          // A required feature applies whatever its tag (" RQD" in fonts
          // of some editors), so it may be written under its tag's
          // letters.
          if (required && !writableTag(f)) std::erase(f, ' ');
          if (!writableTag(s) || !writableTag(l) || !writableTag(f)) {
            ++droppedTags;
            continue;
          }
          if (!feature.params.empty() && parameterNoted_.insert(f).second) ++parameters;
          features[f].push_back({s, l, &feature.lookups, required});
        }
      }
    }
    for (auto& [tag, entries] : features) {
      std::sort(entries.begin(), entries.end(), [](const FeatureEntry& a, const FeatureEntry& b) {
        return std::make_tuple(a.script != "DFLT", a.script, a.language != "dflt", a.language) <
               std::make_tuple(b.script != "DFLT", b.script, b.language != "dflt", b.language);
      });
      std::ostringstream text;
      // 'aalt' takes no script statements: its lookups serve every
      // language system.
      const bool plain = tag == "aalt";
      std::set<int> aaltSeen;
      std::string script;
      for (const FeatureEntry& entry : entries) {
        if (!plain) {
          if (entry.script != script) {
            text << "  script " << entry.script << ";\n";
            script = entry.script;
            if (entry.language == "dflt" && entry.required) text << "  language dflt required;\n";
          }
          if (entry.language != "dflt")
            text << "  language " << entry.language << " exclude_dflt" << (entry.required ? " required" : "")
                 << ";\n";
        }
        for (int key : *entry.lookups) {
          auto name = names_.find({kind, key});
          if (name == names_.end() || name->second.empty()) continue;
          if (plain && !aaltSeen.insert(key).second) continue;
          // A lookup written as two parts is named as "A lookup B".
          std::string names = name->second;
          for (std::size_t at = names.find(" lookup "); at != std::string::npos; at = names.find(" lookup ", at + 13))
            names.replace(at, 8, ";\n    lookup ");
          text << "    lookup " << names << ";\n";
        }
      }
      // A feature without lookups (such as 'size', all parameters) has no
      // text.
      if (text.view().find("lookup ") == std::string_view::npos) continue;
      out_ << "feature " << tag << " {\n" << text.str() << "} " << tag << ";\n\n";
    }
  }

  std::ostream& out_;
  const FeaturesData* tables_[2];
  const GDefTableData& gdef_;
  FeaDump dump_;
  LookupNames names_;
  std::set<std::uint16_t> attachDefined_, setsDefined_;
  std::set<std::string> parameterNoted_;
};

}  // namespace

bool LayoutFea::writeFeatureFile(std::ostream& out) const {
  const std::list<ku::Glyph*>* glyphs = layoutFont_.glyphs();
  if (!glyphs) return false;
  const GlyphOrder order(std::vector<ku::Glyph*>(glyphs->begin(), glyphs->end()), nullptr);
  const FeaturesData gsub = writableTable(kGsub, order);
  const FeaturesData gpos = writableTable(kGpos, order);
  const GDefTableData gdef = writableGdef(order);
  if (gsub.lookups.empty() && gpos.lookups.empty() && gdef.empty()) return false;
  FeaWriter writer(out, gsub, gpos, gdef);
  writer.write();
  out.flush();
  std::string left;
  auto add = [&](long count, const std::string& what) {
    if (count > 0) left += (left.empty() ? "" : "; ") + std::to_string(count) + " " + what;
  };
  add(writer.commented, "rules written as comments (glyph names outside the feature-file syntax or calls the text cannot order)");
  add(writer.droppedNames, "glyphs with such names left out of class lists");
  add(writer.droppedTags, "features under script, language or feature tags the text cannot carry left out");
  add(writer.parameters, "features' parameters (names, sizes) left out");
  if (!left.empty()) logLine("Feature file: " + left);
  return true;
}

}  // namespace ot_layout
