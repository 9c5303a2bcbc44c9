#include "opentype/tables/thdmx.h"

#include <algorithm>
#include <utility>

#include "model/glyph.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

namespace {

constexpr uint32_t kHeaderLength = 8;
}  // namespace

tHdmx::tHdmx(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tHdmx::init() {
  records.clear();
  state = kNew;
}

void tHdmx::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* glyphs = fontFile->require<Table>("glyf", Exception::kNoGlyphList).glyphVector();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  const TableBytes bytes = fetch(stream);
  const Reader table = bytes.reader();
  Reader in = table;
  in.need(kHeaderLength);
  if (in.u16() != 0) throw Exception(Exception::kBadVersion);
  const int16_t numRecords = in.s16();
  const uint32_t sizeDeviceRecord = in.u32();

  // Every record must lie inside the table before any glyph is touched.
  const std::size_t count = glyphs->size();
  if (numRecords > 0) {
    uint64_t lastStart = kHeaderLength + uint64_t(numRecords - 1) * sizeDeviceRecord;
    if (!table.hasAt(lastStart, 2 + count)) table.fail();
  }

  for (int r = 0; r < numRecords; ++r) {
    Reader record = table.sub(kHeaderLength + std::size_t(r) * sizeDeviceRecord, 2 + count);
    const uint8_t pixelSize = record.u8();
    record.skip(1);  // maxWidth: recomputed when written
    for (std::size_t i = 0; i < count; ++i) {
      const uint8_t width = record.u8();
      if (ku::Glyph* glyph = (*glyphs)[i]) glyph->trueTypeData()->deviceWidths[pixelSize] = width;
    }
  }
  state = kRead;
}

void tHdmx::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  if (fontFile->outlineKind == FontFile::kCff) {
    state = kRecalculated;
    return;
  }
  auto& head = fontFile->requirePrepared<tHead>("head", Exception::kNoHead);
  const auto& maxp = fontFile->requirePrepared<tMaxp>("maxp", Exception::kNoMaxp);
  std::vector<ku::Glyph*>* glyphs =
      fontFile->requirePrepared<Table>("glyf", Exception::kNoGlyphList).glyphVector();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  const std::size_t count = glyphs->size();
  if (maxp.numGlyphs != count) throw Exception(Exception::kCountMismatch);

  std::vector<HdmxDeviceRecord> result;
  auto recordFor = [&](uint8_t pixelSize) -> HdmxDeviceRecord& {
    for (auto& r : result)
      if (r.pixelSize == pixelSize) return r;
    result.push_back({pixelSize, 0, std::vector<uint8_t>(count, 0)});
    return result.back();
  };
  // Widths the glyphs carry.
  for (std::size_t i = 0; i < count; ++i) {
    const ku::Glyph* glyph = (*glyphs)[i];
    const ku::TrueTypeData* tt = glyph ? glyph->findTrueTypeData() : nullptr;
    if (!tt) throw Exception(Exception::kNoTrueTypeData);
    for (const auto& [pixelSize, width] : tt->deviceWidths) {
      HdmxDeviceRecord& r = recordFor(pixelSize);
      if (i >= r.widths.size()) throw Exception(Exception::kGlyphIndexRange);
      r.widths[i] = width;
      r.maxWidth = std::max(r.maxWidth, width);
    }
  }
  // Widths still missing are the advance scaled to the pixel size. A zero
  // unitsPerEm has no scale: those widths stay 0.
  for (std::size_t j = 0; j < count; ++j) {
    const ku::TrueTypeData* tt = std::as_const(*(*glyphs)[j]).findTrueTypeData();
    if (head.unitsPerEm == 0) break;
    for (auto& r : result) {
      if (r.widths[j] != 0) continue;
      uint32_t width = uint32_t(r.pixelSize) * tt->advanceWidth / head.unitsPerEm;
      // A device width is one byte: wider than 255 pixels is held at 255.
      r.widths[j] = static_cast<uint8_t>(std::min<uint32_t>(width, 0xFF));
      r.maxWidth = std::max(r.maxWidth, r.widths[j]);
    }
  }
  records = std::move(result);
  head.flags.instructionsAlterAdvance = !records.empty();
  state = kRecalculated;
}

void tHdmx::put(Stream* stream) {
  Stream& out = outputStream(stream);
  if (records.empty()) {
    state = kWritten;
    return;
  }
  std::vector<const HdmxDeviceRecord*> sorted;
  for (const auto& r : records) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->pixelSize < b->pixelSize; });
  // Records share one size, taken from the first: all hold one width per
  // glyph.
  const uint32_t sizeDeviceRecord = (uint32_t(sorted.front()->widths.size()) + 2 + 3) & ~3u;
  if (records.size() > 0x7FFF) throw Exception(Exception::kWriteFailed);
  out.putUShort(0);
  out.putUShort(static_cast<uint16_t>(records.size()));
  out.putULong(sizeDeviceRecord);
  for (const auto* r : sorted) {
    if (r->widths.size() + 2 > sizeDeviceRecord) throw Exception(Exception::kGlyphIndexRange);
    out.putByte(r->pixelSize);
    out.putByte(r->maxWidth);
    out.write(r->widths.data(), r->widths.size());
    for (uint32_t n = uint32_t(r->widths.size()) + 2; n < sizeDeviceRecord; ++n) out.putByte(0);
  }
  state = kWritten;
}

}  // namespace ot
