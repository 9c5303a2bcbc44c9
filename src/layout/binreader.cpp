#include "layout/binreader.h"

#include <algorithm>

#include "layout/context.h"
#include "layout/featuresdata.h"
#include "layout/glyphorder.h"
#include "layout/readbudget.h"
#include "layout/valuerecord.h"
#include "model/loggednames.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"

namespace ot_layout::ot_bin_layout {

namespace {

// What a language and a feature of it cost against the read budget, in
// entries (a glyph id or a pair is one): each is a node of an ordered map.
constexpr std::size_t kLanguageEntries = 8;
constexpr std::size_t kFeatureEntries = 8;

bool digitsFrom(const std::string& tag, std::size_t from, int low, int high) {
  if (tag.size() != 4) return false;
  for (std::size_t i = from; i < 4; ++i)
    if (tag[i] < '0' || tag[i] > '9') return false;
  const int value = std::stoi(tag.substr(from));
  return value >= low && value <= high;
}

// A 'size' FeatureParams that says something coherent: a design size, and
// either no subfamily at all or a range holding the design size with a
// font-specific name ID.
bool usableSize(const ot::Reader& table, std::size_t at) {
  if (!table.hasAt(at, 10)) return false;
  ot::Reader in = table.at(at);
  const std::uint16_t design = in.u16(), subfamily = in.u16(), name = in.u16(), low = in.u16(), high = in.u16();
  if (design == 0) return false;
  if (subfamily == 0 && name == 0 && low == 0 && high == 0) return true;
  return design >= low && design <= high && name >= 256 && name <= 32767;
}

}  // namespace

std::string LayoutBinParser::featureParams(const ot::Reader& table, const ot::Tag& tag, std::size_t feature,
                                           std::size_t list, std::uint16_t offset) {
  const std::string text = tag.str();
  auto bytesAt = [&](std::size_t at, std::size_t length) {
    if (!table.hasAt(at, length)) return std::string();
    const auto span = table.sub(at, length).bytes();
    return std::string(span.begin(), span.end());
  };
  if (text == "size") {
    // Fonts made by early tools count the offset from the FeatureList.
    if (usableSize(table, feature + offset)) return bytesAt(feature + offset, 10);
    if (usableSize(table, list + offset)) return bytesAt(list + offset, 10);
    return {};
  }
  if (text.starts_with("ss") && digitsFrom(text, 2, 1, 20)) return bytesAt(feature + offset, 4);
  if (text.starts_with("cv") && digitsFrom(text, 2, 1, 99)) {
    // Format, four name IDs and a parameter count, then 24-bit characters.
    if (!table.hasAt(feature + offset, 14)) return {};
    const std::size_t characters = table.u16At(feature + offset + 12);
    return bytesAt(feature + offset, 14 + 3 * characters);
  }
  return {};
}

bool LayoutBinParser::parse(FeaturesData* target, const ot::Reader& table, int kind, const GlyphOrder& order) {
  target_ = target;
  if (!accept()) return false;
  features_.clear();
  keys_.clear();
  ot::Reader header = table.at(4);
  const std::uint16_t scriptList = header.u16(), featureList = header.u16(), lookupList = header.u16();
  droppedRecords_ = 0;
  droppedParams_ = 0;
  droppedSubtables_.clear();
  emptiedLookups_.clear();
  // A null list offset is a list without entries (fonts of a script whose
  // layout is still empty have one).
  if (lookupList) readLookups(table, lookupList, kind, order);
  if (featureList) readFeatures(table, featureList, order);
  if (scriptList) readScripts(table, scriptList);
  // A lookup whose every subtable was damaged does nothing: it goes with
  // the features' and rules' calls of it.
  if (!emptiedLookups_.empty()) {
    target_->remove(TagsUniqueId{}, &emptiedLookups_);
    target_->eraseLookups(emptiedLookups_);
  }
  target_->droppedOnReading += droppedRecords_ + static_cast<long>(droppedSubtables_.size());
  const std::string tableName = kind == kGsub ? "GSUB" : "GPOS";
  if (droppedRecords_ > 0)
    logLine("Layout: " + tableName + ": " + std::to_string(droppedRecords_) +
            " lookup call(s) of contextual rules point past their rule's input glyphs and are left out");
  if (!droppedSubtables_.empty()) {
    // One line for the table, naming the first few.
    ku::LoggedNames named(3);
    for (const std::string& subtable : droppedSubtables_) named.add(subtable);
    logLine("Layout: " + tableName + ": " + std::to_string(droppedSubtables_.size()) +
            " damaged subtable(s) left out: " + named.text());
  }
  if (droppedParams_ > 0)
    logLine(std::string("Layout: ") + (kind == kGsub ? "GSUB" : "GPOS") + ": the FeatureParams of " +
            std::to_string(droppedParams_) + " feature(s) are left out: damaged, or of a kind without a known layout");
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
      try {
        subtable->readBinary(table.sub(offset), 0, keys_, order);
      } catch (const DamagedSubtable& damage) {
        droppedSubtables_.push_back("lookup " + std::to_string(j) + " (" + damage.detail + ")");
        if (lookup.subtables.empty()) emptiedLookups_.insert(keys_[j]);
        continue;
      }
      if (const auto* context = dynamic_cast<const LsChainedContext*>(subtable.get()))
        droppedRecords_ += context->droppedRecords;
      lookup.addSubtable(std::move(subtable));
      emptiedLookups_.erase(keys_[j]);
    }
  }
}

