#include "opentype/tables/tvhea.h"

#include <algorithm>

#include "model/glyph.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/glyphtables.h"

namespace ot {

tVhea::tVhea(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tVhea::init() {
  version = kVersion11;
  vertTypoAscender = vertTypoDescender = vertTypoLineGap = 0;
  advanceHeightMax = minTopSideBearing = minBottomSideBearing = yMaxExtent = 0;
  caretSlopeRise = 1;
  caretSlopeRun = caretOffset = metricDataFormat = 0;
  numOfLongVerMetrics = 0;
  state = kNew;
}

void tVhea::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  const uint32_t v = in.u32();
  if (v != kVersion1 && v != kVersion11) throw Exception(Exception::kBadVersion);
  in.need(32);
  version = v;
  for (int16_t* field : {&vertTypoAscender, &vertTypoDescender, &vertTypoLineGap, &advanceHeightMax,
                         &minTopSideBearing, &minBottomSideBearing, &yMaxExtent, &caretSlopeRise, &caretSlopeRun,
                         &caretOffset})
    *field = in.s16();
  in.skip(8);
  metricDataFormat = in.s16();
  numOfLongVerMetrics = in.u16();
  state = kRead;
}

void tVhea::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  advanceHeightMax = 0;
  yMaxExtent = 0;
  minTopSideBearing = minBottomSideBearing = 0x7FFF;
  std::vector<ku::Glyph*>& glyphs = checkedGlyphList(*fontFile);
  std::vector<int16_t> heights;
  heights.reserve(glyphs.size());
  for (const ku::Glyph* glyph : glyphs) {
    const ku::TrueTypeData* data = glyph ? glyph->findTrueTypeData() : nullptr;
    if (!data) throw Exception(Exception::kNoTrueTypeData);
    const int16_t h = data->advanceHeight;
    const int16_t t = data->topSideBearing;
    advanceHeightMax = std::max(advanceHeightMax, h);
    minTopSideBearing = std::min(minTopSideBearing, t);
    minBottomSideBearing = std::min(minBottomSideBearing, static_cast<int16_t>(h + data->yMin - t - data->yMax));
    yMaxExtent = std::max(yMaxExtent, static_cast<int16_t>(t + data->yMax - data->yMin));
    heights.push_back(h);
  }
  // From the first glyph on which every later one repeats the last height.
  std::size_t n = heights.size();
  while (n >= 2 && heights[n - 2] == heights.back()) --n;
  numOfLongVerMetrics = static_cast<uint16_t>(n);
  state = kRecalculated;
}

void tVhea::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putULong(version);
  for (int16_t field : {vertTypoAscender, vertTypoDescender, vertTypoLineGap, advanceHeightMax, minTopSideBearing,
                        minBottomSideBearing, yMaxExtent, caretSlopeRise, caretSlopeRun, caretOffset})
    out.putShort(field);
  for (int i = 0; i < 4; ++i) out.putShort(0);
  out.putShort(metricDataFormat);
  out.putUShort(numOfLongVerMetrics);
  state = kWritten;
}

}  // namespace ot
