#include "opentype/tables/thhea.h"

#include <algorithm>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

namespace {

constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kHheaLength = 36;
}  // namespace

tHhea::tHhea(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tHhea::init() {
  version = kVersion1;
  ascender = 1434;
  descender = -410;
  lineGap = 102;
  advanceWidthMax = 0;
  minLeftSideBearing = 0;
  minRightSideBearing = 0;
  xMaxExtent = 0;
  caretSlopeRise = 1;
  caretSlopeRun = 0;
  caretOffset = 0;
  metricDataFormat = 0;
  numberOfHMetrics = 0;
  fewMetrics = false;
  state = kNew;
}

void tHhea::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.need(kHheaLength);
  uint32_t v = in.u32();
  if (v != kVersion1) throw Exception(Exception::kBadVersion);
  version = v;
  ascender = in.s16();
  descender = in.s16();
  lineGap = in.s16();
  advanceWidthMax = in.u16();
  minLeftSideBearing = in.s16();
  minRightSideBearing = in.s16();
  xMaxExtent = in.s16();
  caretSlopeRise = in.s16();
  caretSlopeRun = in.s16();
  caretOffset = in.s16();
  in.skip(8);  // reserved
  metricDataFormat = in.s16();
  numberOfHMetrics = in.u16();
  fewMetrics = numberOfHMetrics < 2;
  state = kRead;
}

void tHhea::recalc() {
  advanceWidthMax = 0;
  minLeftSideBearing = 0x7FFF;
  minRightSideBearing = 0x7FFF;
  xMaxExtent = 0;

  if (!fontFile) throw Exception(Exception::kNoMaxp);
  const auto& maxp = fontFile->requirePrepared<tMaxp>("maxp", Exception::kNoMaxp);
  const auto& hmtx = fontFile->requirePrepared<tHmtx>("hmtx", Exception::kNoHmtx);
  const auto& metrics = hmtx.hMetrics;
  if (metrics.size() != maxp.numGlyphs) throw Exception(Exception::kCountMismatch);

  for (const auto& m : metrics) {
    advanceWidthMax = std::max(advanceWidthMax, m.advanceWidth);
    minLeftSideBearing = std::min(minLeftSideBearing, m.lsb);
    minRightSideBearing = std::min(minRightSideBearing, m.rsb);
    // The extent is taken in 16 bits, as the field holds it.
    auto extent = static_cast<int16_t>(m.advanceWidth - m.rsb);
    xMaxExtent = std::max(xMaxExtent, extent);
  }

  // Glyphs after the last long metric repeat its advance: fold the
  // trailing run of equal advances.
  std::size_t n = metrics.size();
  while (n >= 2 && metrics[n - 2].advanceWidth == metrics.back().advanceWidth) --n;
  numberOfHMetrics = static_cast<uint16_t>(n);  // n <= numGlyphs, a 16-bit count
  state = kRecalculated;
}

void tHhea::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putULong(version);
  out.putShort(ascender);
  out.putShort(descender);
  out.putShort(lineGap);
  out.putUShort(advanceWidthMax);
  out.putShort(minLeftSideBearing);
  out.putShort(minRightSideBearing);
  out.putShort(xMaxExtent);
  out.putShort(caretSlopeRise);
  out.putShort(caretSlopeRun);
  out.putShort(caretOffset);
  for (int i = 0; i < 4; ++i) out.putShort(0);
  out.putShort(metricDataFormat);
  out.putUShort(numberOfHMetrics);
  state = kWritten;
}

}  // namespace ot
