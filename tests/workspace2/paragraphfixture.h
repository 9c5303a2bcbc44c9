#pragma once

// A small font built in the model and a paragraph block laid out in it, for
// the paragraph block's tests and the preview widget's.

#include <string>
#include <utility>
#include <vector>

#include "workspace2/glyphfixtures.h"
#include "workspace2/kuparagraphblock.h"
#include "workspace2/kuparagraphblock_p.h"

namespace fixtures {

// 1000 units per em, ascender 750, descender -250: at 100 px a line is 100
// px high and the margin 25 px. Letters are 500 units wide, the space 250,
// M 700 (a grid cell of 100 px); U+05D0 and U+05D1 are right-to-left.
struct TestFont {
  ku::Package package = fixtures::makePackage(1000);
  // Letters get a box 50 units inside their advance, 0 to 700 units high.
  bool bodies = false;

  explicit TestFont(bool withSpace = true, bool withBodies = false) : bodies(withBodies) {
    add(".notdef", 0, 500);
    if (withSpace) add("space", 0x20, 250);
    for (char c : std::string("abdefhilorw")) add(std::string(1, c), static_cast<std::uint32_t>(c), 500);
    add("M", 0x4D, 700);
    add("acutecomb", 0x301, 0)->kumoData();
    fixtures::addShape(package.font->findGlyph("acutecomb"), fixtures::rectangleShape(-300, 600, -100, 700));
    add("alef", 0x5D0, 400);
    add("bet", 0x5D1, 400);
    add("wide", 0, 9000);
  }

  ku::Glyph* add(const std::string& name, std::uint32_t code, double advance) {
    ku::Glyph* glyph = fixtures::addGlyph(package, name);
    glyph->advance = ku::Point(advance, 0);
    glyph->index = static_cast<std::int32_t>(package.font->glyphs.size()) - 1;
    if (code) glyph->addUnicode(code);
    if (bodies && advance > 0 && code > 0x20)
      fixtures::addShape(glyph, fixtures::rectangleShape(50, 0, advance - 50, 700));
    package.font->rebuildGlyphMaps();
    return glyph;
  }
};

// A block at 100 px in the test font, laid out.
struct Laid {
  TestFont font;
  kuParagraphBlock block;
  kuParagraphBlockPrivate* d = block.d_func();

  explicit Laid(const kuSymbolList& text, int mode = 1, double width = 10000) {
    block.setPackage(&font.package);
    block.setFontSize(100);
    block.setFormatMode(mode);
    block.setSize(width, 1000);
    block.setList(text);
    block.reformat();
  }
  Laid(const QString& text, int mode = 1, double width = 10000) : Laid(kuSymbolList(text, false), mode, width) {}

  std::vector<std::pair<int, int>> lines() const {
    std::vector<std::pair<int, int>> out;
    for (const kuLineData& line : block.getLines()) out.emplace_back(line.first, line.last);
    return out;
  }
  const kuGlyphData* record(int symbol) { return d->getGlyphData(symbol); }
};

}  // namespace fixtures
