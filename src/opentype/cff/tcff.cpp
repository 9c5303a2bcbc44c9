#include "opentype/cff/tcff.h"

#include "model/glyph.h"
#include "opentype/cff/cffimpl.h"

namespace ot {

tCff::tCff(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile), impl(std::make_unique<CffImpl>(this, fontFile)) {
  metrics.init(1000);
  state = kNew;
}

tCff::~tCff() {
  for (ku::Glyph* g : glyphs)
    if (g) g->remove();
}

void tCff::get(Stream* stream) {
  impl->fontFile = fontFile;
  impl->get(stream);
  state = kRead;
}

void tCff::recalc() {
  state = kNew;
  impl->fontFile = fontFile;
  impl->recalc();
  state = kRecalculated;
}

void tCff::put(Stream* stream) {
  impl->fontFile = fontFile;
  impl->put(stream);
  state = kWritten;
}

void tCff::setAutohinter(AutohintGlyph* autohinter) { impl->autohinter = autohinter; }

void tCff::setUseCffBuilder(bool use) { impl->useCffBuilder = use; }

const std::vector<uint8_t>& tCff::data() const { return impl->compiled; }

const ku::Rect& tCff::fontBox() const { return impl->fontBox(); }

}  // namespace ot