void LayoutBinParser::readFeatures(const ot::Reader& table, std::size_t listOffset, const GlyphOrder& order) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  list.need(6u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    FeatureTableRecord record;
    record.tag = list.tag();
    if (record.tag == "    ") record.tag = ot::Tag("REQD");
    const std::size_t featureStart = listOffset + list.u16();
    ot::Reader feature = table.at(featureStart);
    const std::uint16_t params = feature.u16();
    const std::uint16_t n = feature.u16();
    feature.need(2u * n);
    if (params) {
      record.params = featureParams(table, record.tag, featureStart, listOffset, params);
      if (record.params.empty()) ++droppedParams_;
      // Sanitizers refuse params that start inside the feature table or
      // past the end of the layout table, whatever the feature: the model
      // takes the feature without them, a copy of the table cannot keep it.
      if (params < 4u + 2u * n || featureStart + params >= table.size()) order.noteUnorderedRanges();
    }
    record.lookupIndices.resize(n);
    for (auto& index : record.lookupIndices) index = feature.u16();
    features_.push_back(std::move(record));
  }
}

void LayoutBinParser::readScripts(const ot::Reader& table, std::size_t listOffset) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  list.need(6u * count);
  scriptTables_.clear();
  langSysTables_.clear();
  for (std::uint16_t i = 0; i < count; ++i) {
    Script* script = target_->scripts.createNew(list.tag());
    const std::size_t scriptStart = listOffset + list.u16();
    auto [found, fresh] = scriptTables_.try_emplace(scriptStart);
    ScriptTable& read = found->second;
    if (fresh) {
      ot::Reader in = table.at(scriptStart);
      read.defaultOffset = in.u16();
      const std::uint16_t languages = in.u16();
      in.need(6u * languages);
      read.languages.reserve(languages);
      for (std::uint16_t k = 0; k < languages; ++k) {
        const ot::Tag tag = in.tag();
        read.languages.emplace_back(tag, in.u16());
      }
    }
    if (read.defaultOffset) {
      Language* language = nullptr;
      for (auto& [tag, candidate] : script->languages)
        if (tag == ot::Tag("dflt") || tag == ot::Tag("DFLT")) {
          language = &candidate;
          break;
        }
      if (!language) language = script->languages.createNew(ot::Tag("DFLT"));
      readLangSys(table, scriptStart + read.defaultOffset, *language);
    }
    for (const auto& [tag, offset] : read.languages)
      readLangSys(table, scriptStart + offset, *script->languages.createNew(tag));
  }
}

void LayoutBinParser::readLangSys(const ot::Reader& table, std::size_t offset, Language& language) {
  auto [found, fresh] = langSysTables_.try_emplace(offset);
  LangSysTable& read = found->second;
  if (fresh) {
    ot::Reader in = table.at(offset);
    in.u16();  // LookupOrder
    read.required = in.u16();
    const std::uint16_t count = in.u16();
    in.need(2u * count);
    read.indices.resize(count);
    for (auto& index : read.indices) index = in.u16();
  }
  const std::vector<std::uint16_t>& indices = read.indices;
  const std::uint16_t required = read.required;
  language.requiredFeature = ot::Tag();
  // Each language holds its own copy of what a shared table lists: the
  // copies are charged, as a few bytes of records pointing at one table
  // may stand for millions of them.
  std::size_t cost = kLanguageEntries;
  auto charge = [&](std::uint16_t index) {
    if (index < features_.size()) cost += kFeatureEntries + features_[index].lookupIndices.size();
  };
  if (required != 0xFFFF) charge(required);
  for (std::uint16_t index : indices) charge(index);
  ReadBudget::charge(cost);
  auto addRecord = [&](const FeatureTableRecord& record) {
    Feature* feature = language.features.createNew(record.tag);
    if (feature->params.empty()) feature->params = record.params;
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
