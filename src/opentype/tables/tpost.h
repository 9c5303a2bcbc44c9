#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// The standard Macintosh glyph order of the 'post' table, with the names
// the published order gives (".null", "Delta", "nonbreakingspace",
// "periodcentered", "macron", "Idotaccent", "dcroat"): a font that stores
// a standard index means that name, and every other reader reads it so.
extern const char* const standardMacGlyphNames[258];

// The 'post' table: PostScript header values and glyph names. Reading
// keeps the names of versions 1.0, 2.0, 2.5 and 4.0 for getGlyphName;
// writing takes the names from the font file's glyph list (version 2.0)
// or writes the header alone.
class tPost : public Table {
public:
  static constexpr uint32_t kVersion1 = 0x00010000;
  static constexpr uint32_t kVersion2 = 0x00020000;
  static constexpr uint32_t kVersion25 = 0x00025000;
  static constexpr uint32_t kVersion3 = 0x00030000;
  static constexpr uint32_t kVersion4 = 0x00040000;

  explicit tPost(const Tag& tag = "post", FontFile* fontFile = nullptr);

  void init();

  // Exception 2 for an unusable input or a table shorter than its header;
  // 12 for version 4.0 without 'maxp'. Name data that runs past the table
  // is not an error: the names that cannot be read are dropped with a log
  // line, and their glyphs come out unnamed.
  void get(Stream* stream) override;
  // The writer sets the header values; nothing is computed here.
  void recalc() override;
  // The 32-byte header, and for version 2.0 the names of the glyph list:
  // standard names by index, the rest stored once per glyph. Exception 17
  // without a glyph list. Versions whose name data cannot be rebuilt from
  // the glyph list (2.5, 4.0, unknown) are written as 3.0.
  void put(Stream* stream) override;

  // The name of a glyph by the version's rules; glyph 0 is ".notdef".
  // Exception 21 when versions 1.0, 2.0 or 2.5 have no name for it.
  std::string getGlyphName(uint16_t glyphIndex) const;
  // The same written into `name`, whose room is reused: the import names
  // every glyph this way without a string made and dropped for each.
  void assignGlyphName(uint16_t glyphIndex, std::string& name) const;

  uint32_t version = kVersion2;  // 16.16
  uint32_t italicAngle = 0;      // 16.16
  int16_t underlinePosition = 0;
  int16_t underlineThickness = 0;
  bool isFixedPitch = false;
  uint32_t minMemType42 = 0;
  uint32_t maxMemType42 = 0;
  uint32_t minMemType1 = 0;
  uint32_t maxMemType1 = 0;
  // Version 2.0: the stored names in table order; version 4.0: one name
  // per glyph ("a" and the four-digit hex code, or empty).
  std::vector<std::string> names;
  // Version 2.0: the glyph name indices; version 2.5: the signed offsets,
  // kept as their 16-bit patterns.
  std::vector<uint16_t> glyphNameIndex;
  // Some name data could not be read: glyphs whose name is missing are
  // unnamed (empty text) instead of an error.
  bool namesDropped = false;

private:
  // The name getGlyphName gives, where it is kept (the table's own names
  // or the standard ones).
  std::string_view keptGlyphName(uint16_t glyphIndex) const;
  // The version's name data after the header.
  void readNames(Reader& in);
};

}  // namespace ot
