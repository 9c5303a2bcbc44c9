/*
 * Turns the statements of a feature file into GSUB and GPOS lookups, features and GDEF data.
 * Statements act on the current feature, script, flags and lookup; lookupFor continues the open
 * lookup or starts another in states_. Features and contextual rules refer to lookups by their
 * index there, because table keys can still change. Simple rules fill their subtable at once,
 * while pairs, contexts and mark attachments wait for finish(), which runs once after the last
 * statement. The code relies on error_ not returning: what follows a failed check uses the value
 * that was checked.
 */
#include "layout/fea/feabuilder.h"

#include <algorithm>
#include <utility>

#include "layout/attachment.h"
#include "layout/context.h"
#include "layout/glyphnamesengine.h"
#include "layout/positioning.h"
#include "layout/substitution.h"

namespace ot_layout::fea {

namespace {

// Internal type codes of the lookups the builder makes.
constexpr int kSingleSubst = 11;
// Substitution codes lie above 10 and positioning codes below it; anonymousFor tells the table
// from that.
constexpr int kMultipleSubst = 12;
constexpr int kAlternateSubst = 13;
constexpr int kLigatureSubst = 14;
constexpr int kSinglePos = 1;
constexpr int kPairPos = 2;
// The codes from here to mark-to-mark must stay consecutive, since finish() selects the lookups
// for buildMarks by this range.
constexpr int kCursivePos = 3;
constexpr int kMarkToBase = 4;
constexpr int kMarkToLigature = 5;
constexpr int kMarkToMark = 6;
constexpr int kChainedPos = 8;
constexpr int kChainedSubst = 16;
constexpr int kReverseSubst = 18;

// Types whose subtable is made when the lookup starts and filled rule by
// rule.
bool oneSubtable(int type) {
  // The remaining types may end up with several subtables, or need all their rules before one can
  // be laid out, so they start without any.
  return type == kSingleSubst || type == kMultipleSubst || type == kAlternateSubst || type == kLigatureSubst ||
         type == kSinglePos;
}

// Gives a glyph set one canonical form, so that two classes listing the same glyphs in a different
// order compare equal as map keys.
GlyphList sortedUnique(GlyphList glyphs) {
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  return glyphs;
}

const char* typeName(int type) {
  switch (type) {
    case kSingleSubst: return "single substitution";
    case kMultipleSubst: return "multiple substitution";
    case kAlternateSubst: return "alternate substitution";
    case kLigatureSubst: return "ligature substitution";
    case kSinglePos: return "single positioning";
    case kCursivePos: return "cursive attachment";
    case kMarkToBase: return "mark-to-base attachment";
    case kMarkToLigature: return "mark-to-ligature attachment";
    case kMarkToMark: return "mark-to-mark attachment";
    case kChainedPos: return "contextual positioning";
    case kChainedSubst: return "contextual substitution";
    case kReverseSubst: return "reverse contextual substitution";
    default: return "pair positioning";
  }
}

// Adds alternates of a glyph for 'aalt', each once, in the order met.
void addAlternates(std::map<std::uint32_t, GlyphList>& alternates, std::vector<std::uint32_t>& order,
                   std::uint32_t glyph, const GlyphList& glyphs) {
  // The map iterates by glyph id, so the order in which glyphs were first met is kept in a
  // separate list.
  auto [it, added] = alternates.try_emplace(glyph);
  if (added) order.push_back(glyph);
  for (std::uint32_t g : glyphs)
    if (std::find(it->second.begin(), it->second.end(), g) == it->second.end()) it->second.push_back(g);
}

}  // namespace

FeaBuilder::FeaBuilder(FeaturesData& gsub, FeaturesData& gpos, GDefTableData& gdef, ErrorFn error, MessageFn message)
    : gsub_(gsub), gpos_(gpos), gdef_(gdef), error_(std::move(error)), message_(std::move(message)) {}

void FeaBuilder::addLanguageSystem(const std::string& script, const std::string& language) {
  if (script == "DFLT" && language == "dflt" && !defaultSystems_.empty())
    error_("languagesystem DFLT dflt must be the first languagesystem statement");
  // A repeated system is dropped here; otherwise addToFeature would enter the same lookup twice
  // under one feature key.
  if (systemsSeen_.insert({script, language}).second) defaultSystems_.emplace_back(script, language);
}

// Without any languagesystem statement the feature is registered under DFLT dflt. Resetting
// current_ makes the first rule open a lookup of its own instead of continuing one from an earlier
// block.
void FeaBuilder::startFeature(const std::string& tag) {
  feature_ = tag;
  systems_ = defaultSystems_.empty() ? std::vector<std::pair<std::string, std::string>>{{"DFLT", "dflt"}}
                                     : defaultSystems_;
  script_ = "DFLT";
  current_ = -1;
  flags_ = 0;
  markSet_ = 0;
  // Kept aside because endFeature clears systems_, while the aalt feature is registered as late as
  // finish().
  if (tag == "aalt") aaltSystems_ = systems_;
}

void FeaBuilder::endFeature() {
  feature_.clear();
  systems_.clear();
  current_ = -1;
  flags_ = 0;
  markSet_ = 0;
}

void FeaBuilder::startLookupBlock(const std::string& name) {
  if (named_.count(name)) error_("Lookup \"" + name + "\" has already been defined");
  if (feature_ == "aalt" || feature_ == "size") error_("Lookup blocks are not allowed in feature " + feature_);
  lookupName_ = name;
  // -1 marks a name that is defined but has no rules yet. lookupFor stores the real index at the
  // first rule, and references to a block that stays empty are skipped.
  named_[name] = -1;
  current_ = -1;
  // Flags are reset for a block of its own only. Inside a feature the block starts with the flags
  // set before it, and flags set within it remain in force after its end.
  if (feature_.empty()) {
    flags_ = 0;
    markSet_ = 0;
  }
}

void FeaBuilder::endLookupBlock() {
  lookupName_.clear();
  current_ = -1;
  if (feature_.empty()) {
    flags_ = 0;
    markSet_ = 0;
  }
}

void FeaBuilder::referenceLookup(const std::string& name) {
  auto found = named_.find(name);
  if (found == named_.end()) error_("Unknown lookup \"" + name + "\"");
  // Closes the open lookup, so rules after the reference go into a new one instead of joining the
  // lookup before it.
  current_ = -1;
  // Outside a feature the statement has no effect beyond checking that the name exists.
  if (found->second >= 0 && !feature_.empty()) addToFeature(found->second);
}

void FeaBuilder::setScript(const std::string& tag) {
  if (feature_ == "aalt" || feature_ == "size") error_("Script statements are not allowed in feature " + feature_);
  current_ = -1;
  script_ = tag;
  flags_ = 0;
  markSet_ = 0;
  // A script statement implies its default language. If the feature already has lookups for that
  // script's dflt, they are carried over.
  setLanguage("dflt", true, false);
}

// Starts a language with a copy of the lookups its script's dflt has at this moment. If dflt holds
// lookup 0, the new language begins with {0}, and a lookup 1 made next goes to this language
// alone. Without includeDefault a language other than dflt begins empty.
void FeaBuilder::setLanguage(const std::string& tag, bool includeDefault, bool required) {
  if (feature_ == "aalt" || feature_ == "size") error_("Language statements are not allowed in feature " + feature_);
  current_ = -1;
  const FeatureKey key{script_, tag, feature_};
  auto defaults = features_.find(FeatureKey{script_, "dflt", feature_});
  std::vector<int> lookups;
  if ((tag == "dflt" || includeDefault) && defaults != features_.end()) lookups = defaults->second;
  if (!features_.count(key)) featureOrder_.push_back(key);
  features_[key] = lookups;
  // From here on new lookups are registered for this one system, no longer for the default systems
  // the feature started with.
  systems_ = {{script_, tag}};
  if (required) required_[key] = true;
}

void FeaBuilder::setLookupFlag(std::uint16_t flags, const GlyphList* markAttach, const GlyphList* markFilterSet) {
  if (markAttach && !markAttach->empty()) {
    // Normalised first, so that the same class written in another order finds the number it
    // already has.
    const GlyphList glyphs = sortedUnique(*markAttach);
    auto found = markAttachClasses_.find(glyphs);
    std::uint16_t id;
    if (found != markAttachClasses_.end()) {
      id = found->second;
    } else {
      // Numbers start at 1, because 0 in the high byte of the flags means that no attachment class
      // is used.
      id = static_cast<std::uint16_t>(markAttachClasses_.size() + 1);
      if (id > 255) error_("Too many mark attachment classes");
      markAttachClasses_[glyphs] = id;
      // The class definition in GDEF can give a glyph one class, so two different attachment
      // classes must not overlap. Filtering sets below have no such restriction.
      for (std::uint32_t g : glyphs)
        if (!markAttachOf_.emplace(g, id).second) error_("A glyph is in two mark attachment classes");
    }
    // The class number takes the high byte and the low byte keeps the other flags: class 2 with
    // flags 0x0008 gives 0x0208.
    flags = static_cast<std::uint16_t>((flags & 0x00FF) | (id << 8));
    gdefUsed_ = true;
  }
  // A flag statement without a filtering set ends the use of the previous one.
  markSet_ = 0;
  if (markFilterSet && !markFilterSet->empty()) {
    const GlyphList glyphs = sortedUnique(*markFilterSet);
    // The size is taken before the insertion, so a new set gets the next number from 0. For a
    // known set emplace changes nothing and the old number is used.
    auto [it, added] = markSets_.emplace(glyphs, static_cast<std::uint16_t>(markSets_.size()));
    markSet_ = it->second;
    flags |= Lookup::kUseMarkFilteringSet;
    gdefUsed_ = true;
  }
  flags_ = flags;
}

void FeaBuilder::subtableBreak() {
  if (current_ < 0) return;
  LookupState& state = states_[static_cast<std::size_t>(current_)];
  if (state.type == kPairPos) {
    // Leaves a marker among the class pairs, which buildPairs turns into a new subtable. Glyph
    // pairs are collected separately and are not divided by it.
    ClassPair marker;
    marker.isBreak = true;
    state.classPairs.push_back(std::move(marker));
  } else if (state.type == kChainedSubst || state.type == kChainedPos || state.type == kReverseSubst) {
    // Each contextual rule is a subtable of its own already.
  } else {
    message_(1, std::string("subtable break ignored in a ") + typeName(state.type) + " lookup");
  }
}

void FeaBuilder::addFeatureReference(const std::string& tag) {
  if (feature_ != "aalt") error_("Feature references are only allowed inside feature aalt");
  // Stored by name and resolved in buildAalt, because the referenced feature may be defined after
  // the aalt block.
  aaltFeatures_.push_back(tag);
}

// Consecutive rules share a lookup while table, type, flags and filtering set all stay the same.
// The returned reference lasts until the next newState, which may move the elements of states_;
// callers that create further lookups must hold the index instead.
FeaBuilder::LookupState& FeaBuilder::lookupFor(int kind, int type) {
  if (current_ >= 0) {
    LookupState& state = states_[static_cast<std::size_t>(current_)];
    if (state.kind == kind && state.type == type && state.flags == flags_ && state.markSet == markSet_) return state;
    // A named block stands for exactly one lookup, so a rule that would need a second one is an
    // error and does not start another lookup.
    if (!lookupName_.empty())
      error_("Within a named lookup block, all rules must be of the same lookup type and flag");
  }
  if (feature_.empty() && lookupName_.empty()) error_("Rules must be inside a feature or lookup block");
  newState(kind, type);
  current_ = static_cast<int>(states_.size() - 1);
  if (!lookupName_.empty()) named_[lookupName_] = current_;
  // Registration happens once, when the lookup is made. Later rules reach the feature through the
  // same lookup.
  if (!feature_.empty()) addToFeature(current_);
  return states_.back();
}

// Creates the lookup in its table along with the builder's record of it, using the current flags.
// It does not enter any feature: lookupFor does that, while lookups for inline rules remain
// reachable through their contextual rule.
FeaBuilder::LookupState& FeaBuilder::newState(int kind, int type) {
  LookupState state;
  state.kind = kind;
  state.type = type;
  state.flags = flags_;
  state.markSet = markSet_;
  Lookup* lookup = table(kind).lookups.newLookup();
  lookup->tableKind = kind;
  lookup->type = type;
  lookup->flags = flags_;
  lookup->markFilteringSet = markSet_;
  if (oneSubtable(type)) lookup->subtables.push_back(createSubtable(kind, type));
  state.key = lookup->key;
  states_.push_back(std::move(state));
  return states_.back();
}

// Looks the lookup up by key each time. A pointer kept from newState would go stale when buildAalt
// moves the GSUB lookups into a new map.
Lookup& FeaBuilder::model(const LookupState& state) { return table(state.kind).lookups.lookups[state.key]; }

LookupSubtable& FeaBuilder::firstSubtable(const LookupState& state) { return *model(state).subtables.front(); }

void FeaBuilder::addToFeature(int state) {
  for (const auto& [script, language] : systems_) {
    const FeatureKey key{script, language, feature_};
    auto [it, added] = features_.try_emplace(key);
    if (added) featureOrder_.push_back(key);
    // Stores the index into states_, not the table key. finish() translates it once the keys are
    // final.
    it->second.push_back(state);
  }
}

// Both lists must have the same length, since `to` is read at every position of `from`. Inside
// aalt no lookup is made yet; the pairs are gathered as alternates for buildAalt.
void FeaBuilder::addSingleSubst(const GlyphList& from, const GlyphList& to) {
  if (feature_ == "aalt") {
    for (std::size_t i = 0; i < from.size(); ++i) addAlternates(aaltAlternates_, aaltOrder_, from[i], {to[i]});
    return;
  }
  fillSingleSubst(lookupFor(kGsub, kSingleSubst), from, to);
}

void FeaBuilder::fillSingleSubst(LookupState& state, const GlyphList& from, const GlyphList& to) {
  auto& subtable = static_cast<LsSingle&>(firstSubtable(state));
  for (std::size_t i = 0; i < from.size(); ++i) {
    // Maps the glyph to its position in the substitutes. Coverage and substitutes grow together,
    // so that one number serves both lists.
    auto [it, added] = state.sources.emplace(from[i], subtable.substitutes.size());
    if (!added) {
      // Repeating an identical substitution is accepted silently; a message appears only when the
      // two results differ.
      if (subtable.substitutes[it->second] != to[i])
        message_(2, "Already defined a substitution for a glyph of this rule; the first one is kept");
      continue;
    }
    subtable.coverage.glyphs.push_back(from[i]);
    subtable.substitutes.push_back(to[i]);
  }
  noteContext(1);
}

void FeaBuilder::addMultipleSubst(std::uint32_t from, const GlyphList& sequence) {
  fillMultipleSubst(lookupFor(kGsub, kMultipleSubst), from, sequence);
}

void FeaBuilder::fillMultipleSubst(LookupState& state, std::uint32_t from, const GlyphList& sequence) {
  auto& subtable = static_cast<LsMultiple&>(firstSubtable(state));
  // As with single substitutions, the first rule of a glyph stays, and an identical repetition
  // passes without a message.
  auto [it, added] = state.sources.emplace(from, subtable.sequences.size());
  if (added) {
    subtable.coverage.glyphs.push_back(from);
    subtable.sequences.push_back(sequence);
  } else if (subtable.sequences[it->second] != sequence) {
    message_(2, "Already defined a multiple substitution for this glyph; the first one is kept");
  }
  noteContext(1);
}

void FeaBuilder::addAlternateSubst(std::uint32_t from, const GlyphList& alternates) {
  if (feature_ == "aalt") {
    addAlternates(aaltAlternates_, aaltOrder_, from, alternates);
    return;
  }
  fillAlternateSubst(lookupFor(kGsub, kAlternateSubst), from, alternates);
}

void FeaBuilder::fillAlternateSubst(LookupState& state, std::uint32_t from, const GlyphList& alternates) {
  auto& subtable = static_cast<LsAlternate&>(firstSubtable(state));
  auto [it, added] = state.sources.emplace(from, subtable.sequences.size());
  if (added) {
    subtable.coverage.glyphs.push_back(from);
    subtable.sequences.push_back(alternates);
  } else {
    subtable.sequences[it->second] = alternates;  // a later rule wins
  }
  noteContext(1);
}

void FeaBuilder::addLigatureSubst(const std::vector<GlyphList>& components, std::uint32_t ligature) {
  fillLigatureSubst(lookupFor(kGsub, kLigatureSubst), components, ligature);
}

void FeaBuilder::fillLigatureSubst(LookupState& state, const std::vector<GlyphList>& components,
                                   std::uint32_t ligature) {
  auto& subtable = static_cast<LsLigature&>(firstSubtable(state));
  std::size_t total = 1;
  for (const GlyphList& c : components) {
    // A component without glyphs makes no sequence possible, so the rule adds nothing.
    if (c.empty()) return;
    total *= c.size();
    // Tested after every factor, so the product is stopped long before repeated multiplication
    // could overflow it.
    if (total > kMaxExpansion) error_("Ligature components expand to too many sequences");
  }
  // Every combination of the component classes, the first component
  // varying slowest.
  GlyphList sequence(components.size());
  std::vector<std::size_t> at(components.size(), 0);
  for (std::size_t n = 0; n < total; ++n) {
    for (std::size_t i = 0; i < components.size(); ++i) sequence[i] = components[i][at[i]];
    auto [it, added] = state.ligatures.emplace(sequence, subtable.ligatureGlyphs.size());
    if (added) {
      subtable.sequences.push_back(sequence);
      subtable.ligatureGlyphs.push_back(ligature);
    } else {
      subtable.ligatureGlyphs[it->second] = ligature;  // a later rule wins
    }
    // Counts like an odometer with the last component turning fastest. Components {a b} and {c d}
    // give a c, a d, b c and b d.
    for (std::size_t i = components.size(); i-- > 0;) {
      if (++at[i] < components[i].size()) break;
      at[i] = 0;
    }
  }
  noteContext(components.size());
}

void FeaBuilder::addSinglePos(const GlyphList& glyphs, const GPosValue& value) {
  fillSinglePos(lookupFor(kGpos, kSinglePos), glyphs, value);
}

void FeaBuilder::fillSinglePos(LookupState& state, const GlyphList& glyphs, const GPosValue& value) {
  auto& subtable = static_cast<LpSingle&>(firstSubtable(state));
  for (std::uint32_t g : glyphs) {
    // Remembers where the glyph's value is stored, which lets a repeated glyph be compared with
    // its first value and lets inlineSinglePos test whether a lookup can be shared.
    auto [it, added] = state.sources.emplace(g, subtable.values.size());
    if (!added) {
      if (!(subtable.values[it->second] == value))
        message_(2, "Already defined a different position for a glyph of this rule; the first one is kept");
      continue;
    }
    subtable.coverage.glyphs.push_back(g);
    subtable.values.push_back(value);
  }
  noteContext(1);
}

void FeaBuilder::addPairPos(std::uint32_t first, const GPosValue& value1, std::uint32_t second,
                            const GPosValue& value2) {
  LookupState& state = lookupFor(kGpos, kPairPos);
  // The set rejects a repeated pair, while the vector keeps the rules in file order for
  // buildPairs.
  if (!state.glyphPairSeen.insert({first, second}).second) {
    message_(1, "Already defined a position for this glyph pair; the first one is kept");
    return;
  }
  state.glyphPairs.push_back({{first, second}, {value1, value2}});
  noteContext(2);
}

void FeaBuilder::addClassPairPos(const GlyphList& first, const GPosValue& value1, const GlyphList& second,
                                 const GPosValue& value2) {
  LookupState& state = lookupFor(kGpos, kPairPos);
  ClassPair pair;
  // Sorted and unique, because buildPairs recognises a class it has already numbered by comparing
  // the whole glyph list.
  pair.first = sortedUnique(first);
  pair.second = sortedUnique(second);
  pair.value1 = value1;
  pair.value2 = value2;
  state.classPairs.push_back(std::move(pair));
  noteContext(2);
}

void FeaBuilder::buildPairs(LookupState& state) {
  Lookup& lookup = model(state);
  // Glyph pairs go into the first subtable. The first subtable that handles a pair ends the search
  // in a lookup, so specific pairs take precedence over the class pairs that follow.
  if (!state.glyphPairs.empty()) {
    auto subtable = std::make_unique<LpPair>();
    subtable->format = 1;
    subtable->format1 = std::make_unique<LpPairFormat1Impl>();
    for (const auto& [glyphs, values] : state.glyphPairs) {
      GPosSpecificPair pair;
      pair.firstGlyph = glyphs.first;
      pair.secondGlyph = glyphs.second;
      pair.value1 = values.first;
      pair.value2 = values.second;
      subtable->format1->pairs.push_back(std::move(pair));
    }
    lookup.subtables.push_back(std::move(subtable));
  }
  // Class pairs share a subtable while every class either is one of its
  // classes already or shares no glyph with them.
  struct ClassSide {
    std::map<GlyphList, std::uint16_t> classes;
    std::map<std::uint32_t, std::uint16_t> glyphs;
    // With {A B} as a known class, {A B} and {C D} can be added, but {A C} cannot, because A would
    // belong to two classes of one side.
    bool canAdd(const GlyphList& c) const {
      if (classes.count(c)) return true;
      return std::none_of(c.begin(), c.end(), [&](std::uint32_t g) { return glyphs.count(g) != 0; });
    }
    // Numbers start at 1, since class 0 stands for glyphs without an entry. Call it after canAdd
    // has agreed: emplace would leave an overlapping glyph in its earlier class.
    std::uint16_t add(const GlyphList& c) {
      auto found = classes.find(c);
      if (found != classes.end()) return found->second;
      const auto id = static_cast<std::uint16_t>(classes.size() + 1);
      classes.emplace(c, id);
      for (std::uint32_t g : c) glyphs.emplace(g, id);
      return id;
    }
  };
  std::unique_ptr<LpPair> subtable;
  ClassSide side1, side2;
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::size_t> pairIndex;
  // Completes the open subtable with the class definitions gathered so far and starts both sides
  // afresh. With nothing open it returns at once, which covers the first pair and a lookup without
  // class pairs.
  auto flush = [&] {
    if (!subtable) return;
    for (const auto& [glyph, id] : side1.glyphs) {
      subtable->format2->classDef1.glyphs.push_back(glyph);
      subtable->format2->classDef1.classes.push_back(id);
    }
    for (const auto& [glyph, id] : side2.glyphs) {
      subtable->format2->classDef2.glyphs.push_back(glyph);
      subtable->format2->classDef2.classes.push_back(id);
    }
    lookup.subtables.push_back(std::move(subtable));
    side1 = ClassSide();
    side2 = ClassSide();
    pairIndex.clear();
  };
  // A break is remembered until a class pair follows, so several breaks in a row, or one at the
  // end, leave no empty subtable behind.
  bool forceBreak = false;
  for (const ClassPair& pair : state.classPairs) {
    if (pair.isBreak) {
      forceBreak = true;
      continue;
    }
    if (!subtable || forceBreak || !side1.canAdd(pair.first) || !side2.canAdd(pair.second)) {
      flush();
      subtable = std::make_unique<LpPair>();
      subtable->format = 2;
      subtable->format2 = std::make_unique<LpPairFormat2Impl>();
      forceBreak = false;
    }
    const std::uint16_t c1 = side1.add(pair.first);
    const std::uint16_t c2 = side2.add(pair.second);
    // The position is that of the next pair to be added. If the same two classes come again within
    // this subtable, the later values replace the earlier ones, unlike repeated glyph pairs, where
    // the first stays.
    auto [it, added] = pairIndex.emplace(std::make_pair(c1, c2), subtable->format2->pairs.size());
    if (added)
      subtable->format2->pairs.add(c1, c2, pair.value1, pair.value2);
    else
      subtable->format2->pairs.setValues(it->second, pair.value1, pair.value2);
  }
  flush();
}

// --- contextual rules -------------------------------------------------------------

void FeaBuilder::addContext(int kind, const std::vector<GlyphList>& backtrack, std::vector<ContextInput> input,
                            const std::vector<GlyphList>& lookahead,
                            const std::function<void(std::vector<ContextInput>&)>& inlineRules) {
  if (input.empty()) error_("A contextual rule needs marked glyphs");
  for (const auto* sets : {&backtrack, &lookahead})
    for (const GlyphList& set : *sets)
      if (set.empty()) error_("Empty glyph class in a contextual rule");
  for (const ContextInput& position : input)
    if (position.glyphs.empty()) error_("Empty glyph class in a contextual rule");
  // The returned reference is ignored on purpose: inline rules can add to states_ and move its
  // elements, so the lookup is remembered by index.
  lookupFor(kind, kind == kGsub ? kChainedSubst : kChainedPos);
  const int chain = current_;
  if (inlineRules) {
    // Tells anonymousFor which contextual lookup the inline rules belong to. Outside this window
    // it is -1, and inline rules are refused.
    contextState_ = chain;
    inlineRules(input);
    contextState_ = -1;
  }
  PendingContext rule;
  // The text gives the backtrack from left to right, but rules store it nearest first: a b before
  // the marked glyphs is stored as b, a. The lookahead already runs outwards from the input.
  rule.backtrack.assign(backtrack.rbegin(), backtrack.rend());
  rule.lookahead = lookahead;
  for (std::size_t j = 0; j < input.size(); ++j) {
    rule.input.push_back(input[j].glyphs);
    for (const std::string& name : input[j].lookups) {
      auto found = named_.find(name);
      if (found == named_.end()) error_("Unknown lookup \"" + name + "\"");
      // A lookup without rules does nothing and is not called.
      if (found->second >= 0) rule.calls.emplace_back(static_cast<int>(j), found->second);
    }
    // Calls are collected by ascending input position, with the named lookups of a position before
    // its anonymous ones.
    for (int state : input[j].anonymous) rule.calls.emplace_back(static_cast<int>(j), state);
  }
  // Input and lookahead count towards the length; the backtrack does not.
  noteContext(rule.input.size() + rule.lookahead.size());
  states_[static_cast<std::size_t>(chain)].contexts.push_back(std::move(rule));
}

// Finds an anonymous lookup of this type, made for the same contextual lookup, that `fits`
// accepts, or creates one. Flags need no comparison: addContext has just selected a contextual
// lookup with the current flags, and newState uses the same ones.
int FeaBuilder::anonymousFor(int type, const std::function<bool(const LookupState&)>& fits) {
  if (contextState_ < 0) error_("Inline rules belong to a contextual rule");
  const int kind = type > 10 ? kGsub : kGpos;
  for (int index : states_[static_cast<std::size_t>(contextState_)].anonymous[type])
    if (fits(states_[static_cast<std::size_t>(index)])) return index;
  newState(kind, type);
  const int index = static_cast<int>(states_.size() - 1);
  states_[static_cast<std::size_t>(contextState_)].anonymous[type].push_back(index);
  return index;
}

int FeaBuilder::inlineSingleSubst(const GlyphList& from, const GlyphList& to) {
  // Shared only by rules that substitute other glyphs.
  const int index = anonymousFor(kSingleSubst, [&](const LookupState& state) {
    // Rules such as a to b and later a to c need separate lookups, as one lookup holds a single
    // result per glyph. With disjoint glyphs the added entries do not alter what earlier rules do.
    return std::none_of(from.begin(), from.end(), [&](std::uint32_t g) { return state.sources.count(g) != 0; });
  });
  fillSingleSubst(states_[static_cast<std::size_t>(index)], from, to);
  return index;
}

int FeaBuilder::inlineMultipleSubst(std::uint32_t from, const GlyphList& sequence) {
  // The predicate refuses every candidate, so each such rule gets a lookup of its own.
  const int index = anonymousFor(kMultipleSubst, [](const LookupState&) { return false; });
  fillMultipleSubst(states_[static_cast<std::size_t>(index)], from, sequence);
  return index;
}

int FeaBuilder::inlineAlternateSubst(std::uint32_t from, const GlyphList& alternates) {
  const int index = anonymousFor(kAlternateSubst, [](const LookupState&) { return false; });
  fillAlternateSubst(states_[static_cast<std::size_t>(index)], from, alternates);
  return index;
}

int FeaBuilder::inlineLigatureSubst(const std::vector<GlyphList>& components, std::uint32_t ligature) {
  const int index = anonymousFor(kLigatureSubst, [](const LookupState&) { return false; });
  fillLigatureSubst(states_[static_cast<std::size_t>(index)], components, ligature);
  return index;
}

int FeaBuilder::inlineSinglePos(const GlyphList& glyphs, const GPosValue& value) {
  const int index = anonymousFor(kSinglePos, [&](const LookupState& state) {
    const auto& subtable = static_cast<const LpSingle&>(*table(kGpos).lookups.lookups[state.key].subtables.front());
    for (std::uint32_t g : glyphs)
      if (auto it = state.sources.find(g); it != state.sources.end() && !(subtable.values[it->second] == value))
        return false;
    return true;
  });
  fillSinglePos(states_[static_cast<std::size_t>(index)], glyphs, value);
  return index;
}

void FeaBuilder::addReverseSubst(const std::vector<GlyphList>& backtrack, const GlyphList& from, const GlyphList& to,
                                 const std::vector<GlyphList>& lookahead) {
  for (const auto* sets : {&backtrack, &lookahead})
    for (const GlyphList& set : *sets)
      if (set.empty()) error_("Empty glyph class in a reverse substitution");
  if (from.empty()) error_("Empty glyph class in a reverse substitution");
  LookupState& state = lookupFor(kGsub, kReverseSubst);
  auto subtable = std::make_unique<LsReverseChainedContext>();
  // Reversed from reading order to nearest first, as in addContext.
  for (auto it = backtrack.rbegin(); it != backtrack.rend(); ++it) subtable->backtrack.push_back(Coverage{*it});
  for (const GlyphList& set : lookahead) subtable->lookahead.push_back(Coverage{set});
  subtable->coverage.glyphs = from;
  // Substitutes pair with the coverage by position, so `to` must be as long as `from` and neither
  // may be reordered alone.
  subtable->substitutes = to;
  noteContext(to.size() + lookahead.size());
  model(state).subtables.push_back(std::move(subtable));
}

// Makes one subtable per rule in file order, which matters because the first matching rule wins.
// It has to run after buildAalt, when the keys of the called lookups are final.
void FeaBuilder::buildContexts(LookupState& state) {
  Lookup& lookup = model(state);
  for (const PendingContext& pending : state.contexts) {
    std::unique_ptr<LookupSubtable> made = createContextSubtable(state.kind, state.type);
    // The cast holds for both types that reach this method, because the GPOS class also derives
    // from LsChainedContext.
    auto& subtable = static_cast<LsChainedContext&>(*made);
    Context rule;
    for (const GlyphList& set : pending.backtrack) rule.backtrack.push_back(Coverage{set});
    for (const GlyphList& set : pending.input) rule.input.push_back(Coverage{set});
    for (const GlyphList& set : pending.lookahead) rule.lookahead.push_back(Coverage{set});
    for (const auto& [position, index] : pending.calls) {
      const LookupState& called = states_[static_cast<std::size_t>(index)];
      // A call across tables (a GSUB lookup named in a GPOS rule) cannot
      // be made.
      if (called.kind != state.kind) error_("A contextual rule calls a lookup of the other table");
      // The stored index becomes a table key here. Read any earlier, a GSUB key could still be
      // shifted by buildAalt.
      rule.lookupRecords.push_back({position, called.key});
    }
    subtable.rules.push_back(std::move(rule));
    lookup.subtables.push_back(std::move(made));
  }
}

// --- mark attachment ---------------------------------------------------------------

void FeaBuilder::addMarkClass(const std::string& name, const GlyphList& glyphs, const AnchorTable& anchor) {
  // Several statements may extend one class, each with its own anchor, so glyph lists are kept
  // together with their anchors.
  auto [it, added] = markClasses_.try_emplace(name);
  if (added) markClassOrder_.push_back(name);
  it->second.definitions.emplace_back(glyphs, anchor);
}

// Class numbers belong to one lookup and count from 0 in order of first use, so the same mark
// class can have different numbers in two lookups. All its marks are copied at that first use, so
// the class must be complete by then.
std::uint16_t FeaBuilder::useMarkClass(LookupState& state, const std::string& name) {
  auto found = markClasses_.find(name);
  if (found == markClasses_.end()) error_("Unknown mark class @" + name);
  auto known = std::find(state.markClassNames.begin(), state.markClassNames.end(), name);
  if (known != state.markClassNames.end()) return static_cast<std::uint16_t>(known - state.markClassNames.begin());
  const auto cls = static_cast<std::uint16_t>(state.markClassNames.size());
  state.markClassNames.push_back(name);
  for (const auto& [glyphs, anchor] : found->second.definitions)
    for (std::uint32_t g : glyphs) {
      // Within one class a repeated glyph keeps its first anchor. In two classes of the same
      // lookup it is an error, since a mark has a single class there.
      auto [it, added] = state.marks.try_emplace(g, cls, anchor);
      if (added) {
        state.markOrder.push_back(g);
      } else if (it->second.first != cls) {
        error_("Glyph " + printable(glyphNameById(g)) + " cannot be in both @" +
               state.markClassNames[it->second.first] + " and @" + name);
      }
    }
  return cls;
}

void FeaBuilder::addCursive(const GlyphList& glyphs, const AnchorTable* entry, const AnchorTable* exit) {
  LookupState& state = lookupFor(kGpos, kCursivePos);
  // One copy of each anchor is shared by all glyphs of the statement; a null pointer records that
  // this side has no anchor.
  const auto entryAnchor = entry ? std::make_shared<AnchorTable>(*entry) : nullptr;
  const auto exitAnchor = exit ? std::make_shared<AnchorTable>(*exit) : nullptr;
  for (std::uint32_t g : glyphs)
    if (state.cursive.try_emplace(g, entryAnchor, exitAnchor).second) state.cursiveOrder.push_back(g);
}

void FeaBuilder::addMarkToBase(int type, const GlyphList& bases, const std::vector<AnchorMark>& marks) {
  const int index = static_cast<int>(&lookupFor(kGpos, type) - states_.data());
  LookupState& state = states_[static_cast<std::size_t>(index)];
  for (std::uint32_t g : bases)
    if (state.bases.try_emplace(g).second) state.baseOrder.push_back(g);
  for (const AnchorMark& mark : marks) {
    const std::uint16_t cls = useMarkClass(state, mark.markClass);
    // The class is registered before this test, so its marks are covered even if no base gives it
    // an anchor; the slot stays empty.
    if (!mark.anchor) continue;
    // Statements add up: a base can receive anchors for further classes later, but the first
    // anchor for a given class stays.
    for (std::uint32_t g : bases) state.bases[g].byClass.try_emplace(cls, *mark.anchor);
  }
}

void FeaBuilder::addMarkToLigature(const GlyphList& ligatures, const std::vector<std::vector<AnchorMark>>& components) {
  LookupState& state = lookupFor(kGpos, kMarkToLigature);
  // The component anchors are worked out once and then copied to every ligature of the statement.
  std::vector<MarkAnchors> anchors(components.size());
  for (std::size_t q = 0; q < components.size(); ++q)
    for (const AnchorMark& mark : components[q]) {
      if (mark.markClass.empty()) continue;  // a component without anchors
      const std::uint16_t cls = useMarkClass(state, mark.markClass);
      if (mark.anchor) anchors[q].byClass.try_emplace(cls, *mark.anchor);
    }
  // The first statement for a ligature counts as a whole. Unlike bases, a later one adds no
  // further anchors.
  for (std::uint32_t g : ligatures)
    if (state.ligatureAnchors.try_emplace(g, anchors).second) state.baseOrder.push_back(g);
}

// Has to wait until all rules are in, because every base needs one anchor slot per mark class and
// the number of classes is known only then.
void FeaBuilder::buildMarks(LookupState& state) {
  Lookup& lookup = model(state);
  if (state.type == kCursivePos) {
    auto subtable = std::make_unique<LpCursive>();
    for (std::uint32_t g : state.cursiveOrder) {
      const auto& [entry, exit] = state.cursive[g];
      LpCursiveEntryExitRecord record;
      // Each record owns its anchors, so the anchor shared by a statement's glyphs is copied for
      // each of them.
      if (entry) record.entry = std::make_unique<AnchorTable>(*entry);
      if (exit) record.exit = std::make_unique<AnchorTable>(*exit);
      subtable->coverage.glyphs.push_back(g);
      subtable->records.push_back(std::move(record));
    }
    lookup.subtables.push_back(std::move(subtable));
    return;
  }
  // Coverage and records are filled in the same pass, which keeps a mark and its record at the
  // same position. The three mark attachment types share this step.
  auto fillMarks = [&](LpMarkTo& marks) {
    marks.classCount = static_cast<std::uint16_t>(state.markClassNames.size());
    for (std::uint32_t g : state.markOrder) {
      MarkRecord record;
      record.markClass = state.marks[g].first;
      record.anchor = state.marks[g].second;
      marks.markCoverage.glyphs.push_back(g);
      marks.markRecords.push_back(std::move(record));
    }
  };
  // Expands the sparse anchors to one slot per class. With three classes and anchors for 0 and 2
  // the result is anchor, none, anchor.
  auto slots = [&](const MarkAnchors& anchors) {
    MarkClassAnchors result;
    for (std::size_t c = 0; c < state.markClassNames.size(); ++c) {
      auto found = anchors.byClass.find(static_cast<std::uint16_t>(c));
      result.anchors.push_back(found == anchors.byClass.end() ? std::nullopt
                                                              : std::optional<AnchorTable>(found->second));
    }
    return result;
  };
  if (state.type == kMarkToLigature) {
    auto subtable = std::make_unique<LpMarkToLigature>();
    fillMarks(*subtable);
    for (std::uint32_t g : state.baseOrder) {
      std::vector<MarkClassAnchors> components;
      for (const MarkAnchors& anchors : state.ligatureAnchors[g]) components.push_back(slots(anchors));
      subtable->ligatureCoverage.glyphs.push_back(g);
      subtable->ligatureAnchors.push_back(std::move(components));
    }
    lookup.subtables.push_back(std::move(subtable));
    return;
  }
  std::unique_ptr<LpMarkToBase> subtable =
      state.type == kMarkToMark ? std::make_unique<LpMarkToMark>() : std::make_unique<LpMarkToBase>();
  fillMarks(*subtable);
  for (std::uint32_t g : state.baseOrder) {
    subtable->baseCoverage.glyphs.push_back(g);
    subtable->baseAnchors.push_back(slots(state.bases[g]));
  }
  lookup.subtables.push_back(std::move(subtable));
}

// Glyph classes as feaLib infers them for a text without GlyphClassDef:
// the bases, ligatures and marks of the attachment lookups, then every
// mark class's glyphs as marks; so IgnoreMarks lookups skip marks.
void FeaBuilder::inferGlyphClasses() {
  std::map<std::uint32_t, std::uint16_t> classes;
  for (const LookupState& state : states_) {
    if (state.type == kMarkToBase || state.type == kMarkToLigature || state.type == kMarkToMark) {
      const std::uint16_t other = state.type == kMarkToBase ? 1 : state.type == kMarkToLigature ? 2 : 3;
      // Later assignments replace earlier ones, so the order decides conflicts. A glyph that is a
      // base in one lookup but belongs to a mark class ends as 3, because the mark classes are
      // applied last.
      for (std::uint32_t g : state.baseOrder) classes[g] = other;
      for (std::uint32_t g : state.markOrder) classes[g] = 3;
    }
  }
  for (const auto& [name, mark] : markClasses_)
    for (const auto& [glyphs, anchor] : mark.definitions)
      for (std::uint32_t g : glyphs) classes[g] = 3;
  if (classes.empty()) return;
  gdefUsed_ = true;
  for (const auto& [g, c] : classes) {
    gdef_.glyphClasses.glyphs.push_back(g);
    gdef_.glyphClasses.classes.push_back(c);
  }
}

void FeaBuilder::buildAalt() {
  if (aaltFeatures_.empty() && aaltAlternates_.empty()) return;
  // Starts from the alternates written in the aalt block itself, so they come before those
  // collected from the referenced features.
  std::map<std::uint32_t, GlyphList> alternates = aaltAlternates_;
  std::vector<std::uint32_t> order = aaltOrder_;
  for (const std::string& name : aaltFeatures_) {
    bool found = false;
    for (const FeatureKey& key : featureOrder_) {
      if (std::get<2>(key) != name) continue;
      found = true;
      // A lookup registered for several language systems is visited more than once; addAlternates
      // ignores alternates it already has.
      for (int index : features_[key]) {
        const LookupState& state = states_[static_cast<std::size_t>(index)];
        if (state.kind != kGsub) continue;
        const LookupSubtable& subtable = firstSubtable(state);
        if (state.type == kSingleSubst) {
          const auto& single = static_cast<const LsSingle&>(subtable);
          for (std::size_t i = 0; i < single.substitutes.size(); ++i)
            addAlternates(alternates, order, single.coverage.glyphs[i], {single.substitutes[i]});
        } else if (state.type == kAlternateSubst) {
          const auto& alternate = static_cast<const LsAlternate&>(subtable);
          for (std::size_t i = 0; i < alternate.sequences.size(); ++i)
            addAlternates(alternates, order, alternate.coverage.glyphs[i], alternate.sequences[i]);
        }
      }
    }
    if (!found) message_(1, "Feature " + name + " referenced in feature aalt has not been defined");
  }
  // Drop what the aalt block registered itself: its lookups are made here.
  for (auto it = featureOrder_.begin(); it != featureOrder_.end();) {
    if (std::get<2>(*it) == "aalt") {
      features_.erase(*it);
      it = featureOrder_.erase(it);
    } else {
      ++it;
    }
  }
  auto single = std::make_unique<LsSingle>();
  auto multi = std::make_unique<LsAlternate>();
  for (std::uint32_t glyph : order) {
    const GlyphList& glyphs = alternates[glyph];
    // A glyph with a single alternate goes to the single substitution and one with several to the
    // alternate substitution, so no glyph is in both lookups.
    if (glyphs.size() == 1) {
      single->coverage.glyphs.push_back(glyph);
      single->substitutes.push_back(glyphs.front());
    } else if (glyphs.size() > 1) {
      multi->coverage.glyphs.push_back(glyph);
      multi->sequences.push_back(glyphs);
    }
  }
  if (single->empty() && multi->empty()) return;
  // The aalt lookups come first: every other GSUB lookup moves up.
  const int shift = (single->empty() ? 0 : 1) + (multi->empty() ? 0 : 1);
  // Builds a new map, because shifting keys in place could overwrite a lookup not yet moved. If
  // both aalt lookups are made, key 1 becomes 3 and key 2 becomes 4.
  TagArray<int, Lookup> moved;
  for (auto& [key, lookup] : gsub_.lookups.lookups) {
    Lookup& target = moved[key + shift];
    target = std::move(lookup);
    target.key = key + shift;
  }
  // The builder's records follow the move. Features and pending contextual rules hold indices into
  // states_ and need no change.
  for (LookupState& state : states_)
    if (state.kind == kGsub) state.key += shift;
  gsub_.lookups.lookups = std::move(moved);
  // The aalt lookups take the keys freed by the shift: 1 and 2 if both exist, or 1 for whichever
  // one does.
  int key = 1;
  std::vector<int> aaltStates;
  std::vector<std::unique_ptr<LookupSubtable>> made;
  made.push_back(std::move(single));
  made.push_back(std::move(multi));
  for (std::unique_ptr<LookupSubtable>& subtable : made) {
    if (subtable->empty()) continue;
    Lookup& lookup = gsub_.lookups.lookups[key];
    lookup.key = key;
    lookup.tableKind = kGsub;
    lookup.type = subtable->lookupType;
    lookup.subtables.push_back(std::move(subtable));
    LookupState state;
    state.kind = kGsub;
    state.type = lookup.type;
    state.key = key++;
    // Appended at the end, so the indices already stored in features, names and contextual calls
    // still refer to the same lookups.
    states_.push_back(std::move(state));
    aaltStates.push_back(static_cast<int>(states_.size() - 1));
  }
  for (const auto& [script, language] : aaltSystems_) {
    const FeatureKey fk{script, language, "aalt"};
    featureOrder_.push_back(fk);
    features_[fk] = aaltStates;
  }
  noteContext(1);
}

namespace {

// Most significant byte first, as OpenType tables store numbers: 0x0102 becomes the bytes 01 02.
void putU16(std::string& bytes, std::uint32_t value) {
  bytes += static_cast<char>((value >> 8) & 0xFF);
  bytes += static_cast<char>(value & 0xFF);
}

}  // namespace

// Stores all records under one new name ID. With no records it returns 0 and uses up no ID, so
// callers can write the result directly as an absent name.
std::uint16_t FeaBuilder::addNames(const std::vector<NameRecord>& records) {
  if (records.empty()) return 0;
  if (nextNameId_ > 32767) error_("Too many feature names: no name ID is left");
  const std::uint16_t id = nextNameId_++;
  names_[id] = records;
  return id;
}

// The block's language systems get the feature (a 'size' feature has no
// lookups of its own), and every feature of that tag gets the parameters.
void FeaBuilder::setParams(const std::string& bytes) {
  // The systems are saved with the bytes because endFeature clears them long before finish() uses
  // them.
  params_[feature_] = {bytes, systems_};
}

void FeaBuilder::setSizeParameters(std::uint16_t design, std::uint16_t subfamily, std::uint16_t rangeStart,
                                   std::uint16_t rangeEnd) {
  if (feature_ != "size") error_("Parameters are only allowed in feature size");
  if (design == 0) error_("The design size of feature size must not be 0");
  // A design size of 100 fits a range of 80 to 120 but not 80 to 90. An end of 0 skips the upper
  // test, and without a subfamily both limits must be 0.
  if (rangeStart > design || (rangeEnd != 0 && rangeEnd < design) || (subfamily == 0 && (rangeStart || rangeEnd)))
    error_("The size range of feature size must hold the design size and needs a subfamily");
  std::string bytes;
  putU16(bytes, design);
  putU16(bytes, subfamily);
  // Still 0 if the menu name has not been given yet; addSizeMenuName fills it in afterwards.
  putU16(bytes, sizeMenuNameId_);
  putU16(bytes, rangeStart);
  putU16(bytes, rangeEnd);
  setParams(bytes);
}

void FeaBuilder::addSizeMenuName(const NameRecord& record) {
  if (feature_ != "size") error_("Size menu names are only allowed in feature size");
  // The first menu name reserves an ID, and further records, such as other languages, join the
  // same one.
  if (sizeMenuNameId_ == 0) {
    sizeMenuNameId_ = addNames({record});
  } else {
    names_[sizeMenuNameId_].push_back(record);
  }
  auto found = params_.find("size");
  // Covers a menu name that follows the parameters: the name ID is the third 16-bit value, so it
  // is patched at bytes 4 and 5 of the ten.
  if (found != params_.end() && found->second.first.size() == 10) {
    found->second.first[4] = static_cast<char>(sizeMenuNameId_ >> 8);
    found->second.first[5] = static_cast<char>(sizeMenuNameId_ & 0xFF);
  }
}

void FeaBuilder::setFeatureNames(const std::vector<NameRecord>& names) {
  if (feature_.compare(0, 2, "ss") != 0) error_("Feature names are only allowed in stylistic set features");
  std::string bytes;
  putU16(bytes, 0);  // version
  // The feature stores just this ID; all the given records share it, so one name can exist in
  // several languages.
  putU16(bytes, addNames(names));
  setParams(bytes);
}

void FeaBuilder::setCharacterVariant(const CharacterVariant& variant) {
  if (feature_.compare(0, 2, "cv") != 0) error_("cvParameters are only allowed in character variant features");
  std::string bytes;
  putU16(bytes, 0);  // format
  putU16(bytes, addNames(variant.label));
  putU16(bytes, addNames(variant.tooltip));
  putU16(bytes, addNames(variant.sample));
  putU16(bytes, static_cast<std::uint32_t>(variant.parameterLabels.size()));
  std::uint16_t first = 0;
  // The table holds the number of labels and the first ID, so the IDs must be consecutive. They
  // are, provided that every label has a record and nothing else takes an ID within this loop.
  for (const auto& label : variant.parameterLabels) {
    const std::uint16_t id = addNames(label);
    if (!first) first = id;
  }
  putU16(bytes, first);
  putU16(bytes, static_cast<std::uint32_t>(variant.characters.size()));
  // Characters take three bytes, the top byte first: 0x1F600 is written as 01 F6 00.
  for (std::uint32_t c : variant.characters) {
    bytes += static_cast<char>((c >> 16) & 0xFF);
    putU16(bytes, c & 0xFFFF);
  }
  setParams(bytes);
}

// The order of the steps matters. Pairs are built first, aalt then shifts the GSUB keys, and
// contexts and features are written with the shifted keys.
void FeaBuilder::finish() {
  for (LookupState& state : states_)
    if (state.type == kPairPos) buildPairs(state);
  buildAalt();
  // Contexts after 'aalt', which renumbers the GSUB lookups they call.
  for (LookupState& state : states_) {
    if (state.type == kChainedSubst || state.type == kChainedPos) buildContexts(state);
    if (state.type >= kCursivePos && state.type <= kMarkToMark) buildMarks(state);
  }
  // Classes are inferred only if none were given explicitly, so a glyph class statement is not
  // mixed with guesses from the lookups.
  if (!glyphClassesGiven_) inferGlyphClasses();
  for (const FeatureKey& key : featureOrder_) {
    const auto& [script, language, tag] = key;
    // The lookup's kind decides which table receives the feature, so a tag with both substitution
    // and positioning rules appears in GSUB and in GPOS.
    for (int index : features_[key]) {
      const LookupState& state = states_[static_cast<std::size_t>(index)];
      Feature* feature =
          table(state.kind).scripts.createNew(script)->languages.createNew(language)->features.createNew(tag);
      feature->lookups.push_back(state.key);
      if (required_.count(key)) table(state.kind).scripts[script].languages[language].requiredFeature = ot::Tag(tag);
    }
  }
  for (const auto& [tag, entry] : params_) {
    const auto& [bytes, systems] = entry;
    // Parameters of size belong to GPOS, those of the other features to GSUB.
    FeaturesData& data = table(tag == "size" ? kGpos : kGsub);
    for (const auto& [script, language] : systems)
      data.scripts.createNew(script)->languages.createNew(language)->features.createNew(tag);
    // Runs after the feature has been created for the block's own systems, and reaches every
    // language that has this tag, including those added by other blocks.
    for (auto& [scriptTag, script] : data.scripts)
      for (auto& [languageTag, language] : script.languages)
        if (auto found = language.features.find(ot::Tag(tag)); found != language.features.end())
          found->second.params = bytes;
  }
  // GDEF: mark attachment classes and mark filtering sets of the lookup
  // flags, and what a GDEF table block gave.
  for (const auto& [glyph, id] : markAttachOf_) {
    gdef_.markAttachClasses.glyphs.push_back(glyph);
    gdef_.markAttachClasses.classes.push_back(id);
  }
  if (!markSets_.empty()) {
    // Sets are placed by number, because the lookups refer to them by it while the map is ordered
    // by glyph content.
    gdef_.markGlyphSets.resize(markSets_.size());
    for (const auto& [glyphs, id] : markSets_) gdef_.markGlyphSets[id].glyphs = glyphs;
  }
  for (const auto& [glyph, points] : attachPoints_) {
    gdef_.attachList.coverage.glyphs.push_back(glyph);
    gdef_.attachList.points.push_back(points);
  }
  std::map<std::uint32_t, std::vector<CaretValue>> carets;
  for (const auto& [glyph, values] : caretPoints_)
    for (std::int16_t point : values) {
      CaretValue caret;
      caret.contourPoint = point;
      carets[glyph].push_back(caret);
    }
  for (const auto& [glyph, values] : caretPositions_) {
    std::vector<CaretValue>& list = carets[glyph];
    // Discards caret points of the same glyph, so a glyph described both ways keeps its
    // coordinates.
    list.clear();
    for (std::int16_t x : values) {
      CaretValue caret;
      caret.coordinate = x;
      list.push_back(caret);
    }
  }
  for (auto& [glyph, list] : carets) {
    gdef_.caretList.coverage.glyphs.push_back(glyph);
    gdef_.caretList.carets.push_back(std::move(list));
  }
}

// Array slot 0 becomes class 1 and slot 3 class 4. A glyph may repeat within one slot but not
// appear in two.
void FeaBuilder::setGlyphClasses(const GlyphList classes[4]) {
  gdefUsed_ = true;
  glyphClassesGiven_ = true;
  std::map<std::uint32_t, std::uint16_t> assigned;
  for (std::uint16_t c = 0; c < 4; ++c)
    for (std::uint32_t g : classes[c]) {
      auto [it, added] = assigned.emplace(g, static_cast<std::uint16_t>(c + 1));
      if (!added && it->second != c + 1) error_("A glyph was assigned to two different glyph classes");
    }
  // A later statement replaces the classes of an earlier one completely.
  gdef_.glyphClasses.glyphs.clear();
  gdef_.glyphClasses.classes.clear();
  for (const auto& [g, c] : assigned) {
    gdef_.glyphClasses.glyphs.push_back(g);
    gdef_.glyphClasses.classes.push_back(c);
  }
}

void FeaBuilder::addAttachPoints(const GlyphList& glyphs, const std::vector<std::uint16_t>& points) {
  gdefUsed_ = true;
  for (std::uint32_t g : glyphs) {
    // Points from several statements for one glyph are merged, and sorting after each addition
    // keeps the list ascending and free of repeats.
    std::vector<std::uint16_t>& list = attachPoints_[g];
    list.insert(list.end(), points.begin(), points.end());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

void FeaBuilder::addLigatureCarets(const GlyphList& glyphs, const std::vector<std::int16_t>& values,
                                   bool byPosition) {
  gdefUsed_ = true;
  std::vector<std::int16_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // Coordinates and contour points are kept apart, so the first statement wins within its own kind
  // and finish() can choose between the kinds.
  auto& target = byPosition ? caretPositions_ : caretPoints_;
  for (std::uint32_t g : glyphs) target.emplace(g, sorted);  // the first statement of a glyph wins
}

}  // namespace ot_layout::fea
