#include "model/namehelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

TEST(NameHelpers, MakeUniqueNameSharesItsCounter) {
  const std::map<std::string, int> used = {{"a", 1}, {"a000", 2}, {"b", 3}};
  unsigned counter = 0;
  std::string name = "a";
  ku::makeUniqueName(used, name, counter);
  EXPECT_EQ(name, "a001");
  EXPECT_EQ(counter, 2u);

  name = "b";
  ku::makeUniqueName(used, name, counter);
  EXPECT_EQ(name, "b002");
  EXPECT_EQ(counter, 3u);

  name = "free";
  ku::makeUniqueName(used, name, counter);
  EXPECT_EQ(name, "free");
  EXPECT_EQ(counter, 3u);

  counter = 1234;
  name = "a";
  ku::makeUniqueName(used, name, counter);
  EXPECT_EQ(name, "a1234");
}

// Handing out a sequence of names with a growing set gives what
// makeUniqueName gives with the map filled after each name, suffixes,
// counter and all (names that look like suffixed ones included).
TEST(NameHelpers, TakeUniqueNameMatchesMakeUniqueName) {
  const std::vector<std::string> wanted = {"a", "a", "a001", "a", "b", "a002", "", "", "b", "a003a", "a003"};
  std::map<std::string, int> map;
  std::unordered_set<std::string> set;
  unsigned mapCounter = 1;
  unsigned setCounter = 1;
  std::vector<std::string> given;
  for (const std::string& name : wanted) {
    std::string fromMap = name;
    ku::makeUniqueName(map, fromMap, mapCounter);
    map[fromMap] = 0;
    std::string fromSet = name;
    ku::takeUniqueName(set, fromSet, setCounter);
    EXPECT_EQ(fromSet, fromMap) << "for '" << name << "'";
    EXPECT_EQ(setCounter, mapCounter);
    EXPECT_EQ(set.size(), map.size());
    given.push_back(fromSet);
  }
  EXPECT_EQ(given, (std::vector<std::string>{"a", "a001", "a001002", "a003", "b", "a002", "", "004", "b005", "a003a",
                                             "a003006"}));
}

