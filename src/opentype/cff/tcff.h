#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "model/hinting.h"
#include "model/rect.h"
#include "model/style.h"
#include "opentype/sfnt/table.h"

class AutohintGlyph;

namespace ku {
class Glyph;
}

namespace ot {

class CffImpl;
class tHead;
class tMaxp;

// The 'CFF ' table: PostScript outlines of an OpenType font, read and
// written by this one class.
//
// Reading (get) fills the records below and one glyph per charstring; the
// importer takes the glyph list and the hinting record. Writing: the
// exporter fills the glyph list and the records, then recalc completes the
// glyph list (.notdef first), encodes every glyph and compiles the table,
// and put writes the compiled bytes. The working side of both is CffImpl
// (cffimpl.cpp reads, cffoutput.cpp writes).
class tCff : public Table {
public:
  explicit tCff(const Tag& tag = "CFF ", FontFile* fontFile = nullptr);
  ~tCff() override;

  // Reads the whole table and marks it read; an exception leaves the state
  // as it was.
  void get(Stream* stream) override;
  // Compiles the table from the glyph list and the records. Exception 12
  // without a preparable 'maxp', 10 without a preparable 'head'; state
  // recalculated.
  void recalc() override;
  // Exception 6 without a usable output, 18 before any recalc; writes the
  // bytes of the last recalc; state written.
  void put(Stream* stream) override;
  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs; }

  void setAutohinter(AutohintGlyph* autohinter);
  void setUseCffBuilder(bool use);

  // The compiled table of the last recalc.
  const std::vector<uint8_t>& data() const;
  // The union of the encoded glyphs' boxes of the last recalc; empty
  // (not valid) when no glyph has one.
  const ku::Rect& fontBox() const;

  // The CFF glyph count and font box, the only values this table gives
  // other tables: 'maxp' numGlyphs becomes the glyph count and, when the
  // outlines have a box, the 'head' box becomes it (floor of the minima,
  // ceiling of the maxima). recalc calls it once the table is compiled.
  void setGlyphCountAndFontBox(tMaxp& maxp, tHead& head) const;

  uint8_t majorVersion = 1;
  uint8_t minorVersion = 0;
  bool cidKeyed = false;  // the Top DICT holds ROS; written CID-keyed
  uint8_t headerOffSize = 0;
  // family, legacyFamily, fullName, weight, postScriptName (written);
  // byKeyword "version", "copyright", "ps_uid".
  ku::Style::Names names;
  ku::Style::Flags flags;  // monospaced
  // For 1000 units per em; italicAngle, underline values and, in matrix,
  // the FontMatrix shear while the glyphs are read (the whole FontMatrix,
  // times unitsPerEm, when written).
  ku::Style::Metrics metrics;
  ku::FontHinting hinting;  // the Private DICT values
  // The bytes the font was read from (ku::Font::sourceBytes): what its
  // component trees may draw follows them on the builder's road.
  std::uint64_t sourceBytes = 0;
  // Custom encoding: character code to glyph name.
  std::map<uint32_t, std::string> encoding;
  // One glyph per charstring, in CharStrings order; each holds one
  // reference owned by the table; null entries are written as empty glyphs.
  std::vector<ku::Glyph*> glyphs;
  std::vector<int32_t> xuid;  // Top DICT XUID numbers
  // What the last recalc's Type 1 pass found measuring the glyphs for the
  // font box (made only on the builder's road): 'hmtx' measures the same
  // glyphs, which nothing edits once the table is compiled.
  ku::MeasuredGlyphs measured;
  std::unique_ptr<CffImpl> impl;
};

}  // namespace ot
