#pragma once

#include <compare>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layout/lookup.h"
#include "otcore/tag.h"
#include "otcore/tagobject.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot_layout {

class GlyphOrder;
class LayoutFea;

// The font a layout belongs to, as its lookups and GDEF data see it.
struct LayoutFont {
  ku::Font* font = nullptr;
  std::string defaultGlyphName;
  LayoutFea* owner = nullptr;

  // The font's glyph of the name registered for `id`; null when there is no
  // font, the id is unknown or the font lacks that glyph.
  ku::Glyph* findGlyph(std::uint32_t id) const;
  // What findGlyph gives for every id, as a table indexed by id (null
  // where it gives null; ids past the end give null too): for a job that
  // looks up most of the font's glyphs, one registry lookup per glyph
  // instead of a search by name per id.
  std::vector<ku::Glyph*> glyphsByLayoutId() const;
  const std::list<ku::Glyph*>* glyphs() const;
};

// An ordered map whose entries are made from their key on first request.
template <class K, class V>
class TagArray : public std::map<K, V> {
public:
  V* createNew(const K& key) {
    auto found = this->find(key);
    if (found == this->end()) found = this->emplace(key, V(key)).first;
    return &found->second;
  }
};

struct Feature : ot::TagObject {
  explicit Feature(const ot::Tag& tag = ot::Tag()) : ot::TagObject(tag) {}
  std::vector<int> lookups;  // lookup keys, in order
  // The bytes of the feature's FeatureParams table ('size', 'ssXX' and
  // 'cvXX' features); empty for none. They name entries of 'name' by ID.
  std::string params;
};

struct Language : ot::TagObject {
  explicit Language(const ot::Tag& tag = ot::Tag()) : ot::TagObject(tag) {}
  TagArray<ot::Tag, Feature> features;
  ot::Tag requiredFeature;  // zero: none

  // Removes feature `feature` (zero: every feature), or only the keys of
  // `keys` from it when given; true when anything went.
  bool remove(const ot::Tag& feature, const std::set<int>* keys);
};

struct Script : ot::TagObject {
  explicit Script(const ot::Tag& tag = ot::Tag()) : ot::TagObject(tag) {}
  TagArray<ot::Tag, Language> languages;

  bool remove(const ot::Tag& language, const ot::Tag& feature, const std::set<int>* keys);
  bool removeFeature(const ot::Tag& feature);
};

// A path of script, language and feature tags; zero tags mean "every".
struct TagsUniqueId {
  ot::Tag script, language, feature;
  auto operator<=>(const TagsUniqueId&) const = default;
  bool operator==(const TagsUniqueId&) const = default;
};

// The lookups of one table by key.
class LookupsTable {
public:
  LookupsTable() = default;
  LookupsTable(const LookupsTable&) = default;
  LookupsTable(LookupsTable&&) = default;
  LookupsTable& operator=(const LookupsTable&) = default;
  LookupsTable& operator=(LookupsTable&&) = default;
  virtual ~LookupsTable() = default;

  // Drops the glyphs from every lookup, then the calls of lookups that went;
  // returns the keys of the lookups erased.
  virtual std::set<int> removeGlyphs(const std::set<std::uint32_t>& ids);
  virtual void getUsedGlyphs(std::set<std::uint32_t>& ids) const;
  virtual void getMissingGlyphs(std::set<std::uint32_t>& ids, const GlyphOrder& order) const;
  virtual bool empty() const { return lookups.empty(); }

  // The lookup with the largest key + 1 (1 for an empty table).
  Lookup* newLookup();
  // Adds every lookup called from the lookups of the set, through any
  // number of calls (each lookup visited once).
  void addNestedLookups(std::set<int>& keys) const;

  TagArray<int, Lookup> lookups;
  const LayoutFont* layoutFont = nullptr;
};

// Adds the ids of `ids` that the order does not map.
void addMissingGlyphs(std::set<std::uint32_t>& missing, const GlyphOrder& order, const std::set<std::uint32_t>& ids);

// One GSUB or GPOS table: scripts, language systems, features, lookups.
class FeaturesData {
public:
  bool removeFeature(const ot::Tag& tag);
  void remove(const TagsUniqueId& path, const std::set<int>* keys);
  void removeGlyphIds(const std::set<std::uint32_t>& ids);
  void removeMissingGlyphs(const GlyphOrder& order);
  void getUsedLookups(std::set<int>& used) const;
  void getUnusedLookups(std::set<int>& unused) const;
  // Erases the lookups and the calls of them from the other lookups'
  // rules; the features' references stay.
  void eraseLookups(const std::set<int>& keys);
  void removeUnusedLookups();
  // Empties scripts and lookups.
  void clear();

  TagArray<ot::Tag, Script> scripts;
  LookupsTable lookups;
  // Damaged records and subtables the binary reader left out (lookup calls
  // past their rule's input, undefined value format bits): the stored
  // table itself is not fit to be copied.
  long droppedOnReading = 0;
};

}  // namespace ot_layout
