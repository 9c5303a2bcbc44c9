// GPOS lookup types 4, 5 and 6: marks attached to base glyphs, to the
// components of ligatures and to other marks. The three share their mark
// half (mark glyphs, classes and anchors).
#include <algorithm>
#include <sstream>
#include <string>

#include "layout/attachment.h"
#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "otcore/exception.h"

namespace ot_layout {

using ot_bin_layout::Output;
using ot_bin_layout::writeOffset;

namespace {

// Reads, writes and prints the three mark attachment lookups. LpMarkTo handles the header and the
// mark half, then hands over to the derived class: on reading it returns where the other coverage
// and array lie, on writing it stops exactly where that array must begin. The class number ties
// the halves together, as it selects the anchor slot in each base or ligature component row. For
// text, the mark classes are printed first under a dump number, and the position statements then
// refer to them by the same number.
std::string className(std::size_t cls, int dump) {
  return "@MARK_CLASS_" + std::to_string(cls) + "_" + std::to_string(dump);
}

// Anchor slots: `count` offsets from `base`, then each anchor read there.
MarkClassAnchors readAnchors(const ot::Reader& table, std::size_t base, ot::Reader& in, std::uint16_t count) {
  // Slot c belongs to mark class c. The caller's reader is moved past the row, so repeated calls
  // read consecutive rows of a matrix.
  MarkClassAnchors slots;
  slots.anchors.reserve(count);
  for (std::uint16_t c = 0; c < count; ++c) {
    const std::uint16_t at = in.u16();
    // The slot is added before the offset is tested, so a zero offset leaves an empty slot and
    // later classes keep their index.
    std::optional<AnchorTable>& slot = slots.anchors.emplace_back();
    if (at) slot.emplace().readBinary(table, base + at);
  }
  return slots;
}

// Placeholders for `count` anchor offsets.
void reserveSlots(Output& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.u16(0);
}

// The present anchors of `slots`, each patched into its placeholder
// (`first` is the offset field of class 0; offsets count from `base`).
void writeAnchors(Output& out, const MarkClassAnchors& slots, std::uint16_t classCount, std::size_t base,
                  std::size_t first) {
  // A class without an anchor keeps its zero placeholder, which reads back as an empty slot. With
  // `first` at 20, class 2 is patched at 24.
  for (std::size_t c = 0; c < classCount; ++c)
    if (const AnchorTable* anchor = slots.at(c)) {
      writeOffset(out, base, first + 2 * c);
      anchor->writeBinary(out);
    }
}

// Cuts the coverage to the glyphs that have a record, so that every position the sort yields is a
// valid index into the records.
std::vector<std::uint32_t> firstGlyphs(const Coverage& coverage, std::size_t count) {
  return std::vector<std::uint32_t>(coverage.glyphs.begin(),
                                    coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(std::min(count, coverage.size())));
}

}  // namespace

// Reads the 12-byte header and the mark half. `otherCoverage` and `otherArray` come back as
// positions in the whole table, not relative to the subtable, so callers pass them on without
// adding `offset`. Must run before the caller reads its own array, whose row width is the
// classCount set here.
void LpMarkTo::readMarks(const ot::Reader& table, std::size_t offset, const GlyphOrder& order,
                         std::size_t& otherCoverage, std::size_t& otherArray) {
  ot::Reader in = table.at(offset);
  if (in.u16() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const std::uint16_t markCoverageOffset = in.u16();
  // The header fields must be read in this order: mark coverage, other coverage, class count, mark
  // array, other array.
  otherCoverage = offset + in.u16();
  classCount = in.u16();
  const std::size_t markArray = offset + in.u16();
  otherArray = offset + in.u16();
  markCoverage.readBinary(table, offset + markCoverageOffset, order);
  ot::Reader marks = table.at(markArray);
  const std::uint16_t count = marks.u16();
  // Each mark record takes 4 bytes, a class and an anchor offset, so 10 marks need 40.
  marks.need(4u * count);
  markRecords.reserve(markRecords.size() + count);
  for (std::uint16_t i = 0; i < count; ++i) {
    MarkRecord record;
    record.markClass = marks.u16();
    // A class beyond the class count names no anchor slot: damaged data.
    if (record.markClass >= classCount) throw ot::Exception(ot::Exception::kReadFailed);
    // Mark anchor offsets count from the mark array, unlike the header offsets, which count from
    // the subtable.
    record.anchor.readBinary(table, markArray + marks.u16());
    markRecords.push_back(std::move(record));
  }
}

// Writes the header, both coverages and the mark array with its anchors. `otherPositions` gives,
// for each glyph in written order, its index in `others`; the caller must write its rows in that
// order to match the coverage.
std::size_t LpMarkTo::writeMarks(Output& out, const GlyphOrder& order, const std::vector<std::uint32_t>& others,
                                 std::vector<std::uint32_t>& otherPositions) const {
  const SortedGlyphs marks = sortGlyphs(firstGlyphs(markCoverage, markRecords.size()), order);
  const SortedGlyphs bases = sortGlyphs(others, order);
  otherPositions = bases.positions;
  const std::size_t start = out.pos();
  out.u16(1);
  // These two placeholders are the coverage offsets at start + 2 and start + 4. The pair after the
  // class count holds the array offsets at start + 8 and start + 10.
  reserveSlots(out, 2);
  out.u16(classCount);
  reserveSlots(out, 2);
  // Coverages first and each array followed by its own anchors, so that
  // every offset stays as short as it can.
  writeOffset(out, start, start + 2);
  Coverage::writeBinary(out, marks.sorted());
  writeOffset(out, start, start + 4);
  Coverage::writeBinary(out, bases.sorted());
  writeOffset(out, start, start + 8);
  const std::size_t array = out.pos();
  out.u16(ot_bin_layout::checked16(marks.positions.size()));
  // All records go out before the first anchor, as the array must be contiguous. The zero after
  // each class is patched below.
  for (std::uint32_t position : marks.positions) {
    out.u16(markRecords[position].markClass);
    out.u16(0);
  }
  for (std::size_t j = 0; j < marks.positions.size(); ++j) {
    // Skips the 2-byte count and the 2-byte class: mark 0 has its offset at array + 4, mark 1 at
    // array + 8.
    writeOffset(out, array, array + 4 + 4 * j);
    markRecords[marks.positions[j]].anchor.writeBinary(out);
  }
  // Points the last header offset at the current end of the output, so the caller must write its
  // array next, with nothing in between.
  writeOffset(out, start, start + 10);
  return start;
}

// Takes a fresh number from the shared counter and returns it, because the position statements
// must build the same class names. The first dump of a text names class 0 @MARK_CLASS_0_1; a
// second subtable gets @MARK_CLASS_0_2, so their classes stay apart.
int LpMarkTo::dumpMarkClasses(std::ostream& out, FeaDump& fea) const {
  const int dump = ++fea.classes;
  const std::size_t n = std::min(markRecords.size(), markCoverage.size());
  // Looping over classes on the outside groups the statements by class, with marks in coverage
  // order inside each.
  for (std::size_t c = 0; c < classCount; ++c)
    for (std::size_t i = 0; i < n; ++i) {
      if (markRecords[i].markClass != c) continue;
      out << "      markClass ";
      printGlyphName(out, markCoverage[i]);
      out << ' ';
      markRecords[i].anchor.printFea(out);
      out << ' ' << className(c, dump) << ";\n";
      out.flush();
    }
  return dump;
}

// Marks the classes with at least one mark that passes hasFeaName. The position statements skip
// the other classes, even where a base or component has an anchor for them.
std::vector<bool> LpMarkTo::definedClasses() const {
  std::vector<bool> defined(classCount, false);
  const std::size_t n = std::min(markRecords.size(), markCoverage.size());
  for (std::size_t i = 0; i < n; ++i)
    if (markRecords[i].markClass < classCount && GlyphNamesEngine::hasFeaName(markCoverage[i]))
      defined[markRecords[i].markClass] = true;
  return defined;
}

// Records are removed along with their glyphs to keep the index pairing. Class numbers and
// classCount stay as they are, even if a class loses its last mark, so the anchor rows need no
// renumbering.
void LpMarkTo::removeMarks(const std::set<std::uint32_t>& ids) { removeCovered(markCoverage, markRecords, ids); }

// --- mark to base, mark to mark ---------------------------------------------------

void LpMarkToBase::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                              const GlyphOrder& order) {
  std::size_t coverageAt = 0, arrayAt = 0;
  readMarks(table, offset, order, coverageAt, arrayAt);
  baseCoverage.readBinary(table, coverageAt, order);
  ot::Reader in = table.at(arrayAt);
  const std::uint16_t count = in.u16();
  // One offset per base and class: 3 bases with 2 classes need 12 bytes.
  in.need(2u * count * classCount);
  baseAnchors.reserve(baseAnchors.size() + count);
  // Rows follow each other in `in`, and their anchor offsets count from the start of this array.
  for (std::uint16_t k = 0; k < count; ++k) baseAnchors.push_back(readAnchors(table, arrayAt, in, classCount));
}

void LpMarkToBase::writeBinary(Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                               int /*format*/) const {
  std::vector<std::uint32_t> positions;
  // Has to come first: it leaves the output at the start of the base array and fills `positions`
  // with the row order.
  writeMarks(out, order, firstGlyphs(baseCoverage, baseAnchors.size()), positions);
  const std::size_t array = out.pos();
  out.u16(ot_bin_layout::checked16(positions.size()));
  // The whole offset matrix is reserved before any anchor is written. Row k begins at array + 2 +
  // 2 * k * classCount, so with 3 classes row 1 begins at array + 8.
  reserveSlots(out, positions.size() * classCount);
  for (std::size_t k = 0; k < positions.size(); ++k)
    writeAnchors(out, baseAnchors[positions[k]], classCount, array, array + 2 + 2 * k * classCount);
}

void LpMarkToBase::dumpFea(std::ostream& out) const {
  // A dump on its own starts a new counter, so its classes end in _1.
  FeaDump fea;
  writeFea(out, fea);
}

void LpMarkToBase::writeFea(std::ostream& out, FeaDump& fea) const {
  // The classes must be defined in the text before the statements below use them.
  const int dump = dumpMarkClasses(out, fea);
  const std::vector<bool> defined = definedClasses();
  const std::size_t n = std::min(baseAnchors.size(), baseCoverage.size());
  for (std::size_t k = 0; k < n; ++k) {
    // Slots without an anchor attach nothing, so they are left out; a base
    // without any anchor has no statement.
    std::ostringstream slots;
    // Slots are gathered in a separate stream because the statement's opening may only be written
    // once some slot is known to print.
    for (std::size_t c = 0; c < classCount; ++c) {
      const AnchorTable* anchor = baseAnchors[k].at(c);
      if (!anchor || !defined[c]) continue;
      slots << '\n' << std::string(10, ' ');
      anchor->printFea(slots);
      slots << " mark " << className(c, dump);
    }
    if (slots.view().empty()) continue;
    // Type 6 shares this class: its data has the same layout, with the attached-to marks in the
    // place of bases, and only the keyword differs.
    out << (lookupType == 6 ? "      pos mark " : "      pos base ");
    printGlyphName(out, baseCoverage[k]);
    out << slots.view() << ";\n";
  }
  out.flush();
}

// A glyph may stand in both coverages, above all in mark to mark, so both halves are pruned.
void LpMarkToBase::removeGlyphs(const std::set<std::uint32_t>& ids) {
  removeMarks(ids);
  removeCovered(baseCoverage, baseAnchors, ids);
}

// Adds to `ids` without clearing it, so a caller can collect over several subtables.
void LpMarkToBase::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  ids.insert(markCoverage.glyphs.begin(), markCoverage.glyphs.end());
  ids.insert(baseCoverage.glyphs.begin(), baseCoverage.glyphs.end());
}

