#pragma once

#include <string>

namespace ku {
class Style;

// One row of a style-word table: a word in three lengths (name, short,
// shortest) with its class. Canonical rows give the name of a class.
struct StyleWordRow {
  bool canonical;
  const char* forms[3];
  // Weight or width class; for slope rows 1 when the word marks a sloped
  // style and 0 when not.
  int value;
  // Width rows only: a monospaced width.
  bool monospaced;
};

// The built-in tables, in their fixed row order (the order decides which of
// two rows with the same spelling a lookup takes).
const StyleWordRow* widthWordRows(int& count);
const StyleWordRow* weightWordRows(int& count);
const StyleWordRow* slopeWordRows(int& count);
}  // namespace ku

// The naming record of one output font: its names in standard strings, style
// link, weight and width classes and monospaced flag. The GUI and the font
// library exchange names through it, and the name builders below derive a
// consistent set of output names from it within fixed length limits.
class Target {
 public:
  std::string family;
  std::string style;
  // Family name used for style linking.
  std::string styleGroup;
  std::string psName;
  std::string full;
  std::string weightName;
  std::string widthName;
  std::string slopeName;
  // The remaining style words.
  std::string other;
  // Bit 0 italic, bit 1 bold.
  int link = 0;
  double weight = 400;
  double width = 5;
  bool monospaced = false;

  Target(const std::string& family, const std::string& style, const std::string& styleGroup,
         const std::string& postScriptName, const std::string& fullName, const std::string& weightName,
         const std::string& widthName, const std::string& slopeName, const std::string& other, int styleLink,
         double weight, double width, bool monospaced);
  explicit Target(const ku::Style& style);

  // Replaces weight, width and slope words the vocabulary does not know by
  // the names of the classes, and drops other words that are style words.
  void normalizeStyleWords();

  // Weight, width, slope and other words, shortened while longer than the
  // limit (the result is not cut). Fills empty words of the target first.
  std::string styleName(size_t limit);
  // Family and style, shortened while longer than the limit, then cut.
  std::string fullName(size_t limit) const;
  // Letters and digits of family and style joined by "-", shortened while
  // longer than the limit, then cut.
  std::string postScriptName(size_t limit) const;
  // Family with the weight (unless regular or bold), width (unless normal)
  // and other words, for style linking; shortened, not cut.
  std::string legacyFamilyName(size_t limit) const;
  // Bit 0 for a sloped slope word, bit 1 for a bold weight (650, 750].
  int styleLink() const;
};

// Class to name by the canonical rows of the tables.
std::string weightClassToName(const Target& target);
std::string widthClassToName(const Target& target);

// Whether the last slope word found in the text marks a sloped style.
bool hasSlopeWord(const std::string& text);
// The text without one weight, one width and one slope word (spaces stay);
// empty when at most one character would remain.
std::string removeStyleWords(const std::string& text);
// The width class of the text's width word (0 when none); sets monospaced
// from the row found.
int widthClassFromName(const std::string& text, bool& monospaced);
// Replaces one slope, one width and one weight word of the text by its next
// shorter form of column k (0-2). Returns k + 1, or -1 for k > 2.
int abbreviateStyleWords(std::string& text, int column);
// The bytes of the text that occur in the set, in order.
std::string filterChars(const std::string& text, const std::string& allowed);
