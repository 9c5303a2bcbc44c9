// GPOS lookup type 1, single adjustment: formats 1 (one value for all) and
// 2 (a value per glyph).
#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/positioning.h"
#include "otcore/exception.h"

namespace ot_layout {

// Size of a value record of a ValueFormat.
std::size_t valueRecordSize(std::uint16_t format) {
  // Each set bit of the format stands for one 16-bit field, so 0x0005 gives 4 bytes and a format
  // of 0 gives an empty record.
  std::size_t size = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (format & (1u << bit)) size += 2;
  return size;
}

// Appends to coverage and values instead of replacing them, so both may already hold entries from
// an earlier call.
void LpSingle::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                          const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  const std::uint16_t coverageOffset = in.u16();
  if (format != 1 && format != 2) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const std::uint16_t valueFormat = in.u16();
  checkValueFormat(valueFormat);
  // Remembered so that format 1 repeats its value only for the glyphs this call adds: growing from
  // 3 to 5 glyphs appends two copies.
  const std::size_t first = coverage.size();
  coverage.readBinary(table, offset + coverageOffset, order);
  const std::size_t size = valueRecordSize(valueFormat);
  if (format == 1) {
    GPosValue value;
    value.readBinary(table, in.pos(), offset, valueFormat);
    values.resize(values.size() + (coverage.size() - first), value);
  } else {
    const std::uint16_t count = in.u16();
    // Checks the whole record array up front, before any entry is appended for it.
    in.need(size * count);
    for (std::uint16_t i = 0; i < count; ++i) {
      values.emplace_back();
      // The reader itself does not move in this loop. The record position is computed from the
      // index, so with 4-byte records the third starts 8 bytes in.
      values.back().readBinary(table, in.pos() + size * i, offset, valueFormat);
    }
  }
}

void LpSingle::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                           int format) const {
  const std::size_t n = std::min(values.size(), coverage.size());
  const SortedGlyphs sorted =
      sortGlyphs(std::vector<std::uint32_t>(coverage.glyphs.begin(), coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(n)), order);
  // A requested format 2 always gets per-glyph values. The emptiness test also protects the later
  // reads of positions[0]. Asking for format 1 is no guarantee, since differing values still fall
  // through to format 2.
  bool same = format != 2 && !sorted.positions.empty();
  for (std::size_t j = 1; same && j < sorted.positions.size(); ++j)
    same = values[sorted.positions[j]] == values[sorted.positions[0]];
  const std::size_t start = out.pos();
  out.u16(same ? 1 : 2);
  // Placeholder for the coverage offset, filled in once the coverage position is known.
  out.u16(0);
  if (same) {
    const GPosValue& value = values[sorted.positions[0]];
    const std::uint16_t valueFormat = value.valueFormat();
    out.u16(valueFormat);
    DeviceTablesOffsets devices;
    value.writeBinary(out, valueFormat, devices);
    value.writeDeviceTables(out, start, devices);
  } else {
    // All records of format 2 share one layout, so the formats are merged: 0x0001 and 0x0004
    // become 0x0005, and every record takes 4 bytes.
    std::uint16_t valueFormat = 0;
    for (const GPosValue& value : values) valueFormat |= value.valueFormat();
    out.u16(valueFormat);
    out.u16(ot_bin_layout::checked16(sorted.positions.size()));
    std::vector<DeviceTablesOffsets> devices(sorted.positions.size());
    for (std::size_t j = 0; j < sorted.positions.size(); ++j)
      values[sorted.positions[j]].writeBinary(out, valueFormat, devices[j]);
    // A separate pass, because the value records must be contiguous. Device tables may only follow
    // the last record, using the offsets noted while the records were written.
    for (std::size_t j = 0; j < sorted.positions.size(); ++j)
      values[sorted.positions[j]].writeDeviceTables(out, start, devices[j]);
  }
  // Must come directly before the coverage is written, as it points the placeholder at the current
  // end of the output.
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sorted.sorted());
}

void LpSingle::dumpFea(std::ostream& out) const {
  FeaDump dump;
  writeFea(out, dump);
}

void LpSingle::writeFea(std::ostream& out, FeaDump& dump) const {
  const std::size_t n = std::min(values.size(), coverage.size());
  for (std::size_t i = 0; i < n;) {
    // Extends the run over neighbours with an equal value, so values A, A, B give two statements.
    // Equal values that are not adjacent stay apart, which preserves the glyph order.
    std::size_t end = i + 1;
    while (end < n && values[end] == values[i]) ++end;
    out << "      pos ";
    coverage.printFea(out, 0, static_cast<int>(i), static_cast<int>(end - i));
    out << ' ';
    values[i].printFea(out, dump.vertical);
    out << ";\n";
    i = end;
  }
  out.flush();
}

void LpSingle::dumpFeaRecord(std::ostream& out, int rule, bool /*commented*/) const {
  if (rule < 0 || static_cast<std::size_t>(rule) >= std::min(values.size(), coverage.size())) return;
  out << "      pos ";
  printGlyphName(out, coverage[static_cast<std::size_t>(rule)]);
  out << ' ';
  values[static_cast<std::size_t>(rule)].printFea(out);
  out << ";\n";
}

// Compacts in place and keeps the order: removing 7 from 5, 7, 9 moves 9 and its value into slot
// 1.
void LpSingle::removeGlyphs(const std::set<std::uint32_t>& ids) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (ids.count(coverage[i])) continue;
    coverage.glyphs[kept] = coverage[i];
    if (i < values.size()) values[kept] = values[i];
    ++kept;
  }
  coverage.glyphs.resize(kept);
  if (values.size() > kept) values.resize(kept);
}

void LpSingle::doPositioning(const std::vector<std::uint32_t>& run, std::vector<GlyphPosition>& positions, int /*next*/,
                             const LookupsTable& /*lookups*/, int& pos) const {
  if (positions.empty() || pos < 0 || static_cast<std::size_t>(pos) >= run.size() ||
      static_cast<std::size_t>(pos) >= positions.size())
    return;
  const int k = coverage.indexOf(run[static_cast<std::size_t>(pos)]);
  if (k < 0 || static_cast<std::size_t>(k) >= values.size()) return;
  const GPosValue& value = values[static_cast<std::size_t>(k)];
  double* target = positions[static_cast<std::size_t>(pos)].values;
  // Adds to what is already there, so adjustments from several lookups accumulate. Slot 0 is left
  // untouched.
  target[1] += value.xPlacement;
  target[2] += value.yPlacement;
  target[3] += value.xAdvance;
  target[4] += value.yAdvance;
}

void LpSingle::getUsedGlyphs(std::set<std::uint32_t>& ids) const { ids.insert(coverage.glyphs.begin(), coverage.glyphs.end()); }

}  // namespace ot_layout
