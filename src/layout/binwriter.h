#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "layout/binout.h"
#include "layout/featuresdata.h"
#include "layout/lookup.h"

namespace ot_layout {

class GlyphOrder;

namespace ot_bin_layout {

// Writes one FeaturesData as a binary GSUB or GPOS table: scripts and
// language systems in tag order, one FeatureRecord per language system and
// feature (sorted by tag), lookups numbered in key order, extension lookups
// from the first lookup that no longer fits the 16-bit window. When an
// offset overflows anyway, the data is converted (subtables split or
// dropped) and the table written again. Within one try each subtable is
// written once: the fit checks and the table share its bytes.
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
  // The bytes of `subtable` under the current lookup numbering, written on
  // first use; null when it does not fit 16-bit offsets. A subtable's
  // offsets count from its own start, so the bytes go anywhere as they are.
  const Output* subtableBytes(const LookupSubtable& subtable, const GlyphOrder& order);
  // subtableBytes, or SubtableOffsetException when the subtable does not fit.
  const Output& fittingBytes(const LookupSubtable& subtable, const GlyphOrder& order);
  // Whether a write of `data` as it stands must overflow again: every
  // subtable fits on its own and no lookup is empty, so converting it for
  // the offsets would change nothing.
  bool conversionChangesNothing(const FeaturesData& data, const GlyphOrder& order);
  // Gives the subtables of `to`, an unchanged copy of `from` under the same
  // numbering, the bytes written for their originals.
  void shareWritten(const FeaturesData& from, const FeaturesData& to);
  // Drops the bytes of the subtables of `data` before it goes.
  void forgetWritten(const FeaturesData& data);

  std::vector<FeatureTableRecord> features_;
  std::map<TagsUniqueId, std::uint16_t> featureIndices_;
  LookupIndexMap lookupIndices_;
  // Written subtables by address (null: too large). Emptied whenever the
  // numbering changes; a subtable's entry goes before the subtable does,
  // so that an address is never taken for a later subtable's.
  std::unordered_map<const LookupSubtable*, std::shared_ptr<const Output>> written_;
};

}  // namespace ot_bin_layout
}  // namespace ot_layout
