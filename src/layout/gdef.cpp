/*
 * Converts GDEF data between its binary form, an in-memory form keyed by layout glyph ids, and the
 * glyphs of a font. Attachment points and carets are vectors parallel to a coverage, entry i
 * belonging to the coverage's glyph i, so both sides must be edited together. After a read,
 * applyToFont pushes classes and carets into the glyphs; before a write, fromFont rebuilds them
 * from there, while attachment points and mark glyph sets exist only in this data. Ids are looked
 * up by glyph name, so names have to be registered before fromFont. Writers leave zeroed offset
 * slots and fill each one when its target is about to be written.
 */
#include "layout/gdef.h"

#include <algorithm>

#include "layout/binout.h"
#include "layout/featuresdata.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "model/glyph.h"

namespace ot_layout {

using ot_bin_layout::Output;

namespace {

// Erases the coverage glyphs of the set with their parallel entries.
template <class T>
void removeCoveredParallel(Coverage& coverage, std::vector<T>& parallel, const std::set<std::uint32_t>& ids) {
  // Compacts both vectors in place: with glyphs 5, 7, 9 and 7 to be removed, 9 and its entry move
  // to index 1 and both sizes become 2. If the lengths differ, whatever lies beyond the shorter
  // one has no partner and is cut off too.
  const std::size_t n = std::min(coverage.size(), parallel.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (ids.count(coverage[i])) continue;
    coverage.glyphs[kept] = coverage[i];
    if (kept != i) parallel[kept] = std::move(parallel[i]);  // a self-move would empty it
    ++kept;
  }
  coverage.glyphs.resize(kept);
  parallel.resize(kept);
}

// Writes a coverage-indexed list: coverage placeholder, count, one offset
// per glyph in ascending glyph order, each entry written by `entry`.
template <class T, class Write>
void writeCoveredList(Output& out, const Coverage& coverage, const std::vector<T>& parallel, const GlyphOrder& order,
                      Write entry) {
  const std::size_t n = std::min(coverage.size(), parallel.size());
  // The sort yields, for each output place, the position the glyph had in the coverage. Entries
  // are fetched through that position, so each stays with its own glyph although the ids are held
  // in any order.
  const SortedGlyphs sorted =
      sortGlyphs(std::vector<std::uint32_t>(coverage.glyphs.begin(), coverage.glyphs.begin() + static_cast<std::ptrdiff_t>(n)), order);
  // All offsets count from here: the coverage offset is at +0, the count at +2 and the slot of
  // entry j at +4 + 2j, so entry 2 has its slot at +8.
  const std::size_t start = out.pos();
  out.u16(0);
  out.u16(ot_bin_layout::checked16(sorted.positions.size()));
  for (std::size_t j = 0; j < sorted.positions.size(); ++j) out.u16(0);
  for (std::size_t j = 0; j < sorted.positions.size(); ++j) {
    ot_bin_layout::writeOffset(out, start, start + 4 + 2 * j);
    entry(parallel[sorted.positions[j]]);
  }
  // The coverage offset is the structure's first field, so base and slot are the same position.
  // The coverage comes from the same sort as the entries, which keeps its indices in step with
  // them.
  ot_bin_layout::writeOffset(out, start, start);
  Coverage::writeBinary(out, sorted.sorted());
}

}  // namespace

// A caret of an unknown format keeps the defaults, coordinate 0 and no contour point.
void CaretValue::readBinary(const ot::Reader& table, std::size_t offset) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  if (format == 1) {
    coordinate = in.s16();
  } else if (format == 2) {
    // Stored signed, with -1 meaning no point. A large index survives the round trip: 40000 is
    // held as -25536 and cast back to 40000 on writing.
    contourPoint = static_cast<std::int16_t>(in.u16());
  } else if (format == 3) {
    coordinate = in.s16();
    const std::uint16_t deviceOffset = in.u16();
    if (deviceOffset) {
      DeviceTable read;
      // Read into a temporary, so a device table that cannot be read leaves the caret with its
      // plain coordinate. The offset counts from the caret value, not from the GDEF table.
      if (read.readBinary(table, offset + deviceOffset)) device = std::move(read);
    }
  }
}

void CaretValue::writeBinary(Output& out) const {
  const std::size_t start = out.pos();
  // The format follows from the content: a contour point wins over everything and is written
  // without the coordinate, then a device table selects format 3, and a bare coordinate is format
  // 1.
  if (contourPoint != -1) {
    out.u16(2);
    out.u16(static_cast<std::uint16_t>(contourPoint));
  } else if (!device.records.empty()) {
    out.u16(3);
    out.s16(coordinate);
    out.u16(0);
    // The slot lies after the two-byte format and the two-byte coordinate, hence +4.
    ot_bin_layout::writeOffset(out, start, start + 4);
    device.writeBinary(out);
  } else {
    out.u16(1);
    out.s16(coordinate);
  }
}

