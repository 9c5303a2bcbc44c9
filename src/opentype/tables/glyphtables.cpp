#include "opentype/tables/glyphtables.h"

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

std::vector<ku::Glyph*>& checkedGlyphList(FontFile& file) {
  auto* maxp = dynamic_cast<tMaxp*>(file.getTable("maxp"));
  if (!maxp || !maxp->prepare()) throw Exception(Exception::kNoMaxp);
  Table* glyf = file.getTable("glyf");
  std::vector<ku::Glyph*>* glyphs = glyf && glyf->prepare() ? glyf->glyphVector() : nullptr;
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  if (maxp->numGlyphs != glyphs->size()) throw Exception(Exception::kCountMismatch);
  return *glyphs;
}

}  // namespace ot
