#include "layout/layoutfea.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/fea/feacompiler.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/positioning.h"
#include "layout/readbudget.h"
#include "layout/scripttags.h"
#include "model/font.h"
#include "model/inputbudget.h"
#include "model/glyph.h"
#include "model/object.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "otcore/reader.h"
#include "otcore/stream.h"
#include "otcore/tag.h"

namespace ot_layout {

namespace {

const char* tableName(int kind) { return kind == kGsub ? "GSUB" : kind == kGpos ? "GPOS" : "GDEF"; }

bool hasAnyFeature(const FeaturesData& data) {
  for (const auto& [scriptTag, script] : data.scripts)
    for (const auto& [languageTag, language] : script.languages)
      if (!language.features.empty()) return true;
  return false;
}

// The whole input of a stream that holds one table from position 0.
std::string tableBytes(ot::Stream& stream) {
  stream.requireInput();
  stream.seekg(0);
  std::string bytes((std::istreambuf_iterator<char>(*stream.input)), std::istreambuf_iterator<char>());
  return bytes;
}

// Lookups the model read without their subtables (types not supported
// yet) are left out of an output: erased with every reference to them.
void dropUnsupportedLookups(FeaturesData& data, int kind) {
  std::set<int> dropped;
  std::set<int> types;
  for (const auto& [key, lookup] : data.lookups.lookups)
    if (lookup.unsupportedSubtables > 0 && lookup.subtables.empty()) {
      dropped.insert(key);
      types.insert(openTypeLookupType(lookup.type, kind));
    }
  if (dropped.empty()) return;
  std::string typeList;
  for (int type : types) typeList += (typeList.empty() ? "" : ", ") + std::to_string(type);
  logLine(std::string("OpenType export: ") + std::to_string(dropped.size()) + " " + tableName(kind) + " lookup" +
              (dropped.size() == 1 ? "" : "s") + " of type" + (types.size() == 1 ? " " : "s ") + typeList +
              " cannot be written yet and " + (dropped.size() == 1 ? "is" : "are") + " left out");
  data.remove(TagsUniqueId{}, &dropped);
  data.eraseLookups(dropped);
}

// A lookup filtering marks by a GDEF mark glyph set the output has no set
// for keeps its other flags.
void checkMarkFilteringSets(FeaturesData& data, const GDefTableData& gdef, int kind) {
  int cleared = 0;
  for (auto& [key, lookup] : data.lookups.lookups)
    if ((lookup.flags & Lookup::kUseMarkFilteringSet) && lookup.markFilteringSet >= gdef.markGlyphSets.size()) {
      lookup.flags &= static_cast<std::uint16_t>(~Lookup::kUseMarkFilteringSet);
      ++cleared;
    }
  if (cleared)
    logLine(std::string("OpenType export: ") + std::to_string(cleared) + " " + tableName(kind) +
                " lookups name a mark glyph set that GDEF lacks; they are written without mark filtering");
}

}  // namespace

LayoutFea::LayoutFea(ku::Font* font, bool registerNames) : gdef_(std::make_unique<GDefTableData>()) {
  layoutFont_.font = font;
  layoutFont_.defaultGlyphName = "space";
  if (font && registerNames) GlyphNamesEngine::addGlyphs(font->glyphs);
  relink();
}

LayoutFea::LayoutFea(const LayoutFea& other)
    : maxContext(other.maxContext),
      featureNames(other.featureNames),
      firstNameId(other.firstNameId),
      gdef_(std::make_unique<GDefTableData>(*other.gdef_)),
      gsub_(other.gsub_),
      gpos_(other.gpos_),
      layoutFont_(other.layoutFont_),
      legacyKernLookups_(other.legacyKernLookups_),
      gposBytes_(other.gposBytes_) {
  relink();
}

LayoutFea::~LayoutFea() = default;

void LayoutFea::setFont(ku::Font* font) {
  layoutFont_.font = font;
  relink();
}

void LayoutFea::relink() {
  layoutFont_.owner = this;
  gsub_.lookups.layoutFont = &layoutFont_;
  gpos_.lookups.layoutFont = &layoutFont_;
  gdef_->layoutFont = &layoutFont_;
}

FeaturesData* LayoutFea::table(int kind) { return kind == kGsub ? &gsub_ : kind == kGpos ? &gpos_ : nullptr; }

bool LayoutFea::empty() const { return !hasTable(kGsub) && !hasTable(kGpos) && gdef_->empty(); }

namespace {

// A 'size' feature carries parameters and no lookups: its table is kept.
bool hasFeatureParams(const FeaturesData& data) {
  for (const auto& [scriptTag, script] : data.scripts)
    for (const auto& [languageTag, language] : script.languages)
      for (const auto& [featureTag, feature] : language.features)
        if (!feature.params.empty()) return true;
  return false;
}

}  // namespace

bool LayoutFea::hasTable(unsigned kind) const {
  if (kind == kGsub) return !gsub_.scripts.empty() && (!gsub_.lookups.empty() || hasFeatureParams(gsub_));
  if (kind == kGpos) return !gpos_.scripts.empty() && (!gpos_.lookups.empty() || hasFeatureParams(gpos_));
  if (kind == kGdef) return !gdef_->empty();
  return false;
}

unsigned LayoutFea::getFeatureTags(std::list<std::string>& tags, bool fromGsub, bool fromGpos) const {
  tags.clear();
  std::set<std::string> seen;
  for (const FeaturesData* data : {fromGsub ? &gsub_ : nullptr, fromGpos ? &gpos_ : nullptr}) {
    if (!data) continue;
    for (const auto& [scriptTag, script] : data->scripts)
      for (const auto& [languageTag, language] : script.languages)
        for (const auto& [featureTag, feature] : language.features)
          if (seen.insert(featureTag.str()).second) tags.push_back(featureTag.str());
  }
  return static_cast<unsigned>(tags.size());
}

bool LayoutFea::hasFeature(const ot::Tag& tag) const {
  std::list<std::string> tags;
  getFeatureTags(tags, true, true);
  return std::find(tags.begin(), tags.end(), tag.str()) != tags.end();
}

void LayoutFea::clearTable(int kind) {
  if (kind == kGpos) legacyKernLookups_.clear();
  if (FeaturesData* data = table(kind))
    data->clear();
  else if (kind == kGdef)
    gdef_->clear();
}

namespace {

// Shapers stop at the first class subtable whose coverage holds a pair's
// first glyph, kerned there or not; the map goes on to the next table that
// kerns the pair (an SVG font's <hkern> lists that share a first glyph
// become tables that overlap). So the pairs a later table gives a first
// glyph an earlier table covers join the glyph pairs, which come before
// every class subtable, with the value the map gives them; as many as the
// map may list, and one line names the rest.
std::optional<ku::KerningMap> withClaimedRows(const ku::KerningMap& kerning) {
  const auto& tables = kerning.classTables();
  if (tables.size() < 2) return std::nullopt;
  std::unordered_set<std::uint32_t> covered;
  std::vector<ku::KerningMap::Pair> claimed;
  std::uint64_t past = 0;
  for (std::size_t at = 0; at < tables.size(); ++at) {
    const ku::KerningClasses& table = *tables[at];
    if (at > 0)
      for (const auto& [glyph, cls] : table.leftMembers()) {
        if (!covered.count(glyph)) continue;
        table.forEachRight(cls, [&](std::uint32_t right, double) {
          if (claimed.size() >= kerning.listBudget()) {
            ++past;
            return;
          }
          if (const std::optional<double> value = kerning.find(glyph, right))
            claimed.push_back({glyph, right, *value});
        });
      }
    for (const auto& member : table.leftMembers()) covered.insert(member.first);
  }
  if (past)
    logLine("OpenType export: " + std::to_string(past) + " class kerning pairs of first glyphs an earlier class "
            "subtable covers pass the " + std::to_string(kerning.listBudget()) +
            " the font's size allows to list and are left out");
  if (claimed.empty()) return std::nullopt;
  ku::KerningMap written = kerning;
  written.add(true, [&](auto&& emit) {
    for (const ku::KerningMap::Pair& pair : claimed) emit(pair.left, pair.right, pair.value);
  });
  return written;
}

}  // namespace

int LayoutFea::newKernLookup(const ku::KerningMap& source, bool asLegacyTable) {
  const std::optional<ku::KerningMap> claimed = withClaimedRows(source);
  const ku::KerningMap& kerning = claimed ? *claimed : source;
  Lookup* lookup = gpos_.lookups.newLookup();
  lookup->tableKind = kGpos;
  lookup->type = 2;
  auto pairs = std::make_unique<LpPair>();
  pairs->setKerning(kerning);
  if (asLegacyTable && pairs->format1) {
    // Shapers apply a legacy table's pair half to the first glyph's advance
    // and half to the second's advance and placement (HarfBuzz), where a
    // GPOS pair moves the first glyph's advance by the whole.
    for (GPosSpecificPair& pair : pairs->format1->pairs) {
      const std::int16_t value = pair.value1.xAdvance;
      const auto first = static_cast<std::int16_t>(value >> 1);
      pair.value1.xAdvance = first;
      pair.value2.xPlacement = pair.value2.xAdvance = static_cast<std::int16_t>(value - first);
    }
  } else if (pairs->format1) {
    // Shapers apply a right-to-left pair's advance on the far side of its
    // first glyph: the glyph moves by the same amount, so that the gap
    // between the two closes and the other gaps stay.
    RightToLeftGlyphs rightToLeft(getFont());
    for (GPosSpecificPair& pair : pairs->format1->pairs)
      if (rightToLeft.hasPair(pair.firstGlyph, pair.secondGlyph)) pair.value1.xPlacement = pair.value1.xAdvance;
  }
  const std::size_t count = pairs->format1->pairs.size();
  // Glyph pairs up to 2048 pairs; beyond, classes keep the table small.
  // A conversion that fails leaves the glyph pairs as they are. Exceptions
  // to class subtables stay glyph pairs (see LpPair::keepsGlyphPairs).
  if (count > kMaxGlyphPairKerning && !pairs->keepsGlyphPairs) {
    try {
      pairs->toFormat2();
    } catch (const ot_bin_layout::SubtableOffsetException&) {
    }
  }
  if (count || kerning.classTables().empty()) lookup->addSubtable(std::move(pairs));
  // Class tables follow as class subtables: the glyph pairs before them
  // count first, as in the map.
  for (const auto& classes : kerning.classTables()) {
    auto classPairs = std::make_unique<LpPair>();
    classPairs->setKerningClasses(*classes);
    // As for glyph pairs above: a legacy table's value is split.
    if (asLegacyTable)
      classPairs->format2->pairs.mapValues([](GPosPair& values) {
        const std::int16_t value = values.value1.xAdvance;
        const auto first = static_cast<std::int16_t>(value >> 1);
        values.value1.xAdvance = first;
        values.value2.xPlacement = values.value2.xAdvance = static_cast<std::int16_t>(value - first);
      });
    lookup->addSubtable(std::move(classPairs));
  }
  return lookup->key;
}

bool LayoutFea::isLegacyKernLookup(int key) const {
  return std::find(legacyKernLookups_.begin(), legacyKernLookups_.end(), key) != legacyKernLookups_.end();
}

std::vector<int> LayoutFea::newLegacyKernLookups(const ku::KerningMap& kerning) {
  // The pairs whose first glyph is a mark (GDEF class 3) apart, glyph
  // pairs and class tables' rows alike.
  auto isMark = [this](std::uint32_t id) {
    const ku::Glyph* glyph = layoutFont_.findGlyph(id);
    return glyph && glyph->otClass == 3;
  };
  auto notMark = [&isMark](std::uint32_t id) { return !isMark(id); };
  auto everything = [](std::uint32_t) { return true; };
  ku::KerningMap others, marks;
  {
    ku::KerningMap::Batch markBatch(marks, true), otherBatch(others, true);
    for (ku::KerningMap::Batch* batch : {&markBatch, &otherBatch})
      batch->add([&](auto&& emit) {
        for (const ku::KerningMap::Pair& pair : kerning.glyphPairs())
          if (isMark(pair.left) == (batch == &markBatch)) emit(pair.left, pair.right, pair.value);
      });
    auto anyLeft = [](const ku::KerningClasses& table, auto&& test) {
      return std::any_of(table.leftMembers().begin(), table.leftMembers().end(),
                         [&](const auto& member) { return test(member.first); });
    };
    for (const auto& table : kerning.classTables()) {
      if (!anyLeft(*table, isMark)) {
        otherBatch.addClasses(table);
        continue;
      }
      markBatch.addClasses(std::make_shared<const ku::KerningClasses>(table->keeping(isMark, everything)));
      if (anyLeft(*table, notMark))
        otherBatch.addClasses(std::make_shared<const ku::KerningClasses>(table->keeping(notMark, everything)));
    }
  }
  others.setListBudget(kerning.listBudget());
  marks.setListBudget(kerning.listBudget());
  std::vector<int> keys;
  if (!others.empty() || marks.empty()) {
    // Shapers apply a legacy table from one glyph to the next that is not
    // a mark (HarfBuzz's kern machine skips them): "A", an acute, "V" kern
    // as "AV" does.
    keys.push_back(newKernLookup(others));
    gpos_.lookups.lookups.at(keys.back()).flags = Lookup::kIgnoreMarks;
  }
  // A mark's advance is set to nothing after positioning, so a pair that
  // starts with a mark kerns by the half a legacy table puts on the glyph
  // that follows: these pairs take the table's form. A pair that moves
  // its second glyph makes a shaper go on after that glyph, which then
  // starts no pair of the same lookup: they have a lookup of their own,
  // which does not skip marks, as its first glyphs are marks.
  if (!marks.empty()) keys.push_back(newKernLookup(marks, true));
  return keys;
}

bool LayoutFea::addKernFeature(const ku::KerningMap& kerning, bool fromLegacyTable) {
  const std::vector<int> keys =
      fromLegacyTable ? newLegacyKernLookups(kerning) : std::vector<int>{newKernLookup(kerning)};
  // Every script and language system the table has gets the feature, as a
  // 'kern' table applies to all of them; a table without scripts gets the
  // default and Latin ones. The scripts of the kerned characters join them:
  // shapers leave GPOS unused for a script the table lacks (HarfBuzz's
  // Hebrew shaper among them). A script added to a table that has a default
  // script starts with the default's language systems, so that its text
  // keeps the features it had through the default.
  std::set<std::string> wanted = kerningScripts(layoutFont_, kerning);
  if (gpos_.scripts.empty()) wanted.insert({"DFLT", "latn"});
  const auto defaultScript = gpos_.scripts.find(ot::Tag("DFLT"));
  const Script* copyFrom = defaultScript == gpos_.scripts.end() ? nullptr : &defaultScript->second;
  for (const std::string& tag : wanted) {
    if (gpos_.scripts.count(ot::Tag(tag))) continue;
    Script* script = gpos_.scripts.createNew(ot::Tag(tag));
    if (copyFrom) script->languages = copyFrom->languages;
    script->languages.createNew("dflt");
  }
  for (auto& [scriptTag, script] : gpos_.scripts) {
    if (script.languages.empty()) script.languages.createNew("dflt");
    for (auto& [languageTag, language] : script.languages) {
      std::vector<int>& lookups = language.features.createNew("kern")->lookups;
      lookups.insert(lookups.end(), keys.begin(), keys.end());
    }
  }
  return true;
}

namespace {
bool isDefaultLanguage(const ot::Tag& tag) { return tag == ot::Tag("DFLT") || tag == ot::Tag("dflt"); }
}  // namespace

// A kern feature counts as the source's kerning when it has a lookup other
// than those addLegacyKerning added: calls after the first decide alike.
bool LayoutFea::kernsBySource(const Language& language) const {
  const auto feature = language.features.find(ot::Tag("kern"));
  if (feature == language.features.end()) return false;
  const std::vector<int>& keys = feature->second.lookups;
  return std::any_of(keys.begin(), keys.end(), [this](int key) { return !isLegacyKernLookup(key); });
}

// Shapers decide per language system: text of a language the script does
// not list takes its default one, and without a default one no feature
// applies, so that the table kerns it. The script kerns by the source for
// every language when each of its language systems does.
bool LayoutFea::kernsBySource(const Script& script, bool everyLanguage) const {
  bool hasDefault = false;
  for (const auto& [tag, language] : script.languages) {
    // The default language system, as the binary tables read and write it.
    const bool isDefault = isDefaultLanguage(tag);
    if ((everyLanguage || isDefault) && !kernsBySource(language)) return false;
    hasDefault = hasDefault || isDefault;
  }
  return hasDefault;
}

const Script* LayoutFea::chosenScript(const std::string& tag) const {
  for (const std::string& candidate : {tag, std::string("DFLT"), std::string("dflt"), std::string("latn")}) {
    const auto found = gpos_.scripts.find(ot::Tag(candidate));
    if (found != gpos_.scripts.end()) return &found->second;
  }
  return nullptr;
}

ku::KerningMap LayoutFea::legacyPairs(const ku::KerningMap& kerning, std::set<std::string>& missingScripts,
                                      bool everyLanguage) const {
  auto chosen = [this](const std::string& tag) { return chosenScript(tag); };
  // Per glyph: whether it has a script, and whether one of its scripts is
  // one the table does not kern; each glyph looked up once.
  struct Verdict {
    bool scripted = false, open = false;
  };
  missingScripts.clear();
  std::unordered_map<std::uint32_t, Verdict> verdicts;
  auto verdict = [&](std::uint32_t id) {
    auto [it, fresh] = verdicts.try_emplace(id);
    if (fresh)
      for (const std::string& tag : scriptsOfGlyph(layoutFont_.findGlyph(id))) {
        const Script* script = chosen(tag);
        if (!script) missingScripts.insert(tag);
        it->second.scripted = true;
        it->second.open = it->second.open || !script || !kernsBySource(*script, everyLanguage);
      }
    return it->second;
  };
  // A pair is carried unless each script of its glyphs is kerned by the
  // table; a pair of shared characters goes wherever the lookup goes. For
  // one list of the pairs text of no language gets, shared characters on
  // their own are text of the script shapers choose for no script (the
  // default one): the table kerns them only where that script's feature
  // does not.
  const Script* common = chosen("DFLT");
  const bool commonOpen = everyLanguage || !common || !kernsBySource(*common, false);
  auto carries = [&](std::uint32_t left, std::uint32_t right) {
    const Verdict a = verdict(left), b = verdict(right);
    return a.open || b.open || (!a.scripted && !b.scripted && commonOpen);
  };
  ku::KerningMap carried;
  {
    ku::KerningMap::Batch batch(carried, true);
    batch.add([&](auto&& emit) {
      for (const auto& [left, right, value] : kerning.glyphPairs())
        if (carries(left, right)) emit(left, right, value);
    });
    // Class tables stay classes, a few kilobytes of them standing for
    // millions of pairs: each is cut by its left glyphs' verdicts into
    // tables whose right glyphs are those the rule carries with them. The
    // pieces share no left glyph, so they keep the table's place among the
    // others.
    for (const auto& table : kerning.classTables()) {
      auto piece = [&](auto&& takesLeft, auto&& takesRight) {
        const bool any = std::any_of(table->leftMembers().begin(), table->leftMembers().end(),
                                     [&](const auto& member) { return takesLeft(verdict(member.first)); });
        if (!any) return;
        auto kept = std::make_shared<const ku::KerningClasses>(table->keeping(
            [&](std::uint32_t glyph) { return takesLeft(verdict(glyph)); },
            [&](std::uint32_t glyph) { return takesRight(verdict(glyph)); }));
        batch.addClasses(std::move(kept));
      };
      piece([](const Verdict& a) { return a.open; }, [](const Verdict&) { return true; });
      piece([](const Verdict& a) { return a.scripted && !a.open; }, [](const Verdict& b) { return b.open; });
      piece([](const Verdict& a) { return !a.scripted; },
            [&](const Verdict& b) { return b.open || (!b.scripted && commonOpen); });
    }
  }
  carried.setListBudget(kerning.listBudget());
  // Pairs of shared characters alone, with every script kerned, would go
  // nowhere.
  auto openScript = [&](const auto& entry) { return !kernsBySource(entry.second, everyLanguage); };
  const bool open = !missingScripts.empty() || std::any_of(gpos_.scripts.begin(), gpos_.scripts.end(), openScript);
  return open ? carried : ku::KerningMap();
}

ku::KerningMap LayoutFea::legacyPairsToCarry(const ku::KerningMap& kerning) const {
  std::set<std::string> missingScripts;
  return legacyPairs(kerning, missingScripts, true);
}

ku::KerningMap LayoutFea::addLegacyKerning(const ku::KerningMap& kerning) {
  std::set<std::string> missingScripts;
  ku::KerningMap carried = legacyPairs(kerning, missingScripts, true);
  if (carried.empty()) return carried;
  // Where the lookup goes: every language system the source's kern feature
  // does not reach (a script without a default one gets one), and the
  // scripts of carried pairs the table lacks.
  std::vector<Script*> open;
  for (auto& [scriptTag, script] : gpos_.scripts)
    if (!kernsBySource(script, true)) open.push_back(&script);
  for (const std::string& tag : missingScripts) open.push_back(gpos_.scripts.createNew(ot::Tag(tag)));
  const bool added = std::any_of(legacyKernLookups_.begin(), legacyKernLookups_.end(),
                                  [this](int key) { return gpos_.lookups.lookups.count(key) != 0; });
  if (!added) legacyKernLookups_ = newLegacyKernLookups(carried);
  for (Script* script : open) {
    const bool hasDefault = std::any_of(script->languages.begin(), script->languages.end(),
                                        [](const auto& entry) { return isDefaultLanguage(entry.first); });
    if (!hasDefault) script->languages.createNew("dflt");
    for (auto& [languageTag, language] : script->languages) {
      if (kernsBySource(language)) continue;
      std::vector<int>& keys = language.features.createNew("kern")->lookups;
      for (int key : legacyKernLookups_)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  return carried;
}

std::optional<ku::KerningMap> LayoutFea::appliedKerning(const ku::KerningMap& legacy) const {
  auto ownKern = [this](const auto& script) {
    return std::any_of(script.second.languages.begin(), script.second.languages.end(),
                       [this](const auto& language) { return kernsBySource(language.second); });
  };
  if (std::none_of(gpos_.scripts.begin(), gpos_.scripts.end(), ownKern)) return std::nullopt;
  // The table's pairs for the scripts whose default language system the
  // feature does not reach (text without a language takes that one), then
  // the feature's pairs for the rest.
  std::set<std::string> missingScripts;
  ku::KerningMap applied = legacyPairs(legacy, missingScripts, false);
  extractKerning(applied, legacyKernLookups_, &legacy);
  // A road that lists the class pairs as glyph pairs lists as many as
  // reading the table could create.
  if (!applied.classTables().empty())
    applied.setListBudget(ku::InputBudget(gposBytes_).allowed());
  return applied;
}

ku::KerningMap LayoutFea::lookupKerning(int key) const {
  ku::KerningMap kerning;
  const auto found = gpos_.lookups.lookups.find(key);
  if (found == gpos_.lookups.lookups.end() || found->second.type != 2) return kerning;
  ku::KerningMap::Batch batch(kerning, false);
  ku::KerningRowClaims claims;
  for (const auto& subtable : found->second.subtables)
    if (const auto* pairs = dynamic_cast<const LpPair*>(subtable.get())) pairs->getKerning(batch, &claims);
  batch.finish();
  return kerning;
}

// The first pair lookup to kern a pair gives it its value in the map
// extractKerning makes; shapers apply every lookup of the feature, one
// after the other, so that two lookups kerning a pair add up (Denemo kerns
// "TS" by 41 and by 51). And text of one script runs under that script's
// language system alone: shared characters (digits, punctuation) under the
// default script's, whose feature may kern fewer pairs than another
// script's (TomsonTalks kerns "0!" under Latin only).
void LayoutFea::applyAsShapers(ku::KerningMap& applied, const std::vector<int>& skippedLookups,
                               const ku::KerningMap* legacy) const {
  auto counted = [&](int key) {
    return std::find(skippedLookups.begin(), skippedLookups.end(), key) == skippedLookups.end();
  };
  std::set<int> every;
  for (const auto& [scriptTag, script] : gpos_.scripts)
    for (const auto& [languageTag, language] : script.languages)
      if (const auto feature = language.features.find(ot::Tag("kern")); feature != language.features.end())
        for (int key : feature->second.lookups)
          if (counted(key)) every.insert(key);
  // Each script's lookups for text of no language, in the order shapers
  // apply them; none where the feature does not reach it.
  std::map<const Script*, std::vector<int>> lookupsOf;
  auto lookups = [&](const Script* script) -> const std::vector<int>& {
    auto [at, fresh] = lookupsOf.try_emplace(script);
    if (fresh && script)
      for (const auto& [tag, language] : script->languages)
        if (isDefaultLanguage(tag))
          if (const auto feature = language.features.find(ot::Tag("kern")); feature != language.features.end())
            for (int key : std::set<int>(feature->second.lookups.begin(), feature->second.lookups.end()))
              if (counted(key)) at->second.push_back(key);
    return at->second;
  };
  // One lookup that every script applies: the map is what shapers apply.
  const bool everyScript = std::all_of(gpos_.scripts.begin(), gpos_.scripts.end(),
                                       [&](const auto& entry) { return !lookups(&entry.second).empty(); });
  if (every.size() < 2 && everyScript) return;
  std::map<int, ku::KerningMap> byLookup;
  auto lookupPairs = [&](int key) -> const ku::KerningMap& {
    auto found = byLookup.find(key);
    if (found == byLookup.end()) found = byLookup.emplace(key, lookupKerning(key)).first;
    return found->second;
  };
  std::unordered_map<std::uint32_t, std::set<std::string>> scriptsOf;
  auto scripts = [&](std::uint32_t id) -> const std::set<std::string>& {
    auto [at, fresh] = scriptsOf.try_emplace(id);
    if (fresh) at->second = scriptsOfGlyph(layoutFont_.findGlyph(id));
    return at->second;
  };
  // The script of a pair's text: the one its glyphs share, else that of
  // the glyph that has one, else the default one. Glyphs of two scripts
  // apart run apart, and are left as they are.
  auto scriptOfPair = [&](std::uint32_t left, std::uint32_t right) -> std::optional<std::string> {
    const std::set<std::string>& a = scripts(left);
    const std::set<std::string>& b = scripts(right);
    if (a.empty() && b.empty()) return std::string("DFLT");
    if (a.empty()) return *b.begin();
    if (b.empty()) return *a.begin();
    for (const std::string& tag : a)
      if (b.count(tag)) return tag;
    return std::nullopt;
  };
  std::vector<ku::KerningMap::Pair> changed;
  for (const auto& [left, right, value] : applied) {
    const std::optional<std::string> tag = scriptOfPair(left, right);
    if (!tag) continue;
    const std::vector<int>& keys = lookups(chosenScript(*tag));
    double sum = 0;
    // Where the feature does not reach, the legacy table's pair applies
    // (legacyPairs put it in the map), else nothing.
    if (keys.empty()) sum = legacy ? legacy->find(left, right).value_or(0) : 0;
    for (int key : keys) sum += lookupPairs(key).find(left, right).value_or(0);
    if (sum != value) changed.push_back({left, right, sum});
  }
  if (changed.empty()) return;
  // A pair the script's lookups do not kern goes; a glyph pair of 0 stands
  // in where a class pair would still kern it.
  std::set<std::pair<std::uint32_t, std::uint32_t>> gone;
  for (const ku::KerningMap::Pair& pair : changed)
    if (pair.value == 0) gone.emplace(pair.left, pair.right);
  applied.eraseIf([&](const ku::KerningMap::Pair& pair) { return gone.count({pair.left, pair.right}) != 0; });
  std::erase_if(changed, [&](const ku::KerningMap::Pair& pair) {
    return pair.value == 0 && !applied.find(pair.left, pair.right);
  });
  applied.add(true, [&](auto&& emit) {
    for (const ku::KerningMap::Pair& pair : changed) emit(pair.left, pair.right, pair.value);
  });
}

bool LayoutFea::extractKerning(ku::KerningMap& kerning) const { return extractKerning(kerning, {}); }

bool LayoutFea::extractKerning(ku::KerningMap& kerning, const std::vector<int>& skippedLookups,
                               const ku::KerningMap* legacy) const {
  std::set<int> keys;
  for (const auto& [scriptTag, script] : gpos_.scripts)
    for (const auto& [languageTag, language] : script.languages)
      for (const auto& [featureTag, feature] : language.features)
        if (featureTag == ot::Tag("kern")) keys.insert(feature.lookups.begin(), feature.lookups.end());
  for (int key : skippedLookups) keys.erase(key);
  {
    // One batch: a lookup list may hold hundreds of pair subtables. The
    // pairs they list for shared PairSets count against one allowance.
    ku::KerningMap::Batch batch(kerning, false);
    std::uint64_t sharedListed = 0;
    for (int key : keys) {
      auto found = gpos_.lookups.lookups.find(key);
      if (found == gpos_.lookups.lookups.end() || found->second.type != 2) continue;
      ku::KerningRowClaims claims;
      for (const auto& subtable : found->second.subtables)
        if (const auto* pairs = dynamic_cast<const LpPair*>(subtable.get()))
          pairs->getKerning(batch, &claims, &sharedListed);
    }
  }
  applyAsShapers(kerning, skippedLookups, legacy);
  return true;
}

bool LayoutFea::compileFeatures(std::istream* input, const std::string& fontName, const std::string& folder) {
  ku::Font* font = getFont();
  if (!font) return false;
  std::vector<ku::Glyph*> glyphs;
  for (ku::Glyph* glyph : font->glyphs)
    if (glyph) glyphs.push_back(glyph);
  FeaCompiler compiler(fontName);
  compiler.setSourceFolder(folder);
  compiler.setFirstNameId(firstNameId);
  compiler.compile(0, &glyphs, input);
  maxContext = static_cast<std::uint32_t>(std::max(compiler.maxContext(), 0));
  featureNames = compiler.names();
  // The compiler numbered the glyphs the font lacks from the glyph count
  // up; glyphs of those names stand in for them while the tables are read.
  std::vector<ku::Ref<ku::Glyph>> missing;
  std::vector<ku::Glyph*> withMissing = glyphs;
  for (const std::string& name : compiler.missingGlyphs()) {
    missing.push_back(ku::Ref<ku::Glyph>::adopt(new ku::Glyph));
    missing.back()->name = name;
    withMissing.push_back(missing.back().get());
  }
  const GlyphOrder order(withMissing, font);
  clearTable(kGsub);
  clearTable(kGpos);
  clearTable(kGdef);
  const GlyphOrder fontOrder(glyphs, nullptr);
  bool result = true;
  auto read = [&](const std::string& bytes, int kind) {
    if (bytes.empty()) return;
    std::stringstream stream(bytes);
    ot::Stream in(&stream, nullptr);
    result = readTable(&in, kind, order) && result;
    if (kind == kGdef)
      gdef_->removeMissingGlyphs(fontOrder);
    else
      table(kind)->removeMissingGlyphs(fontOrder);
  };
  read(compiler.gsub(), kGsub);
  read(compiler.gpos(), kGpos);
  read(compiler.gdef(), kGdef);
  return result;
}

bool LayoutFea::readTable(ot::Stream* stream, int kind, const GlyphOrder& order) {
  if (kind != kGsub && kind != kGpos && kind != kGdef) return false;
  if (!stream) throw ot::Exception(ot::Exception::kReadFailed);
  const std::string bytes = tableBytes(*stream);
  const ot::Reader reader(bytes);
  const ReadBudget budget(bytes.size());
  if (kind == kGdef) {
    GDefTableData read(*gdef_);
    read.readBinary(reader, order);
    *gdef_ = std::move(read);
    gdef_->applyToFont();
    return true;
  }
  FeaturesData& target = *table(kind);
  // Read into a separate object so that damage leaves the stored data as it
  // was: a table with features replaces the old data, lookups alone are
  // added to it.
  FeaturesData read;
  if (!hasAnyFeature(target)) read = target;
  ot_bin_layout::LayoutBinParser parser;
  if (!parser.parse(&read, reader, kind, order)) return false;
  target = std::move(read);
  if (kind == kGpos) {
    legacyKernLookups_.clear();
    gposBytes_ = bytes.size();
  }
  relink();
  return true;
}

int LayoutFea::checkTable(const std::string& bytes, int kind, const GlyphOrder& order) {
  if (kind != kGsub && kind != kGpos && kind != kGdef) return ot::Exception::kBadSubtableFormat;
  const ot::Reader reader(bytes);
  const ReadBudget budget(bytes.size());
  order.resetIndicesBeyondCount();
  try {
    if (kind == kGdef) {
      GDefTableData read;
      read.readBinary(reader, order);
    } else {
      FeaturesData read;
      ot_bin_layout::LayoutBinParser parser;
      parser.parse(&read, reader, kind, order);
      // What the model would leave out cannot be copied either.
      if (read.droppedOnReading > 0) return ot::Exception::kBadSubtableFormat;
    }
  } catch (const ot::Exception& e) {
    return e.code;
  }
  if (order.indicesBeyondCount()) return ot::Exception::kBadGlyphId;
  return order.unorderedRanges() ? kUnorderedRanges : 0;
}

GDefTableData LayoutFea::writableGdef(const GlyphOrder& order) const {
  GDefTableData copy(*gdef_);
  copy.layoutFont = &layoutFont_;
  copy.fromFont();
  // Only the copy is pruned: the stored data and the font keep what they
  // have.
  copy.layoutFont = nullptr;
  copy.removeMissingGlyphs(order);
  return copy;
}

FeaturesData LayoutFea::writableTable(int kind, const GlyphOrder& order) const {
  FeaturesData copy(kind == kGsub ? gsub_ : gpos_);
  std::set<std::uint32_t> missing;
  copy.lookups.getMissingGlyphs(missing, order);
  if (!missing.empty()) copy.removeGlyphIds(missing);
  dropUnsupportedLookups(copy, kind);
  copy.removeUnusedLookups();
  checkMarkFilteringSets(copy, *gdef_, kind);
  return copy;
}

bool LayoutFea::writeTable(ot::Stream* stream, int kind, const GlyphOrder& order) {
  if (kind != kGsub && kind != kGpos && kind != kGdef) return false;
  if (!stream) throw ot::Exception(ot::Exception::kWriteFailed);
  ot_bin_layout::Output out;
  if (kind == kGdef) {
    GDefTableData copy = writableGdef(order);
    if (copy.empty()) return false;
    copy.writeBinary(out, order);
  } else {
    FeaturesData copy = writableTable(kind, order);
    if (copy.lookups.empty() && !hasFeatureParams(copy)) return false;
    ot_bin_layout::LayoutBinWriter writer;
    if (!writer.write(&copy, out, order)) {
      logLine(std::string("OpenType export: the ") + tableName(kind) +
                  " table does not fit 16-bit offsets even with extension lookups and is left out");
      return false;
    }
  }
  stream->requireOutput();
  stream->write(out.bytes().data(), out.bytes().size());
  return true;
}

void LayoutFea::removeMissingGlyphs(const std::list<ku::Glyph*>& glyphs) {
  const GlyphOrder order(std::vector<ku::Glyph*>(glyphs.begin(), glyphs.end()), nullptr);
  gsub_.removeMissingGlyphs(order);
  gpos_.removeMissingGlyphs(order);
  gdef_->removeMissingGlyphs(order);
}

}  // namespace ot_layout
