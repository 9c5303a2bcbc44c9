#pragma once

#include <vector>

namespace ku {
class Glyph;
}

namespace ot {

class FontFile;

// The colour and picture glyphs of an sfnt, built into the model by the
// OpenType import. Every bad entry (a glyph index beyond the glyph list, a
// table that cannot be read) is left out with one log line; nothing here
// rejects the font.
class ColourImport {
public:
  explicit ColourImport(FontFile& file) : file_(file) {}

  // The pictures of the largest 'sbix' strike go into the glyphs' "Body"
  // layers.
  void readSbix();
  // The strike count of a usable 'CBDT' table, 0 when there is none.
  std::size_t bitmapStrikes();
  // The advance a bitmap-only glyph takes from the largest strike, in font
  // units; false when that strike holds no picture for the glyph.
  bool bitmapAdvance(std::size_t glyphIndex, double& advance);
  // Every picture of the largest 'CBDT' strike becomes a picture shape of
  // its glyph, scaled to font units.
  void addBitmaps(std::vector<ku::Glyph*>& glyphs);
  // Each 'COLR' base glyph gets a "Color" layer of its layer glyphs' first
  // shapes in their palette colours; the base and layer glyphs are marked.
  void addColourLayers(std::vector<ku::Glyph*>& glyphs);
  // Before the glyphs join the font: a base glyph's "Color" layer becomes
  // its "Body", the outline it had (its components decomposed into it) is
  // kept as "Black". Layer-only glyphs stay in the font: leaving them out
  // would change the glyph count and could move indexes that the kept
  // layout tables and the carried bitmap tables still address.
  void finishColourGlyphs(const std::vector<ku::Glyph*>& glyphs);
  // Each glyph the 'SVG ' table draws gets that drawing as its "Body"
  // layer; the outline it had is kept as "Black". Glyphs 'COLR' already
  // coloured keep those colours.
  void addSvgPictures(std::vector<ku::Glyph*>& glyphs);
  // Whether the glyph at `index` joins the font.
  bool joinsFont(std::size_t index) const;

private:
  FontFile& file_;
  std::vector<bool> base_;
  std::vector<bool> layer_;
  std::vector<bool> leftOut_;
};

}  // namespace ot
