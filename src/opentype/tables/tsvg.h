#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/layer.h"
#include "opentype/sfnt/table.h"

namespace ku {
class GlyphSet;
}

namespace ot {

// One entry of the document index: a glyph range and its document.
struct SvgDocumentEntry {
  uint16_t startGlyph = 0;
  uint16_t endGlyph = 0;   // inclusive
  uint32_t offset = 0;     // from the start of the document list
  uint32_t length = 0;
};

// The 'SVG ' table: colour glyphs as SVG documents.
//
// Reading draws, for every glyph an entry names, the element "glyph<i>"
// of the entry's document and what it uses (a document made for one glyph
// without such an element is drawn whole), flipped to font orientation.
// Each distinct document is parsed once; gzip-compressed documents are
// inflated; entries outside the table or naming glyphs beyond the list
// are skipped, with one log line. Every byte parsed counts against one
// budget for the table.
//
// Writing makes one document per glyph whose "Body" layer has colours or
// pictures: the root "svg" carries the id, an inner "g" flips the layer to
// SVG's downward y.
class tSvg : public Table {
public:
  explicit tSvg(const Tag& tag = "SVG ", FontFile* fontFile = nullptr);

  // Exception 3 without a font file, 17 without a glyph list; a table too
  // short for its header or index count throws the reader's error.
  void get(Stream* stream) override;
  // Exception 6 without an output.
  void put(Stream* stream) override;
  // Documents of the glyphs of the font file's glyph list, whose layers are
  // looked up by name in `source` when it is set (the written glyphs may
  // carry plain outlines by then), else taken from the list's own glyphs.
  // Exception 3 without a font file, 17 without a glyph list.
  void recalc() override;
  void setSource(const ku::GlyphSet* source) { source_ = source; }

  std::vector<SvgDocumentEntry> entries;  // get: the usable entries, in file order
  std::map<int, ku::Layer> pictures;      // get: glyph index -> its drawing, a layer named "SVG"
  std::map<int, std::string> documents;   // recalc: glyph index -> document

private:
  const ku::GlyphSet* source_ = nullptr;
};

// The document written for one glyph's layer (the one recalc makes).
std::string svgGlyphDocument(int glyphIndex, const ku::Layer& layer);

}  // namespace ot
