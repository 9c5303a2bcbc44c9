#include "opentype/tables/thmtx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include "model/glyph.h"
#include "model/matrix.h"
#include "model/numbers.h"
#include "model/workers.h"

#include "otcore/exception.h"
#include "opentype/cff/tcff.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

namespace {

// Metrics beyond the 16-bit fields are held at their limits rather than
// wrapped into unrelated values.
using ku::clampTo;
}  // namespace

tHmtx::tHmtx(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tHmtx::init() {
  hMetrics.clear();
  state = kNew;
}

void tHmtx::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const auto& hhea = fontFile->require<tHhea>("hhea", Exception::kNoHhea);
  const auto& maxp = fontFile->require<tMaxp>("maxp", Exception::kNoMaxp);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();

  const uint32_t numGlyphs = maxp.numGlyphs;
  const uint32_t longMetrics = std::min<uint32_t>(hhea.numberOfHMetrics, numGlyphs);
  in.need(std::size_t(longMetrics) * 4 + std::size_t(numGlyphs - longMetrics) * 2);

  std::vector<LongHorMetric> metrics(numGlyphs);
  uint16_t lastAdvance = 0;
  for (uint32_t i = 0; i < numGlyphs; ++i) {
    if (i < longMetrics) lastAdvance = in.u16();
    metrics[i].advanceWidth = lastAdvance;
    metrics[i].lsb = in.s16();
  }
  hMetrics = std::move(metrics);
  state = kRead;
}

void tHmtx::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* glyphs = fontFile->glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  const bool cff = fontFile->outlineKind == FontFile::kCff;

  // CFF glyphs are measured from their outlines, components resolved by
  // name (a later glyph of the same name wins). The map is only looked up,
  // never walked in order (hashed), and only for components: it holds the
  // names components use (with no glyph when none has that name), which
  // costs far less to make than one of every glyph's name. The 'CFF '
  // table's Type 1 pass measured these glyphs already: where no name is on
  // two glyphs, the first and the last are the same, and its map (and its
  // boxes, when it kept them) serve.
  std::unordered_map<std::string, ku::Glyph*> byName;
  const std::unordered_map<std::string, ku::Glyph*>* bases = &byName;
  const std::vector<ku::Rect>* boxes = nullptr;
  if (cff) {
    const auto* outlines = dynamic_cast<const tCff*>(fontFile->getTable(Tag("CFF ")));
    if (const auto* made = outlines ? outlines->measured.basesFor(*glyphs) : nullptr) {
      bases = made;
      if (outlines->measured.boxes.size() == glyphs->size()) boxes = &outlines->measured.boxes;
    } else {
      byName = ku::componentBases(*glyphs, true);
    }
  }
  const ku::GlyphSet set(bases);

  std::vector<LongHorMetric> metrics(glyphs->size());
  auto measure = [&](std::size_t i, unsigned) {
    const ku::Glyph* glyph = (*glyphs)[i];
    LongHorMetric& m = metrics[i];
    if (!glyph) return;
    if (cff) {
      const double advance = std::round(glyph->advance.x);
      const ku::Rect box = boxes ? (*boxes)[i] : glyph->boundingBox(set, ku::Matrix(), true);
      double lsb = 0, xMax = 0;
      if (box.isValid()) {
        lsb = std::floor(box.x0);
        xMax = std::ceil(box.x1);
      }
      m.advanceWidth = clampTo<uint16_t>(advance);
      m.lsb = clampTo<int16_t>(lsb);
      m.rsb = clampTo<int16_t>(advance - xMax);
    } else if (const ku::TrueTypeData* tt = glyph->findTrueTypeData()) {
      m.advanceWidth = tt->advanceWidth;
      m.lsb = tt->leftSideBearing;
      m.rsb = clampTo<int16_t>(double(tt->advanceWidth) - tt->leftSideBearing - (int(tt->xMax) - tt->xMin));
    } else {
      m.advanceWidth = clampTo<uint16_t>(std::round(glyph->advance.x));
    }
  };
  // Measuring outlines is most of the work: each glyph's box is its own
  // (boxes are cached under their objects' own locks), so a big font's
  // glyphs are spread over the workers. Stored metrics are only copied.
  if (cff)
    ku::forEachItem(glyphs->size(), measure);
  else
    for (std::size_t i = 0; i < glyphs->size(); ++i) measure(i, 0);
  hMetrics = std::move(metrics);
  state = kRecalculated;
}

void tHmtx::put(Stream* stream) {
  // hhea says how many metrics are long; it is compiled before this table.
  if (!fontFile) throw Exception(Exception::kNoHhea);
  const auto& header = fontFile->require<tHhea>("hhea", Exception::kNoHhea);
  Stream& out = outputStream(stream);
  for (std::size_t i = 0; i < hMetrics.size(); ++i) {
    if (i < header.numberOfHMetrics) out.putUShort(hMetrics[i].advanceWidth);
    out.putShort(hMetrics[i].lsb);
  }
  state = kWritten;
}

}  // namespace ot
