#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "model/flagwords.h"

namespace mac {

class ResourceFork;
struct Resource;

// A 4.12 fixed-point value (ems): the high four bits signed, the low
// twelve a fraction.
using Fractional = std::int16_t;
double fractionalValue(std::uint16_t stored);

struct KPair {
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::int16_t value = 0;  // 4.12 ems
};

// One font of a family: a bitmap or TrueType resource, or a PostScript
// outline file named by the style-mapping table.
struct FontEntry {
  enum Kind { kUnknown = 0, kTrueType = 1, kBitmap = 2, kOutlineFile = 3 };

  std::uint16_t size = 0;  // points; 0 for a scalable font
  ku::MacStyle style;
  std::uint16_t fontId = 0;
  std::string name;         // family, "-" and the suffix
  std::string styleSuffix;
  std::string fileName;     // outline files: the abbreviated name
  std::vector<Fractional> widths;
  Fractional missingWidth = 0x1000;
  std::vector<KPair> kerning;
  // From the family's bounding-box table: the style's box as stored (its
  // low corner, and the extent to the high one); width and height -1 when
  // the family gives none.
  struct Box {
    int x = 0, y = 0, width = -1, height = -1;
    bool operator==(const Box&) const = default;
  } box;
  int kind = kUnknown;
};

// What the loader needs of a family for one font.
struct FondData {
  ku::MacStyle style;
  std::string fontName;
  std::string familyName;
  std::string styleSuffix;
  std::string resourceName;  // the FOND's own name
  std::string fileName;      // outline files: the abbreviated name
  double ascent = 0.75;
  double descent = -0.25;
  double leading = 0;
  std::uint16_t fontId = 0;
  std::vector<KPair> kerning;
  std::map<int, std::string> glyphNames;
};

// A "FOND" family resource. Every table is read inside the resource's
// bytes; a part that points outside them, a character range beyond 255 or
// a string number outside the string list is skipped with a log line.
class Fond {
public:
  // Reads the family from its resource; `fork` gives the kinds of the
  // family's fonts (null: all unknown). False when the resource is too
  // short for the family header.
  bool load(const Resource& resource, const ResourceFork* fork, const std::string& path = {});
  // The summary of the family and one of its entries.
  void fondData(FondData& data, const FontEntry& entry) const;

  std::string familyName;
  std::string resourceName;
  std::uint16_t familyId = 0;
  std::uint16_t flags = 0;
  std::uint16_t firstChar = 0, lastChar = 0;
  std::uint16_t ascent = 0, descent = 0, leading = 0, widMax = 0;
  std::uint32_t widthOffset = 0, kerningOffset = 0, styleOffset = 0;
  std::uint16_t properties[7] = {};
  std::uint16_t version = 0;
  std::vector<FontEntry> entries;
  std::uint16_t fontClass = 0;
  std::map<int, std::string> glyphNames;
  // Every kerning table by its style, also those no listed font takes: a
  // PostScript-only family (FontForge writes them so) has no entries to
  // hold them.
  std::vector<std::pair<ku::MacStyle, std::vector<KPair>>> kerningTables;
};

}  // namespace mac
