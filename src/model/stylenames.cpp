#include "model/stylenames.h"

#include <cctype>

#include "model/namehelpers.h"
#include "model/style.h"

namespace ku {

namespace {

// Rows marked true are canonical; the last flag marks monospaced widths.
constexpr StyleWordRow kWidthRows[] = {
    {false, {"Wide", "Wide", "Wd"}, 6, false},
    {true, {"Expanded", "Exp", "Ex"}, 7, false},
    {false, {"Extended", "Extd", "Ex"}, 7, false},
    {false, {"Extended", "Ext", "Ex"}, 7, false},
    {false, {"Compressed", "Comp", "Cm"}, 2, false},
    {true, {"Condensed", "Cond", "Cn"}, 3, false},
    {true, {"UltraCondensed", "UltCond", "UCn"}, 1, false},
    {false, {"Ultra Condensed", "UltCond", "UCn"}, 1, false},
    {false, {"Ultra Condensed", "UltraCond", "UCn"}, 1, false},
    {false, {"Ultra-condensed", "UltCond", "UCn"}, 1, false},
    {false, {"Ultra Compressed", "UltComp", "UCm"}, 1, false},
    {true, {"ExtraCondensed", "ExtCond", "XCn"}, 2, false},
    {false, {"Extra Condensed", "ExtCond", "XCn"}, 2, false},
    {false, {"Extra Condensed", "ExtraCond", "XCn"}, 2, false},
    {false, {"Extra-condensed", "ExtCond", "XCn"}, 2, false},
    {false, {"Extra Narrow", "ExtNar", "XNr"}, 3, false},
    {false, {"Extra-narrow", "ExtNar", "XNr"}, 3, false},
    {true, {"SemiCondensed", "SemCond", "SmCn"}, 4, false},
    {false, {"Semi Condensed", "SemCond", "SmCn"}, 4, false},
    {false, {"Semi Condensed", "SemCond", "SmCn"}, 4, false},
    {false, {"Semi Condensed", "SemiCond", "SmCn"}, 4, false},
    {false, {"Semi-condensed", "SemCond", "SmCn"}, 4, false},
    {false, {"Narrow", "Narrow", "Nr"}, 4, false},
    {true, {"Normal", "Normal", ""}, 5, false},
    {true, {"SemiExpanded", "SemExp", "SmEx"}, 6, false},
    {false, {"Semi Expanded", "SemExp", "SmEx"}, 6, false},
    {false, {"Semi-expanded", "SemExp", "SmEx"}, 6, false},
    {false, {"Semi Extended", "SemExp", "SmEx"}, 6, false},
    {false, {"Semi Extended", "SemiExp", "SmEx"}, 6, false},
    {false, {"Semi-extended", "SemExp", "SmEx"}, 6, false},
    {true, {"ExtraExpanded", "ExtExp", "XEx"}, 8, false},
    {false, {"Ultra Wide", "UltWd", "UWd"}, 8, false},
    {false, {"UltraWide", "UltWd", "UWd"}, 8, false},
    {false, {"Extra Expanded", "ExtExp", "XEx"}, 8, false},
    {false, {"Extra-expanded", "ExtExp", "XEx"}, 8, false},
    {false, {"Extra Extended", "ExtExt", "XEx"}, 8, false},
    {false, {"Extra Extended", "ExtraExt", "XEx"}, 8, false},
    {false, {"Extra-extended", "ExtExt", "XEx"}, 8, false},
    {true, {"UltraExpanded", "UltExp", "UEx"}, 9, false},
    {false, {"Ultra Expanded", "UltExp", "UEx"}, 9, false},
    {false, {"Ultra-expanded", "UltExp", "UEx"}, 9, false},
    {false, {"Ultra Extended", "UltExt", "UEx"}, 9, false},
    {false, {"Ultra Extended", "UltraExt", "UEx"}, 9, false},
    {false, {"Ultra-extended", "UltExt", "UEx"}, 9, false},
    {true, {"Monospaced", "Mono", ""}, 5, true},
    {false, {"Mono UltCond", "MonoUCn", "UCn"}, 1, true},
    {false, {"Mono ExtCond", "MonoXCn", "XCn"}, 2, true},
    {false, {"Mono Cond", "MonoCn", "Cn"}, 3, true},
    {false, {"Mono SemCond", "MonoSmCn", "SmCn"}, 4, true},
    {false, {"Mono SemExp", "MonoSmEx", "SmEx"}, 6, true},
    {false, {"Mono Exp", "MonoEx", "Ex"}, 7, true},
    {false, {"Mono ExtExp", "MonoXEx", "XEx"}, 8, true},
    {false, {"Mono UltExp", "MonoUEx", "UEx"}, 9, true},
};

constexpr StyleWordRow kWeightRows[] = {
    {true, {"Thin", "Thin", "Th"}, 100, false},
    {true, {"Light", "Light", "Lt"}, 300, false},
    {true, {"Regular", "Reg", "Rg"}, 400, false},
    {false, {"Roman", "Rmn", "Rm"}, 400, false},
    {false, {"Normal", "Norm", "Nm"}, 400, false},
    {false, {"Plain", "Plain", "Pl"}, 400, false},
    {false, {"Book", "Book", "Bk"}, 400, false},
    {true, {"News", "News", "Nw"}, 450, false},
    {true, {"Medium", "Med", "Md"}, 500, false},
    {true, {"Bold", "Bold", "Bd"}, 700, false},
    {false, {"Ultra", "Ultra", "Ult"}, 800, false},
    {true, {"Black", "Black", "Blk"}, 900, false},
    {true, {"Heavy", "Heavy", "Hv"}, 850, false},
    {false, {"Fat", "Fat", "Fat"}, 900, false},
    {false, {"UltraThin", "UltTh", "UTh"}, 100, false},
    {false, {"UltraLight", "UltLt", "ULt"}, 200, false},
    {true, {"ExtraLight", "ExtLt", "XLt"}, 200, false},
    {false, {"ExtraLight", "ExtLt", "XLt"}, 200, false},
    {true, {"SemiLight", "SemLt", "SmLt"}, 350, false},
    {false, {"DemiLight", "DemLt", "DmLt"}, 350, false},
    {false, {"Demilight", "DemLt", "DmLt"}, 350, false},
    {false, {"Semilight", "SemLt", "SmLt"}, 350, false},
    {false, {"DemiBold", "DemBd", "DmBd"}, 600, false},
    {false, {"Demibold", "DemBd", "DmBd"}, 600, false},
    {true, {"SemiBold", "SemBd", "SmBd"}, 600, false},
    {false, {"Semibold", "SemBd", "SmBd"}, 600, false},
    {true, {"ExtraBold", "ExtBd", "XBd"}, 800, false},
    {false, {"Extrabold", "ExtBd", "XBd"}, 800, false},
    {false, {"UltraBold", "UltBd", "UBd"}, 800, false},
    {false, {"Ultrabold", "UltBd", "UBd"}, 800, false},
    {true, {"ExtraBlack", "ExtBlk", "XBlk"}, 950, false},
    {false, {"UltraBlack", "UltBlk", "UBlk"}, 950, false},
    {false, {"Ultra Thin", "UltTh", "UTh"}, 100, false},
    {false, {"Ultra Light", "UltLt", "ULt"}, 200, false},
    {false, {"Extra Light", "ExtLt", "XLt"}, 200, false},
    {false, {"Demi Light", "DemLt", "DmLt"}, 350, false},
    {false, {"Semi Light", "SemLt", "SmLt"}, 350, false},
    {false, {"Demi Bold", "DemBd", "DmBd"}, 600, false},
    {false, {"Semi Bold", "SemBd", "SmBd"}, 600, false},
    {false, {"Extra Bold", "ExtBd", "XBd"}, 800, false},
    {false, {"Ultra Bold", "UltBd", "UBd"}, 800, false},
    {false, {"Extra Black", "ExtBlk", "XBlk"}, 950, false},
    {false, {"Ultra Black", "UltBlk", "UBlk"}, 950, false},
};

constexpr StyleWordRow kSlopeRows[] = {
    {false, {"Upright", "Upri", "Upr"}, 0, false},
    {true, {"Italic", "Ita", "It"}, 1, false},
    {false, {"Cursive", "Curs", "Cur"}, 1, false},
    {false, {"Kursiv", "Kurs", "Kur"}, 1, false},
    {false, {"Inclined", "Incli", "Inc"}, 1, false},
    {true, {"Oblique", "Obliq", "Obl"}, 1, false},
    {false, {"Sloped", "Slop", "Slo"}, 1, false},
    {false, {"Slanted", "Slant", "Sla"}, 1, false},
};

template <size_t N>
constexpr int rowCount(const StyleWordRow (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

const StyleWordRow* widthWordRows(int& count) {
  count = rowCount(kWidthRows);
  return kWidthRows;
}

const StyleWordRow* weightWordRows(int& count) {
  count = rowCount(kWeightRows);
  return kWeightRows;
}

const StyleWordRow* slopeWordRows(int& count) {
  count = rowCount(kSlopeRows);
  return kSlopeRows;
}

}  // namespace ku

namespace {

using ku::StyleWordRow;

struct Table {
  const StyleWordRow* rows;
  int count;
};

Table widthTable() {
  Table t;
  t.rows = ku::widthWordRows(t.count);
  return t;
}

Table weightTable() {
  Table t;
  t.rows = ku::weightWordRows(t.count);
  return t;
}

Table slopeTable() {
  Table t;
  t.rows = ku::slopeWordRows(t.count);
  return t;
}

// Whether a word equals (ignoring case) any form of any row.
bool isTableWord(const Table& table, const std::string& word) {
  for (int r = 0; r < table.count; ++r) {
    for (const char* form : table.rows[r].forms) {
      if (ku::equalNoCase(word, form)) return true;
    }
  }
  return false;
}

// The first row (in table order) with a form equal to the word, and the
// column of that form; null when none.
const StyleWordRow* findRow(const Table& table, const std::string& word, int* column = nullptr) {
  for (int r = 0; r < table.count; ++r) {
    for (int k = 0; k < 3; ++k) {
      if (ku::equalNoCase(word, table.rows[r].forms[k])) {
        if (column) *column = k;
        return &table.rows[r];
      }
    }
  }
  return nullptr;
}

// One step shorter: a name becomes the short form, a short form the
// shortest, a shortest stays; a word the table does not know is dropped.
std::string shorterWord(const Table& table, const std::string& word) {
  if (word.empty()) return word;
  int column = 0;
  const StyleWordRow* row = findRow(table, word, &column);
  if (!row) return std::string();
  return row->forms[column < 2 ? column + 1 : 2];
}

// Replaces the first occurrence of the column-k form of the last row having
// one in the text by the next shorter form (for k = 2 by the first two
// characters of the shortest form).
void abbreviateOne(const Table& table, std::string& text, int k) {
  for (int r = table.count - 1; r >= 0; --r) {
    const std::string form = table.rows[r].forms[k];
    if (form.empty()) continue;
    size_t pos = text.find(form);
    if (pos == std::string::npos) continue;
    std::string replacement = k < 2 ? std::string(table.rows[r].forms[k + 1])
                                    : std::string(table.rows[r].forms[2]).substr(0, 2);
    text.replace(pos, form.size(), replacement);
    return;
  }
}

// Removes the first occurrence of one form: the columns in order, within a
// column the rows from the last to the first.
const StyleWordRow* removeOne(const Table& table, std::string& text) {
  for (int k = 0; k < 3; ++k) {
    for (int r = table.count - 1; r >= 0; --r) {
      const std::string form = table.rows[r].forms[k];
      if (form.empty()) continue;
      size_t pos = text.find(form);
      if (pos == std::string::npos) continue;
      text.erase(pos, form.size());
      return &table.rows[r];
    }
  }
  return nullptr;
}

// The first row occurring in the text under the same search order, without
// changing the text.
const StyleWordRow* findOccurring(const Table& table, const std::string& text) {
  for (int k = 0; k < 3; ++k) {
    for (int r = table.count - 1; r >= 0; --r) {
      const char* form = table.rows[r].forms[k];
      if (*form && text.find(form) != std::string::npos) return &table.rows[r];
    }
  }
  return nullptr;
}

std::string joinWords(std::initializer_list<const std::string*> words) {
  std::string out;
  for (const std::string* w : words) {
    if (w->empty()) continue;
    if (!out.empty()) out += ' ';
    out += *w;
  }
  return out;
}

const char kPostScriptChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

}  // namespace

Target::Target(const std::string& family_, const std::string& style_, const std::string& styleGroup_,
               const std::string& postScriptName_, const std::string& fullName_,
               const std::string& weightName_, const std::string& widthName_,
               const std::string& slopeName_, const std::string& other_, int styleLink_, double weight_,
               double width_, bool monospaced_)
    : family(family_),
      style(style_),
      styleGroup(styleGroup_),
      psName(postScriptName_),
      full(fullName_),
      weightName(weightName_),
      widthName(widthName_),
      slopeName(slopeName_),
      other(other_),
      link(styleLink_),
      weight(weight_),
      width(width_),
      monospaced(monospaced_) {
  normalizeStyleWords();
}

Target::Target(const ku::Style& s)
    : Target(s.names.family, s.names.style, s.names.legacyFamily, s.names.postScriptName, s.names.fullName,
             s.names.weight, s.names.width, s.names.slope, s.names.other,
             (s.flags.italic ? 1 : 0) + (s.flags.bold ? 2 : 0), s.metrics.weightClass,
             s.metrics.widthClass, s.flags.monospaced) {}

void Target::normalizeStyleWords() {
  if (!isTableWord(weightTable(), weightName)) weightName = weightClassToName(*this);
  // Two width rows have an empty shortest form, so an empty width stays.
  if (!isTableWord(widthTable(), widthName)) widthName = widthClassToName(*this);
  if (!isTableWord(slopeTable(), slopeName)) slopeName = (link & 1) ? "Italic" : "Plain";
  if (isTableWord(weightTable(), other) || isTableWord(widthTable(), other) ||
      isTableWord(slopeTable(), other)) {
    other.clear();
  }
}

std::string Target::styleName(size_t limit) {
  if (widthName.empty()) widthName = widthClassToName(*this);
  if (weightName.empty()) weightName = weightClassToName(*this);
  if (slopeName.empty()) slopeName = (link & 1) ? "Italic" : "Plain";

  std::string w = ku::equalNoCase(weightName, "Regular") ? std::string() : weightName;
  std::string d = ku::equalNoCase(widthName, "Normal") ? std::string() : widthName;
  std::string s = ku::equalNoCase(slopeName, "Plain") ? std::string() : slopeName;
  std::string result = joinWords({&w, &d, &s, &other});
  if (result.empty()) result = "Regular";

  // Each pass shortens every word by one step; the other words are dropped
  // at the first pass since they have no shorter forms.
  for (int pass = 0; pass < 2 && result.size() > limit; ++pass) {
    w = shorterWord(weightTable(), w);
    d = shorterWord(widthTable(), d);
    s = shorterWord(slopeTable(), s);
    result = joinWords({&w, &d, &s});
  }
  return result;
}

namespace {

// Family and style joined by the separator within the limit. A name too long
// loses the end of its family part, not its style: styles of one long-named
// family must still get names that tell them apart. Only a style that leaves
// no room for a letter of the family is cut itself. The result never ends on
// a blank or a hyphen where it was cut, and never begins with the separator.
std::string joinWithinLimit(std::string family, char separator, const std::string& style, size_t limit) {
  auto trimEnd = [](std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '-')) text.pop_back();
  };
  std::string result = family.empty() ? style : style.empty() ? family : family + separator + style;
  if (result.size() <= limit) return result;
  if (!family.empty() && !style.empty() && style.size() + 2 <= limit) {
    ku::cutUtf8(family, limit - 1 - style.size());
    trimEnd(family);
    return family.empty() ? style : family + separator + style;
  }
  ku::cutUtf8(result, limit);
  trimEnd(result);
  return result;
}

}  // namespace

std::string Target::fullName(size_t limit) const {
  std::string working = style;
  auto build = [&] {
    std::string r = family;
    if (!working.empty()) {
      if (!r.empty()) r += ' ';
      r += working;
    }
    return r;
  };
  std::string result = build();
  for (int column = 0; column < 3 && result.size() > limit; ++column) {
    abbreviateStyleWords(working, column);
    result = build();
  }
  return joinWithinLimit(family, ' ', working, limit);
}

std::string Target::postScriptName(size_t limit) const {
  const std::string f = filterChars(family, kPostScriptChars);
  std::string working = style;
  std::string t = filterChars(working, kPostScriptChars);
  if (!t.empty()) {
    for (int column = 0; column < 3 && f.size() + 1 + t.size() > limit; ++column) {
      abbreviateStyleWords(working, column);
      t = filterChars(working, kPostScriptChars);
    }
  }
  return joinWithinLimit(f, '-', t, limit);
}

std::string Target::legacyFamilyName(size_t limit) const {
  std::string result;
  for (int column = 1; column <= 2; ++column) {
    std::string weightPart;
    if (const StyleWordRow* row = findRow(weightTable(), weightName)) {
      if (row->value != 400 && row->value != 700) weightPart = row->forms[column];
    }
    std::string widthPart;
    if (const StyleWordRow* row = findRow(widthTable(), widthName)) {
      if (row->value != 5) widthPart = row->forms[column];
    }
    result = joinWords({&family, &weightPart, &widthPart, &other});
    if (result.size() <= limit) break;
  }
  return result;
}

int Target::styleLink() const {
  bool italic = false;
  if (!slopeName.empty()) {
    int length = 0, value = 0;
    italic = ku::findSlopeWord(slopeName, length, value) >= 0 && value != 0;
  }
  bool bold = weight > 650 && weight <= 750;
  return (italic ? 1 : 0) + (bold ? 2 : 0);
}

std::string weightClassToName(const Target& target) {
  const double w = target.weight;
  if (w <= 0) return "Regular";
  if (w <= 50) return "Thin";
  if (w >= 950) return "ExtraBlack";
  const Table table = weightTable();
  for (int r = 0; r < table.count; ++r) {
    const StyleWordRow& row = table.rows[r];
    if (row.canonical && row.value - 50 < w && w <= row.value + 50) return row.forms[0];
  }
  return "Regular";
}

std::string widthClassToName(const Target& target) {
  const double w = target.width;
  const bool m = target.monospaced;
  if (w == 0) return m ? "Monospaced" : "Normal";
  if (w > 9) return m ? "Mono UltExp" : "UltraExpanded";
  const Table table = widthTable();
  for (int r = 0; r < table.count; ++r) {
    const StyleWordRow& row = table.rows[r];
    if (row.canonical && row.monospaced == m && row.value - 0.5 < w && w <= row.value + 0.5) {
      return row.forms[0];
    }
  }
  return "Normal";
}

bool hasSlopeWord(const std::string& text) {
  const Table table = slopeTable();
  for (int r = table.count - 1; r >= 0; --r) {
    for (const char* form : table.rows[r].forms) {
      if (*form && text.find(form) != std::string::npos) return table.rows[r].value != 0;
    }
  }
  return false;
}

std::string removeStyleWords(const std::string& text) {
  if (text.empty()) return std::string();
  std::string copy = text;
  removeOne(weightTable(), copy);
  if (!copy.empty()) removeOne(widthTable(), copy);
  if (!copy.empty()) removeOne(slopeTable(), copy);
  if (copy.size() <= 1) copy.clear();
  return copy;
}

int widthClassFromName(const std::string& text, bool& monospaced) {
  std::string copy = text;
  removeOne(weightTable(), copy);
  if (copy.empty()) return 0;
  const StyleWordRow* row = findOccurring(widthTable(), copy);
  if (!row) return 0;
  monospaced = row->monospaced;
  return row->value;
}

int abbreviateStyleWords(std::string& text, int column) {
  if (column > 2 || column < 0) return -1;
  abbreviateOne(slopeTable(), text, column);
  abbreviateOne(widthTable(), text, column);
  abbreviateOne(weightTable(), text, column);
  return column + 1;
}

std::string filterChars(const std::string& text, const std::string& allowed) {
  std::string out;
  for (char c : text) {
    if (allowed.find(c) != std::string::npos) out += c;
  }
  return out;
}
