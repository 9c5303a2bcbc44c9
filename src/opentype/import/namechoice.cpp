// Choosing a style's names from an sfnt name table: family, style, the
// style-link pair, full, PostScript and compatible names, localized names
// and the further names by keyword.
#include <set>

#include "model/namehelpers.h"
#include "model/stylenames.h"
#include "opentype/import/parser.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/tos2.h"

namespace ot {

namespace {

// Priority lists of name-record keys "nameID.platform.encoding.language"
// ("*" matches any encoding or language); the first non-empty text wins.
constexpr const char* kPostScriptKeys = "6.3.1.1033,6.3.0.1033,6.1.0.0,6.3.1.*,6.3.0.*,6.1.0.*,6.1.*.*";

// Mode 0 (and 4): Windows English first, then Macintosh Roman.
constexpr const char* kFullNameKeysCff =
    "4.1.0.0,4.3.1.1033,4.3.0.1033,4.1.0.0,4.3.1.*, 4.3.0.*, 4.1.0.*, 4.1.*.*";
constexpr const char* kFullNameKeys = "4.3.1.1033,4.3.0.1033,4.1.0.0,4.3.1.*,4.3.0.*,4.1.0.*,4.1.*.*";
constexpr const char* kFamilyKeys =
    "16.3.1.1033,16.3.0.1033,16.1.0.0,1.1.0.0,1.3.1.1033,1.3.0.1033,16.3.1.*,16.3.0.*,16.1.0.*,1.1.0.*,1.3.1.*,"
    "1.3.0.*";
constexpr const char* kStyleKeys =
    "17.3.1.1033,17.3.0.1033,17.1.0.0,2.1.0.0,2.3.1.1033,2.3.0.1033,17.3.1.*,17.3.0.*,17.1.0.*,2.1.0.*,2.3.1.*,"
    "2.3.0.*";
constexpr const char* kLegacyFamilyKeys = "1.3.1.1033,1.3.0.1033,1.1.0.0,1.3.1.*,1.3.0.*";
constexpr const char* kLegacyStyleKeys = "2.3.1.1033,2.3.0.1033,2.1.0.0,2.3.1.*,2.3.0.*";

// Mode 1: Macintosh names only.
constexpr const char* kMacFullNameKeys = "4.1.0.0,4.1.0.*,4.1.*.*";
constexpr const char* kMacFamilyKeys = "16.1.0.0,1.1.0.0, 16.1.0.*, 1.1.0.*";
constexpr const char* kMacStyleKeys = "17.1.0.0,2.1.0.0, 17.1.0.*, 2.1.0.*";
constexpr const char* kMacLegacyFamilyKeys = "16.1.0.0, 1.1.0.0, 16.1.0.*, 1.1.0.*";

// Mode 2: the Windows style-link names (IDs 1 and 2) only.
constexpr const char* kWinFullNameKeys = "4.1.0.0,4.3.1.1033,4.3.0.1033,4.3.1.*,4.3.0.*";
constexpr const char* kWinFamilyKeys = "1.3.1.1033, 1.3.0.1033, 1.3.1.*, 1.3.0.*";
constexpr const char* kWinStyleKeys = "2.3.1.1033, 2.3.0.1033, 2.3.1.*, 2.3.0.*";

constexpr const char* kCompatibleKeys = "18.1.0.0,18.3.1.1033,18.3.0.1033,18.1.0.*,18.3.1.*,18.3.0.*";

// Names stored by keyword beside the main ones.
constexpr int kFurtherNameIds[] = {0, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 19, 20, 21, 22};

constexpr int kEnglishUs = 1033;
constexpr int kLanguageTagBase = 0x8000;

void addLocalizedNames(const tName& name, ku::Style::Names& names) {
  for (const NameRecord& record : name.records) {
    const bool known = record.nameID <= 22 || record.nameID >= ku::kFirstFontSpecificNameId;
    if (record.platform != 3 || record.encoding != 1 || !known || record.language == kEnglishUs) continue;
    ku::NameRecord localized;
    localized.languageId = record.language;
    if (record.language >= kLanguageTagBase) {
      std::size_t position = record.language - kLanguageTagBase;
      if (position < name.langTagRecords.size()) localized.languageTag = name.langTagRecords[position].text;
    }
    localized.text = record.text;
    names.localized.emplace(ku::nameIdKeyword(record.nameID), std::move(localized));
  }
}

}  // namespace

void Parser::trimName(std::string& text, const std::string& fallback) {
  // Only ASCII blanks and control characters go: every byte of a UTF-8
  // multi-byte sequence is 0x80 or above, so no sequence is ever split and
  // names that begin with a non-ASCII letter keep it.
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x21) ++first;
  text.erase(0, first);
  if (text.empty()) text = fallback;
}

