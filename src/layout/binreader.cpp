#include "layout/binreader.h"

#include <algorithm>

#include "layout/featuresdata.h"
#include "opentype/core/exception.h"
#include "opentype/core/limits.h"

namespace ot_layout::ot_bin_layout {

bool LayoutBinParser::parse(FeaturesData* target, const ot::Reader& table, int kind, const GlyphOrder& order) {
  target_ = target;
  if (!accept()) return false;
  features_.clear();
  keys_.clear();
  ot::Reader header = table.at(4);
  const std::uint16_t scriptList = header.u16(), featureList = header.u16(), lookupList = header.u16();
  // A null list offset is a list without entries (fonts of a script whose
  // layout is still empty have one).
  if (lookupList) readLookups(table, lookupList, kind, order);
  if (featureList) readFeatures(table, featureList);
  if (scriptList) readScripts(table, scriptList);
  return true;
}

void LayoutBinParser::readLookups(const ot::Reader& table, std::size_t listOffset, int kind, const GlyphOrder& order) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  list.need(2u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Lookup* lookup = target_->lookups.newLookup();
    lookup->tableKind = kind;
    keys_[i] = lookup->key;
  }
  for (std::uint16_t j = 0; j < count; ++j) {
    const std::size_t lookupStart = listOffset + list.u16();
    auto found = target_->lookups.lookups.find(keys_[j]);
    if (found == target_->lookups.lookups.end()) continue;
    Lookup& lookup = found->second;
    ot::Reader in = table.at(lookupStart);
    lookup.type = internalLookupType(in.u16(), kind);
    if (lookup.type == 0) throw ot::Exception(ot::Exception::kBadSubtableFormat);
    lookup.flags = in.u16();
    const std::uint16_t subtables = in.u16();
    in.need(2u * subtables);
    if (lookup.flags & Lookup::kUseMarkFilteringSet) lookup.markFilteringSet = table.u16At(in.pos() + 2u * subtables);
    const bool extension = lookup.type == kGposExtension || lookup.type == kGsubExtension;
    for (std::uint16_t k = 0; k < subtables; ++k) {
      std::size_t offset = lookupStart + in.u16();
      if (extension) {
        ot::Reader ext = table.at(offset);
        if (ext.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
        lookup.type = internalLookupType(ext.u16(), kind);
        static_assert(ot::kMaxExtensionDepth == 1, "extensions are followed once");
        if (lookup.type == kGposExtension || lookup.type == kGsubExtension) lookup.type = 0;
        offset += ext.u32();
      }
      auto subtable = lookup.createSubtable();
      if (!subtable) {
        ++lookup.unsupportedSubtables;
        continue;
      }
      // Each subtable sees only the bytes from its start on.
      subtable->readBinary(table.sub(offset), 0, keys_, order);
      lookup.addSubtable(std::move(subtable));
    }
  }
}

void LayoutBinParser::readFeatures(const ot::Reader& table, std::size_t listOffset) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  list.need(6u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    FeatureTableRecord record;
    record.tag = list.tag();
    if (record.tag == "    ") record.tag = ot::Tag("REQD");
    ot::Reader feature = table.at(listOffset + list.u16());
    feature.u16();  // FeatureParams
    const std::uint16_t n = feature.u16();
    feature.need(2u * n);
    record.lookupIndices.resize(n);
    for (auto& index : record.lookupIndices) index = feature.u16();
    features_.push_back(std::move(record));
  }
}

void LayoutBinParser::readScripts(const ot::Reader& table, std::size_t listOffset) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  list.need(6u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Script* script = target_->scripts.createNew(list.tag());
    const std::size_t scriptStart = listOffset + list.u16();
    ot::Reader in = table.at(scriptStart);
    if (const std::uint16_t defaultOffset = in.u16()) {
      Language* language = nullptr;
      for (auto& [tag, candidate] : script->languages)
        if (tag == ot::Tag("dflt") || tag == ot::Tag("DFLT")) {
          language = &candidate;
          break;
        }
      if (!language) language = script->languages.createNew(ot::Tag("DFLT"));
      readLangSys(table, scriptStart + defaultOffset, *language);
    }
    const std::uint16_t languages = in.u16();
    in.need(6u * languages);
    for (std::uint16_t k = 0; k < languages; ++k) {
      Language* language = script->languages.createNew(in.tag());
      readLangSys(table, scriptStart + in.u16(), *language);
    }
  }
}

void LayoutBinParser::readLangSys(const ot::Reader& table, std::size_t offset, Language& language) {
  ot::Reader in = table.at(offset);
  in.u16();  // LookupOrder
  const std::uint16_t required = in.u16();
  language.requiredFeature = ot::Tag();
  const std::uint16_t count = in.u16();
  in.need(2u * count);
  std::vector<std::uint16_t> indices(count);
  for (auto& index : indices) index = in.u16();
  auto addRecord = [&](const FeatureTableRecord& record) {
    Feature* feature = language.features.createNew(record.tag);
    for (std::uint16_t x : record.lookupIndices) {
      auto key = keys_.find(x);
      if (key == keys_.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
      feature->lookups.push_back(key->second);
    }
  };
  if (required != 0xFFFF && required < features_.size()) {
    language.requiredFeature = features_[required].tag;
    // A required feature that FeatureIndex does not list is kept as a
    // feature of the language too, so that it is written back.
    if (std::find(indices.begin(), indices.end(), required) == indices.end()) addRecord(features_[required]);
  }
  for (std::uint16_t index : indices)
    if (index < features_.size()) addRecord(features_[index]);
}

}  // namespace ot_layout::ot_bin_layout
