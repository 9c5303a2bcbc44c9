/*
 * Fills a style and the font's hinting values from the key/value pairs of a UFO's font info
 * property list. FontInfoReader::read walks the root dict once, handing values made of child
 * elements to setArray and the others to setValue, which looks keys up in the static tables or
 * handles them by name. Vertical metrics, weight, width and name records are only gathered on the
 * way, in metrics_ and nameRecordsRead_, because their final use depends on keys that may still
 * follow. finish then settles everything in a fixed order: name records, missing family, style
 * link, metrics, width name, version, and the completion of the names. A number that can't be read
 * costs only its own entry and leaves the rest of the list in use.
 */
#include "io/ufo/fontinfo.h"

#include <cstdio>
#include <map>

#include "io/ufo/ufoexception.h"
#include "io/ufo/ufonumbers.h"
#include "model/font.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"

namespace ufo {

namespace {

// Keys stored as the style's named strings, by their UFO name (UFO 3 and
// the UFO 1 synonyms).
const std::map<std::string_view, const char*>& namedStringKeys() {
  // The views point at string literals, which live as long as the program, so they can't dangle.
  // Old and new spellings share one target, so if a file holds both, the later one stays.
  static const std::map<std::string_view, const char*> keys = {
      {"copyright", "copyright"},
      {"trademark", "trademark"},
      {"openTypeNameDesigner", "designer"},
      {"designer", "designer"},
      {"openTypeNameDesignerURL", "url_designer"},
      {"designerURL", "url_designer"},
      {"openTypeNameManufacturer", "source"},
      {"createdBy", "source"},
      {"openTypeNameManufacturerURL", "url_vendor"},
      {"vendorURL", "url_vendor"},
      {"openTypeNameLicense", "license"},
      {"license", "license"},
      {"openTypeNameLicenseURL", "url_license"},
      {"licenseURL", "url_license"},
      {"openTypeNameVersion", "tt_version"},
      {"ttVersion", "tt_version"},
      {"openTypeNameUniqueID", "uid"},
      {"ttUniqueID", "uid"},
      {"openTypeNameDescription", "description"},
      {"notice", "description"},
      {"openTypeNameSampleText", "sample_text"},
      {"openTypeNameWWSFamilyName", "wws_family"},
      {"openTypeNameWWSSubfamilyName", "wws_subfamily"},
      {"openTypeOS2VendorID", "vendor_code"},
      {"ttVendor", "vendor_code"},
  };
  return keys;
}

// Keys stored as the style's named metric values.
const std::map<std::string_view, const char*>& namedRealKeys() {
  // These go straight into the style's named values in setValue, while the ids of metricKeys wait
  // in metrics_ until finish.
  static const std::map<std::string_view, const char*> keys = {
      {"openTypeHheaAscender", "hhea_ascender"},
      {"openTypeHheaDescender", "hhea_descender"},
      {"openTypeHheaLineGap", "hhea_line_gap"},
      {"openTypeHheaCaretSlopeRise", "hhea_caret_slope_rise"},
      {"openTypeHheaCaretSlopeRun", "hhea_caret_slope_run"},
      {"openTypeHheaCaretOffset", "hhea_caret_offset"},
      {"openTypeVheaVertTypoAscender", "vhea_ascender"},
      {"openTypeVheaVertTypoDescender", "vhea_descender"},
      {"openTypeVheaVertTypoLineGap", "vhea_line_gap"},
      {"openTypeVheaCaretSlopeRise", "vhea_caret_slope_rise"},
      {"openTypeVheaCaretSlopeRun", "vhea_caret_slope_run"},
      {"openTypeVheaCaretOffset", "vhea_caret_offset"},
      {"openTypeOS2SubscriptXSize", "subscript_x_size"},
      {"openTypeOS2SubscriptYSize", "subscript_y_size"},
      {"openTypeOS2SubscriptXOffset", "subscript_x_offset"},
      {"openTypeOS2SubscriptYOffset", "subscript_y_offset"},
      {"openTypeOS2SuperscriptXSize", "superscript_x_size"},
      {"openTypeOS2SuperscriptYSize", "superscript_y_size"},
      {"openTypeOS2SuperscriptXOffset", "superscript_x_offset"},
      {"openTypeOS2SuperscriptYOffset", "superscript_y_offset"},
      {"openTypeOS2StrikeoutSize", "strikeout_size"},
      {"openTypeOS2StrikeoutPosition", "strikeout_position"},
  };
  return keys;
}

// Keys that set one of the style's metrics (ids of xml::StyleMetricsRecord)
// from a real number.
const std::map<std::string_view, int>& metricKeys() {
  // Ids 7 and 8 are absent on purpose: setValue reads the width and weight class itself, as
  // integers. Adding them here would catch those keys first and read them as reals.
  static const std::map<std::string_view, int> keys = {
      {"ascender", 0},
      {"openTypeOS2TypoAscender", 0},
      {"descender", 1},
      {"openTypeOS2TypoDescender", 1},
      {"openTypeOS2TypoLineGap", 2},
      {"openTypeOS2WinAscent", 3},
      {"openTypeOS2WinDescent", 4},
      {"capHeight", 5},
      {"xHeight", 6},
      {"italicAngle", 9},
      {"postscriptUnderlinePosition", 10},
      {"postscriptUnderlineThickness", 11},
  };
  return keys;
}

// Bits are only ever set, so one the list doesn't mention keeps the value it had before.
void setFsSelectionBit(ot::FsSelection& s, int bit) {
  switch (bit) {
    case 1: s.underscore = true; break;
    case 2: s.negative = true; break;
    case 3: s.outlined = true; break;
    case 4: s.strikeout = true; break;
    case 7: s.useTypoMetrics = true; break;
    case 8: s.wws = true; break;
    case 9: s.oblique = true; break;
    default: break;  // bits 0, 5 and 6 follow from the style's own flags
  }
}

// Zones from (lower, upper) pairs. `blueValues`: the first pair is the
// baseline (bottom) zone, the others top zones; otherwise all are bottom
// zones.
void appendZones(const std::vector<int>& values, bool blueValues, std::vector<ku::Zone>& zones) {
  // The bound i + 1 drops an unpaired last value and makes an empty list add nothing. Zones are
  // appended, never replaced, because two keys fill the same vector.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    ku::Zone zone;
    const int lower = values[i], upper = values[i + 1];
    // Widening before the subtraction keeps two extreme int values from overflowing.
    zone.width = static_cast<double>(upper) - lower;
    zone.top = blueValues && i > 0;
    // The position is the flat edge, and the width reaches away from it. Blue values -12, 0, 700,
    // 712 give a bottom zone at 0 and a top zone at 700, each 12 wide.
    zone.position = zone.top ? lower : upper;
    zones.push_back(zone);
  }
}

}  // namespace