TEST(NameHelpers, NameIdKeywords) {
  EXPECT_EQ(ku::nameIdFromKeyword("pref_family"), 16);
  EXPECT_EQ(ku::nameIdFromKeyword("copyright"), 0);
  EXPECT_EQ(ku::nameIdFromKeyword("Family"), -1);
  EXPECT_EQ(ku::nameIdKeyword(22), "wws_subfamily");
  EXPECT_EQ(ku::nameIdKeyword(23), "");
  EXPECT_EQ(ku::nameIdKeyword(-1), "");
  // Font-specific names, 256 and on.
  EXPECT_EQ(ku::nameIdKeyword(256), "name_256");
  EXPECT_EQ(ku::nameIdFromKeyword("name_256"), 256);
  EXPECT_EQ(ku::nameIdFromKeyword("name_32767"), 32767);
  for (const char* bad : {"name_255", "name_0256", "name_32768", "name_", "name_25x", "name_999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ku::nameIdFromKeyword(bad), -1);
  }
  for (int id = 0; id <= 22; ++id) EXPECT_EQ(ku::nameIdFromKeyword(ku::nameIdKeyword(id)), id);
}

TEST(NameHelpers, StyleWordSearchPrefersCompoundWords) {
  struct Case {
    int (*find)(const std::string&, int&, int&);
    const char* text;
    int position, length, value;
  };
  const Case cases[] = {
      {ku::findWidthWord, "Sans Ultra Condensed", 5, 15, 1},
      {ku::findWidthWord, "Sans Condensed", 5, 9, 3},
      {ku::findWidthWord, "Mono Cond", 0, 9, 3},
      {ku::findWeightWord, "Sans SemiBold", 5, 8, 600},
      {ku::findWeightWord, "Bold", 0, 4, 700},
      {ku::findWeightWord, "bold", -1, 0, 0},  // case-sensitive
      {ku::findSlopeWord, "Bold Oblique", 5, 7, 12},
      {ku::findSlopeWord, "Italic", 0, 6, -12},
      {ku::findSlopeWord, "", -1, 0, 0},
      {ku::findWeightWord, "", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int length = 99, value = 99;
    EXPECT_EQ(c.find(c.text, length, value), c.position);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(value, c.value);
  }
}

TEST(NameHelpers, ClassNames) {
  const std::pair<int, const char*> weights[] = {
      {0, "Thin"},     {150, "Thin"},      {151, "ExtraLight"}, {250, "ExtraLight"},
      {251, "Light"},  {325, "Light"},     {326, "SemiLight"},  {400, "Regular"},
      {450, "News"},   {476, "Medium"},    {650, "SemiBold"},   {700, "Bold"},
      {825, "ExtraBold"}, {875, "Heavy"},  {925, "Black"},      {926, "ExtraBlack"},
      {-1, "ExtraBlack"}};
  for (auto [w, name] : weights) EXPECT_EQ(ku::weightName(w), name) << w;

  EXPECT_EQ(ku::widthName(3, false), "Condensed");
  EXPECT_EQ(ku::widthName(3, true), "Mono Cond");
  EXPECT_EQ(ku::widthName(5, true), "Monospaced");
  EXPECT_EQ(ku::widthName(9, false), "UltraExpanded");
  EXPECT_EQ(ku::widthName(0, false), "");
  EXPECT_EQ(ku::widthName(10, true), "");
}

TEST(NameHelpers, CaseInsensitiveComparisons) {
  EXPECT_EQ(ku::toLower("AbC-1\xC3"), "abc-1\xC3");
  EXPECT_TRUE(ku::equalNoCase("Bold", "bOLD"));
  EXPECT_FALSE(ku::equalNoCase("Bold", "Bolder"));

  EXPECT_TRUE(ku::equalNoCaseN("RGB(12, 3, 4)", "rgb(", 4));
  EXPECT_FALSE(ku::equalNoCaseN("rg", "rgb(", 4));
  EXPECT_FALSE(ku::equalNoCaseN("RGB(12", "rgb(", -1));
  EXPECT_TRUE(ku::equalNoCaseN("Same", "sAME", -1));
  EXPECT_TRUE(ku::equalNoCaseN("", "", 0));
  EXPECT_FALSE(ku::equalNoCaseN(nullptr, "a", 1));
  EXPECT_FALSE(ku::equalNoCaseN("a", nullptr, -1));

  EXPECT_TRUE(ku::sameBytes({1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(ku::sameBytes({1, 2, 3}, {1, 2}));
}

// One rule for what a name shows, by Unicode category: white-space controls
// become a blank; the other controls, format characters, line and paragraph
// separators and default-ignorable code points go; text that is not UTF-8
// is left alone.
TEST(NameHelpers, CleanNameTextDropsWhatANameNeverShows) {
  const struct {
    std::string text, clean;
  } cases[] = {
      {"Sans", "Sans"},
      {"Sans\tBold\r\nX", "Sans Bold  X"},
      {"A\x01\x7f" "B\xC2\x85" "C\xC2\x9F" "D", "AB C" "D"},                   // C0, DEL, NEL, C1
      {"\xE2\x80\xAE" "evil\xE2\x80\xAC", "evil"},                           // override, pop
      {"Zero\xE2\x80\x8BWidth\xEF\xBB\xBF", "ZeroWidth"},                   // ZWSP, BOM
      {"Line\xE2\x80\xA8Para\xE2\x80\xA9", "LinePara"},                     // U+2028, U+2029
      {"\xE2\x81\xA6" "iso\xE2\x81\xA9\xE2\x80\x8F", "iso"},                 // isolate, RLM
      {"\xC3\x89" "dition \xE6\x96\x87", "\xC3\x89" "dition \xE6\x96\x87"},   // kept
      {"bad\xFF\xC3", "bad\xFF\xC3"},                                         // not UTF-8: kept
      {"\xE2\x80\xAE\xE2\x80\x8B\xEF\xBB\xBF", ""},
      {"Word\xE2\x81\xA0Join\xC2\xAD" "er", "WordJoiner"},                // word joiner, soft hyphen
      {"\xE3\x85\xA4" "Fill\xEF\xBE\xA0", "Fill"},                         // Hangul fillers
      {"Tag\xF3\xA0\x81\x81\xF3\xA0\x81\xBF", "Tag"},                     // tag A, cancel tag
      {"Emoji\xEF\xB8\x8F", "Emoji"},                                      // variation selector
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ku::cleanNameText(c.text), c.clean);
  }
  const auto shown = [](char32_t c) { return static_cast<unsigned>(ku::shownNameCharacter(c)); };
  EXPECT_EQ(shown(U'\t'), unsigned{' '});
  EXPECT_EQ(shown(0x202E), 0u);
  EXPECT_EQ(shown(0xD83D), 0xD83Du);  // half of a pair stands for itself
  EXPECT_EQ(shown(0x00A0), 0x00A0u);
}

// A font's name is cleaned as above, and one of dots alone between blanks
// is no name; a dot beside anything else shown is kept.
TEST(NameHelpers, CleanFontNameTakesDotsAloneAsNoName) {
  // A name and its cleaned form.
  const std::pair<std::string, std::string> cases[] = {
      {"Sans\x7f", "Sans"},
      {std::string("nul\0x", 5), "nulx"},
      {".\x7f", ""},
      {"\t ..\xC2\x85 ", ""},                                  // blanks around dots
      {"\xE3\x80\x80.\xC2\xA0\xE2\x80\xAF", ""},               // ideographic, no-break spaces
      {"\xE2\x80\xAE\xE2\x80\x8B", ""},                        // nothing shown
      {"\xE2\x81\xA0\xC2\xAD\xE3\x85\xA4\xF3\xA0\x81\x81", ""},        // joiner, soft hyphen, filler, tag
      {". .", ". ."},                                          // a blank between dots
      {".notdef", ".notdef"},
      {".\xE2\x80\x8B\xE3\x80\x81", ".\xE3\x80\x81"},          // an ideographic comma is shown
      {"..\xFF", "..\xFF"},                                    // not UTF-8: shown as it is
  };
  for (const auto& [name, clean] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ku::cleanFontName(name), clean);
  }
}

// A PostScript name has one limit, 63 characters, and the change says which
// of its faults was mended.
TEST(NameHelpers, PostScriptNameLimitAndWhatChanged) {
  const std::string long87(87, 'a');
  EXPECT_EQ(ku::cleanPostScriptName(long87), std::string(63, 'a'));
  EXPECT_EQ(ku::postScriptNameChange(long87), "is too long (87 characters, at most 63)");
  EXPECT_EQ(ku::postScriptNameChange(std::string(63, 'a')), "");
  EXPECT_EQ(ku::postScriptNameChange("Sans Bold"), "holds characters a PostScript name cannot");
  EXPECT_EQ(ku::postScriptNameChange("(" + long87 + ")"),
            "holds characters a PostScript name cannot and is too long (87 characters, at most 63)");
  EXPECT_EQ(ku::postScriptNameChange("Sans-Bold"), "");
}

}}  // namespace KESTREL_UNITY_ID
