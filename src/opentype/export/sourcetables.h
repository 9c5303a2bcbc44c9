#pragma once

#include <string>
#include <vector>

namespace ku {
class Font;
}

namespace ot {

class FontFile;

// Tables of an sfnt source that the model does not build: what the export
// carries over as they are, and what it names when it leaves them out.

// The key of ku::Font::rawTables under which the import keeps the source's
// cmap format 14 subtable (Unicode variation sequences) as its bytes.
inline constexpr const char* kVariationSequencesKey = "cmap format 14";

// Whether the output's glyph order is the source's: the same glyph count,
// every glyph at its source index, .notdef first. Tables that address
// glyphs by index stay right only then.
bool keepsSourceGlyphOrder(const ku::Font& font);

// Adds the source's vertical metrics (vhea, vmtx and, for CFF output, VORG),
// MATH and embedded bitmaps (EBDT, EBLC, EBSC) as they are, and its
// variation sequences to the output's cmap (whose recalc has run), when the
// glyph order is the source's and the output has no such table yet.
void addCarriedTables(const ku::Font& font, FontFile& file, bool cff);

// The source tables that the written `file` lacks, in source order, then
// "'cmap' format 14" when the variation sequences were not written; the
// outline tables of one kind count as written when the output has the
// other kind.
std::vector<std::string> tablesLeftOut(const ku::Font& font, const FontFile& file);

// The source's cmap subtables whose characters the written `file`'s 'cmap'
// does not carry, as "(platform, encoding) format N", in source order: a
// Unicode map is carried by the Unicode maps written, another by a map of
// its platform and encoding in any format. Nothing when the output has no
// 'cmap' (tablesLeftOut names it), and the variation sequences only when
// tablesLeftOut cannot name them (the import kept no bytes of them).
std::vector<std::string> cmapSubtablesLeftOut(const ku::Font& font, const FontFile& file);

// One log line naming what tablesLeftOut gives and one naming what
// cmapSubtablesLeftOut gives; none for an empty list.
void logTablesLeftOut(const ku::Font& font, const FontFile& file);

}  // namespace ot