// --- mark to ligature -------------------------------------------------------------

void LpMarkToLigature::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& /*keys*/,
                                  const GlyphOrder& order) {
  std::size_t coverageAt = 0, arrayAt = 0;
  readMarks(table, offset, order, coverageAt, arrayAt);
  ligatureCoverage.readBinary(table, coverageAt, order);
  ot::Reader in = table.at(arrayAt);
  const std::uint16_t count = in.u16();
  in.need(2u * count);
  for (std::uint16_t k = 0; k < count; ++k) {
    // Offsets nest here: the ligature's offset counts from the ligature array, while its anchor
    // offsets count from its own attach table.
    const std::size_t attach = arrayAt + in.u16();
    // A second reader walks the component rows, so `in` stays on the list of ligature offsets.
    ot::Reader components = table.at(attach);
    const std::uint16_t n = components.u16();
    components.need(2u * n * classCount);
    std::vector<MarkClassAnchors> ligature;
    ligature.reserve(n);
    for (std::uint16_t q = 0; q < n; ++q) ligature.push_back(readAnchors(table, attach, components, classCount));
    // A ligature with no components still gets an entry, which keeps the list in step with the
    // coverage.
    ligatureAnchors.push_back(std::move(ligature));
  }
}

void LpMarkToLigature::writeBinary(Output& out, const LookupIndexMap& /*indices*/, const GlyphOrder& order,
                                   int /*format*/) const {
  std::vector<std::uint32_t> positions;
  // As for bases, the mark half comes first and the ligature array must follow it directly.
  writeMarks(out, order, firstGlyphs(ligatureCoverage, ligatureAnchors.size()), positions);
  const std::size_t array = out.pos();
  out.u16(ot_bin_layout::checked16(positions.size()));
  reserveSlots(out, positions.size());
  // Each LigatureAttach is followed by its own anchors.
  for (std::size_t k = 0; k < positions.size(); ++k) {
    // Patched while the output ends where this ligature's table will begin; `attach` then keeps
    // that position as the base for its anchor offsets.
    writeOffset(out, array, array + 2 + 2 * k);
    const std::size_t attach = out.pos();
    const auto& components = ligatureAnchors[positions[k]];
    out.u16(ot_bin_layout::checked16(components.size()));
    // Component q has its row at attach + 2 + 2 * q * classCount: with 2 classes, component 1
    // starts at attach + 6. The number of components may differ from ligature to ligature.
    reserveSlots(out, components.size() * classCount);
    for (std::size_t q = 0; q < components.size(); ++q)
      writeAnchors(out, components[q], classCount, attach, attach + 2 + 2 * q * classCount);
  }
}

