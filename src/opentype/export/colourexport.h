#pragma once

#include <vector>

namespace ku {
class Font;
class Glyph;
namespace Options {
struct OpenType;
}
}  // namespace ku

namespace ot {

class FontFile;

// Colour glyphs for the 'COLR' table: every glyph whose "Body" holds
// coloured shapes (or that keeps its plain outline as "Black") gets one new
// layer glyph per shape, appended to `glyphs`, carrying the shape in black
// and its colour as "color_r", "color_g", "color_b" and "color_a"; the base
// glyph carries "color_index" and "color_count" and its outline becomes
// its "Black" layer, which is what renderers without colour show. Works on
// the writer's copies; the user's glyphs are not touched.
void splitColourLayers(std::vector<ku::Glyph*>& glyphs);

// Outputs without colour layers draw a colour glyph with its plain outline
// (its "Black" layer), on every road alike: the copies' "Black" layer
// becomes their "Body". Works on the writer's copies; for `trueType`
// output, copies that still hold TrueType points keep them.
void usePlainOutlines(std::vector<ku::Glyph*>& glyphs, bool trueType);

// The colour and picture tables of an export: 'sbix' and 'COLR'/'CPAL' as
// the options ask; otherwise the source's 'CBDT'/'CBLC' carried byte for
// byte when the output keeps the source's glyph order. Whatever colour or
// picture content the output lacks is named in one log line.
void addColourAndPictureTables(const ku::Font& font, const ku::Options::OpenType& options, FontFile& file);

}  // namespace ot
