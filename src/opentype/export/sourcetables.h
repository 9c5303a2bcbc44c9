#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/options.h"

namespace ku {
class Font;
class Style;
}  // namespace ku

namespace ot {

class FontFile;

// Tables of an sfnt source that the model does not build: what the export
// carries over as they are, and what it names when it leaves them out.

// The key of ku::Font::rawTables under which the import keeps the source's
// cmap format 14 subtable (Unicode variation sequences) as its bytes.
inline constexpr const char* kVariationSequencesKey = "cmap format 14";

// The key of ku::Font::rawTables under which the import notes where the
// source's 'CFF ' table lies and what it states (noteSourceCff); no table
// is written from it.
inline constexpr const char* kSourceCffKey = "CFF source";

// Notes that the source's 'CFF ' table, `bytes` at `offset` of the file
// the font is read from (kept as their length and a hash), states the
// font's glyph list and values as the import left them, `unhinted` of the
// glyphs drawn without stem hints.
void noteSourceCff(ku::Font& font, const ku::Style& style, std::uint64_t offset,
                   std::span<const std::uint8_t> bytes, std::size_t unhinted);

// The source's 'CFF ' table as read from its file now, when the export with
// `options` would encode the very glyphs and values the table states: the
// source is an OpenType CFF file of its own (not inside an archive), noted
// by the import; the output is CFF without colour tables; no autohinter
// would hint a glyph the source left without stems; the glyph order is the
// source's; every glyph is the object the import made, with its name,
// width and code points; the names, metrics, flags and Private DICT values
// the table holds are unchanged; and the file still holds the same bytes.
// Empty otherwise: the table is then encoded from the model.
std::vector<std::uint8_t> carriedCffBytes(const ku::Font& font, const ku::Style& style,
                                          const ku::Options::OpenType& options);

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