void FontInfoReader::read(const PListDocument& document) {
  forEachEntry(document.rootDict(), [&](std::string_view key, const XmlNode* value) {
    // The first child decides the route, not the element's name. An empty array has no child and
    // goes to setValue, where none of the list keys is known, so it changes nothing.
    const XmlNode* first = value->first_node();
    if (first && first->type() == rapidxml::node_element)
      setArray(key, value);
    else
      setValue(key, elementText(value));
  });
  finish();
}

bool FontInfoReader::real(std::string_view key, std::string_view text, double& out) const {
  if (readReal(text, out)) return true;
  // The caller must use out only after a true result. The message names source and key so that the
  // entry can be found in the file.
  logLine("Warning: " + source_ + ": \"" + std::string(key) + "\" is no number (\"" + std::string(text) +
          "\"); left out");
  return false;
}

bool FontInfoReader::integer(std::string_view key, std::string_view text, int& out) const {
  std::int32_t v = 0;
  double d = 0;
  // The integer reading is tried first; only text it refuses gets the looser reading as a real.
  if (readInteger(text, v)) {
    out = v;
    return true;
  }
  // A real where an integer belongs counts by its whole part, as before.
  if (readReal(text, d) && d > -2147483648.0 && d < 2147483648.0) {
    // The range test above must come before this cast, as converting a double that doesn't fit an
    // int is undefined; NaN fails it too. The cast cuts toward zero: 12.9 gives 12 and -12.9 gives
    // -12.
    out = static_cast<int>(d);
    return true;
  }
  logLine("Warning: " + source_ + ": \"" + std::string(key) + "\" is no integer (\"" + std::string(text) +
          "\"); left out");
  return false;
}

