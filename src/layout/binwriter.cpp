/*
 * Turns a FeaturesData into table bytes in up to three attempts: the data as it stands, a
 * converted copy, and a copy whose contextual rules are merged back into their stored forms. A
 * SubtableOffsetException moves from one attempt to the next; other exceptions leave the call. The
 * numbering of features and lookups must be prepared for exactly the data about to be written,
 * because the list writers look up indices and follow pointers set up there. Finished subtable
 * bytes are shared between attempts by subtable address, so copying or freeing a subtable has to
 * go hand in hand with the cache.
 */
#include "layout/binwriter.h"

#include <algorithm>
#include <memory>

#include "layout/binout.h"
#include "layout/context.h"
#include "model/programlog.h"
#include "otcore/exception.h"

namespace ot_layout::ot_bin_layout {

namespace {

bool isDefaultLanguage(const ot::Tag& tag) { return tag == ot::Tag("dflt") || tag == ot::Tag("DFLT"); }

// The language written as a script's DefaultLangSys: "DFLT" before "dflt".
const Language* defaultLanguage(const Script& script) {
  for (const auto& [tag, language] : script.languages)
    if (isDefaultLanguage(tag)) return &language;
  return nullptr;
}

// Bytes the LookupList would need if every lookup were an extension lookup:
// its offset, a 6-byte Lookup header and per subtable a 2-byte offset and
// an 8-byte Extension subtable.
long long extensionOverhead(const FeaturesData& data) {
  // A lookup with three subtables and a mark filtering set counts 2 + 6 + 30 + 2 = 40 bytes.
  long long bytes = 0;
  for (const auto& [key, lookup] : data.lookups.lookups)
    bytes += 2 + 6 + 10 * static_cast<long long>(lookup.subtables.size()) + (lookup.flags & Lookup::kUseMarkFilteringSet ? 2 : 0);
  return bytes;
}

// Whether a one-rule contextual subtable (written as format 3) fits 16-bit
// offsets by its counts alone: the bytes it can take at most, each coverage
// counted whole (a coverage is never longer than its glyph list) and none
// shared, stay inside the window, and every lookup it calls is numbered, so
// that writing it can raise nothing. Such a subtable need not be written to
// know it fits; its glyph sets are not sorted for it.
bool fitsByItsCounts(const LookupSubtable& subtable, const LookupIndexMap& indices) {
  // Other subtable types, fixed write formats and rule counts other than one are not judged here;
  // false only sends the caller on to a real write.
  const auto* context = dynamic_cast<const LsChainedContext*>(&subtable);
  if (!context || context->writeFormat != 0 || context->rules.size() != 1) return false;
  const Context& rule = context->rules.front();
  // The 10 bytes are the format and four counts, and each lookup record takes 4. One record and
  // three sets of 10 glyphs give 14 + 3 * (2 + 4 + 20) = 92 bytes.
  std::size_t bytes = 10 + 4 * rule.lookupRecords.size();
  for (const SubstLookupRecord& record : rule.lookupRecords)
    if (!indices.count(record.lookupKey)) return false;
  for (const auto* sets : {&rule.backtrack, &rule.input, &rule.lookahead})
    for (const Coverage& set : *sets) {
      bytes += 2 + 4 + 2 * set.glyphs.size();
      if (bytes > kMaxOffset16) return false;
    }
  return true;
}

}  // namespace

bool LayoutBinWriter::write(const FeaturesData* data, Output& out, const GlyphOrder& order) {
  if (!data) return false;
  // Addresses left from an earlier call may now belong to different subtables, so nothing is
  // carried over.
  written_.clear();
  prepare(*data);
  // Each attempt writes into its own Output, and `out` is appended to only after a whole table
  // succeeds, so an overflow halfway leaves no partial bytes there.
  Output first;
  try {
    writeTable(*data, first, order);
    out.append(first);
    return true;
  } catch (const SubtableOffsetException&) {
  }
  // Second attempt, on a converted copy and into fresh bytes; skipped when
  // the conversion would leave the data as it is, since the same data
  // overflows the same way.
  if (!conversionChangesNothing(*data, order)) {
    FeaturesData copy(*data);
    // The copy's subtables have addresses of their own; without this step each one would be
    // written again just to learn whether it fits.
    shareWritten(*data, copy);
    Output second;
    try {
      convertForOffsets(copy, order);
      // Conversion may have removed lookups or features, so both are numbered anew. This also
      // points features_ at the copy, where it still pointed into *data.
      prepare(copy);
      writeTable(copy, second, order);
      out.append(second);
      return true;
    } catch (const SubtableOffsetException&) {
    }
    // The copy is destroyed at the end of this block, and `joined` may then get subtables at the
    // same addresses.
    forgetWritten(copy);
  }
  // Last, contextual rules go back to the glyph or class form they were
  // stored in: one subtable per rule can be too many for the offsets.
  prepare(*data);
  FeaturesData joined(*data);
  shareWritten(*data, joined);
  bool any = false;
  for (auto& [key, lookup] : joined.lookups.lookups) {
    // These pointers may dangle after the merge; they are only compared and used as keys, never
    // followed.
    std::vector<const LookupSubtable*> before;
    for (const auto& subtable : lookup.subtables) before.push_back(subtable.get());
    if (!mergeStoredForms(lookup, order)) continue;
    any = true;
    // The rules joined into one subtable were freed with their pieces.
    for (const LookupSubtable* gone : before)
      if (std::none_of(lookup.subtables.begin(), lookup.subtables.end(),
                       [&](const auto& kept) { return kept.get() == gone; }))
        written_.erase(gone);
  }
  // With nothing merged, a third attempt would start from the same data as the second.
  if (!any) return false;
  Output third;
  try {
    // convertForOffsets writes subtables under the current numbering, so it needs one prepare
    // before it, and another after it for what it removed.
    prepare(joined);
    convertForOffsets(joined, order);
    prepare(joined);
    writeTable(joined, third, order);
  } catch (const SubtableOffsetException&) {
    return false;
  }
  out.append(third);
  return true;
}

// Subtables are paired by lookup key and position, so this must run before either side is changed.
// Null entries are passed on too, which saves a second try at a subtable known to be too large.
void LayoutBinWriter::shareWritten(const FeaturesData& from, const FeaturesData& to) {
  for (const auto& [key, lookup] : from.lookups.lookups) {
    auto copy = to.lookups.lookups.find(key);
    if (copy == to.lookups.lookups.end()) continue;
    const auto& subtables = copy->second.subtables;
    for (std::size_t k = 0; k < lookup.subtables.size() && k < subtables.size(); ++k) {
      auto found = written_.find(lookup.subtables[k].get());
      // The insertion may rehash and invalidate `found`, but not the reference to its value, and
      // `found` is not used afterwards.
      if (found != written_.end()) written_[subtables[k].get()] = found->second;
    }
  }
}

void LayoutBinWriter::forgetWritten(const FeaturesData& data) {
  for (const auto& [key, lookup] : data.lookups.lookups)
    for (const auto& subtable : lookup.subtables) written_.erase(subtable.get());
}

const Output* LayoutBinWriter::subtableBytes(const LookupSubtable& subtable, const GlyphOrder& order) {
  // The new entry starts out null, which already means too large; only a successful write replaces
  // it.
  auto [it, added] = written_.try_emplace(&subtable);
  if (!added) return it->second.get();
  auto bytes = std::make_shared<Output>();
  try {
    subtable.writeBinary(*bytes, lookupIndices_, order, 0);
  } catch (const SubtableOffsetException&) {
    return nullptr;  // remembered as too large
  } catch (...) {
    // Any other failure says nothing about size, so the null entry must not stay behind as a
    // verdict.
    written_.erase(it);
    throw;
  }
  it->second = std::move(bytes);
  return it->second.get();
}

const Output& LayoutBinWriter::fittingBytes(const LookupSubtable& subtable, const GlyphOrder& order) {
  const Output* bytes = subtableBytes(subtable, order);
  if (!bytes) throw SubtableOffsetException(1);
  return *bytes;
}

bool LayoutBinWriter::conversionChangesNothing(const FeaturesData& data, const GlyphOrder& order) {
  for (const auto& [key, lookup] : data.lookups.lookups) {
    // An empty lookup would be removed by convertForOffsets, so for it the conversion does change
    // something.
    if (lookup.subtables.empty()) return false;
    for (const auto& subtable : lookup.subtables)
      if (!fitsByItsCounts(*subtable, lookupIndices_) && !subtableBytes(*subtable, order)) return false;
  }
  return true;
}

void LayoutBinWriter::prepare(const FeaturesData& data) {
  // The records hold pointers into `data`, which must stay alive and unchanged until the writing
  // is done.
  features_.clear();
  featureIndices_.clear();
  for (const auto& [scriptTag, script] : data.scripts)
    for (const auto& [languageTag, language] : script.languages)
      for (const auto& [featureTag, feature] : language.features)
        features_.push_back({TagsUniqueId{scriptTag, languageTag, featureTag}, &feature});
  // Equal tags keep their script and language order. Scripts cyrl and latn with kern and liga each
  // are numbered kern/cyrl 0, kern/latn 1, liga/cyrl 2, liga/latn 3.
  std::stable_sort(features_.begin(), features_.end(),
                   [](const FeatureTableRecord& a, const FeatureTableRecord& b) { return a.id.feature < b.id.feature; });
  for (std::size_t i = 0; i < features_.size(); ++i) featureIndices_[features_[i].id] = checked16(i);
  LookupIndexMap indices;
  std::uint16_t index = 0;
  // Keys may have gaps while indices are dense: keys 3, 7 and 20 become 0, 1 and 2.
  for (const auto& [key, lookup] : data.lookups.lookups) {
    indices[key] = index;
    index = checked16(std::size_t(index) + 1);
  }
  // Subtables written under another numbering may call other lookups.
  if (indices != lookupIndices_) written_.clear();
  lookupIndices_ = std::move(indices);
}

void LayoutBinWriter::writeTable(const FeaturesData& data, Output& out, const GlyphOrder& order) {
  const std::size_t start = out.pos();
  out.u32(0x00010000);
  // The ScriptList follows the header directly: 4 bytes of version and three 2-byte offsets. The
  // other two offsets stay zero until their lists begin.
  out.u16(10);
  out.u16(0);
  out.u16(0);
  writeScriptList(data, out);
  writeOffset(out, start, start + 6);
  writeFeatureList(out);
  writeOffset(out, start, start + 8);
  writeLookupList(data, out, order);
}

void LayoutBinWriter::writeScriptList(const FeaturesData& data, Output& out) {
  const std::size_t list = out.pos();
  out.u16(checked16(data.scripts.size()));
  for (std::size_t i = 0; i < data.scripts.size(); ++i) {
    out.u32(0);
    out.u16(0);
  }
  std::size_t i = 0;
  for (const auto& [tag, script] : data.scripts) {
    // The tag and offset go into the reserved 6-byte record just before the script's bytes are
    // written, as the offset is taken from the current end. The third record lies at list + 14.
    writeTagOffset(out, tag, list, list + 2 + 6 * i++);
    writeScript(script, out);
  }
}

void LayoutBinWriter::writeScript(const Script& script, Output& out) {
  const std::size_t start = out.pos();
  std::vector<const Language*> records;
  for (const auto& [tag, language] : script.languages)
    if (!isDefaultLanguage(tag)) records.push_back(&language);
  const Language* fallback = defaultLanguage(script);
  // The default LangSys comes right after the records, so its offset is known in advance: with two
  // records, 4 + 12 = 16. Zero stands for no default.
  out.u16(fallback ? checked16(4 + 6 * records.size()) : 0);
  out.u16(checked16(records.size()));
  for (std::size_t k = 0; k < records.size(); ++k) {
    out.u32(0);
    out.u16(0);
  }
  // This has to come before the other languages, since the offset written above counts on it.
  if (fallback) writeLangSys(script.tag, *fallback, out);
  for (std::size_t k = 0; k < records.size(); ++k) {
    writeTagOffset(out, records[k]->tag, start, start + 4 + 6 * k);
    writeLangSys(script.tag, *records[k], out);
  }
}

void LayoutBinWriter::writeLangSys(const ot::Tag& script, const Language& language, Output& out) {
  out.u16(0);
  // 0xFFFF means no required feature, and it also stays when the required tag has no indexed
  // feature in this language.
  std::uint16_t required = 0xFFFF;
  if (language.requiredFeature != ot::Tag()) {
    auto found = featureIndices_.find({script, language.tag, language.requiredFeature});
    if (found != featureIndices_.end()) required = found->second;
  }
  out.u16(required);
  out.u16(checked16(language.features.size()));
  for (const auto& [tag, feature] : language.features) {
    // prepare indexed the features under the map keys, while this looks them up by the tag fields
    // of script and language, so the two must agree.
    auto found = featureIndices_.find({script, language.tag, tag});
    if (found == featureIndices_.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
    out.u16(found->second);
  }
}

void LayoutBinWriter::writeFeatureList(Output& out) {
  const std::size_t list = out.pos();
  out.u16(checked16(features_.size()));
  for (std::size_t i = 0; i < features_.size(); ++i) {
    out.u32(0);
    out.u16(0);
  }
  for (std::size_t i = 0; i < features_.size(); ++i) {
    writeTagOffset(out, features_[i].id.feature, list, list + 2 + 6 * i);
    const Feature& feature = *features_[i].feature;
    const std::size_t start = out.pos();
    out.u16(0);
    out.u16(checked16(feature.lookups.size()));
    for (int key : feature.lookups) {
      auto found = lookupIndices_.find(key);
      if (found == lookupIndices_.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
      out.u16(found->second);
    }
    // The parameters follow the lookup indices, at 4 + 2 * 3 = 10 from the feature's start for
    // three lookups. Without parameters the offset stays zero.
    if (!feature.params.empty()) {
      writeOffset(out, start, start);
      out.raw(feature.params);
    }
  }
}

void LayoutBinWriter::writeLookupList(const FeaturesData& data, Output& out, const GlyphOrder& order) {
  struct LookupTable {
    const Lookup* lookup = nullptr;
    std::vector<std::size_t> offsets;
    Output bytes;
    bool extension = false;
  };
  // Room left in the LookupList's 64K window if every lookup were an
  // extension lookup; signed, so that a huge table cannot wrap it.
  const long long budget = std::max(0LL, 0xFFFDLL - extensionOverhead(data));
  std::vector<LookupTable> tables;
  tables.reserve(data.lookups.lookups.size());
  long long total = 0;
  bool normal = true;
  for (const auto& [key, lookup] : data.lookups.lookups) {
    LookupTable table;
    table.lookup = &lookup;
    if (normal) {
      for (const auto& subtable : lookup.subtables) {
        table.offsets.push_back(table.bytes.pos());
        table.bytes.append(fittingBytes(*subtable, order));
      }
      total += static_cast<long long>(table.bytes.pos());
      // The lookup that goes over the budget becomes an extension lookup itself, as do all after
      // it, however small. Its gathered bytes are dropped here, but the cache still holds them for
      // the last loop.
      if (total > budget) {
        normal = false;
        table = LookupTable{};
        table.lookup = &lookup;
      }
    }
    if (!normal) {
      table.extension = true;
      table.offsets.assign(lookup.subtables.size(), 0);
    }
    tables.push_back(std::move(table));
  }

  const std::size_t list = out.pos();
  out.u16(checked16(tables.size()));
  for (std::size_t i = 0; i < tables.size(); ++i) out.u16(0);
  std::vector<std::size_t> headers(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const LookupTable& table = tables[i];
    const Lookup& lookup = *table.lookup;
    writeOffset(out, list, list + 2 + 2 * i);
    headers[i] = out.pos();
    const std::uint16_t type = openTypeLookupType(lookup.type, lookup.tableKind);
    const std::size_t n = lookup.subtables.size();
    out.u16(table.extension ? (lookup.tableKind == kGsub ? 7 : 9) : type);
    out.u16(lookup.flags);
    out.u16(checked16(n));
    for (std::size_t k = 0; k < n; ++k) out.u16(0);
    if (lookup.flags & Lookup::kUseMarkFilteringSet) out.u16(lookup.markFilteringSet);
    // The Extension subtables sit right behind their Lookup header, within reach of its 16-bit
    // offsets; the real type is kept in them, as the header carries only 7 or 9.
    if (table.extension)
      for (std::size_t k = 0; k < n; ++k) {
        out.u16(1);
        out.u16(type);
        out.u32(0);
      }
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const LookupTable& table = tables[i];
    if (table.extension) continue;
    const std::size_t base = out.pos();
    for (std::size_t k = 0; k < table.offsets.size(); ++k) {
      // Offsets within the lookup's bytes are turned into offsets from its header: a header at 50,
      // bytes starting at 400 and a subtable 60 into them give 410.
      const std::size_t offset = table.offsets[k] + (base - headers[i]);
      if (offset > kMaxOffset16) throw SubtableOffsetException(1);
      out.patch16(headers[i] + 6 + 2 * k, static_cast<std::uint16_t>(offset));
    }
    out.append(table.bytes);
  }
  // Extension data goes last because it is reached by 32-bit offsets and may lie beyond the 64K
  // window.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const LookupTable& table = tables[i];
    if (!table.extension) continue;
    const Lookup& lookup = *table.lookup;
    const std::size_t n = lookup.subtables.size();
    // This must match the header layout written above: two subtables and a mark filtering set put
    // the first Extension subtable 6 + 4 + 2 = 12 bytes after the header, the second at 20.
    const std::size_t extensions = headers[i] + 6 + 2 * n + (lookup.flags & Lookup::kUseMarkFilteringSet ? 2 : 0);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t extension = extensions + 8 * k;
      out.patch16(headers[i] + 6 + 2 * k, checked16(extension - headers[i]));
      out.patch32(extension + 4, static_cast<std::uint32_t>(out.pos() - extension));
      // An extension lifts only the limit on distance; a subtable whose own inner offsets overflow
      // still throws here.
      out.append(fittingBytes(*lookup.subtables[k], order));
    }
  }
}

// Keeps subtables that fit, replaces others by the pieces rewriteWriting yields, and leaves out
// those it cannot rewrite. The pieces are not checked here; one that is too large shows up when
// the table is written. Callers must run prepare afterwards.
void LayoutBinWriter::convertForOffsets(FeaturesData& data, const GlyphOrder& order) {
  std::set<int> emptied;
  for (auto& [key, lookup] : data.lookups.lookups) {
    std::vector<std::unique_ptr<LookupSubtable>> kept;
    for (auto& subtable : lookup.subtables) {
      if (subtableBytes(*subtable, order)) {
        kept.push_back(std::move(subtable));
        continue;
      }
      // This subtable goes once the lookup is done; a later one may take
      // its address.
      written_.erase(subtable.get());
      std::vector<std::unique_ptr<LookupSubtable>> pieces;
      if (subtable->rewriteWriting(pieces, lookupIndices_, order)) {
        for (auto& piece : pieces) kept.push_back(std::move(piece));
        continue;
      }
      logLine(std::string("OpenType export: a ") + (lookup.tableKind == kGsub ? "GSUB" : "GPOS") + " subtable of lookup type " +
              std::to_string(openTypeLookupType(lookup.type, lookup.tableKind)) +
              " is too large for 16-bit offsets and is left out");
    }
    // The assignment frees the replaced and left-out subtables, whose cache entries are gone by
    // now.
    lookup.subtables = std::move(kept);
    if (lookup.subtables.empty()) emptied.insert(key);
  }
  if (emptied.empty()) return;
  // Erasing lookups frees subtables and drops calls from the rules left.
  written_.clear();
  data.remove(TagsUniqueId{}, &emptied);
  data.eraseLookups(emptied);
}

}  // namespace ot_layout::ot_bin_layout