void GDefAttachListTable::readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  const std::uint16_t coverageOffset = in.u16();
  const std::uint16_t count = in.u16();
  // An empty list is cleared and left before its coverage is read, so no glyphs remain without
  // point lists.
  if (count == 0) {
    coverage.glyphs.clear();
    points.clear();
    return;
  }
  coverage.readBinary(table, offset + coverageOffset, order);
  in.need(2u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    // Offsets to point lists count from the start of the attachment list, not from the array that
    // holds them.
    ot::Reader point = table.at(offset + in.u16());
    const std::uint16_t n = point.u16();
    point.need(2u * n);
    std::vector<std::uint16_t> list(n);
    for (auto& p : list) p = point.u16();
    points.push_back(std::move(list));
  }
}

void GDefAttachListTable::writeBinary(Output& out, const GlyphOrder& order) const {
  writeCoveredList(out, coverage, points, order, [&](const std::vector<std::uint16_t>& list) {
    out.u16(ot_bin_layout::checked16(list.size()));
    for (std::uint16_t p : list) out.u16(p);
  });
}

void GDefAttachListTable::removeGlyphs(const std::set<std::uint32_t>& ids) { removeCoveredParallel(coverage, points, ids); }

void GDefCaretListTable::readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  // Reading the coverage offset as an argument also moves the reader on to the count, so this call
  // has to stay ahead of the next line.
  coverage.readBinary(table, offset + in.u16(), order);
  const std::uint16_t count = in.u16();
  in.need(2u * count);
  for (std::uint16_t i = 0; i < count; ++i) {
    // Kept as a position because the caret offsets inside count from this glyph's own table, one
    // level below the list.
    const std::size_t ligGlyph = offset + in.u16();
    ot::Reader lig = table.at(ligGlyph);
    const std::uint16_t n = lig.u16();
    lig.need(2u * n);
    std::vector<CaretValue> list(n);
    for (auto& caret : list) caret.readBinary(table, ligGlyph + lig.u16());
    carets.push_back(std::move(list));
  }
}

