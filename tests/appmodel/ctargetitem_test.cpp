/*
 * Checks how a single target derives and rebuilds its names, picks weight and width words and the
 * style link, shares its font with copies, and writes its names into a ku::Style. Most targets are
 * built without a font, since the names depend only on the words and link given. Tests that do use
 * a font clear the package cache first, because it is shared by all targets and would carry
 * entries from one test to the next.
 */
#include "appmodel/ctargetitem.h"

#include <gtest/gtest.h>

#include "appsupport.h"
#include "model/style.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using appsupport::makeFace;

// One row holds the words and link given to the constructor, then the four names expected back.
struct NamesCase {
  const char* tfn;
  const char* weight;
  const char* width;
  const char* slope;
  const char* other;
  int slv;
  const char* tsn;
  const char* postScript;
  const char* full;
  const char* sgn;
};

// Names a new target derives from the ones given: the PostScript name within
// 29 characters and the full name within 31 (both cut at the end), the style
// and group names shortened by aliases but never cut.
TEST(CTargetItem, DerivesEmptyNamesWithinTheirLimits) {
  // The second row fills both limits exactly, so no word is shortened in those names: 9 + 1 + 19 =
  // 29 characters for PostScript, 31 with spaces for the full name. In the last row the family is
  // cut to 21 characters, which with the hyphen and "SmXCnOb" makes 29 again.
  const NamesCase cases[] = {
      // Nothing given: no width class counts as the normal width.
      {"Helvetica", "", "", "", "", 0, "Regular", "Helvetica-Regular", "Helvetica Regular", "Helvetica"},
      {"Helvetica", "Bold", "Condensed", "Italic", "", 3, "Bold Condensed Italic",
       "Helvetica-BoldCondensedItalic", "Helvetica Bold Condensed Italic", "Helvetica Cond"},
      {"Helvetica", "Light", "Normal", "Plain", "Rounded", 0, "Light Rounded", "Helvetica-LightRounded",
       "Helvetica Light Rounded", "Helvetica Light Rounded"},
      // Too long: every word shortened, the other words dropped from the style.
      {"Helvetica", "ExtraBlack", "UltraCondensed", "Oblique", "Display", 0, "ExtBlk UltCond Obliq",
       "Helvetica-ExtBlkUltCondObliq", "Helvetica ExtBlk UltCond Obliq", "Helvetica XBlk UCn Display"},
      // A family that fills the limits alone gives way to the (abbreviated)
      // style, while the group name grows.
      {"Extraordinarily Long Family Name", "SemiBold", "ExtraCondensed", "Oblique", "", 1,
       "SemiBold ExtraCondensed Oblique", "ExtraordinarilyLongFa-SmXCnOb", "Extraordinarily Long Sm XCn Ob",
       "Extraordinarily Long Family Name SmBd XCn"},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(std::string(c.tfn) + " " + c.weight + " " + c.width + " " + c.slope);
    CTargetItem t(nullptr, nullptr, c.tfn, QString(), c.weight, c.width, c.slope, c.other, QString(), c.slv);
    EXPECT_EQ(t.tsn, c.tsn);
    EXPECT_EQ(t.postScriptName, c.postScript);
    EXPECT_EQ(t.fullName, c.full);
    // The group name leaves out what the style link already says: with link 3 "Bold" and "Italic"
    // are missing from "Helvetica Cond", while "Light" has no link of its own and stays in the
    // name.
    EXPECT_EQ(t.sgn, c.sgn);
    EXPECT_LE(t.postScriptName.size(), 29);
    EXPECT_LE(t.fullName.size(), 31);
    EXPECT_FALSE(t.selected || t.placeholder || t.nameFlag);
  }
}

// An empty string given to setTSN, setSGN, setFullName or setPostScriptName asks for the derived
// name; other text is kept as given, like "Custom-PS".
TEST(CTargetItem, GivenNamesAreKeptAndSettersRebuildWhatFollows) {
  CTargetItem t(nullptr, nullptr, "Sans", "Sans Group", "Bold", "", "", "", "Heavy Text", 2);
  EXPECT_EQ(t.tsn, "Heavy Text");
  EXPECT_EQ(t.sgn, "Sans Group");
  EXPECT_EQ(t.fullName, "Sans Heavy Text");
  EXPECT_EQ(t.postScriptName, "Sans-HeavyText");

  t.setTSN("");  // derived from the weight word, and the names follow
  EXPECT_EQ(t.tsn, "Bold");
  EXPECT_EQ(t.fullName, "Sans Bold");
  EXPECT_EQ(t.postScriptName, "Sans-Bold");

  t.setTFN("Serif");
  EXPECT_EQ(t.fullName, "Serif Bold");
  EXPECT_EQ(t.postScriptName, "Serif-Bold");
  EXPECT_EQ(t.sgn, "Sans Group");  // only on request

  t.setSGN("");
  EXPECT_EQ(t.sgn, "Serif");
  t.setFullName("");
  EXPECT_EQ(t.fullName, "Serif Bold");
  t.setPostScriptName("Custom-PS");
  EXPECT_EQ(t.postScriptName, "Custom-PS");
  t.setPostScriptName("");
  EXPECT_EQ(t.postScriptName, "Serif-Bold");
}

