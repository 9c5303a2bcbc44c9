#include "model/stylenames.h"

#include <gtest/gtest.h>

#include <string>

#include "model/style.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

Target makeTarget(const std::string& family, const std::string& style, const std::string& weightName,
                  const std::string& widthName, const std::string& slopeName, const std::string& other = "",
                  int link = 0, double weight = 400, double width = 5, bool monospaced = false) {
  return Target(family, style, "", "", "", weightName, widthName, slopeName, other, link, weight, width,
                monospaced);
}

TEST(StyleNames, TablesHaveTheirRowCounts) {
  int count = 0;
  ku::widthWordRows(count);
  EXPECT_EQ(count, 53);
  ku::weightWordRows(count);
  EXPECT_EQ(count, 43);
  ku::slopeWordRows(count);
  EXPECT_EQ(count, 8);
}

TEST(StyleNames, WeightClassNames) {
  struct Case {
    double weight;
    const char* name;
  } cases[] = {{0, "Regular"},    {-5, "Regular"},     {50, "Thin"},        {150, "Thin"},
               {151, "ExtraLight"}, {300, "Light"},    {350, "Light"},      {400, "Regular"},
               {450, "Regular"},  {451, "News"},       {520, "Medium"},     {600, "SemiBold"},
               {700, "Bold"},     {800, "ExtraBold"},  {820, "Heavy"},      {900, "Black"},
               {949, "Black"},    {950, "ExtraBlack"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    Target t = makeTarget("F", "", "Regular", "Normal", "Plain", "", 0, c.weight);
    EXPECT_EQ(weightClassToName(t), c.name);
  }
}

TEST(StyleNames, WidthClassNames) {
  struct Case {
    double width;
    bool mono;
    const char* name;
  } cases[] = {{0, false, "Normal"},        {0, true, "Monospaced"},        {1, false, "UltraCondensed"},
               {2.5, false, "ExtraCondensed"}, {3, false, "Condensed"},     {4, false, "SemiCondensed"},
               {5, false, "Normal"},        {6, false, "SemiExpanded"},     {7, false, "Expanded"},
               {9, false, "UltraExpanded"}, {10, false, "UltraExpanded"},   {10, true, "Mono UltExp"},
               {5, true, "Monospaced"},     {3, true, "Normal"},            {-2, false, "Normal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Target t = makeTarget("F", "", "Regular", "Normal", "Plain", "", 0, 400, c.width, c.mono);
    EXPECT_EQ(widthClassToName(t), c.name);
  }
}

TEST(StyleNames, NormalizeReplacesUnknownWords) {
  Target t = makeTarget("F", "", "Fett", "Breit", "Schraeg", "italic", 1, 700, 7);
  EXPECT_EQ(t.weightName, "Bold");
  EXPECT_EQ(t.widthName, "Expanded");
  EXPECT_EQ(t.slopeName, "Italic");
  EXPECT_EQ(t.other, "");  // a slope word in any case is no "other" word

  // Known words stay in their spelling; an empty width name stays empty.
  Target k = makeTarget("F", "", "semibold", "", "Oblique", "Swash");
  EXPECT_EQ(k.weightName, "semibold");
  EXPECT_EQ(k.widthName, "");
  EXPECT_EQ(k.slopeName, "Oblique");
  EXPECT_EQ(k.other, "Swash");
  // "Plain" is not a slope-table word: it is put back from the style link.
  Target p = makeTarget("F", "", "", "", "Plain");
  EXPECT_EQ(p.weightName, "Regular");
  EXPECT_EQ(p.slopeName, "Plain");
}

TEST(StyleNames, StyleNameOfBoldItalic) {
  Target t = makeTarget("Sans", "", "Bold", "Normal", "Italic", "", 0, 700, 5);
  EXPECT_EQ(t.styleName(31), "Bold Italic");
  EXPECT_EQ(t.styleLink(), 3);
  EXPECT_EQ(t.legacyFamilyName(31), "Sans");

  Target r = makeTarget("Sans", "", "Regular", "Normal", "Plain");
  EXPECT_EQ(r.styleName(31), "Regular");
  EXPECT_EQ(r.styleLink(), 0);
}

TEST(StyleNames, StyleNameShortensInAtMostTwoPasses) {
  auto target = [] {
    return makeTarget("Sans", "", "ExtraBold", "SemiCondensed", "Italic", "Swash Display", 1, 800, 4);
  };
  Target t = target();
  EXPECT_EQ(t.styleName(100), "ExtraBold SemiCondensed Italic Swash Display");
  t = target();
  EXPECT_EQ(t.styleName(20), "ExtBd SemCond Ita");
  t = target();
  EXPECT_EQ(t.styleName(5), "XBd SmCn It");  // longer than the limit, not cut

  // styleName takes the first row of a repeated spelling, abbreviateStyleWords the last.
  Target w = makeTarget("Sans", "", "Regular", "Extra Condensed", "Plain", "", 0, 400, 2);
  EXPECT_EQ(w.styleName(10), "ExtCond");
  std::string text = "Extra Condensed";
  EXPECT_EQ(abbreviateStyleWords(text, 0), 1);
  EXPECT_EQ(text, "ExtraCond");
  EXPECT_EQ(abbreviateStyleWords(text, 3), -1);
}

TEST(StyleNames, StyleNameFillsEmptyWordsIntoTheTarget) {
  Target t = makeTarget("Mono", "", "Regular", "", "Plain", "", 0, 400, 3, true);
  EXPECT_EQ(t.styleName(31), "Regular");
  EXPECT_EQ(t.widthName, "Normal");
}

TEST(StyleNames, FullNameAbbreviatesThenCuts) {
  Target t = makeTarget("Sans", "Bold Italic", "Bold", "Normal", "Italic", "", 1, 700);
  EXPECT_EQ(t.fullName(31), "Sans Bold Italic");
  EXPECT_EQ(t.fullName(10), "Sans Bd It");
  EXPECT_EQ(t.fullName(6), "Sans B");
  EXPECT_EQ(makeTarget("", "Bold", "Bold", "", "").fullName(31), "Bold");
  EXPECT_EQ(makeTarget("Sans", "", "", "", "").fullName(31), "Sans");
}

TEST(StyleNames, PostScriptNameFiltersAndKeepsTheLimit) {
  Target t = makeTarget("My Sans", "Bold Italic", "Bold", "Normal", "Italic", "", 1, 700);
  EXPECT_EQ(t.postScriptName(29), "MySans-BoldItalic");
  EXPECT_EQ(makeTarget("My Sans!", "", "", "", "").postScriptName(29), "MySans");

  Target l = makeTarget("A Very Long Family Name For Tests", "ExtraBold Condensed Italic", "ExtraBold",
                        "Condensed", "Italic", "", 1, 800, 3);
  std::string ps = l.postScriptName(29);
  EXPECT_EQ(ps.size(), 29u);
  EXPECT_EQ(ps, "AVeryLongFamilyNameFor-XBCnIt");  // the family gives way, not the style
  std::string full = l.fullName(31);
  EXPECT_EQ(full.size(), 31u);

  // A cut never splits a character: "É" is two bytes, so 31 bytes end
  // after the family's tenth "É" and the space is dropped with the rest.
  Target accented = makeTarget("\xC3\x89" "dition Sans \xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
                               "\xC3\x89\xC3\x89\xC3\x89",
                               "Bold", "Bold", "", "");
  std::string cut = accented.fullName(31);
  EXPECT_LE(cut.size(), 31u);
  EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0xC0) << "ends on a lead byte";
  std::size_t i = 0;
  while (i < cut.size()) {
    unsigned char c = static_cast<unsigned char>(cut[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    ASSERT_LE(i + length, cut.size()) << "a character is cut in half";
    i += length;
  }
}

// Styles of one family whose name alone fills the limit still get names
// that tell them apart: the family part is shortened, the (abbreviated)
// style kept, and no name ends on a hyphen or a blank where it was cut.
TEST(StyleNames, LongFamiliesKeepTheStyleAndNeverEndOnAHyphen) {
  struct Case {
    const char* family;
    const char* style;
    const char* weightName;
    const char* slopeName;
    const char* postScriptName;  // limit 29
    const char* fullName;        // limit 31
  } cases[] = {
      {"Corpus Seven Supercalifragilistic", "Regular", "Regular", "Plain", "CorpusSevenSupercalifragil-Rg",
       "Corpus Seven Supercalifragil Rg"},
      {"Corpus Seven Supercalifragilistic", "Italic", "Regular", "Italic", "CorpusSevenSupercalifragil-It",
       "Corpus Seven Supercalifragil It"},
      {"Corpus Seven Supercalifragilistic", "Bold", "Bold", "Plain", "CorpusSevenSupercalifragil-Bd",
       "Corpus Seven Supercalifragil Bd"},
      // The cut falls just after the family's own hyphen, or before a blank.
      {"Abcdefghijklmnopqrstuvwxyza- Display", "Bold", "Bold", "Plain", "Abcdefghijklmnopqrstuvwxyz-Bd",
       "Abcdefghijklmnopqrstuvwxyza Bd"},
      {"U2 quattrocento defcon no family", "Regular", "Regular", "Plain", "U2quattrocentodefconnofami-Rg",
       "U2 quattrocento defcon no fa Rg"},
      // No family: the style alone, with no hyphen before it.
      {"", "Bold", "Bold", "Plain", "Bold", "Bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " / " + c.style);
    const Target t = makeTarget(c.family, c.style, c.weightName, "Normal", c.slopeName);
    const std::string ps = t.postScriptName(29);
    const std::string full = t.fullName(31);
    EXPECT_EQ(ps, c.postScriptName);
    EXPECT_EQ(full, c.fullName);
    EXPECT_LE(ps.size(), 29u);
    EXPECT_LE(full.size(), 31u);
    EXPECT_NE(ps.front(), '-');
    EXPECT_NE(ps.back(), '-');
    EXPECT_NE(full.back(), ' ');
  }
}

TEST(StyleNames, LegacyFamilyName) {
  Target t = makeTarget("Sans", "", "Light", "Condensed", "Plain", "Swash", 0, 300, 3);
  EXPECT_EQ(t.legacyFamilyName(31), "Sans Light Cond Swash");
  EXPECT_EQ(t.legacyFamilyName(15), "Sans Lt Cn Swash");  // shortest forms, not cut
  Target b = makeTarget("Sans", "", "Bold", "Monospaced", "Italic", "", 1, 700, 5, true);
  EXPECT_EQ(b.legacyFamilyName(31), "Sans");
}

TEST(StyleNames, StyleLink) {
  EXPECT_EQ(makeTarget("F", "", "Bold", "", "Oblique", "", 0, 750).styleLink(), 3);
  EXPECT_EQ(makeTarget("F", "", "Bold", "", "Upright", "", 0, 650).styleLink(), 0);
  EXPECT_EQ(makeTarget("F", "", "Bold", "", "Kursiv", "", 0, 751).styleLink(), 1);
}

TEST(StyleNames, TargetFromStyle) {
  ku::Style s;
  s.names.family = "Sans";
  s.names.weight = "Bold";
  s.flags.bold = true;
  s.flags.italic = true;
  s.metrics.weightClass = 700;
  Target t(s);
  EXPECT_EQ(t.family, "Sans");
  EXPECT_EQ(t.link, 3);
  EXPECT_EQ(t.slopeName, "Italic");  // empty slope from the link
  EXPECT_EQ(t.weight, 700);
  EXPECT_EQ(t.styleName(31), "Bold Italic");
}

TEST(StyleNames, WordTests) {
  EXPECT_EQ(removeStyleWords(""), "");
  EXPECT_EQ(removeStyleWords("Bold Italic"), "");
  EXPECT_EQ(removeStyleWords("Bold Swash"), " Swash");
  EXPECT_EQ(removeStyleWords("Semi Bold Condensed Oblique Caption"), "   Caption");

  EXPECT_TRUE(hasSlopeWord("Upright Italic"));
  EXPECT_FALSE(hasSlopeWord("Upright"));
  EXPECT_FALSE(hasSlopeWord("Sans"));
  EXPECT_TRUE(hasSlopeWord("Bold Obl"));

  bool mono = false;
  EXPECT_EQ(widthClassFromName("Bold Condensed", mono), 3);
  EXPECT_FALSE(mono);
  EXPECT_EQ(widthClassFromName("Mono Cond", mono), 3);
  EXPECT_TRUE(mono);
  EXPECT_EQ(widthClassFromName("Sans", mono), 0);
  EXPECT_TRUE(mono);  // unchanged

  EXPECT_EQ(filterChars("a-b c!9", "abc9"), "abc9");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
