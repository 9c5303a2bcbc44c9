#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layout/lookup.h"
#include "otcore/reader.h"
#include "otcore/tag.h"

namespace ot_layout {

class FeaturesData;
class GlyphOrder;
struct Language;

namespace ot_bin_layout {

// Reads one binary GSUB or GPOS table into a FeaturesData: a lookup per
// LookupList entry (extension lookups resolved), then features, then
// scripts and language systems.
class LayoutBinParser {
public:
  struct FeatureTableRecord {
    ot::Tag tag;
    std::vector<std::uint16_t> lookupIndices;
    std::string params;  // FeatureParams bytes, empty for none
  };

  virtual ~LayoutBinParser() = default;

  // Adds what the table holds to `target`; false without a target. Damage
  // raises ot::Exception (2 outside the table, 21 a lookup index beyond the
  // list, 26 an unknown lookup type or extension format).
  bool parse(FeaturesData* target, const ot::Reader& table, int kind, const GlyphOrder& order);

  // The FeatureParams bytes of a feature of this tag whose table starts at
  // `feature` (the FeatureList at `list`); empty when the kind has no known
  // layout or the bytes are damaged.
  static std::string featureParams(const ot::Reader& table, const ot::Tag& tag, std::size_t feature,
                                   std::size_t list, std::uint16_t offset);

protected:
  virtual bool accept() const { return target_ != nullptr; }

private:
  void readLookups(const ot::Reader& table, std::size_t listOffset, int kind, const GlyphOrder& order);
  void readFeatures(const ot::Reader& table, std::size_t listOffset, const GlyphOrder& order);
  void readScripts(const ot::Reader& table, std::size_t listOffset);
  void readLangSys(const ot::Reader& table, std::size_t offset, Language& language);

  // A Script or LangSys table as read, kept by its offset: many records
  // may point at one table, which is read once however often it is used.
  struct ScriptTable {
    std::uint16_t defaultOffset = 0;
    std::vector<std::pair<ot::Tag, std::uint16_t>> languages;
  };
  struct LangSysTable {
    std::uint16_t required = 0xFFFF;
    std::vector<std::uint16_t> indices;
  };
  std::map<std::size_t, ScriptTable> scriptTables_;
  std::map<std::size_t, LangSysTable> langSysTables_;

  FeaturesData* target_ = nullptr;
  std::vector<FeatureTableRecord> features_;
  LookupKeyMap keys_;
  // Context lookup records left out while reading this table.
  long droppedRecords_ = 0;
  // Damaged subtables left out while reading this table, each as
  // "lookup N (what)".
  std::vector<std::string> droppedSubtables_;
  // Keys of the lookups left without subtables by that.
  std::set<int> emptiedLookups_;
  // Features whose FeatureParams were left out: of a kind without a known
  // layout, or damaged.
  long droppedParams_ = 0;
};

}  // namespace ot_bin_layout
}  // namespace ot_layout
