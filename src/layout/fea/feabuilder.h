#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/gdef.h"
#include "layout/fea/fealexer.h"
#include "layout/valuerecord.h"

namespace ot_layout::fea {

using GlyphList = std::vector<std::uint32_t>;  // layout glyph ids

// One input position of a contextual rule: its glyphs and the lookups
// called there, in order (named, or anonymous lookups by state).
struct ContextInput {
  GlyphList glyphs;
  std::vector<std::string> lookups;
  std::vector<int> anonymous;
};

// One mark-class reference of an attachment rule: the anchor (null for
// NULL) and the class it attaches.
struct AnchorMark {
  std::unique_ptr<AnchorTable> anchor;
  std::string markClass;
};

// Turns the statements of a feature file into the layout model: lookups
// in the order they start, features per script and language system. The
// parser calls it statement by statement; finish() completes 'aalt' and
// the script lists. Errors go through `error` (which does not return).
class FeaBuilder {
public:
  using ErrorFn = std::function<void(const std::string& text)>;
  using MessageFn = std::function<void(int type, const std::string& text)>;

  FeaBuilder(FeaturesData& gsub, FeaturesData& gpos, GDefTableData& gdef, ErrorFn error, MessageFn message);

  void addLanguageSystem(const std::string& script, const std::string& language);
  void startFeature(const std::string& tag);
  void endFeature();
  void startLookupBlock(const std::string& name);
  void endLookupBlock();
  void referenceLookup(const std::string& name);
  bool hasLookup(const std::string& name) const { return named_.count(name) != 0; }
  void setScript(const std::string& tag);
  void setLanguage(const std::string& tag, bool includeDefault, bool required);
  // markAttach and markFilterSet: glyph sets, empty when not given.
  void setLookupFlag(std::uint16_t flags, const GlyphList* markAttach, const GlyphList* markFilterSet);
  void subtableBreak();
  void addFeatureReference(const std::string& tag);
  bool inFeature() const { return !feature_.empty(); }
  const std::string& feature() const { return feature_; }

  void addSingleSubst(const GlyphList& from, const GlyphList& to);
  void addMultipleSubst(std::uint32_t from, const GlyphList& sequence);
  void addAlternateSubst(std::uint32_t from, const GlyphList& alternates);
  void addLigatureSubst(const std::vector<GlyphList>& components, std::uint32_t ligature);
  void addSinglePos(const GlyphList& glyphs, const GPosValue& value);
  void addPairPos(std::uint32_t first, const GPosValue& value1, std::uint32_t second, const GPosValue& value2);
  void addClassPairPos(const GlyphList& first, const GPosValue& value1, const GlyphList& second,
                       const GPosValue& value2);

  // Contextual rules. Backtrack and lookahead are in text order. A rule
  // without calls is an "ignore" rule. `inlineRules` runs once the
  // contextual lookup exists and adds anonymous lookups to the input.
  void addContext(int kind, const std::vector<GlyphList>& backtrack, std::vector<ContextInput> input,
                  const std::vector<GlyphList>& lookahead,
                  const std::function<void(std::vector<ContextInput>&)>& inlineRules = {});
  // Anonymous lookups for rules written inside a context; each returns its
  // state. As feaLib makes them: single substitutions and positionings
  // share the first lookup of the contextual lookup they fit in, the
  // others get a lookup each.
  int inlineSingleSubst(const GlyphList& from, const GlyphList& to);
  int inlineMultipleSubst(std::uint32_t from, const GlyphList& sequence);
  int inlineAlternateSubst(std::uint32_t from, const GlyphList& alternates);
  int inlineLigatureSubst(const std::vector<GlyphList>& components, std::uint32_t ligature);
  int inlineSinglePos(const GlyphList& glyphs, const GPosValue& value);
  void addReverseSubst(const std::vector<GlyphList>& backtrack, const GlyphList& from, const GlyphList& to,
                       const std::vector<GlyphList>& lookahead);

