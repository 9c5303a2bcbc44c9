/*
 * Turns font names and their parts into numbers and back, and makes names unique or fit to show.
 * Style words are looked up in fixed tables by one shared search, so the order of the rows decides
 * which word wins. The cleaning functions build on each other: text is decoded from UTF-8, each
 * character is judged by its Unicode properties, and the font name check runs on the cleaned
 * result. PostScript names take a separate path that works byte by byte on ASCII.
 */
#include "model/namehelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <unicode/uchar.h>

namespace ku {

namespace {

const char* const kNameIdKeywords[] = {
    "copyright", "family",       "subfamily",   "uid",          "full",
    "tt_version", "postscript",  "trademark",   "source",       "designer",
    "description", "url_vendor", "url_designer", "license",     "url_license",
    "reserved",  "pref_family",  "pref_subfamily", "compatible", "sample_text",
    "cid",       "wws_family",   "wws_subfamily"};

// The meaning of value depends on the table: a slant angle, a weight class or a width class.
struct WordRow {
  const char* word;
  int value;
};

// Searched from the last row to the first, so the compound words at the end
// are found before the simple words they contain.
const WordRow kSlopeWords[] = {
    {"Plain", 0},      {"Upright", 0}, {"Italic", -12}, {"Cursive", -12}, {"Kursiv", -12},
    {"Inclined", -12}, {"Oblique", 12}, {"Sloped", 12}, {"Slanted", 12}};

// Compound words must stay below the words they contain: "DemiBold" gives 600 because its row is
// tried before "Bold" with 700. The match is case sensitive, hence the several spellings of one
// word.
const WordRow kWeightWords[] = {
    {"Thin", 100},        {"Light", 300},       {"Regular", 400},     {"Normal", 400},
    {"Plain", 400},       {"Book", 400},        {"News", 450},        {"Medium", 500},
    {"Bold", 700},        {"Ultra", 800},       {"Black", 900},       {"Heavy", 900},
    {"Fat", 900},         {"UltraThin", 100},   {"Extralight", 200},  {"ExtraLight", 200},
    {"UltraLight", 200},  {"SemiBold", 600},    {"DemiBold", 600},    {"Demibold", 600},
    {"Semibold", 600},    {"ExtraBold", 800},   {"Extrabold", 800},   {"UltraBold", 800},
    {"Ultrabold", 800},   {"ExtraBlack", 950},  {"UltraBlack", 950},  {"Ultrablack", 950},
    {"Ultra Thin", 100},  {"Ultra Light", 200}, {"Extra Light", 200}, {"Demi Bold", 600},
    {"Semi Bold", 600},   {"Extra Bold", 800},  {"Ultra Bold", 800},  {"Extra Black", 950},
    {"Ultra Black", 950}};

// The "Mono" rows carry the short forms that widthName gives for monospaced fonts, so these read
// back as the same class.
const WordRow kWidthWords[] = {
    {"Compressed", 2},      {"Condensed", 3},        {"condensed", 3},
    {"Narrow", 4},          {"Normal", 5},           {"normal", 5},
    {"Wide", 6},            {"Expanded", 7},         {"Extended", 7},
    {"expanded", 7},        {"Monospaced", 5},       {"UltraCondensed", 1},
    {"ExtraCondensed", 2},  {"SemiCondensed", 4},    {"SemiExpanded", 6},
    {"ExtraExpanded", 8},   {"UltraExpanded", 9},    {"Ultra-condensed", 1},
    {"ultra-condensed", 1}, {"Extra-condensed", 2},  {"extra-condensed", 2},
    {"Extra-narrow", 3},    {"Semi-condensed", 4},   {"semi-condensed", 4},
    {"Semi-expanded", 6},   {"Semi-extended", 6},    {"semi-expanded", 6},
    {"Extra-expanded", 8},  {"Extra-extended", 8},   {"extra-expanded", 8},
    {"Ultra-expanded", 9},  {"Ultra-extended", 9},   {"ultra-expanded", 9},
    {"Ultra Condensed", 1}, {"Ultra Compressed", 1}, {"Extra Condensed", 2},
    {"Extra Narrow", 3},    {"Semi Condensed", 4},   {"Semi Expanded", 6},
    {"Semi Extended", 6},   {"Extra Expanded", 8},   {"Extra Extended", 8},
    {"Ultra Expanded", 9},  {"Ultra Extended", 9},   {"Mono UltCond", 1},
    {"Mono ExtCond", 2},    {"Mono Cond", 3},        {"Mono SemCond", 4},
    {"Mono SemExp", 6},     {"Mono Exp", 7},         {"Mono ExtExp", 8},
    {"Mono UltExp", 9}};

// Both name tables are indexed by width class - 1 and must keep the same order; class 5 is
// "Normal" here and "Monospaced" in the other.
const char* const kWidthNames[9] = {"UltraCondensed", "ExtraCondensed", "Condensed",
                                    "SemiCondensed",  "Normal",         "SemiExpanded",
                                    "Expanded",       "ExtraExpanded",  "UltraExpanded"};
const char* const kMonoWidthNames[9] = {"Mono UltCond", "Mono ExtCond", "Mono Cond",
                                        "Mono SemCond", "Monospaced",   "Mono SemExp",
                                        "Mono Exp",     "Mono ExtExp",  "Mono UltExp"};

// Values must rise from row to row, since weightName draws the border between two names halfway
// between neighbouring values.
const WordRow kWeightNames[] = {
    {"Thin", 100},    {"ExtraLight", 200}, {"Light", 300},     {"SemiLight", 350},
    {"Regular", 400}, {"News", 450},       {"Medium", 500},    {"SemiBold", 600},
    {"Bold", 700},    {"ExtraBold", 800},  {"Heavy", 850},     {"Black", 900},
    {"ExtraBlack", 950}};

// Returns the byte position of the word found, with its length and value, or -1 with both set to
// 0. A value of 0 can also come from a match such as "Upright", so callers must test the returned
// position.
template <std::size_t N>
int findWord(const WordRow (&rows)[N], const std::string& text, int& length, int& value) {
  length = 0;
  value = 0;
  if (text.empty()) return -1;
  // The row order outranks the position in the text: in "Bold Black", "Black" is found first
  // because its row is further down. The post-decrement in the condition lets the unsigned index
  // stop after row 0.
  for (std::size_t i = N; i-- > 0;) {
    std::size_t pos = text.find(rows[i].word);
    if (pos != std::string::npos) {
      length = static_cast<int>(std::strlen(rows[i].word));
      value = rows[i].value;
      return static_cast<int>(pos);
    }
  }
  return -1;
}

// tolower is undefined for negative values other than EOF, so a char above 127 has to pass through
// unsigned char.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Appends the first numbered suffix ("001", "002", ...) from the counter on
// that makes a name nobody has taken.
template <class Taken>
void appendFreeSuffix(std::string& name, unsigned& counter, Taken taken) {
  // The format pads to three digits but does not cut longer numbers; a 32-bit counter has at most
  // 10 digits, which fits.
  char suffix[16];
  do {
    std::snprintf(suffix, sizeof suffix, "%.03u", counter);
    // The counter moves on before the test and belongs to the caller, so the next call goes on
    // after the last suffix tried. With "A" and "A001" taken and the counter at 1, the name
    // becomes "A002" and the counter 3.
    ++counter;
  } while (taken(name + suffix));
  name += suffix;
}

}  // namespace

// Leaves the map as it is: the caller has to record the resulting name before asking for the next
// one. A name that is still free keeps its text and does not move the counter.
void makeUniqueName(const std::map<std::string, int>& used, std::string& name,
                    unsigned& counter) {
  if (used.find(name) == used.end()) return;
  appendFreeSuffix(name, counter, [&used](const std::string& s) { return used.find(s) != used.end(); });
}

void takeUniqueName(std::unordered_set<std::string>& used, std::string& name, unsigned& counter) {
  // insert both tests and records the name, so a free name is taken in one step.
  if (used.insert(name).second) return;
  appendFreeSuffix(name, counter, [&used](const std::string& s) { return used.count(s) != 0; });
  used.insert(name);
}

int nameIdFromKeyword(const std::string& keyword) {
  for (std::size_t i = 0; i < std::size(kNameIdKeywords); ++i)
    if (keyword == kNameIdKeywords[i]) return static_cast<int>(i);
  // Font-specific names (feature and axis names) are "name_256" and on.
  constexpr std::string_view kPrefix = "name_";
  // At most five digits are accepted, which keeps id below 100000 and free of overflow.
  if (keyword.size() > kPrefix.size() && keyword.size() <= kPrefix.size() + 5 &&
      keyword.compare(0, kPrefix.size(), kPrefix) == 0) {
    int id = 0;
    for (std::size_t i = kPrefix.size(); i < keyword.size(); ++i) {
      if (keyword[i] < '0' || keyword[i] > '9') return -1;
      id = id * 10 + (keyword[i] - '0');
    }
    // Comparing with the keyword made from id refuses leading zeros: "name_0256" also reads as 256
    // but is not "name_256".
    if (id >= kFirstFontSpecificNameId && id <= 0x7FFF && keyword == nameIdKeyword(id)) return id;
  }
  return -1;
}

// Gives an empty text for ids that have no keyword: negative ones, those between the end of the
// list and the first font-specific id, and those above 0x7FFF.
std::string nameIdKeyword(int nameId) {
  if (nameId >= kFirstFontSpecificNameId && nameId <= 0x7FFF) return "name_" + std::to_string(nameId);
  if (nameId < 0 || nameId >= static_cast<int>(std::size(kNameIdKeywords))) return std::string();
  return kNameIdKeywords[nameId];
}

int findSlopeWord(const std::string& text, int& length, int& value) {
  return findWord(kSlopeWords, text, length, value);
}

int findWeightWord(const std::string& text, int& length, int& value) {
  return findWord(kWeightWords, text, length, value);
}

int findWidthWord(const std::string& text, int& length, int& value) {
  return findWord(kWidthWords, text, length, value);
}

const char* styleLinkName(bool bold, bool italic) {
  return bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
}

std::string widthName(int widthClass, bool monospaced) {
  if (widthClass < 1 || widthClass > 9) return std::string();
  return (monospaced ? kMonoWidthNames : kWidthNames)[widthClass - 1];
}

std::string weightName(int weightClass) {
  // Taken as unsigned, so negative classes land in the top band.
  unsigned w = static_cast<unsigned>(weightClass);
  // 150 is the midpoint of the first two rows and 925 that of the last two, so the loop below can
  // look at rows that have a neighbour on both sides.
  if (w <= 150) return "Thin";
  if (w > 925) return "ExtraBlack";
  const std::size_t n = std::size(kWeightNames);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    unsigned p = static_cast<unsigned>(kWeightNames[i - 1].value);
    unsigned v = static_cast<unsigned>(kWeightNames[i].value);
    unsigned next = static_cast<unsigned>(kWeightNames[i + 1].value);
    // A class exactly on a midpoint goes to the lighter name: "SemiLight" covers 326 to 375, from
    // (300 + 350) / 2 and (350 + 400) / 2.
    if ((p + v) / 2 < w && w <= (v + next) / 2) return kWeightNames[i].word;
  }
  return "ExtraBlack";  // not reached: the bands cover 151-925
}