TEST(CTargetItem, WidthAndWeightNameTheirClasses) {
  CTargetItem t = appsupport::makeTarget("Sans", "");
  t.setWidthAndWeight(3, 700);
  EXPECT_EQ(t.weightName, "Bold");
  EXPECT_EQ(t.widthName, "Condensed");
  t.setWidthAndWeight(12, 300);
  EXPECT_EQ(t.weightName, "Light");
  EXPECT_EQ(t.widthName, "");  // no class outside 1-9
  // The link is 2 for bold plus 1 for italic. Weight 760 lies above the bold range and there is no
  // slope, giving 0; 700 with "Italic" gives 2 + 1 = 3.
  t.setWidthAndWeight(5, 760);
  t.deriveStyleLink();
  EXPECT_EQ(t.slv, 0);  // bold is 651-750
  t.setWidthAndWeight(5, 700);
  t.setSlope("Italic");
  t.deriveStyleLink();
  EXPECT_EQ(t.slv, 3);
}

TEST(CTargetItem, CopyKeepsIdFlagsAndFont) {
  CTargetSource::packageCache().clear();
  ku::Package face = makeFace("/fonts/A.ttf", 0, 10);
  CTargetItem t(&face, nullptr, "A", "", "", "", "", "", "", 0);
  t.selected = true;
  t.nameFlag = true;
  const CTargetItem copy(t);
  EXPECT_EQ(copy.id, t.id);
  EXPECT_TRUE(copy.selected && copy.nameFlag);
  EXPECT_FALSE(copy.placeholder);
  auto a = t.package();
  // The temporary target is gone after this statement, yet the package it returned must still lead
  // to the same font object.
  auto b = CTargetItem(copy).package();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->font.get(), face.font.get());
  EXPECT_EQ(b->font.get(), face.font.get());
  CTargetSource::packageCache().clear();
}

// Package id 0 stands for no font, and package() then returns an empty result.
TEST(CTargetItem, PlaceholderHasNoFont) {
  CTargetItem t = appsupport::makeTarget("Empty", "");
  t.placeholder = true;
  EXPECT_EQ(t.source.packageId, 0u);
  EXPECT_FALSE(t.package());
}

TEST(ApplyTargetNames, WritesNamesFlagsAndDropsContradictingRecords) {
  CTargetItem t(nullptr, nullptr, "Family", "Group", "Bold", "Condensed", "Italic", "", "Bold Cond Italic", 3);
  // The constructor takes weight and width as words only, so the numbers written to the metrics
  // are set by hand.
  t.weight = 700;
  t.width = 3;
  ku::Style style;
  style.names.family = "Old Family";
  // With the PostScript name already equal to the target's, its localized record survives, while
  // the changed family name takes "pref_family" with it.
  style.names.postScriptName = t.postScriptName.toStdString();  // unchanged
  style.names.localized.insert({"pref_family", {1031, "de", "Alte Familie"}});
  style.names.localized.insert({"postscript", {1031, "de", "Kept"}});
  style.names.localized.insert({"compatible", {1031, "de", "Alt"}});

  applyTargetNames(&style, &t);
  EXPECT_EQ(style.names.family, "Family");
  EXPECT_EQ(style.names.style, "Bold Cond Italic");
  EXPECT_EQ(style.names.legacyFamily, "Group");
  EXPECT_EQ(style.names.legacyStyle, "Bold Italic");
  EXPECT_TRUE(style.flags.bold);
  EXPECT_TRUE(style.flags.italic);
  EXPECT_EQ(style.names.weight, "Bold");
  EXPECT_EQ(style.names.width, "Condensed");
  EXPECT_EQ(style.names.slope, "Italic");
  EXPECT_EQ(style.metrics.weightClass, 700);
  EXPECT_EQ(style.metrics.widthClass, 3);
  EXPECT_EQ(style.names.fullName, t.fullName.toStdString());
  EXPECT_EQ(style.names.macFullName, style.names.fullName);
  EXPECT_EQ(style.names.localized.count("pref_family"), 0u);  // the name changed
  EXPECT_EQ(style.names.localized.count("postscript"), 1u);   // the name stayed
  EXPECT_EQ(style.names.localized.count("compatible"), 0u);

  const char* subfamilies[] = {"Regular", "Italic", "Bold", "Bold Italic"};
  // The style still holds "Bold Italic" from the call above, so link 0 also shows that an earlier
  // value is replaced.
  for (int slv = 0; slv < 4; ++slv) {
    t.slv = slv;
    applyTargetNames(&style, &t);
    EXPECT_EQ(style.names.legacyStyle, subfamilies[slv]);
  }
  // Either argument may be null.
  applyTargetNames(nullptr, &t);
  applyTargetNames(&style, nullptr);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
