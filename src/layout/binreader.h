#pragma once

#include <cstdint>
#include <vector>

#include "layout/lookup.h"
#include "opentype/core/reader.h"
#include "opentype/core/tag.h"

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
  };

  virtual ~LayoutBinParser() = default;

  // Adds what the table holds to `target`; false without a target. Damage
  // raises ot::Exception (2 outside the table, 21 a lookup index beyond the
  // list, 26 an unknown lookup type or extension format).
  bool parse(FeaturesData* target, const ot::Reader& table, int kind, const GlyphOrder& order);

protected:
  virtual bool accept() const { return target_ != nullptr; }

private:
  void readLookups(const ot::Reader& table, std::size_t listOffset, int kind, const GlyphOrder& order);
  void readFeatures(const ot::Reader& table, std::size_t listOffset);
  void readScripts(const ot::Reader& table, std::size_t listOffset);
  void readLangSys(const ot::Reader& table, std::size_t offset, Language& language);

  FeaturesData* target_ = nullptr;
  std::vector<FeatureTableRecord> features_;
  LookupKeyMap keys_;
  // Context lookup records left out while reading this table.
  long droppedRecords_ = 0;
};

}  // namespace ot_bin_layout
}  // namespace ot_layout
