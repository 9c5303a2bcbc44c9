// GPOS lookup type 3, cursive attachment: an entry and an exit anchor per
// covered glyph.
#include <algorithm>

#include "layout/attachment.h"
#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "otcore/exception.h"

namespace ot_layout {

namespace {

// Moves cursive attachment between its binary form and feature-file text. Coverage glyph i owns
// record i, and an empty pointer stands for an absent anchor: reading makes one from a zero
// offset, and writing leaves the zero in place for it. The two lists may differ in length; the
// writer stops at the shorter one, while the text dump runs over the whole coverage. The copy
// assignments of the anchor holders are here too and duplicate the anchors themselves.
void copyAnchor(std::unique_ptr<AnchorTable>& target, const std::unique_ptr<AnchorTable>& source) {
  if (!source)
    target.reset();
  else if (target)
    *target = *source;
  else
    target = std::make_unique<AnchorTable>(*source);
}

void printAnchor(std::ostream& out, const AnchorTable* anchor) {
  if (anchor)
    anchor->printFea(out);
  else
    out << "<anchor NULL >";
}

}  // namespace

LpCursiveEntryExitRecord& LpCursiveEntryExitRecord::operator=(const LpCursiveEntryExitRecord& other) {
  if (this == &other) return *this;
  // A record owns its anchors through unique_ptr, so the anchor is copied, not the pointer. An
  // anchor missing in the source also clears the one held here.
  copyAnchor(entry, other.entry);
  copyAnchor(exit, other.exit);
  return *this;
}

MarkClassAnchors& MarkClassAnchors::operator=(const MarkClassAnchors& other) {
  if (this == &other) return *this;
  anchors = other.anchors;
  return *this;
}

void LpCursive::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                           const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  if (in.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const std::uint16_t coverageOffset = in.u16();
  coverage.readBinary(table, offset + coverageOffset, order);
  const std::uint16_t count = in.u16();
  // Asks for the whole record array before the loop, two 16-bit offsets a record: 3 records need
  // 12 bytes.
  in.need(4u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    LpCursiveEntryExitRecord record;
    // Entry precedes exit in the data. Both offsets count from the start of the subtable.
    for (auto* anchor : {&record.entry, &record.exit})
      if (const std::uint16_t at = in.u16()) {
        *anchor = std::make_unique<AnchorTable>();
        (*anchor)->readBinary(table, offset + at);
      }
    records.push_back(std::move(record));
  }
}

void LpCursive::writeBinary(ot_bin_layout::Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                            int /*format*/) const {
  // A glyph without a record has nothing to write: with 5 glyphs and 4 records the fifth is left
  // out.
  const std::size_t n = std::min(records.size(), coverage.size());
  const SortedGlyphs sorted =
      sortGlyphs(std::vector<std::uint32_t>(coverage.glyphs.begin(), coverage.glyphs.begin() + n), order);
  const std::size_t start = out.pos();
  out.u16(1);
  out.u16(0);
  out.u16(ot_bin_layout::checked16(sorted.positions.size()));
  for (std::size_t j = 0; j < sorted.positions.size(); ++j) {
    out.u16(0);
    out.u16(0);
  }
  // Record j has its entry offset at start + 6 + 4j and its exit offset two bytes later, so j = 2
  // gives 14 and 16. Each field is patched just before its anchor is written, while the end of the
  // output is still where that anchor will begin.
  for (std::size_t j = 0; j < sorted.positions.size(); ++j) {
    // Output order is that of the sorted glyphs; positions[j] leads back to the record in the
    // model's order.
    const LpCursiveEntryExitRecord& record = records[sorted.positions[j]];
    if (record.entry) {
      ot_bin_layout::writeOffset(out, start, start + 6 + 4 * j);
      record.entry->writeBinary(out);
    }
    if (record.exit) {
      ot_bin_layout::writeOffset(out, start, start + 8 + 4 * j);
      record.exit->writeBinary(out);
    }
  }
  ot_bin_layout::writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, sorted.sorted());
}

void LpCursive::dumpFea(std::ostream& out) const {
  // Runs over the coverage, not the records, so a glyph without a record still gets a statement
  // with two null anchors.
  for (std::size_t i = 0; i < coverage.size(); ++i) dumpFeaRecord(out, static_cast<int>(i), false);
  out.flush();
}

void LpCursive::dumpFeaRecord(std::ostream& out, int rule, bool /*commented*/) const {
  if (rule < 0 || static_cast<std::size_t>(rule) >= coverage.size()) return;
  const auto i = static_cast<std::size_t>(rule);
  // A glyph without a record (counts that disagree in the file) has
  // neither anchor.
  const LpCursiveEntryExitRecord* record = i < records.size() ? &records[i] : nullptr;
  out << "      pos cursive ";
  printGlyphName(out, coverage[i]);
  out << ' ';
  printAnchor(out, record ? record->entry.get() : nullptr);
  printAnchor(out, record ? record->exit.get() : nullptr);
  out << ";\n";
  out.flush();
}

// Coverage and records go in together because they are paired by index; dropping from one alone
// would shift anchors to other glyphs.
void LpCursive::removeGlyphs(const std::set<std::uint32_t>& ids) { removeCovered(coverage, records, ids); }

void LpCursive::getUsedGlyphs(std::set<std::uint32_t>& ids) const { ids.insert(coverage.glyphs.begin(), coverage.glyphs.end()); }

}  // namespace ot_layout
