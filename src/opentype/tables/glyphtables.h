#pragma once

#include <cstdint>
#include <vector>

namespace ku {
class Glyph;
}

namespace ot {

class FontFile;

// The glyph list of the font file's glyf table for tables recalculated per
// glyph: maxp and glyf must exist and be prepared (Exception 12, 17) and
// agree on the glyph count (24).
std::vector<ku::Glyph*>& checkedGlyphList(FontFile& file);

}  // namespace ot
