/*
 * Turns the directory at the front of an sfnt into records, and lays compiled tables out as a new
 * sfnt. A directory read once can be asked for tables by tag, which it slices out of the same
 * bytes. Assembly takes two passes over the tables: the first fixes their physical order, offsets
 * and checksums, the second writes the bodies behind the header and the directory. The adjustment
 * in the head table is patched in last, because it depends on the sum over the whole file.
 */
#include "web/eotsfnt.h"

#include <algorithm>
#include <limits>

#include "otcore/exception.h"
#include "otcore/reader.h"

namespace eot {

namespace {

constexpr uint32_t kChecksumTarget = 0xB1B0AFBA;
constexpr std::size_t kHeadAdjustmentOffset = 8;

// Unlisted tags share the rank just past the list, so a stable sort leaves them last and in the
// order given. In "headhhea", hhea ranks 1 and any other tag but head ranks 2.
std::size_t rankIn(std::string_view order, const ot::Tag& tag) {
  const std::size_t count = order.size() / 4;
  for (std::size_t i = 0; i < count; ++i)
    if (ot::Tag(std::string(order.substr(4 * i, 4))) == tag) return i;
  return count;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

}  // namespace

const SfntTableRecord* SfntDirectory::find(const ot::Tag& tag) const {
  for (const SfntTableRecord& r : tables)
    if (r.tag == tag) return &r;
  return nullptr;
}

std::span<const uint8_t> SfntDirectory::bytes(std::span<const uint8_t> sfnt, const ot::Tag& tag) const {
  const SfntTableRecord* r = find(tag);
  // The offset is tested first, so that the subtraction cannot wrap; adding offset and length in
  // 32 bits could.
  if (!r || r->offset > sfnt.size() || r->length > sfnt.size() - r->offset) return {};
  return sfnt.subspan(r->offset, r->length);
}

// When this returns false, out may already hold the version, the counts and some of the records.
bool getSfntDirectory(std::span<const uint8_t> sfnt, SfntDirectory& out) {
  ot::Reader in(sfnt);
  if (!in.has(12)) return false;
  out.version = in.u32();
  if (out.version != kSfntTrueType && out.version != kSfntOtto && out.version != kSfntTrue &&
      out.version != kSfntTyp1)
    return false;
  out.numTables = in.u16();
  out.searchRange = in.u16();
  out.entrySelector = in.u16();
  out.rangeShift = in.u16();
  // Covers the whole directory at once, so the loop below reads its records without a check for
  // each.
  if (!in.has(16u * out.numTables)) return false;
  out.tables.clear();
  out.tables.reserve(out.numTables);
  for (uint16_t i = 0; i < out.numTables; ++i) {
    SfntTableRecord r;
    r.tag = in.tag();
    r.checksum = in.u32();
    r.offset = in.u32();
    r.length = in.u32();
    if (!in.hasAt(r.offset, r.length)) return false;
    out.tables.push_back(r);
  }
  return true;
}

std::vector<uint8_t> assembleSfnt(std::vector<ot::CompiledTable> tables, std::string_view order, uint32_t version,
                                  std::size_t spare) {
  if (tables.size() > 0xFFFF) throw ot::Exception(ot::Exception::kWriteFailed);
  std::stable_sort(tables.begin(), tables.end(), [&](const ot::CompiledTable& a, const ot::CompiledTable& b) {
    return rankIn(order, a.tag) < rankIn(order, b.tag);
  });
  const auto numTables = uint16_t(tables.size());
  std::vector<SfntTableRecord> records(tables.size());
  // Kept in 64 bits so that passing the 32-bit limit is seen instead of wrapping. Ten tables put
  // the first body at 12 + 160 = 172.
  uint64_t position = 12 + 16u * uint64_t(numTables);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    ot::CompiledTable& t = tables[i];
    records[i].tag = t.tag;
    if (t.bytes.empty()) continue;
    // The adjustment counts as zero in the checksum of head and of the file, so it is cleared
    // before either is taken.
    if (t.tag == "head" && t.bytes.size() >= kHeadAdjustmentOffset + 4)
      std::fill_n(t.bytes.begin() + kHeadAdjustmentOffset, 4, 0);
    if (position > std::numeric_limits<uint32_t>::max()) throw ot::Exception(ot::Exception::kWriteFailed);
    records[i].offset = uint32_t(position);
    records[i].length = uint32_t(t.bytes.size());
    records[i].checksum = ot::FontFile::calcChecksum(t.bytes);
    // Rounds up to the next multiple of 4, as the padding in the second pass does: 5 bytes take 8.
    position += (uint64_t(t.bytes.size()) + 3) & ~uint64_t(3);
  }
  // Catches the end of the last table, and with it a length that did not fit the cast above.
  if (position > std::numeric_limits<uint32_t>::max()) throw ot::Exception(ot::Exception::kWriteFailed);

  std::vector<uint8_t> out;
  out.reserve(std::size_t(position) + spare);
  // The largest power of two within numTables: 10 tables give an entrySelector of 3, a searchRange
  // of 128 and a rangeShift of 160 - 128 = 32.
  uint16_t entrySelector = 0;
  while (numTables >= 2 && (1u << (entrySelector + 1)) <= numTables) ++entrySelector;
  const auto searchRange = uint16_t(16u << entrySelector);
  put32(out, version);
  put16(out, numTables);
  put16(out, searchRange);
  put16(out, entrySelector);
  put16(out, uint16_t(numTables * 16u - searchRange));
  std::vector<const SfntTableRecord*> sorted;
  for (const SfntTableRecord& r : records) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->tag < b->tag; });
  uint32_t sum = 0;
  for (const SfntTableRecord* r : sorted) {
    put32(out, r->tag.value());
    put32(out, r->checksum);
    put32(out, r->offset);
    put32(out, r->length);
    sum += r->checksum;
  }
  // Header and directory fill whole 32-bit words and each body starts on one, so the partial sums
  // add up, modulo 2^32, to the checksum of the file.
  sum += ot::FontFile::calcChecksum(out);
  // Zero can stand for no head table, because bodies start behind the header.
  std::size_t headAt = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].bytes.empty()) continue;
    if (tables[i].tag == "head" && tables[i].bytes.size() >= kHeadAdjustmentOffset + 4) headAt = out.size();
    out.insert(out.end(), tables[i].bytes.begin(), tables[i].bytes.end());
    out.resize((out.size() + 3) & ~std::size_t(3), 0);
  }
  if (headAt) {
    const uint32_t adjustment = kChecksumTarget - sum;
    for (int i = 0; i < 4; ++i) out[headAt + kHeadAdjustmentOffset + i] = uint8_t(adjustment >> (24 - 8 * i));
  }
  return out;
}

}  // namespace eot