// A key that matches no branch is ignored without a message. The branches are tried in order, so a
// key handled by name must not also be expected to reach a table further down.
void FontInfoReader::setValue(std::string_view key, std::string_view textView) {
  const std::string text(textView);
  ku::Style::Names& names = style_.names;
  double d = 0;
  int i = 0;
  if (key == "familyName") {
    names.family = text;
  } else if (key == "styleName") {
    names.style = text;
  } else if (key == "styleMapFamilyName" || key == "menuName") {
    names.legacyFamily = text;
  } else if (key == "styleMapStyleName") {
    // finish also comes through here with the plain style name. Every branch sets legacyStyle, and
    // a style such as "Semibold" ends as "Regular". The flags are raised but never cleared.
    auto is = [&](const char* word) { return ku::equalNoCaseN(text.c_str(), word, -1); };
    if (is("italic")) {
      style_.flags.italic = true;
      names.legacyStyle = "Italic";
    } else if (is("bold")) {
      style_.flags.bold = true;
      names.legacyStyle = "Bold";
    } else if (is("bolditalic") || is("bold italic")) {
      style_.flags.bold = style_.flags.italic = true;
      names.legacyStyle = "Bold Italic";
    } else {
      names.legacyStyle = "Regular";
    }
  } else if (key == "postscriptFontName") {
    names.postScriptName = text;
  } else if (key == "postscriptFullName") {
    // Noted even if the name itself isn't used: the flag later decides which record wins for name
    // ID 4.
    hasPostScriptFullName_ = true;
    // Only fills a gap, while the compatible full name below overwrites. A compatible name that
    // isn't empty therefore wins in either order.
    if (names.fullName.empty()) names.fullName = text;
  } else if (key == "postscriptWeightName") {
    names.weight = text;
  } else if (key == "versionMajor" || key == "versionMinor" || key == "year") {
    if (integer(key, text, i))
      style_.values[key == "versionMajor" ? "revision_major" : key == "versionMinor" ? "revision_minor" : "year"] = i;
  } else if (key == "note") {
    // Unlike the assignments around it, emplace keeps a note the style already has.
    names.byKeyword.emplace("note", text);
  } else if (key == "unitsPerEm") {
    // Zero and negative sizes are dropped, leaving the value metrics_ already holds.
    if (real(key, text, d) && d > 0) metrics_.unitsPerEm = d;
  } else if (auto metric = metricKeys().find(key); metric != metricKeys().end()) {
    if (real(key, text, d)) metrics_.values[metric->second] = d;
  } else if (key == "openTypeOS2WidthClass") {
    if (integer(key, text, i)) metrics_.values[7] = i;
  } else if (key == "openTypeOS2WeightClass" || key == "weightValue") {
    if (integer(key, text, i)) {
      metrics_.values[8] = i;
      // The weight name follows the number, replacing an earlier postscriptWeightName; one that
      // comes later replaces this in turn.
      names.weight = ku::weightName(i);
    }
  } else if (key == "postscriptBlueScale") {
    if (real(key, text, d)) font_.hinting.blueScale = d;
  } else if (key == "postscriptBlueShift") {
    if (integer(key, text, i)) font_.hinting.blueShift = i;
  } else if (key == "postscriptBlueFuzz") {
    if (integer(key, text, i)) font_.hinting.blueFuzz = i;
  } else if (auto named = namedRealKeys().find(key); named != namedRealKeys().end()) {
    if (real(key, text, d)) style_.metrics.values[named->second] = d;
  } else if (auto string = namedStringKeys().find(key); string != namedStringKeys().end()) {
    names.byKeyword[string->second] = text;
  } else if (key == "openTypeNamePreferredFamilyName" || key == "otFamilyName") {
    names.byKeyword["pref_family"] = text;
    if (names.family.empty()) {
      names.family = text;
    } else if (names.family != text) {
      // The family read so far steps back to the legacy name. After familyName "Foo Light", a
      // preferred family "Foo" gives family "Foo" and legacy family "Foo Light"; a
      // styleMapFamilyName further on replaces the latter.
      names.legacyFamily = names.family;
      names.family = text;
    }
  } else if (key == "openTypeNamePreferredSubfamilyName" || key == "otStyleName") {
    names.byKeyword["pref_subfamily"] = text;
    names.style = text;
  } else if (key == "openTypeNameCompatibleFullName" || key == "otMacName") {
    names.byKeyword["compatible"] = text;
    names.fullName = text;
  }
}

