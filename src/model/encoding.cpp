#include "model/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ku {

namespace {

struct Row {
  const char* name;
  int code;
};

// Codes 32-126 with their StandardEncoding names; 39 and 96 are the curly
// quotes there and the straight ones in the Windows and Mac tables.
const char* const kAscii[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde"};

const Row kStandardHigh[] = {
    {"exclamdown", 161}, {"cent", 162}, {"sterling", 163}, {"fraction", 164}, {"yen", 165},
    {"florin", 166}, {"section", 167}, {"currency", 168}, {"quotesingle", 169},
    {"quotedblleft", 170}, {"guillemotleft", 171}, {"guilsinglleft", 172},
    {"guilsinglright", 173}, {"fi", 174}, {"fl", 175}, {"endash", 177}, {"dagger", 178},
    {"daggerdbl", 179}, {"periodcentered", 180}, {"paragraph", 182}, {"bullet", 183},
    {"quotesinglbase", 184}, {"quotedblbase", 185}, {"quotedblright", 186},
    {"guillemotright", 187}, {"ellipsis", 188}, {"perthousand", 189}, {"questiondown", 191},
    {"grave", 193}, {"acute", 194}, {"circumflex", 195}, {"tilde", 196}, {"macron", 197},
    {"breve", 198}, {"dotaccent", 199}, {"dieresis", 200}, {"ring", 202}, {"cedilla", 203},
    {"hungarumlaut", 205}, {"ogonek", 206}, {"caron", 207}, {"emdash", 208}, {"AE", 225},
    {"ordfeminine", 227}, {"Lslash", 232}, {"Oslash", 233}, {"OE", 234},
    {"ordmasculine", 235}, {"ae", 241}, {"dotlessi", 245}, {"lslash", 248}, {"oslash", 249},
    {"oe", 250}, {"germandbls", 251}};

// Codes 128-255 of code page 1252; null for the five undefined codes.
const char* const k1252High[128] = {
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr,
    "Zcaron", nullptr,
    nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash",
    "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron",
    "Ydieresis",
    "uni00A0", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "uni00AD",
    "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
    "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
    "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

const Row k1252Control[] = {
    {"NULL", 1}, {"uni0002", 2}, {"uni0009", 9}, {"uni000A", 10}, {"CR", 13}};

const Row kMacControl[] = {
    {"Eth", 1}, {"eth", 2}, {"Lslash", 3}, {"lslash", 4}, {"Scaron", 5}, {"scaron", 6},
    {"Yacute", 7}, {"yacute", 8}, {"HT", 9}, {"LF", 10}, {"Thorn", 11}, {"thorn", 12},
    {"CR", 13}, {"Zcaron", 14}, {"zcaron", 15}, {"DLE", 16}, {"DC1", 17}, {"DC2", 18},
    {"DC3", 19}, {"DC4", 20}, {"onehalf", 21}, {"onequarter", 22}, {"onesuperior", 23},
    {"threequarters", 24}, {"threesuperior", 25}, {"twosuperior", 26}, {"brokenbar", 27},
    {"minus", 28}, {"multiply", 29}, {"RS", 30}, {"US", 31}, {"DEL", 127}};

// Apple's Mac OS Roman, codes 128-255 (euro at 0xDB, Apple logo at 0xF0).
const char* const kMacHigh[128] = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde",
    "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave",
    "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
    "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
    "oslash",
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta",
    "guillemotleft", "guillemotright", "ellipsis", "uni00A0", "Agrave", "Atilde", "Otilde",
    "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide",
    "lozenge", "ydieresis", "Ydieresis", "fraction", "Euro", "guilsinglleft",
    "guilsinglright", "fi", "fl",
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand",
    "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron"};

const Row kPfmControl[] = {
    {"breve", 5}, {"dotaccent", 6}, {"ring", 8}, {"hungarumlaut", 10}, {"ogonek", 11},
    {"caron", 12}, {"dotlessi", 13}, {"fraction", 25}, {"fi", 26}, {"fl", 27},
    {"Lslash", 28}, {"lslash", 29}, {"Zcaron", 30}, {"zcaron", 31}};

// Rows sorted by name (strcmp) with a code-to-row map.
class Table {
public:
  explicit Table(std::vector<Row> rows) : rows_(std::move(rows)) {
    std::sort(rows_.begin(), rows_.end(),
              [](const Row& a, const Row& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fill(std::begin(byCode_), std::end(byCode_), std::int16_t(-1));
    for (std::size_t i = 0; i < rows_.size(); ++i) byCode_[rows_[i].code] = std::int16_t(i);
  }

  std::string name(int code) const {
    if (code < 0 || code > 255 || byCode_[code] < 0) return std::string();
    return rows_[static_cast<std::size_t>(byCode_[code])].name;
  }

  int code(const std::string& name) const {
    auto it = std::lower_bound(
        rows_.begin(), rows_.end(), name.c_str(),
        [](const Row& r, const char* n) { return std::strcmp(r.name, n) < 0; });
    // A name with an embedded NUL is no row's name.
    if (it == rows_.end() || std::strlen(it->name) != name.size() || name != it->name) return -1;
    return it->code;
  }

private:
  std::vector<Row> rows_;
  std::int16_t byCode_[256];
};

void addAscii(std::vector<Row>& rows, bool windows, bool pfm) {
  for (int c = 32; c <= 126; ++c) {
    const char* n = kAscii[c - 32];
    if (windows && c == 39) n = "quotesingle";
    if (windows && c == 96) n = "grave";
    if (pfm && c == 45) n = "minus";
    rows.push_back({n, c});
  }
}

const Table& standardTable() {
  static const Table table([] {
    std::vector<Row> rows;
    addAscii(rows, false, false);
    rows.insert(rows.end(), std::begin(kStandardHigh), std::end(kStandardHigh));
    return rows;
  }());
  return table;
}

const Table& table1252() {
  static const Table table([] {
    std::vector<Row> rows(std::begin(k1252Control), std::end(k1252Control));
    addAscii(rows, true, false);
    for (int c = 128; c <= 255; ++c)
      if (k1252High[c - 128]) rows.push_back({k1252High[c - 128], c});
    return rows;
  }());
  return table;
}

const Table& macRomanTable() {
  static const Table table([] {
    std::vector<Row> rows(std::begin(kMacControl), std::end(kMacControl));
    addAscii(rows, true, false);
    for (int c = 128; c <= 255; ++c) rows.push_back({kMacHigh[c - 128], c});
    return rows;
  }());
  return table;
}

const Table& pfmTable() {
  static const Table table([] {
    std::vector<Row> rows(std::begin(kPfmControl), std::end(kPfmControl));
    addAscii(rows, true, true);
    // The PFM set lacks the euro, the z carons and the no-break space of 1252,
    // and names the soft hyphen "hyphen" (45 is "minus" there).
    for (int c = 128; c <= 255; ++c) {
      const char* n = k1252High[c - 128];
      if (!n || c == 128 || c == 142 || c == 158 || c == 160) continue;
      if (c == 173) n = "hyphen";
      rows.push_back({n, c});
    }
    return rows;
  }());
  return table;
}

}  // namespace

std::string StandardEncoding::getName(int code) { return standardTable().name(code); }
int StandardEncoding::getCode(const std::string& name) { return standardTable().code(name); }
std::string Encoding1252::getName(int code) { return table1252().name(code); }
int Encoding1252::getCode(const std::string& name) { return table1252().code(name); }
std::string EncodingMacRoman::getName(int code) { return macRomanTable().name(code); }
int EncodingMacRoman::getCode(const std::string& name) { return macRomanTable().code(name); }
std::string EncodingPFM::getName(int code) { return pfmTable().name(code); }
int EncodingPFM::getCode(const std::string& name) { return pfmTable().code(name); }

}  // namespace ku
