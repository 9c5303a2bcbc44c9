// Type 1 sources: the font program with its companion files, and the naming
// of its style by the naming mode of the import options.
#include <fstream>
#include <list>
#include <sstream>

#include "io/filesystem.h"
#include "io/mac/fond.h"
#include "io/parser.h"
#include "layout/fontfeatures.h"
#include "layout/kerningmap.h"
#include "model/encoding.h"
#include "model/font.h"
#include "model/namehelpers.h"
#include "model/stylenames.h"
#include "postscript/type1/t1files.h"
#include "postscript/type1/afmdata.h"

namespace io {

namespace {

// The text after `prefix` and any blanks or hyphens that follow it.
std::string afterPrefix(const std::string& text, std::size_t prefixLength) {
  // With "Foo Sans - Bold" and a prefix of 8, the blanks and hyphen are skipped and "Bold" is
  // left; a text that ends with the prefix gives an empty string. The prefix must not be longer
  // than the text, or substr throws. Callers ensure this by first checking that the text starts
  // with the family name.
  std::size_t at = prefixLength;
  while (at < text.size() && (text[at] == ' ' || text[at] == '-')) ++at;
  return text.substr(at);
}

// Weight and width classes of a text, without touching any style.
int weightOf(const std::string& text) {
  ku::Style::Names scratch;
  return scratch.parseWeight(text);
}
int widthOf(const std::string& text, bool monospaced) {
  ku::Style::Names scratch;
  return scratch.parseWidth(text, monospaced);
}

// Keeps a name's opening word from being read as a weight or width: "Black Oak" is searched as
// "lack Oak". The empty check is needed because substr(1) throws on an empty string.
std::string withoutFirst(const std::string& text) { return text.empty() ? text : text.substr(1); }

}  // namespace

bool Parser::parseType1(const std::string& path, bool fromOutlineFile) {
  return parseType1(path, nullptr, fromOutlineFile, nullptr);
}

// True also covers a path that is already loaded or taken, where nothing is added; false means the
// reading failed. With `program` the font is read from memory and `path` still identifies it.
bool Parser::parseType1(const std::string& path, const std::string* program, bool fromOutlineFile,
                        const mac::FondData* fond) {
  for (const auto& font : fonts_)
    if (font && font->path == path) return true;
  if (takenPaths_.count(path) != 0) return true;
  ku::Package package = newPackage();
  t1::Type1Reading reading;
  if (program) {
    std::istringstream in(*program);
    if (!t1::readType1Stream(package, in, path, t1Options(), &reading)) return false;
  } else if (!t1::readType1Files(package, path, t1Options(), &reading)) {
    return false;
  }
  ku::Font& font = *package.font;
  ku::Style& style = *package.style;
  compileCompanionFeatures(font, style, FName(path));

  Type1Names info;
  info.fullName = reading.fullName;
  info.fontName = reading.fontName;
  info.familyName = reading.familyName;
  info.weight = reading.weight;
  info.isFixedPitch = reading.isFixedPitch;
  // The metrics are passed only when they were read, so the naming methods can take a null pointer
  // to mean there is no companion.
  nameType1Style(style, info, fond, reading.haveMetrics ? &reading.metrics : nullptr);
  style.completeNames();
  // The family's kerning when the metrics companion brought none.
  if (fond && !(reading.haveMetrics && !reading.metrics.kerning.empty())) addFondKerning(font, style, *fond);

  font.macFamilyId = fond ? static_cast<std::int16_t>(fond->fontId) : 0;
  // Kept apart from the id, so that a family whose id is 0 can be told from no family at all.
  font.hasMacFamily = fond != nullptr;
  append(package, fromOutlineFile ? ku::Font::kSourceType1Resource : ku::Font::kSourceType1, path, 0, 0);
  return true;
}

// Turns the family's code pairs into pairs of glyph names in font units. It relies on the encoding
// and units per em of the style, so it must run after the font program is read.
void Parser::addFondKerning(ku::Font& font, const ku::Style& style, const mac::FondData& fond) {
  std::list<ku::Pair> pairs;
  const double em = style.metrics.unitsPerEm;
  // The pairs' codes are the outline font's own when it has an encoding of
  // its own (FontForge writes its families' kerning in the Latin-1 order
  // of their fonts: 253 is yacute, not Mac Roman's hungarumlaut); a
  // font in StandardEncoding is set in Mac Roman.
  const auto& own = style.coding.encoding;
  const bool custom = style.coding.encodingKind == 2 && !own.empty();
  auto glyphName = [&](int code, std::string& name) {
    // A name from the family's own table comes first, then the font's custom encoding, then Mac
    // Roman. With a custom encoding, a code that is missing or maps to ".notdef" drops the pair
    // instead of falling back to Mac Roman, which could kern the wrong glyph.
    if (fond.glyphNames.count(code) == 0 && custom) {
      const auto found = own.find(static_cast<std::uint32_t>(code));
      if (found == own.end() || found->second == ".notdef") return false;
      name = found->second;
      return true;
    }
    return fondGlyphName(fond, code, name);
  };
  for (const mac::KPair& pair : fond.kerning) {
    std::string left, right;
    if (pair.value == 0 || !glyphName(pair.left, left) || !glyphName(pair.right, right)) continue;
    if (!font.findGlyph(left) || !font.findGlyph(right)) continue;
    // The cast hands over the raw 16-bit pattern, so -1 goes in as 65535. The result is a fraction
    // of the em, which the multiplication brings to font units.
    pairs.push_back(ku::Pair{left, right, mac::fractionalValue(static_cast<std::uint16_t>(pair.value)) * em});
  }
  // Leaves before the features are touched when no pair survived the checks.
  if (pairs.empty()) return;
  ku::registerGlyphs(font.features);
  ot::kerningFromPairs(font.features.editKerning(), pairs);
}

// On false `name` has been overwritten with an empty string, so go by the result and not by the
// old text.
bool fondGlyphName(const mac::FondData& fond, int code, std::string& name) {
  if (const auto found = fond.glyphNames.find(code); found != fond.glyphNames.end()) {
    name = found->second;
    return true;
  }
  name = ku::EncodingMacRoman::getName(code);
  return !name.empty();
}

bool Parser::nameType1Style(ku::Style& style, const Type1Names& info, t1::AFMData* metrics) {
  return nameType1StyleFromInfo(style, info, metrics);
}

// Works in two stages: the naming mode picks the names, then slope, weight, width and style flags
// are derived from the chosen style text. Modes from 4 up take their names from
// nameType1StyleFromInfo, yet still get the Mac names and vertical metrics of the family.
bool Parser::nameType1Style(ku::Style& style, const Type1Names& info, const mac::FondData* fond,
                            t1::AFMData* metrics) {
  if (!fond) return nameType1StyleFromInfo(style, info, metrics);
  const int mode = t1Options().namingMode;
  if (mode >= 4) {
    // Naming by the font name or the full name alone: as without family data.
    nameType1StyleFromInfo(style, info, metrics);
  } else {
    ku::Style::Names& names = style.names;
    names.weight = info.weight;
    style.flags.bold = fond->style.bold;
    style.flags.italic = fond->style.italic;
    if (mode == 2) {
      names.fullName = fond->resourceName;
    } else {
      names.fullName = info.fullName;
      // Each fallback applies only while the name is still empty, so the metrics count only if the
      // program gave neither a full nor a family name. The last resort joins resource name and
      // suffix, as in "Foo Bold".
      if (names.fullName.empty()) names.fullName = info.familyName;
      if (names.fullName.empty() && metrics) names.fullName = metrics->fullName;
      if (names.fullName.empty()) names.fullName = fond->resourceName + " " + fond->styleSuffix;
    }
    names.postScriptName = info.fontName;
    names.family = info.familyName;
    names.legacyStyle = ku::styleLinkName(style.flags.bold, style.flags.italic);
    names.legacyFamily = fond->resourceName;
    // Searching for an empty string would succeed at 0 and look like a match, hence npos. Position
    // 0 then means the full name starts with the family: "Foo Sans-Bold" with "Foo Sans" gives the
    // style "Bold", and a full name equal to the family gives "Regular".
    const std::size_t p = info.familyName.empty() ? std::string::npos : info.fullName.find(info.familyName);
    const auto fromFond = [&] {
      names.family = fond->familyName;
      names.style = fond->styleSuffix;
    };
    // Mode 0 sets no style when the program names a family that does not open the full name, and
    // the default case sets none either. A style still empty then is filled from legacyStyle by
    // setWeightFromNames.
    switch (mode) {
      case 0:
        if (p == 0) {
          const std::string rest = afterPrefix(info.fullName, info.familyName.size());
          names.style = rest.empty() ? "Regular" : rest;
        } else if (info.familyName.empty()) {
          fromFond();
        }
        break;
      case 1:
        if (p == 0) {
          const std::string rest = afterPrefix(info.fullName, info.familyName.size());
          names.style = rest.empty() ? "Regular" : rest;
        } else {
          names.style = fond->styleSuffix;
        }
        break;
      case 2:
        fromFond();
        break;
      default:
        names.family = names.legacyFamily;
        break;
    }
  }
  ku::Style::Names& names = style.names;
  if (t1Options().macFamilyNames) {
    names.macFullName = fond->resourceName;
    names.macFamily = file_.name;
  } else {
    names.macFullName = names.fullName;
    names.macFamily = names.legacyFamily;
  }
  const double em = style.metrics.unitsPerEm;
  // The family's values are fractions of the em. They are written after the naming above, so in
  // modes from 4 up they replace what applyMetrics may have set.
  style.metrics.ascender = fond->ascent * em;
  style.metrics.descender = fond->descent * em;
  style.metrics.lineGap = fond->leading * em;
  // nameType1StyleFromInfo has already derived slope, weight and width for these modes.
  if (mode >= 4) return true;

  int length = 0, value = 0;
  const int at = ku::findSlopeWord(names.style, length, value);
  names.slope = at >= 0 ? names.style.substr(at, length) : fond->style.italic ? "Italic" : "Plain";
  names.parseOther(names.style);
  // Weight goes before width because it may rewrite names.style, which setWidthFromNames reads.
  // Both must precede the style link, which is worked out from the finished style.
  setWeightFromNames(options_, style, info.weight);
  setWidthFromNames(style, info.isFixedPitch);
  Target target(style);
  const int link = target.styleLink();
  // The family's own style map wins where it names a member bold or
  // italic: a weight word the names do not know ("Demi" of URW Bookman's
  // Bold member) must not make it a regular face under the name "Bold".
  style.flags.italic = (link & 1) != 0 || fond->style.italic;
  style.flags.bold = (link & 2) != 0 || fond->style.bold;
  // Applies only below 600: a face the family calls bold moves from 400 to 700, while one at 600
  // or 800 keeps its class. The weight name is changed along with it.
  if (fond->style.bold && style.metrics.weightClass < 600) {
    style.metrics.weightClass = 700;
    names.weight = ku::weightName(700);
  }
  return true;
}

// Names the style from the program's strings, with the metrics filling gaps. Without metrics the
// style flags keep the values they came in with, and legacyStyle is built from those.
bool Parser::nameType1StyleFromInfo(ku::Style& style, const Type1Names& info, t1::AFMData* metrics) {
  const int mode = t1Options().namingMode;
  ku::Style::Names& names = style.names;
  names.weight = info.weight;
  if (metrics) {
    style.flags.bold = metrics->bold;
    style.flags.italic = metrics->italic;
  }
  if (mode == 4) {
    names.fullName = info.fontName;
  } else {
    names.fullName = info.fullName;
    if (names.fullName.empty() && metrics) names.fullName = metrics->fullName;
  }
  names.postScriptName = info.fontName;
  names.family = info.familyName;
  names.legacyStyle = ku::styleLinkName(style.flags.bold, style.flags.italic);
  // An interim value in modes below 5: mode 3 and macFamily pick it up, and the end of the method
  // then replaces it with the name from legacyFamilyName. Moving the macFamily assignment below
  // that would change the Mac name.
  if (mode < 5)
    names.legacyFamily = metrics ? metrics->menuName : info.familyName;
  else
    names.legacyFamily = info.fullName;

  const std::size_t p =
      info.familyName.empty() ? std::string::npos : info.fullName.find(info.familyName);
  // Modes 0 and 1 differ when nothing follows the family name: mode 1 says "Regular", mode 0
  // leaves the style for setWeightFromNames to fill, as does mode 2.
  switch (mode) {
    case 0:
    case 1:
      if (p == 0) {
        std::string rest = afterPrefix(info.fullName, info.familyName.size());
        if (!rest.empty())
          names.style = rest;
        else if (mode == 1)
          names.style = "Regular";
      } else if (mode == 1) {
        names.style = names.legacyStyle;
      } else if (info.familyName.empty() && metrics) {
        const std::string& family = metrics->familyName;
        // The same prefix split, on the metrics' names: "Foo Bold" with the family "Foo" gives
        // "Bold". The family is taken over even if the full name does not start with it.
        if (!family.empty() && metrics->fullName.compare(0, family.size(), family) == 0) {
          std::string rest = afterPrefix(metrics->fullName, family.size());
          if (!rest.empty()) names.style = rest;
        }
        if (!family.empty()) names.family = family;
      }
      break;
    case 2:
      break;
    case 3:
      names.family = names.legacyFamily;
      names.style = names.legacyStyle;
      break;
    case 4: {
      // Splits at the first hyphen: "Foo-BoldItalic" gives "Foo" and "BoldItalic", and "A-B-C"
      // gives "A" and "B-C".
      const std::size_t dash = info.fontName.find('-');
      if (dash == std::string::npos) {
        names.family = info.fontName;
        names.style = "Regular";
      } else {
        names.family = info.fontName.substr(0, dash);
        names.style = info.fontName.substr(dash + 1);
      }
      break;
    }
    default:
      // Every family name becomes the full name, so each font stands as a regular face in a family
      // of its own.
      names.family = names.fullName;
      names.style = "Regular";
      names.legacyFamily = names.fullName;
      style.flags.bold = style.flags.italic = false;
      names.legacyStyle = "Regular";
      break;
  }
  names.macFullName = names.fullName;
  names.macFamily = names.legacyFamily;

  bool italic = false;
  if (metrics) {
    metrics->applyMetrics(&style);
    italic = metrics->italic;
  }
  // Cleared a second time because applyMetrics has had the whole style in between.
  if (mode >= 5) style.flags.bold = style.flags.italic = false;

  int length = 0, value = 0;
  const int at = ku::findSlopeWord(names.style, length, value);
  // The slope is cut out of the style text as written there; `italic` from the metrics decides
  // only when the text has no slope word.
  names.slope = at >= 0 ? names.style.substr(at, length) : italic ? "Italic" : "Plain";

  names.parseOther(names.style);
  setWeightFromNames(options_, style, info.weight);
  setWidthFromNames(style, info.isFixedPitch);

  if (mode < 5) {
    Target target(style);
    // Bit 0 of the link means italic and bit 1 bold, so 3 is both. The link replaces the flags
    // taken from the metrics.
    const int link = target.styleLink();
    style.flags.italic = (link & 1) != 0;
    style.flags.bold = (link & 2) != 0;
    names.legacyFamily = target.legacyFamilyName(31);
  }
  return true;
}

// Finds a weight in the names and applies it only where the style still has class 400. Expects
// style, fullName and legacyStyle to be set already; null options count as mode 0.
void setWeightFromNames(const ImportOptions* options, ku::Style& style, const std::string& weightText) {
  const int mode = options ? options->t1.namingMode : 0;
  ku::Style::Names& names = style.names;
  std::string source;
  if (names.style.empty() || mode == 5) {
    names.style = names.legacyStyle;
    source = names.fullName.empty() ? weightText : withoutFirst(names.fullName);
  } else {
    source = names.style;
  }
  int w = weightOf(source);
  const int w2 = names.fullName.empty() ? w : weightOf(withoutFirst(names.fullName));
  // The full name is a second opinion, used only when the first text gave no weight or 400. If the
  // style reads as 400 and the full name as 700, 700 is taken; a style read as 300 stands.
  if (w2 != w && w2 != 0 && (w == 0 || w == 400)) w = w2;
  // A class other than 400 is kept as it came, whatever the names say.
  if (w != 0 && style.metrics.weightClass == 400 && w != 400) {
    style.metrics.weightClass = w;
    const int own = weightOf(names.style);
    // The style text is rewritten only if it names no weight or a regular one. The class must be
    // set before this, as Target builds the new text from the style.
    if (own == 0 || own == 400) {
      names.weight = ku::weightName(w);
      names.style = Target(style).styleName(31);
    }
  }
  if (names.style.empty()) names.style = Target(style).styleName(31);
  // The final name comes from the class, so the program's own weight text does not outlast this
  // call.
  names.weight = ku::weightName(static_cast<int>(style.metrics.weightClass));
}

// A width word in the style decides both class and name. Without one, the family name is asked for
// the class and the full name for the width name, each without its first letter; if the family
// name gives none, the class keeps its earlier value.
void setWidthFromNames(ku::Style& style, bool monospaced) {
  ku::Style::Names& names = style.names;
  int w = widthOf(names.style, monospaced);
  if (w != 0) {
    style.metrics.widthClass = w;
  } else {
    if (!names.family.empty()) {
      const int w2 = widthOf(withoutFirst(names.family), monospaced);
      if (w2 != 0) style.metrics.widthClass = w2;
    }
    if (!names.fullName.empty()) w = widthOf(withoutFirst(names.fullName), monospaced);
  }
  names.width = w != 0 ? ku::widthName(w, false) : "Normal";
}

}  // namespace io