  // Mark classes and attachment.
  void addMarkClass(const std::string& name, const GlyphList& glyphs, const AnchorTable& anchor);
  bool hasMarkClass(const std::string& name) const { return markClasses_.count(name) != 0; }
  void addCursive(const GlyphList& glyphs, const AnchorTable* entry, const AnchorTable* exit);
  // type 4 mark to base, 6 mark to mark.
  void addMarkToBase(int type, const GlyphList& bases, const std::vector<AnchorMark>& marks);
  // One list of anchors per component.
  void addMarkToLigature(const GlyphList& ligatures, const std::vector<std::vector<AnchorMark>>& components);

  void setGlyphClasses(const GlyphList classes[4]);
  void addAttachPoints(const GlyphList& glyphs, const std::vector<std::uint16_t>& points);
  void addLigatureCarets(const GlyphList& glyphs, const std::vector<std::int16_t>& values, bool byPosition);

  // Feature parameters. Texts for the name table get font-specific name
  // IDs from `firstNameId` on, in the order they are met; the parameters
  // name them by ID. A record's platform 3 text is UTF-16 escaped
  // ("\XXXX"), platform 1 text byte escaped ("\XX").
  struct NameRecord {
    std::uint16_t platform = 3, encoding = 1, language = 0x409;
    std::string text;
  };
  struct CharacterVariant {
    std::vector<NameRecord> label, tooltip, sample;
    std::vector<std::vector<NameRecord>> parameterLabels;
    std::vector<std::uint32_t> characters;
  };
  void setFirstNameId(std::uint16_t id) { nextNameId_ = id; }
  // 'size': design size and range in decipoints, subfamily identifier.
  void setSizeParameters(std::uint16_t design, std::uint16_t subfamily, std::uint16_t rangeStart,
                         std::uint16_t rangeEnd);
  void addSizeMenuName(const NameRecord& record);
  void setFeatureNames(const std::vector<NameRecord>& names);
  void setCharacterVariant(const CharacterVariant& variant);
  const std::map<std::uint16_t, std::vector<NameRecord>>& names() const { return names_; }

  void finish();
  int maxContext() const { return maxContext_; }
  bool hasGdef() const { return gdefUsed_; }

private:
  struct ClassPair {
    GlyphList first, second;  // sorted
    GPosValue value1, value2;
    bool isBreak = false;
  };
  struct PendingContext {
    std::vector<GlyphList> backtrack, lookahead;  // nearest first
    std::vector<GlyphList> input;
    std::vector<std::pair<int, int>> calls;  // input position, state index
  };
  struct MarkAnchors {
    std::map<std::uint16_t, AnchorTable> byClass;
  };
  struct LookupState {
    int kind = 0;
    int type = 0;  // internal type code
    int key = 0;
    std::uint16_t flags = 0;
    std::uint16_t markSet = 0;
    // Pairs are kept until the end: glyph pairs make the first subtable,
    // class pairs the following ones.
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::pair<GPosValue, GPosValue>>> glyphPairs;
    std::set<std::pair<std::uint32_t, std::uint32_t>> glyphPairSeen;
    std::vector<ClassPair> classPairs;
    std::map<GlyphList, std::size_t> ligatures;  // components -> rule
    std::map<std::uint32_t, std::size_t> sources;  // single/multiple/alternate source -> rule
    std::vector<PendingContext> contexts;
    std::map<int, std::vector<int>> anonymous;  // lookup type -> states of its anonymous lookups
    // Mark attachment: the lookup's mark classes in the order used, its
    // marks, and bases (ligature components) with anchors by class.
    std::vector<std::string> markClassNames;
    std::map<std::uint32_t, std::pair<std::uint16_t, AnchorTable>> marks;
    std::vector<std::uint32_t> markOrder;
    std::vector<std::uint32_t> baseOrder;
    std::map<std::uint32_t, MarkAnchors> bases;
    std::map<std::uint32_t, std::vector<MarkAnchors>> ligatureAnchors;
    std::vector<std::uint32_t> cursiveOrder;
    std::map<std::uint32_t, std::pair<std::shared_ptr<AnchorTable>, std::shared_ptr<AnchorTable>>> cursive;
  };
  struct MarkClassDef {
    std::vector<std::pair<GlyphList, AnchorTable>> definitions;
  };
  using FeatureKey = std::tuple<std::string, std::string, std::string>;  // script, language, feature