std::vector<int> FontInfoReader::readIntegers(const XmlNode* value) {
  std::vector<int> list;
  // A value of another kind gives an empty list, the same as an array without integers.
  if (elementName(value) != "array") return list;
  for (const XmlNode* child = value->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || elementName(child) != "integer") continue;
    std::int32_t v = 0;
    if (readInteger(elementText(child), v)) list.push_back(v);
  }
  return list;
}

void FontInfoReader::setArray(std::string_view key, const XmlNode* value) {
  ku::Font::Hinting& hinting = font_.hinting;
  if (key == "openTypeOS2FamilyClass") {
    if (elementName(value) != "array") return;
    const XmlNode* first = value->first_node();
    const XmlNode* second = first ? first->next_sibling() : nullptr;
    int familyClass = 0, subclass = 0;
    if (!second || !integer(key, elementText(first), familyClass) || !integer(key, elementText(second), subclass))
      return;
    // The class goes into the high byte and the subclass into the low one: 8 and 2 give 8 * 256 +
    // 2 = 2050. A pair out of range is dropped whole.
    if (familyClass >= 0 && familyClass <= 14 && subclass >= 0 && subclass <= 15)
      style_.values["ibm_family_class"] = familyClass * 256 + subclass;
    return;
  }
  // Handled before readIntegers, since its entries are dicts and would come back as an empty list.
  if (key == "openTypeNameRecords") {
    readNameRecords(value);
    return;
  }
  const std::vector<int> list = readIntegers(value);
  if (key == "openTypeOS2UnicodeRanges" || key == "openTypeOS2CodePageRanges") {
    std::vector<bool>& bits = key == "openTypeOS2UnicodeRanges" ? style_.coding.unicodeRanges : style_.coding.codePages;
    // assign fixes the size and clears earlier bits, so the list replaces the whole set. Numbers
    // outside 0 to 127, or 0 to 63 for code pages, are then skipped.
    bits.assign(key == "openTypeOS2UnicodeRanges" ? 128 : 64, false);
    for (int v : list)
      if (v >= 0 && static_cast<std::size_t>(v) < bits.size()) bits[static_cast<std::size_t>(v)] = true;
  } else if (key == "openTypeOS2Panose") {
    // The ten digits count by position, so a list of another length can't be used, including one
    // from which readIntegers dropped an entry.
    if (list.size() != 10) return;
    std::string text;
    for (int v : list) {
      char buffer[8];
      // An unsigned short has at most five digits, so the text and its end fit the eight bytes.
      std::snprintf(buffer, sizeof buffer, "%hu", static_cast<unsigned short>(v));
      if (!text.empty()) text += ' ';
      text += buffer;
    }
    style_.names.byKeyword["panose"] = text;
  } else if (key == "postscriptBlueValues") {
    appendZones(list, true, hinting.blueZones);
  } else if (key == "postscriptOtherBlues") {
    appendZones(list, false, hinting.blueZones);
  } else if (key == "postscriptFamilyBlues") {
    appendZones(list, true, hinting.familyZones);
  } else if (key == "postscriptFamilyOtherBlues") {
    appendZones(list, false, hinting.familyZones);
  } else if (key == "postscriptStemSnapH" || key == "postscriptStemSnapV") {
    auto& stems = key == "postscriptStemSnapH" ? hinting.psHorizontalStems : hinting.psVerticalStems;
    for (int v : list) {
      ku::Stem stem;
      stem.width = v;
      stems.push_back(stem);
    }
  } else if (key == "openTypeOS2Selection") {
    for (int v : list) setFsSelectionBit(style_.flags.selection, v);
  } else if (key == "openTypeOS2Type") {
    ku::Style::Flags& flags = style_.flags;
    // The order in the list doesn't matter: 3 beats 2, and 2 beats 1. Both 1, 2 and 2, 1 end as 2.
    // Bits 8 and 9 are independent of that choice.
    for (int v : list) {
      if (v == 1 && flags.embedding == 0) flags.embedding = 1;
      if (v == 2 && flags.embedding != 3) flags.embedding = 2;
      if (v == 3) flags.embedding = 3;
      if (v == 8) flags.noSubsetting = true;
      if (v == 9) flags.bitmapOnly = true;
    }
  }
}

