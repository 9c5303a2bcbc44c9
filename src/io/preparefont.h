#pragma once

#include "io/parser.h"

namespace io {

// Brings a freshly read package to the state the writers expect: standard
// first glyphs for the sources that need them, unique glyph names in editor
// sources, a 'kern' feature from kerning pairs and binary layout tables
// from the layout. Problems go to the program log; nothing for a null
// package.
void prepareFont(ku::Package* package, const ImportOptions* options);

}  // namespace io