  LookupState& lookupFor(int kind, int type);
  LookupState& newState(int kind, int type);
  int anonymousFor(int type, const std::function<bool(const LookupState&)>& fits);
  void fillSingleSubst(LookupState& state, const GlyphList& from, const GlyphList& to);
  void fillMultipleSubst(LookupState& state, std::uint32_t from, const GlyphList& sequence);
  void fillAlternateSubst(LookupState& state, std::uint32_t from, const GlyphList& alternates);
  void fillLigatureSubst(LookupState& state, const std::vector<GlyphList>& components, std::uint32_t ligature);
  void fillSinglePos(LookupState& state, const GlyphList& glyphs, const GPosValue& value);
  std::uint16_t useMarkClass(LookupState& state, const std::string& name);
  void buildContexts(LookupState& state);
  void buildMarks(LookupState& state);
  void inferGlyphClasses();
  Lookup& model(const LookupState& state);
  LookupSubtable& firstSubtable(const LookupState& state);
  void addToFeature(int state);
  void noteContext(std::size_t length) { maxContext_ = std::max<int>(maxContext_, static_cast<int>(length)); }
  void buildPairs(LookupState& state);
  void buildAalt();
  FeaturesData& table(int kind) { return kind == kGsub ? gsub_ : gpos_; }

  FeaturesData& gsub_;
  FeaturesData& gpos_;
  GDefTableData& gdef_;
  ErrorFn error_;
  MessageFn message_;

  std::vector<std::pair<std::string, std::string>> defaultSystems_;
  std::set<std::pair<std::string, std::string>> systemsSeen_;
  std::vector<std::pair<std::string, std::string>> systems_;  // current
  std::string feature_;
  std::string script_;
  std::string lookupName_;
  std::uint16_t flags_ = 0;
  std::uint16_t markSet_ = 0;
  int current_ = -1;  // index into states_

  std::vector<LookupState> states_;
  std::map<std::string, int> named_;  // name -> state index, -1 while empty
  std::vector<FeatureKey> featureOrder_;
  std::map<FeatureKey, std::vector<int>> features_;  // state indices
  std::map<FeatureKey, bool> required_;

  std::vector<std::string> aaltFeatures_;
  std::vector<std::pair<std::string, std::string>> aaltSystems_;
  std::map<std::uint32_t, GlyphList> aaltAlternates_;
  std::vector<std::uint32_t> aaltOrder_;

  int contextState_ = -1;  // the contextual lookup whose inline rules are being added
  std::map<std::string, MarkClassDef> markClasses_;
  std::vector<std::string> markClassOrder_;
  bool glyphClassesGiven_ = false;
  std::map<GlyphList, std::uint16_t> markAttachClasses_;
  std::map<std::uint32_t, std::uint16_t> markAttachOf_;
  std::map<GlyphList, std::uint16_t> markSets_;
  std::map<std::uint32_t, std::vector<std::uint16_t>> attachPoints_;
  std::map<std::uint32_t, std::vector<std::int16_t>> caretPositions_, caretPoints_;
  bool gdefUsed_ = false;
  int maxContext_ = 0;

  std::uint16_t addNames(const std::vector<NameRecord>& records);
  void setParams(const std::string& bytes);
  std::uint16_t nextNameId_ = 256;
  std::map<std::uint16_t, std::vector<NameRecord>> names_;
  // Feature tag -> FeatureParams bytes and the language systems of the
  // block that gave them.
  std::map<std::string, std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> params_;
  std::uint16_t sizeMenuNameId_ = 0;
};

}  // namespace ot_layout::fea
