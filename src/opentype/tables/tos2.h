#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/flagwords.h"
#include "opentype/sfnt/table.h"

namespace ot {

// The ten PANOSE classification bytes, each widened to 16 bits.
struct Panose {
  Panose() { values.fill(0); }

  // "2 11 6 4 2 2 2 2 2 4": the ten values in decimal, one blank apart.
  std::string toText() const;
  // Reads up to ten decimal values (leading blanks allowed); reading stops
  // at the first text that is not a number, and the values not read keep
  // their contents.
  void fromText(const std::string& text);

  std::array<uint16_t, 10> values;
};

// The 'OS/2' table: metrics, weight and width classes, embedding rights,
// PANOSE, vendor, selection flags and the Unicode and code-page range bits.
// The import copies its fields into the style; the export sets them from
// the style, lets recalc derive the character-index range and the average
// width, and writes version 4.
//
// Stored lengths: version 0 is 78 bytes, version 1 86, versions 2 and up
// 96. The optical point sizes of version 5 are neither read nor written: a
// table of version 5 or higher is written as version 4.
class tOS2 : public Table {
public:
  static constexpr uint32_t kVersion0Length = 78;
  static constexpr uint32_t kVersion1Length = 86;
  static constexpr uint32_t kVersion2Length = 96;

  explicit tOS2(const Tag& tag = "OS/2", FontFile* fontFile = nullptr);

  // The defaults of a font built from scratch; state new.
  void init();

  // Exception 2 without a usable input or when the table is shorter than
  // its version's layout.
  void get(Stream* stream) override;
  // usFirstCharIndex/usLastCharIndex from the code points and
  // xAvgCharWidth from the advances of the font file's glyph list.
  void recalc() override;
  // Exception 6 without a usable output.
  void put(Stream* stream) override;

  // Number of bytes put writes for the current version.
  uint32_t storedLength() const;

  uint16_t version = 4;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 400;
  uint16_t usWidthClass = 5;
  // fsType as the style keeps it: 0 installable, 1 restricted licence,
  // 2 preview and print, 3 editable; plus bits 8 and 9.
  int embedding = 0;
  bool noSubsetting = false;
  bool bitmapOnly = false;
  int16_t ySubscriptXSize = 205;
  int16_t ySubscriptYSize = 205;
  int16_t ySubscriptXOffset = 0;
  int16_t ySubscriptYOffset = 287;
  int16_t ySuperscriptXSize = 205;
  int16_t ySuperscriptYSize = 205;
  int16_t ySuperscriptXOffset = 0;
  int16_t ySuperscriptYOffset = 963;
  int16_t yStrikeoutSize = 102;
  int16_t yStrikeoutPosition = 512;
  int16_t sFamilyClass = 0;
  Panose panose;
  std::array<bool, 128> unicodeRange{};  // bit 32n + i = bit i of ulUnicodeRange(n+1)
  std::string achVendID = "SWAP";        // at most 4 characters are stored
  FsSelection fsSelection;
  uint16_t usFirstCharIndex = 0;
  uint16_t usLastCharIndex = 0;
  int16_t sTypoAscender = 1434;
  int16_t sTypoDescender = -410;
  int16_t sTypoLineGap = 102;
  uint16_t usWinAscent = 0;
  uint16_t usWinDescent = 0;
  std::array<bool, 64> codePageRange{};  // bits 0-31: ulCodePageRange1, 32-63: ulCodePageRange2
  int16_t sxHeight = 1024;
  int16_t sCapHeight = 1434;
  uint16_t usDefaultChar = 0;
  uint16_t usBreakChar = 32;
  uint16_t usMaxContext = 0;
};

}  // namespace ot
