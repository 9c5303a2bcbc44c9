#include "opentype/tables/tvdmx.h"

#include <algorithm>

#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/tables/glyphtables.h"

namespace ot {

tVdmx::tVdmx(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tVdmx::init() {
  records.clear();
  state = kNew;
}

void tVdmx::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  if (in.u16() >= 2) throw Exception(Exception::kBadVersion);
  in.skip(2);  // numRecs: the group says how many it holds
  const uint16_t numRatios = in.u16();
  records.clear();
  Reader ratios = in.sub(in.pos(), std::size_t(numRatios) * 4);
  Reader offsets = in.sub(in.pos() + ratios.size(), std::size_t(numRatios) * 2);
  int chosen = -1;
  for (uint16_t i = 0; i < numRatios; ++i) {
    ratios.skip(1);  // bCharSet
    const uint8_t xRatio = ratios.u8();
    const uint8_t yStart = ratios.u8();
    const uint8_t yEnd = ratios.u8();
    if (xRatio == 1 && (yStart == 1 || yEnd == 1)) chosen = i;
  }
  if (chosen >= 0) {
    Reader group = in.at(offsets.u16At(std::size_t(chosen) * 2));
    const uint16_t recs = group.u16();
    group.skip(2);  // startsz, endsz
    Reader entries = group.sub(group.pos(), std::size_t(recs) * 6);
    records.reserve(recs);
    for (uint16_t i = 0; i < recs; ++i) {
      VdmxRecord r;
      r.ppem = entries.u16();
      r.yMax = entries.s16();
      r.yMin = entries.s16();
      records.push_back(r);
    }
  }
  state = kRead;
}

void tVdmx::recalc() { state = kRecalculated; }

void tVdmx::put(Stream* stream) {
  if (records.empty()) return;
  Stream& out = outputStream(stream);
  std::vector<VdmxRecord> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), [](const VdmxRecord& a, const VdmxRecord& b) { return a.ppem < b.ppem; });
  std::vector<VdmxRecord> kept;
  for (const VdmxRecord& r : sorted)
    if (r.ppem >= 1 && r.ppem <= 255 && (kept.empty() || kept.back().ppem != r.ppem)) kept.push_back(r);
  out.putUShort(1);  // version
  out.putUShort(1);  // numRecs
  out.putUShort(1);  // numRatios
  for (int i = 0; i < 4; ++i) out.putByte(1);
  out.putUShort(12);  // the group follows
  out.putUShort(static_cast<uint16_t>(kept.size()));
  // No size in range: an empty group over 0-0.
  out.putByte(static_cast<uint8_t>(kept.empty() ? 0 : kept.front().ppem));
  out.putByte(static_cast<uint8_t>(kept.empty() ? 0 : kept.back().ppem));
  for (const VdmxRecord& r : kept) {
    out.putUShort(r.ppem);
    out.putShort(r.yMax);
    out.putShort(r.yMin);
  }
  state = kWritten;
}

}  // namespace ot
