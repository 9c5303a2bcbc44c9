#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/hinting.h"
#include "model/style.h"
#include "opentype/sfnt/table.h"

namespace ku {
class Glyph;
}

namespace ot {

class CffImpl;

// The 'CFF ' table: PostScript outlines of an OpenType font. Reading fills
// the records below and one glyph per charstring (CffImpl::get); the
// importer takes the glyph list and the hinting record.
class tCff : public Table {
public:
  explicit tCff(const Tag& tag = "CFF ", FontFile* fontFile = nullptr);
  ~tCff() override;

  // Reads the whole table (CffImpl::get) and marks it read; an exception
  // leaves the state as it was.
  void get(Stream* stream) override;
  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs; }

  uint8_t majorVersion = 1;
  uint8_t minorVersion = 0;
  bool cidKeyed = false;  // the Top DICT holds ROS
  uint8_t headerOffSize = 0;
  // family, legacyFamily, fullName, weight; byKeyword "version",
  // "copyright", "ps_uid".
  ku::Style::Names names;
  ku::Style::Flags flags;  // monospaced
  // For 1000 units per em; italicAngle, underline values and, in matrix,
  // the FontMatrix shear while the glyphs are read.
  ku::Style::Metrics metrics;
  ku::FontHinting hinting;  // the Private DICT values
  // Custom encoding: character code to glyph name.
  std::map<uint32_t, std::string> encoding;
  // One glyph per charstring, in CharStrings order; each holds one
  // reference owned by the table.
  std::vector<ku::Glyph*> glyphs;
  std::vector<int32_t> xuid;  // Top DICT XUID numbers
  std::unique_ptr<CffImpl> impl;
};

}  // namespace ot