bool Parser::chooseNames(bool isCff, const ku::Options::OTImport& options, const tHead& head, tName* name,
                         const tOS2* os2, ku::Style::Names& names, ku::Style::Flags& flags) {
  if (!name) return false;

  addLocalizedNames(*name, names);
  for (const NameRecord& record : name->records) {
    const unsigned platform = record.platform == 0   ? ku::Style::Names::kSourceUnicode
                              : record.platform == 1 ? ku::Style::Names::kSourceMac
                              : record.platform == 3 ? ku::Style::Names::kSourceWindows
                                                     : 0;
    if (platform) names.sourcePlatforms[record.nameID] |= platform;
  }
  names.postScriptName = name->getNameByKeys(kPostScriptKeys);

  auto flagsFromOs2 = [&] {
    flags.bold = os2->fsSelection.bold;
    flags.italic = os2->fsSelection.italic;
  };
  auto flagsFromHead = [&] {
    flags.bold = head.macStyle.bold;
    flags.italic = head.macStyle.italic;
  };

  switch (options.namingMode) {
    case 0:
      names.fullName = name->getNameByKeys(isCff ? kFullNameKeysCff : kFullNameKeys);
      names.family = name->getNameByKeys(kFamilyKeys);
      names.style = name->getNameByKeys(kStyleKeys);
      names.legacyFamily = name->getNameByKeys(kLegacyFamilyKeys);
      names.legacyStyle = name->getNameByKeys(kLegacyStyleKeys);
      if (os2)
        flagsFromOs2();
      else
        flagsFromHead();
      break;
    case 1:
      names.fullName = name->getNameByKeys(kMacFullNameKeys);
      names.family = name->getNameByKeys(kMacFamilyKeys);
      names.style = name->getNameByKeys(kMacStyleKeys);
      names.legacyFamily = name->getNameByKeys(kMacLegacyFamilyKeys);
      flagsFromHead();
      if (flags.bold && flags.italic)
        names.legacyStyle = "Bold Italic";
      else if (flags.bold)
        names.legacyStyle = "Bold";
      else if (flags.italic)
        names.legacyStyle = "Italic";
      else
        names.legacyStyle = "Regular";
      break;
    case 2:
      names.fullName = name->getNameByKeys(kWinFullNameKeys);
      names.family = name->getNameByKeys(kWinFamilyKeys);
      names.style = name->getNameByKeys(kWinStyleKeys);
      names.legacyFamily = name->getNameByKeys(kWinFamilyKeys);
      names.legacyStyle = name->getNameByKeys(kWinStyleKeys);
      if (os2) flagsFromOs2();
      break;
    case 3: {
      // Family and style from the PostScript name, split at its first '-'.
      names.fullName = name->getNameByKeys(kPostScriptKeys);
      const std::string& ps = names.postScriptName;
      std::size_t dash = ps.find('-');
      if (dash == std::string::npos) {
        names.family = ps;
        names.style = "Regular";
      } else {
        names.family = ps.substr(0, dash);
        names.style = ps.substr(dash + 1);
      }
      break;
    }
    case 4:
      names.fullName = name->getNameByKeys(isCff ? kFullNameKeysCff : kFullNameKeys);
      names.family = names.fullName;
      names.style = "Regular";
      names.legacyFamily = names.family;
      names.legacyStyle = "Regular";
      break;
    default:
      break;
  }

  for (std::string* text : {&names.family, &names.style, &names.legacyFamily, &names.legacyStyle, &names.fullName})
    trimName(*text, std::string());

  // The compatible full name is a Macintosh name, but fonts store it on
  // Windows too, or only there (Inter): either record gives it.
  std::string compatible = options.compatibleFullName ? name->getNameByKeys(kCompatibleKeys) : std::string();
  names.macFullName = compatible.empty() ? names.fullName : compatible;
  names.macFamily = names.legacyFamily;
  trimName(names.macFullName, std::string());
  trimName(names.macFamily, std::string());

  bool macintosh = options.namingMode == 1;
  bool windowsFallbacks = options.namingMode != 1;
  bool macFallbacks = options.namingMode != 2;
  for (int id : kFurtherNameIds) {
    ku::SharedValue<std::string> text = name->getName(id, macintosh, windowsFallbacks, macFallbacks);
    if (!text.empty()) names.byKeyword[ku::nameIdKeyword(id)] = text;
  }
  // Font-specific names: layout tables that are kept refer to them by ID.
  std::set<int> fontSpecific;
  for (const NameRecord& record : name->records)
    if (record.nameID >= ku::kFirstFontSpecificNameId) fontSpecific.insert(record.nameID);
  for (int id : fontSpecific) {
    ku::SharedValue<std::string> text = name->getName(id, macintosh, windowsFallbacks, macFallbacks);
    if (!text.empty()) names.byKeyword[ku::nameIdKeyword(id)] = text;
  }

  if (!names.family.empty()) return true;
  std::string source = names.fullName.empty() ? names.postScriptName : names.fullName;
  if (source.empty()) {
    // The word every road gives a font without a name.
    names.family = "Untitled";
    return true;
  }
  std::string family = removeStyleWords(source);
  if (family.size() > 1 && family.back() == '-') family.pop_back();
  // A name made only of style words (or of one character, such as "-")
  // leaves nothing; the style still needs a family, so it keeps the text.
  names.family = family.empty() ? source : family;
  return true;
}

}  // namespace ot