std::string quotedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size() && k < kNamesInALine; ++k) text += (k ? ", \"" : "\"") + names[k] + "\"";
  // Only the names beyond the limit are counted here; an empty list gives an empty text.
  if (names.size() > kNamesInALine) text += " and " + std::to_string(names.size() - kNamesInALine) + " more";
  return text;
}

std::string toLower(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Compares byte by byte, so the lengths must agree before the loop may index both texts.
bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Compares at most n bytes of each text, or the whole texts when n is negative. Both must end in a
// zero byte because strlen runs before the limit applies. A null pointer equals nothing, not even
// another null.
bool equalNoCaseN(const char* a, const char* b, int n) {
  if (!a || !b) return false;
  std::size_t la = std::strlen(a);
  std::size_t lb = std::strlen(b);
  if (n >= 0) {
    if (la > static_cast<std::size_t>(n)) la = static_cast<std::size_t>(n);
    if (lb > static_cast<std::size_t>(n)) lb = static_cast<std::size_t>(n);
  }
  // Lengths are compared after the cut: "Bold" and "boldface" are equal for n = 4, but for n = 5
  // they have 4 and 5 bytes and differ.
  if (la != lb) return false;
  for (std::size_t i = 0; i < la; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return a == b;
}

void cutUtf8(std::string& text, std::size_t limit) {
  // Beyond this test limit is less than the size, so text[limit] below is a byte of the text.
  // Cutting "a" plus a two-byte character to 2 bytes steps back to 1 and leaves "a".
  if (text.size() <= limit) return;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  text.resize(limit);
}

// Returns the character to show in place of c: c itself, a space, or 0 when it is to be dropped.
char32_t shownNameCharacter(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  switch (u_charType(code)) {
    case U_CONTROL_CHAR:
      // Tabs and line breaks become spaces so that the words around them stay apart; other control
      // characters go.
      return u_hasBinaryProperty(code, UCHAR_WHITE_SPACE) ? U' ' : 0;
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return 0;
    default:
      // Some ignorable characters are not in the format category, such as variation selectors,
      // which are marks, so the property is asked as well.
      return u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ? 0 : c;
  }
}

namespace {

// The length of the UTF-8 character at `i` with its code point in `c`; 0
// for a byte that starts no well-formed character.
std::size_t decodeUtf8(const std::string& text, std::size_t i, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the length: 110 for two bytes, 1110 for three, 11110 for
  // four. A continuation byte in this place matches none of them and gives 0.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // Keeps the payload bits of the lead byte; each further byte adds six. C3 A9 gives 3, then 3 *
  // 64 + 0x29 = 0xE9. c may already be changed when 0 is returned, so callers must look at the
  // length first.
  c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  return length;
}

// White space as Unicode has it (the space separators and the white-space
// controls).
bool isBlank(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

}  // namespace

std::string cleanNameText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, i, c);
    if (length == 0) {
      // A byte that cannot be decoded is kept as it stands, and decoding starts again at the next
      // byte.
      clean += text[i++];
      continue;
    }
    // 0 says the character is never shown, NUL included.
    const char32_t shown = shownNameCharacter(c);
    // An unchanged character is copied as its original bytes. The other branch meets just the
    // space that replaces a control character, which fits one char.
    if (shown != 0 && shown == c)
      clean.append(text, i, length);
    else if (shown != 0)
      clean += static_cast<char>(shown);
    i += length;
  }
  return clean;
}

