#include "model/package.h"

#include "model/glyph.h"

namespace ku {

Package::Package() { generateId(); }

Package::Package(Style* sharedStyle, Font* sharedFont)
    : style(Ref<Style>::share(sharedStyle)), font(Ref<Font>::share(sharedFont)) {
  generateId();
}

// Glyph identifiers are drawn the same way.
void Package::generateId() { id = makeUniqueId(); }

}  // namespace ku