// Windows English first, then Macintosh Roman English, then the other
// Windows and Macintosh records: the order the name table is read in. The
// full name of a font with PostScript outlines comes from the Macintosh
// record first, as it does when such a font is read.
int FontInfoReader::NameRecord::rank(bool postScript) const {
  // The Macintosh Roman record for ID 4 gets -1 here and beats Windows English at 0; without
  // PostScript outlines it gets 2 and loses to it.
  if (postScript && nameId == 4 && platformId == 1 && encodingId == 0 && languageId == 0) return -1;
  if (platformId == 3 && encodingId == 1 && languageId == 1033) return 0;
  if (platformId == 3 && encodingId == 0 && languageId == 1033) return 1;
  if (platformId == 1 && encodingId == 0 && languageId == 0) return 2;
  if (platformId == 3) return 3;
  if (platformId == 1) return 4;
  // Other platforms, and records that gave no platform, still count when nothing better names the
  // ID.
  return 5;
}

void FontInfoReader::readNameRecords(const XmlNode* value) {
  if (elementName(value) != "array") return;
  for (const XmlNode* entry = value->first_node(); entry; entry = entry->next_sibling()) {
    if (entry->type() != rapidxml::node_element || elementName(entry) != "dict") continue;
    NameRecord record;
    forEachEntry(entry, [&](std::string_view field, const XmlNode* v) {
      std::int32_t number = -1;
      // The text is taken before any number is tried, so a string such as "2024" stays text. A
      // numeric field that can't be read keeps its -1.
      if (field == "string") record.text = std::string(elementText(v));
      else if (!readInteger(elementText(v), number)) return;
      else if (field == "nameID") record.nameId = number;
      else if (field == "platformID") record.platformId = number;
      else if (field == "encodingID") record.encodingId = number;
      else if (field == "languageID") record.languageId = number;
    });
    if (record.nameId < 0) continue;
    // Only collected here: ranking needs hasPostScriptFullName_, and the key that sets it may come
    // after the records.
    nameRecordsRead_.push_back(std::move(record));
  }
}

// Records the font gives for its name table override the names built from
// the other keys, as they do when the UFO is compiled.
void FontInfoReader::applyNameRecords() {
  // Fonts with PostScript outlines name their CFF full name in the info.
  const bool postScript = hasPostScriptFullName_;
  for (const NameRecord& record : nameRecordsRead_) {
    const auto found = nameRecords_.find(record.nameId);
    // The strict comparison keeps the first of two records with equal rank.
    if (found == nameRecords_.end() || record.rank(postScript) < found->second.rank(postScript))
      nameRecords_[record.nameId] = record;
  }
  ku::Style::Names& names = style_.names;
  for (const auto& [id, record] : nameRecords_) {
    switch (id) {
      case 1: names.legacyFamily = record.text; break;
      case 2: names.legacyStyle = record.text; break;
      case 4: names.fullName = record.text; break;
      case 6: names.postScriptName = record.text; break;
      default: {
        // IDs without a keyword are dropped. 16 and 17 pass through here too, and also set the
        // family and style below.
        const std::string keyword = ku::nameIdKeyword(id);
        if (!keyword.empty()) names.byKeyword[keyword] = record.text;
      }
    }
  }
  // ID 16 names the family if present, else ID 1. With "Foo Light" as ID 1 and "Foo" as ID 16, the
  // legacy family is "Foo Light" and the family "Foo". IDs 17 and 2 do the same for the style.
  if (auto found = nameRecords_.find(16); found != nameRecords_.end()) names.family = found->second.text;
  else if (auto legacy = nameRecords_.find(1); legacy != nameRecords_.end()) names.family = legacy->second.text;
  if (auto found = nameRecords_.find(17); found != nameRecords_.end()) names.style = found->second.text;
  else if (auto legacy = nameRecords_.find(2); legacy != nameRecords_.end()) names.style = legacy->second.text;
}

