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

}  // namespace ot