// Gives the cleaned name, or an empty text when it would show nothing but blanks and one run of
// dots. " .. " becomes empty, while ". ." and ".notdef" are kept.
std::string cleanFontName(const std::string& name) {
  std::string clean = cleanNameText(name);
  // Blanks, then dots, then blanks: anything else, or a dot after the
  // trailing blanks began, shows something.
  enum { kLeading, kDots, kTrailing } part = kLeading;
  for (std::size_t i = 0; i < clean.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(clean, i, c);
    // An undecodable byte counts as something visible, so the name is kept.
    if (length == 0) return clean;
    i += length;
    if (c == U'.' && part != kTrailing)
      part = kDots;
    else if (isBlank(c))
      part = part == kLeading ? kLeading : kTrailing;
    else
      return clean;
  }
  return {};
}

namespace {

bool isPostScriptNameCharacter(char c) {
  // The range leaves out the space, control characters and bytes above 126, whether char is signed
  // or not; the listed delimiters have a meaning of their own in PostScript.
  return c >= '!' && c <= '~' && std::string_view("[](){}<>/%").find(c) == std::string_view::npos;
}

}  // namespace

std::string cleanPostScriptName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    if (!isPostScriptNameCharacter(c)) continue;
    clean += c;
    // The limit counts kept characters, so dropped ones use up none of it. "My Font (1)" becomes
    // "MyFont1".
    if (clean.size() == kMaxPostScriptNameLength) break;
  }
  // A name with no usable character still needs a text, so a fixed one stands in.
  return clean.empty() ? std::string("Untitled") : clean;
}

// Describes what cleanPostScriptName would drop, in words that can follow the name in a message;
// empty when all characters are allowed and fit the limit.
std::string postScriptNameChange(const std::string& name) {
  const std::size_t kept = static_cast<std::size_t>(std::count_if(name.begin(), name.end(), isPostScriptNameCharacter));
  std::string change;
  if (kept != name.size()) change = "holds characters a PostScript name cannot";
  // The length is judged after the unfit characters are taken out, so a name that is too long just
  // because of them is reported for its characters alone.
  if (kept > kMaxPostScriptNameLength) {
    if (!change.empty()) change += " and ";
    change += "is too long (" + std::to_string(kept) + " characters, at most " +
              std::to_string(kMaxPostScriptNameLength) + ")";
  }
  return change;
}

}  // namespace ku
