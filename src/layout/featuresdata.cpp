/*
 * Resolves layout glyph ids to the font's glyphs, and prunes a tree of scripts, languages and
 * features together with the table of lookups it refers to. Features hold lookup keys, not
 * pointers, so tree and table change in separate steps. Removing glyphs shrinks the table first
 * and then takes the erased keys out of the tree; removing a feature by tag shrinks the tree first
 * and then erases the lookups no longer reached. A lookup is reached when a feature names it or a
 * reached lookup calls it.
 */
#include "layout/featuresdata.h"

#include <algorithm>

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "model/font.h"

namespace ot_layout {

ku::Glyph* LayoutFont::findGlyph(std::uint32_t id) const {
  if (!font) return nullptr;
  const std::string& name = GlyphNamesEngine::getGlyphName(id);
  if (name.empty()) return nullptr;
  return font->findGlyph(name);
}

// Built from the name map rather than by walking ids, so the table ends at the largest id found
// and a font without named glyphs gives an empty table.
std::vector<ku::Glyph*> LayoutFont::glyphsByLayoutId() const {
  std::vector<ku::Glyph*> byId;
  if (!font) return byId;
  // The map findGlyph searches, made as findGlyph makes it. Each registered
  // name has one id and each id one name, so the entry of a name is what
  // findGlyph gives for that name's id.
  if (font->glyphsByName.empty()) font->rebuildGlyphMaps();
  for (const auto& [name, glyph] : font->glyphsByName) {
    // Id 0 stands for no usable name here, so slot 0 stays null.
    const std::uint32_t id = name.empty() ? 0 : GlyphNamesEngine::getGlyphId(name);
    if (id == 0) continue;
    // Ids come in name order, not ascending, so the table grows on demand: id 7 on a table of 3
    // makes it 8 long, with slots 3 to 6 null until their own names turn up.
    if (id >= byId.size()) byId.resize(std::size_t(id) + 1, nullptr);
    byId[id] = glyph;
  }
  return byId;
}

const std::list<ku::Glyph*>* LayoutFont::glyphs() const { return font ? &font->glyphs : nullptr; }

namespace {

// Erases the keys of `keys` from the feature; true when any went.
bool eraseKeys(Feature& feature, const std::set<int>& keys) {
  // Duplicates of a key all go and the rest keep their order: 3, 5, 3, 8 without key 3 becomes 5,
  // 8.
  return std::erase_if(feature.lookups, [&](int k) { return keys.count(k) != 0; }) != 0;
}

}  // namespace

bool Language::remove(const ot::Tag& feature, const std::set<int>* keys) {
  if (feature != ot::Tag()) {
    auto found = features.find(feature);
    if (found == features.end()) return false;
    if (!keys) {
      features.erase(found);
      return true;
    }
    const bool erased = eraseKeys(found->second, *keys);
    // Only a feature emptied by this call goes. One that had no lookups before, such as a feature
    // with just params, gives false from eraseKeys and stays.
    if (erased && found->second.lookups.empty()) features.erase(found);
    return erased;
  }
  bool any = false;
  for (auto it = features.begin(); it != features.end();) {
    if (!keys) {
      it = features.erase(it);
      any = true;
      continue;
    }
    const bool erased = eraseKeys(it->second, *keys);
    any |= erased;
    if (erased && it->second.lookups.empty())
      it = features.erase(it);
    else
      ++it;
  }
  return any;
}

bool Script::remove(const ot::Tag& language, const ot::Tag& feature, const std::set<int>* keys) {
  const ot::Tag none;
  if (language != none) {
    auto found = languages.find(language);
    if (found == languages.end()) return false;
    if (feature == none) {
      languages.erase(found);
      return true;
    }
    const bool r = found->second.remove(feature, keys);
    // The same rule one level up: a language goes when this call took its last feature, not when
    // it was already empty.
    if (r && found->second.features.empty()) languages.erase(found);
    return r;
  }
  bool any = false;
  for (auto it = languages.begin(); it != languages.end();) {
    if (feature == none) {
      it = languages.erase(it);
      any = true;
      continue;
    }
    const bool r = it->second.remove(feature, keys);
    any |= r;
    if (r && it->second.features.empty())
      it = languages.erase(it);
    else
      ++it;
  }
  return any;
}

// Unlike remove, this keeps languages that end up with no features.
bool Script::removeFeature(const ot::Tag& feature) {
  bool any = false;
  for (auto& [tag, language] : languages) any |= language.features.erase(feature) != 0;
  return any;
}

// --- LookupsTable ---------------------------------------------------------------

std::set<int> LookupsTable::removeGlyphs(const std::set<std::uint32_t>& ids) {
  std::set<int> removed;
  for (auto it = lookups.begin(); it != lookups.end();) {
    it->second.removeGlyphs(ids);
    if (it->second.empty()) {
      removed.insert(it->first);
      it = lookups.erase(it);
    } else {
      ++it;
    }
  }
  // A second pass, because a call may name a lookup with a higher key, whose fate is known only
  // after the first pass. A lookup left empty by losing its calls goes too.
  for (auto it = lookups.begin(); it != lookups.end();) {
    it->second.deleteEmptyReferences(this);
    if (it->second.empty()) {
      removed.insert(it->first);
      it = lookups.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

void LookupsTable::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const auto& [key, lookup] : lookups) lookup.getUsedGlyphs(ids);
}

void LookupsTable::getMissingGlyphs(std::set<std::uint32_t>& ids, const GlyphOrder& order) const {
  std::set<std::uint32_t> used;
  getUsedGlyphs(used);
  addMissingGlyphs(ids, order, used);
}

Lookup* LookupsTable::newLookup() {
  int key = 1;
  // Gaps are not reused: keys 1, 2 and 5 give 6. When the largest key is below 1, the new key is
  // still 1.
  if (!lookups.empty() && lookups.rbegin()->first >= 1) key = lookups.rbegin()->first + 1;
  return lookups.createNew(key);
}

// With keys {1}, where 1 calls 2 and 2 calls 1 and 3, the set grows to {1, 2, 3}. A key the table
// lacks stays in the set but leads nowhere.
void LookupsTable::addNestedLookups(std::set<int>& keys) const {
  // A context lookup may call lookups that call further lookups; each key
  // is expanded once, so cycles end the walk.
  std::vector<int> pending(keys.begin(), keys.end());
  std::set<int> expanded;
  while (!pending.empty()) {
    const int key = pending.back();
    pending.pop_back();
    if (!expanded.insert(key).second) continue;
    auto found = lookups.find(key);
    if (found == lookups.end()) continue;
    std::set<int> called;
    found->second.getUsedLookups(called);
    for (int k : called)
      if (keys.insert(k).second) pending.push_back(k);
  }
}

void addMissingGlyphs(std::set<std::uint32_t>& missing, const GlyphOrder& order, const std::set<std::uint32_t>& ids) {
  for (std::uint32_t id : ids)
    if (!order.hasGlyphId(id)) missing.insert(id);
}

// --- FeaturesData ---------------------------------------------------------------

bool FeaturesData::removeFeature(const ot::Tag& tag) {
  bool any = false;
  // The |= evaluates its right side even when any is already true, so every script is visited.
  for (auto& [scriptTag, script] : scripts) any |= script.removeFeature(tag);
  if (any) removeUnusedLookups();
  return any;
}

// Changes only the tree; the lookups stay in the table even if nothing refers to them afterwards.
void FeaturesData::remove(const TagsUniqueId& path, const std::set<int>* keys) {
  const ot::Tag none;
  if (path.script == none) {
    // Without a script, a path may name a feature, keys or both. A language alone, or a wholly
    // empty request, does nothing, so an empty path cannot wipe the table.
    if (path.language != none) return;
    if (path.feature == none && !keys) return;
    for (auto sit = scripts.begin(); sit != scripts.end();) {
      bool languageErased = false;
      auto& languages = sit->second.languages;
      for (auto lit = languages.begin(); lit != languages.end();) {
        const bool r = lit->second.remove(path.feature, keys);
        if (r && lit->second.features.empty()) {
          lit = languages.erase(lit);
          languageErased = true;
        } else {
          ++lit;
        }
      }
      if (languageErased && languages.empty())
        sit = scripts.erase(sit);
      else
        ++sit;
    }
    return;
  }
  auto found = scripts.find(path.script);
  if (found == scripts.end()) return;
  if (path.language != none || path.feature != none || keys) {
    const bool r = found->second.remove(path.language, path.feature, keys);
    if (r && found->second.languages.empty()) scripts.erase(found);
  } else {
    scripts.erase(found);
  }
}

void FeaturesData::removeGlyphIds(const std::set<std::uint32_t>& ids) {
  const std::set<int> removed = lookups.removeGlyphs(ids);
  // The empty path applies the keys to every feature. If lookup 4 went, a feature with 2 and 4
  // keeps 2, while one with only 4 disappears, along with any language and script that this
  // empties.
  if (!removed.empty()) remove(TagsUniqueId{}, &removed);
}

void FeaturesData::removeMissingGlyphs(const GlyphOrder& order) {
  std::set<std::uint32_t> missing;
  lookups.getMissingGlyphs(missing, order);
  if (!missing.empty()) removeGlyphIds(missing);
  // Runs even when no glyph was missing, so lookups that were already unreached go as well.
  removeUnusedLookups();
}

void FeaturesData::getUsedLookups(std::set<int>& used) const {
  for (const auto& [scriptTag, script] : scripts)
    for (const auto& [languageTag, language] : script.languages)
      for (const auto& [featureTag, feature] : language.features)
        used.insert(feature.lookups.begin(), feature.lookups.end());
  // Must follow the loops, since the walk starts from the keys the features put in the set.
  lookups.addNestedLookups(used);
}

// Lookups that only call each other count as unused, because the walk starts at features.
void FeaturesData::getUnusedLookups(std::set<int>& unused) const {
  std::set<int> used;
  getUsedLookups(used);
  for (const auto& [key, lookup] : lookups.lookups)
    if (!used.count(key)) unused.insert(key);
}

void FeaturesData::eraseLookups(const std::set<int>& keys) {
  for (int key : keys) lookups.lookups.erase(key);
  // Context rules of the lookups left drop their calls of the erased ones,
  // so that no lookup names a lookup the table lacks.
  for (auto& [key, lookup] : lookups.lookups) lookup.deleteEmptyReferences(&lookups);
}

// One round is enough: a lookup called only by unused lookups is itself in the set. No feature
// names an erased key, so the tree needs no change.
void FeaturesData::removeUnusedLookups() {
  std::set<int> unused;
  getUnusedLookups(unused);
  if (!unused.empty()) eraseLookups(unused);
}

void FeaturesData::clear() {
  lookups.lookups.clear();
  scripts.clear();
}

}  // namespace ot_layout
