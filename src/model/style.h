#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/flagwords.h"
#include "model/matrix.h"
#include "model/object.h"
#include "model/options.h"
#include "model/sharedvalue.h"

namespace ku {

class Transfer;

// A localized name: one language's text for a name keyword.
struct NameRecord {
  int languageId = 0;
  std::string languageTag;
  SharedValue<std::string> text;  // shared with the records that store it once
};

// Everything about a font that is not glyph data: names, metrics, style
// flags, Unicode-range and code-page bits, the Type 1 encoding, named values,
// where the font was read from and its output options. Every package carries
// one style beside its font.
class Style : public Object {
 public:
  struct Names {
    std::string family;
    std::string style;
    std::string legacyFamily;
    std::string legacyStyle;
    std::string fullName;
    std::string postScriptName;
    std::string macFamily;
    std::string macFullName;
    std::string slope;
    std::string weight;
    std::string width;
    std::string other;
    std::string version = "1.0";
    // Further names by name-ID keyword ("copyright", "panose", ...), each
    // text shared with the name records it was read from or is written to
    // (5 000 font-specific names may hold one long string).
    std::map<std::string, SharedValue<std::string>> byKeyword;
    std::multimap<std::string, NameRecord> localized;
    std::map<uint32_t, std::string> byId;
    // Per name ID, the platforms the source stored it on (the kSource...
    // bits), so that an export writes a name where the source had it even
    // when the text repeats another name (IDs 16 and 17 equal to 1 and 2).
    static constexpr unsigned kSourceUnicode = 1, kSourceMac = 2, kSourceWindows = 4;
    std::map<int, unsigned> sourcePlatforms;
    bool sourceHad(int nameId, unsigned platform) const {
      auto found = sourcePlatforms.find(nameId);
      return found != sourcePlatforms.end() && (found->second & platform) != 0;
    }

    // The entry for the keyword of a name ID; empty when there is none.
    std::string getName(int nameId) const;
    // The entry for a keyword; empty for an empty or unknown keyword.
    std::string getName(const std::string& keyword) const;

    // Sets the width word from the text and returns its class (0 when the
    // text has no width word, leaving "Normal").
    int parseWidth(const std::string& text, bool monospaced);
    // Sets the weight word from the text and returns its class (0 when the
    // text has no weight word, leaving "Regular").
    int parseWeight(const std::string& text);
    // Keeps the letters of the text left after its weight, width and slope
    // words as the other words; an empty text changes nothing.
    void parseOther(const std::string& text);
  };

  struct Metrics {
    double unitsPerEm = 1000;
    double ascender = 750;
    double descender = -250;
    double lineGap = 0;
    double safeTop = 750;
    double safeBottom = 250;
    double capHeight = 750;
    double xHeight = 500;
    double widthClass = 5;
    double weightClass = 400;
    double italicAngle = 0;
    double underlinePosition = -100;
    double underlineThickness = 50;
    Matrix matrix;
    // Named metric values ("hhea_ascender", "strikeout_size", ...).
    std::map<std::string, double> values;

    Metrics() { init(1000); }

    // Sets the thirteen values to the defaults for u units per em; the
    // matrix and the named values stay.
    void init(double unitsPerEm);
    // Rescales every length (and the matrix and named values) to a new em.
    void setUnitsPerEm(double unitsPerEm);
    bool getValue(const std::string& key, double& out) const;
    // Replays the values as font_value events, then the matrix.
    void transfer(Transfer* transfer) const;
  };

  struct Flags {
    bool bold = false;
    bool italic = false;
    bool monospaced = false;
    HeadFlags head;
    ot::FsSelection selection;
    // Embedding kind of OS/2 fsType (0 installable, 1 restricted licence,
    // 2 preview and print, 3 editable) with fsType bits 8 and 9.
    int32_t embedding = 0;
    bool noSubsetting = false;
    bool bitmapOnly = false;
    std::map<std::string, bool> values;
    // Type 1 XUID numbers.
    std::vector<int32_t> xuid;
  };

  struct Coding {
    std::vector<bool> unicodeRanges;
    std::vector<bool> codePages;
    // Type 1 encoding: code 0-255 to glyph name.
    std::map<uint32_t, std::string> encoding;
    // 0 none, 1 StandardEncoding, 2 the custom encoding above.
    int32_t encodingKind = 0;
    // The code-page bits the source declared (empty when it declared
    // none); resetRanges keeps them, so that an export that derives the
    // bits anew can name what changed.
    std::vector<bool> sourceCodePages;

    Coding() { resetRanges(); }
    // Exactly 128 Unicode-range and 64 code-page bits, all clear, and no
    // encoding kind; the encoding map stays.
    void resetRanges();
  };

  std::string name;
  Names names;
  Metrics metrics;
  Flags flags;
  // Named integer values ("year", "ibm_family_class", ...).
  std::map<std::string, int32_t> values;
  Coding coding;
  // Mirrors of the font's source facts; the loader sets them.
  std::string path;
  int16_t macFamilyId = 0;
  bool hasMacFamily = false;
  int32_t sourceKind = 0;
  int32_t sfntOffset = 0;
  std::vector<std::string> sourceEntries;
  int32_t sourceFace = 0;
  std::string sourceNote;
  Options::Font options;

  Style() = default;
  // A copy is a new style with its own single reference.
  Style(const Style&) = default;
  // Copies every member; the reference count of this style stays.
  Style& operator=(const Style&) = default;
  ~Style() override = default;

  // The full name, or family and style name when it is empty.
  std::string fullName() const;
  bool getValue(const std::string& key, int& out) const;
  // Fills the names that are still empty from the other names and metrics.
  void completeNames();
};

}  // namespace ku