// A UFO without "familyName" takes its family from the other names the
// info gives for it (the style-map family, the WWS family, the PostScript
// name before its style), else from the UFO folder's own name without the
// style: a font without a family would get no name IDs 1 and 2 and a
// PostScript name that starts with "-".
void FontInfoReader::fallBackFamilyName() {
  ku::Style::Names& names = style_.names;
  if (!names.family.empty()) return;
  // Cuts "-Bold" or " Bold" off the end, so "Foo-Bold" gives "Foo". Text that is nothing but the
  // suffix stays whole, so the cut never leaves an empty name.
  auto styleSuffixCut = [&](std::string text) {
    for (const std::string& suffix : {"-" + names.style, " " + names.style})
      if (!names.style.empty() && text.size() > suffix.size() &&
          text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return text.substr(0, text.size() - suffix.size());
    return text;
  };
  std::string from;
  if (!names.legacyFamily.empty()) {
    names.family = names.legacyFamily;
    from = "styleMapFamilyName";
  } else if (auto wws = names.byKeyword.find("wws_family"); wws != names.byKeyword.end() && !wws->second.empty()) {
    names.family = wws->second;
    from = "openTypeNameWWSFamilyName";
  } else if (!names.postScriptName.empty() && names.postScriptName.front() != '-') {
    // Without a hyphen, find gives npos and the whole name is taken. A leading hyphen was ruled
    // out above because it would leave nothing.
    names.family = names.postScriptName.substr(0, names.postScriptName.find('-'));
    from = "postscriptFontName";
  } else {
    // For the source "fonts/Foo-Bold.ufo/fontinfo.plist" the folder becomes "fonts/Foo-Bold.ufo",
    // then "Foo-Bold.ufo", then "Foo-Bold", and with the style "Bold" the family is "Foo".
    std::string folder = source_.substr(0, source_.rfind('/') == std::string::npos ? 0 : source_.rfind('/'));
    folder = folder.substr(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    for (const char* extension : {".ufo", ".UFO"})
      if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, extension) == 0) folder.resize(folder.size() - 4);
    names.family = styleSuffixCut(folder);
    from = "the UFO's file name";
  }
  // Reached, for one, when source_ has no slash and so no folder to take a name from.
  if (names.family.empty()) {
    names.family = "Untitled";
    from = "no name at all";
  }
  logLine("Note: " + source_ + " has no familyName; the family name \"" + names.family + "\" comes from " + from);
}

void FontInfoReader::finish() {
  // Must come before the fallback, so that a family from ID 16 or 1 counts and no substitute is
  // made up.
  applyNameRecords();
  fallBackFamilyName();
  // Without "styleMapStyleName" the style name links the style, as UFO
  // compilers read it: "Bold", "Italic" and "Bold Italic" link, any other
  // style is Regular. Name ID 2 always has a name then.
  if (style_.names.legacyStyle.empty()) setValue("styleMapStyleName", style_.names.style);
  xml::setStyleMetrics(metrics_, &style_);
  // Reads the width class from the style, so it has to follow the copying of the metrics.
  style_.names.width = ku::widthName(static_cast<int>(style_.metrics.widthClass), style_.flags.monospaced);
  int major = 1, minor = 0;
  style_.getValue("revision_major", major);
  style_.getValue("revision_minor", minor);
  // The numbers are joined without padding: major 2 and minor 5 give "2.5", not "2.005".
  style_.names.version = std::to_string(major) + "." + std::to_string(minor);
  // Comes last, when family, style, weight, width and version have been settled.
  style_.completeNames();
}

}  // namespace ufo
