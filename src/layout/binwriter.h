#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/lookup.h"

namespace ot_layout {

class GlyphOrder;

namespace ot_bin_layout {

class Output;

// Writes one FeaturesData as a binary GSUB or GPOS table: scripts and
// language systems in tag order, one FeatureRecord per language system and
// feature (sorted by tag), lookups numbered in key order, extension lookups
// from the first lookup that no longer fits the 16-bit window. When an
// offset overflows anyway, the data is converted (subtables split or
// dropped) and the table written again.
class LayoutBinWriter {
public:
  struct FeatureTableRecord {
    TagsUniqueId id;
    const Feature* feature = nullptr;
  };

  virtual ~LayoutBinWriter() = default;

  // The table's bytes (in a fresh Output); false when `data` is null or the
  // table cannot be written with 16-bit offsets even after conversion.
  bool write(const FeaturesData* data, Output& out, const GlyphOrder& order);

private:
  void prepare(const FeaturesData& data);
  void writeTable(const FeaturesData& data, Output& out, const GlyphOrder& order);
  void writeScriptList(const FeaturesData& data, Output& out);
  void writeScript(const Script& script, Output& out);
  void writeLangSys(const ot::Tag& script, const Language& language, Output& out);
  void writeFeatureList(Output& out);
  void writeLookupList(const FeaturesData& data, Output& out, const GlyphOrder& order);
  void convertForOffsets(FeaturesData& data, const GlyphOrder& order);

  std::vector<FeatureTableRecord> features_;
  std::map<TagsUniqueId, std::uint16_t> featureIndices_;
  LookupIndexMap lookupIndices_;
};

}  // namespace ot_bin_layout
}  // namespace ot_layout