void GDefCaretListTable::writeBinary(Output& out, const GlyphOrder& order) const {
  writeCoveredList(out, coverage, carets, order, [&](const std::vector<CaretValue>& list) {
    // Each glyph's table is a base of its own: caret k has its slot at +2 + 2k from here, so caret
    // 1 is at +4.
    const std::size_t start = out.pos();
    out.u16(ot_bin_layout::checked16(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) out.u16(0);
    for (std::size_t k = 0; k < list.size(); ++k) {
      ot_bin_layout::writeOffset(out, start, start + 2 + 2 * k);
      list[k].writeBinary(out);
    }
  });
}

void GDefCaretListTable::fromFont(const LayoutFont* font) {
  // Cleared before the font is checked, so a null font or one without glyphs gives an empty list,
  // not stale carets.
  clear();
  const auto* glyphs = font ? font->glyphs() : nullptr;
  if (!glyphs) return;
  for (const ku::Glyph* glyph : *glyphs) {
    if (!glyph || glyph->carets.empty()) continue;
    std::vector<CaretValue> list;
    for (const ku::Caret& caret : glyph->carets) {
      CaretValue value;
      value.coordinate = caret.position.value;
      value.contourPoint =
          caret.position.point == ku::OtValue::kNoPoint ? std::int16_t(-1) : static_cast<std::int16_t>(caret.position.point);
      value.device.fromModel(caret.position.deltas);
      list.push_back(std::move(value));
    }
    // Both vectors grow together, and only for glyphs that have carets. The ids follow the font's
    // glyph order; sorting waits until the list is written.
    coverage.glyphs.push_back(GlyphNamesEngine::getGlyphId(glyph->name));
    carets.push_back(std::move(list));
  }
}

void GDefCaretListTable::toFont(const LayoutFont* font) const {
  if (!font) return;
  // Glyphs the font lacks are skipped, and those found have their carets replaced. Glyphs outside
  // the list are not touched here, which is why applyToFont clears every glyph's carets first.
  for (std::size_t i = 0, n = std::min(coverage.size(), carets.size()); i < n; ++i) {
    ku::Glyph* glyph = font->findGlyph(coverage[i]);
    if (!glyph) continue;
    glyph->carets.clear();
    for (const CaretValue& value : carets[i]) {
      ku::Caret caret;
      caret.position.value = value.coordinate;
      caret.position.point = value.contourPoint == -1 ? ku::OtValue::kNoPoint : static_cast<std::uint16_t>(value.contourPoint);
      value.device.toModel(caret.position.deltas);
      glyph->carets.push_back(std::move(caret));
    }
  }
}

void GDefCaretListTable::clear() {
  coverage.glyphs.clear();
  carets.clear();
}

void GDefCaretListTable::removeGlyphs(const std::set<std::uint32_t>& ids) { removeCoveredParallel(coverage, carets, ids); }

// --- GDefTableData ------------------------------------------------------------------

bool GDefTableData::empty() const {
  // A mark glyph set without glyphs still counts as content, because its index may be in use by
  // lookups.
  return glyphClasses.empty() && attachList.coverage.empty() && caretList.coverage.empty() && markAttachClasses.empty() &&
         markGlyphSets.empty();
}

// Empties the data only: the version, the font pointer and the font's glyphs stay as they are.
void GDefTableData::clear() {
  glyphClasses.glyphs.clear();
  glyphClasses.classes.clear();
  markAttachClasses.glyphs.clear();
  markAttachClasses.classes.clear();
  attachList.coverage.glyphs.clear();
  attachList.points.clear();
  caretList.clear();
  markGlyphSets.clear();
}

bool GDefTableData::readBinary(const ot::Reader& table, const GlyphOrder& order) {
  ot::Reader in = table.at(0);
  const std::uint32_t read = in.u32();
  // The declarators are evaluated from left to right, so the four reads follow the header's field
  // order. An offset of 0 means the table is absent.
  const std::uint16_t classOffset = in.u16(), attachOffset = in.u16(), caretOffset = in.u16(), markOffset = in.u16();
  if (classOffset) glyphClasses.readBinary(table, classOffset, order);
  if (attachOffset) attachList.readBinary(table, attachOffset, order);
  if (caretOffset) caretList.readBinary(table, caretOffset, order);
  if (markOffset) markAttachClasses.readBinary(table, markOffset, order);
  // Only from version 1.2 on does the header have a fifth offset; in a 1.0 table the next two
  // bytes already belong to something else.
  if (read >= 0x00010002) {
    // Mark glyph sets: a format word, the count and 32-bit coverage offsets.
    if (const std::uint16_t setsOffset = in.u16()) {
      ot::Reader sets = table.at(setsOffset);
      sets.u16();
      const std::uint16_t count = sets.u16();
      sets.need(4u * count);
      for (std::uint16_t i = 0; i < count; ++i) {
        Coverage set;
        // These offsets count from the mark glyph sets table, not from the start of GDEF.
        set.readBinary(table, setsOffset + std::size_t(sets.u32()), order);
        markGlyphSets.push_back(std::move(set));
      }
    }
  }
  return true;
}

bool GDefTableData::writeBinary(Output& out, const GlyphOrder& order) const {
  const std::size_t start = out.pos();
  const bool withSets = !markGlyphSets.empty();
  out.u32(withSets ? 0x00010002 : 0x00010000);
  // The header is 12 bytes, or 14 with the sets offset, and its slots are at +4, +6, +8, +10 and
  // +12. The slot of a part that is not written keeps its 0, which readers take as absent.
  for (int i = 0; i < (withSets ? 5 : 4); ++i) out.u16(0);
  if (!glyphClasses.empty()) {
    ot_bin_layout::writeOffset(out, start, start + 4);
    glyphClasses.writeBinary(out, order);
  }
  if (!attachList.coverage.empty()) {
    ot_bin_layout::writeOffset(out, start, start + 6);
    attachList.writeBinary(out, order);
  }
  if (!caretList.coverage.empty()) {
    ot_bin_layout::writeOffset(out, start, start + 8);
    caretList.writeBinary(out, order);
  }
  if (!markAttachClasses.empty()) {
    ot_bin_layout::writeOffset(out, start, start + 10);
    markAttachClasses.writeBinary(out, order);
  }
  if (withSets) {
    ot_bin_layout::writeOffset(out, start, start + 12);
    const std::size_t setsStart = out.pos();
    out.u16(1);
    out.u16(ot_bin_layout::checked16(markGlyphSets.size()));
    for (std::size_t i = 0; i < markGlyphSets.size(); ++i) out.u32(0);
    for (std::size_t i = 0; i < markGlyphSets.size(); ++i) {
      // The sets use 32-bit slots after the format and count words, so set 2 has its slot at +12
      // from setsStart. Sets are written in their stored order, as lookups refer to them by index.
      out.patch32(setsStart + 4 + 4 * i, static_cast<std::uint32_t>(out.pos() - setsStart));
      Coverage::writeBinary(out, sortedIndices(markGlyphSets[i].glyphs, order));
    }
  }
  return true;
}

// Sets one class on the glyphs listed for it; glyphs outside the class keep what they had, unlike
// in applyToFont, which resets them all.
void GDefTableData::applyGlyphClass(int cls) {
  if (!layoutFont) return;
  std::vector<std::uint32_t> ids;
  glyphClasses.getGlyphs(ids, static_cast<std::uint16_t>(cls));
  for (std::uint32_t id : ids)
    if (ku::Glyph* glyph = layoutFont->findGlyph(id)) glyph->otClass = cls;
}

void GDefTableData::applyToFont() {
  const auto* glyphs = layoutFont ? layoutFont->glyphs() : nullptr;
  if (!glyphs) return;
  for (ku::Glyph* glyph : *glyphs) {
    if (!glyph) continue;
    // Reset first, as the data lists only some glyphs: one it does not name must end with class 0
    // and no carets.
    glyph->otClass = 0;
    glyph->markAttachClass = 0;
    glyph->carets.clear();
  }
  if (!glyphClasses.empty()) {
    // A class table names most of a font's glyphs: they are found in one
    // table by id rather than searched by name one by one. The classes go
    // on in the order applyGlyphClass takes them.
    const std::vector<ku::Glyph*> byId = layoutFont->glyphsByLayoutId();
    std::vector<std::uint32_t> ids;
    // GDEF defines the classes 1 to 4: base, ligature, mark and component. A glyph listed under
    // any other value stays at 0.
    for (int cls = 1; cls <= 4; ++cls) {
      ids.clear();
      glyphClasses.getGlyphs(ids, static_cast<std::uint16_t>(cls));
      for (std::uint32_t id : ids)
        if (ku::Glyph* glyph = id < byId.size() ? byId[id] : nullptr) glyph->otClass = cls;
    }
  }
  caretList.toFont(layoutFont);
  if (!markAttachClasses.empty())
    for (std::size_t i = 0, n = markAttachClasses.entries(); i < n; ++i)
      if (ku::Glyph* glyph = layoutFont->findGlyph(markAttachClasses.glyphs[i]))
        glyph->markAttachClass = markAttachClasses.classes[i];
}

void GDefTableData::fromFont() {
  // Everything that also lives in the glyphs is dropped before the font is checked, so without a
  // font these parts end up empty. The attachment list and the mark glyph sets have no copy in the
  // glyphs and must not be cleared.
  glyphClasses.glyphs.clear();
  glyphClasses.classes.clear();
  markAttachClasses.glyphs.clear();
  markAttachClasses.classes.clear();
  caretList.clear();
  const auto* glyphs = layoutFont ? layoutFont->glyphs() : nullptr;
  if (!glyphs) return;
  for (const ku::Glyph* glyph : *glyphs) {
    if (!glyph) continue;
    const std::uint32_t id = GlyphNamesEngine::getGlyphId(glyph->name);
    // Class 0 is what an unlisted glyph has anyway, so it is not stored.
    if (glyph->otClass != 0) {
      glyphClasses.glyphs.push_back(id);
      glyphClasses.classes.push_back(static_cast<std::uint16_t>(glyph->otClass));
    }
    if (glyph->markAttachClass != 0) {
      markAttachClasses.glyphs.push_back(id);
      markAttachClasses.classes.push_back(static_cast<std::uint16_t>(glyph->markAttachClass));
    }
  }
  caretList.fromFont(layoutFont);
}

void GDefTableData::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  // Ids are added to the caller's set, which is not emptied first.
  glyphClasses.getUsedGlyphs(ids);
  ids.insert(attachList.coverage.glyphs.begin(), attachList.coverage.glyphs.end());
  ids.insert(caretList.coverage.glyphs.begin(), caretList.coverage.glyphs.end());
  markAttachClasses.getUsedGlyphs(ids);
  for (const Coverage& set : markGlyphSets) ids.insert(set.glyphs.begin(), set.glyphs.end());
}

void GDefTableData::removeGlyphs(const std::set<std::uint32_t>& ids) {
  glyphClasses.removeGlyphs(ids);
  attachList.removeGlyphs(ids);
  caretList.removeGlyphs(ids);
  markAttachClasses.removeGlyphs(ids);
  // A set may become empty but keeps its place: lookups name sets by index.
  for (Coverage& set : markGlyphSets) std::erase_if(set.glyphs, [&](std::uint32_t g) { return ids.count(g) != 0; });
  // The glyphs are brought into line with the reduced data. Since this resets every glyph, classes
  // or carets edited in the font but not yet taken over by fromFont are lost.
  applyToFont();
}

void GDefTableData::removeMissingGlyphs(const GlyphOrder& order) {
  std::set<std::uint32_t> used, missing;
  getUsedGlyphs(used);
  addMissingGlyphs(missing, order, used);
  // With nothing missing the font's glyphs are left alone, as removeGlyphs would rewrite their
  // classes and carets.
  if (!missing.empty()) removeGlyphs(missing);
}

}  // namespace ot_layout