void LpMarkToLigature::dumpFea(std::ostream& out) const {
  FeaDump fea;
  writeFea(out, fea);
}

// Writes one statement per ligature, with its components in order. Unlike a base, a ligature is
// printed even if none of its components has a usable anchor.
void LpMarkToLigature::writeFea(std::ostream& out, FeaDump& fea) const {
  const int dump = dumpMarkClasses(out, fea);
  const std::vector<bool> defined = definedClasses();
  const std::size_t n = std::min(ligatureAnchors.size(), ligatureCoverage.size());
  for (std::size_t k = 0; k < n; ++k) {
    // With no components there would be nothing after the glyph name, so no statement is started.
    if (ligatureAnchors[k].empty()) continue;
    out << "      pos ligature ";
    printGlyphName(out, ligatureCoverage[k]);
    for (std::size_t q = 0; q < ligatureAnchors[k].size(); ++q) {
      // The keyword separates components, so it is left out before the first: three components
      // give two ligComponent lines.
      out << (q > 0 ? "\n        ligComponent" : "") << '\n' << std::string(8, ' ');
      // A component without anchors still takes its place.
      bool any = false;
      for (std::size_t c = 0; c < classCount; ++c) {
        const AnchorTable* anchor = ligatureAnchors[k][q].at(c);
        if (!anchor || !defined[c]) continue;
        out << ' ';
        anchor->printFea(out);
        out << " mark " << className(c, dump);
        any = true;
      }
      // Marks attach to a component by its place in the list, so leaving this one out would move
      // the anchors of later components one place forward.
      if (!any) out << " <anchor NULL>";
    }
    out << ";\n";
  }
  out.flush();
}

// A ligature goes with the anchors of all its components; those of the remaining ligatures are
// untouched.
void LpMarkToLigature::removeGlyphs(const std::set<std::uint32_t>& ids) {
  removeMarks(ids);
  removeCovered(ligatureCoverage, ligatureAnchors, ids);
}

// Takes both coverages whole, including glyphs beyond the end of the record lists, which the
// writer leaves out.
void LpMarkToLigature::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  ids.insert(markCoverage.glyphs.begin(), markCoverage.glyphs.end());
  ids.insert(ligatureCoverage.glyphs.begin(), ligatureCoverage.glyphs.end());
}

}  // namespace ot_layout
