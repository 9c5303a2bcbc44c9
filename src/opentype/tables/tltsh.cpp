#include "opentype/tables/tltsh.h"

#include "model/glyph.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/glyphtables.h"

namespace ot {

namespace {
// Version 0 is published; later ones are read while the layout holds.
constexpr uint16_t kMaxVersion = 64;
}  // namespace

tLtsh::tLtsh(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tLtsh::init() {
  thresholds.clear();
  state = kNew;
}

void tLtsh::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  Table* glyf = fontFile->getTable("glyf", true);
  std::vector<ku::Glyph*>* glyphs = glyf ? glyf->glyphVector() : nullptr;
  if (!glyphs) return;
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  if (in.u16() > kMaxVersion) throw Exception(Exception::kBadVersion);
  const uint16_t numGlyphs = in.u16();
  if (numGlyphs != static_cast<uint16_t>(glyphs->size())) return;
  Reader yPels = in.sub(in.pos(), numGlyphs);
  for (uint16_t i = 0; i < numGlyphs; ++i) {
    const uint8_t yPel = yPels.u8();
    if (ku::Glyph* glyph = (*glyphs)[i]) glyph->trueTypeData()->linearThreshold = yPel;
  }
  state = kRead;
}

void tLtsh::recalc() {
  state = kNew;
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>& glyphs = checkedGlyphList(*fontFile);
  thresholds.clear();
  thresholds.reserve(glyphs.size());
  for (const ku::Glyph* glyph : glyphs) {
    const ku::TrueTypeData* data = glyph ? glyph->findTrueTypeData() : nullptr;
    thresholds.push_back(data ? data->linearThreshold : 1);
  }
  state = kRecalculated;
}

void tLtsh::put(Stream* stream) {
  Stream& out = outputStream(stream);
  if (thresholds.size() > 0xFFFF) throw Exception(Exception::kWriteFailed);
  out.putUShort(0);
  out.putUShort(static_cast<uint16_t>(thresholds.size()));
  if (!thresholds.empty()) out.write(thresholds.data(), thresholds.size());
  state = kWritten;
}

}  // namespace ot
