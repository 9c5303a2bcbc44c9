/*
 * Covers the making of bold, italic and bold italic companions for a font. generateStyles returns
 * the members still missing from a style's group, and generateStyleVariant makes a single one from
 * a pair of bold and italic flags. Both take a Source with a Target, whose link and weight steer
 * the result, and leave the source font as it was.
 */
#include "effectcore/styles.h"

#include <gtest/gtest.h>

#include <set>

#include "effectfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace effectfixtures;

TEST(GenerateStyles, MembersOfEachLinkWithNamesOfTheirOwn) {
  // Read as two bits, link names what the source already is, and the members are the combinations
  // that add to it: 0 leads to three, 1 or 2 to the bold italic alone, and 3 to none.
  struct Case {
    int link;
    std::vector<std::pair<bool, bool>> members;  // bold and italic links of the members
  } cases[] = {
      {0, {{true, true}, {false, true}, {true, false}}},
      {1, {{true, true}}},
      {2, {{true, true}}},
      {3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ku::Package p = makeFont(1000, "Test Sans");
    p.style->names.fullName = "Test Sans";
    p.style->names.postScriptName = "TestSans-Regular";
    p.style->names.legacyFamily = "Test Sans";
    addGlyph(p, "H", 'H', 600, {square(50, 0, 550, 700)});
    Target target(*p.style);
    target.link = c.link;
    const std::vector<effects::Result> members = effects::generateStyles(effects::Source(p, target));
    ASSERT_EQ(members.size(), c.members.size());
    // Both sets start with the source's own names, so a member that reuses them fails the insert
    // below just like two members sharing a name.
    std::set<std::string> fullNames{"Test Sans"}, postScriptNames{"TestSans-Regular"};
    for (std::size_t i = 0; i < members.size(); ++i) {
      ASSERT_TRUE(members[i]) << members[i].refusal;
      const ku::Style& style = *members[i].package->style;
      EXPECT_EQ(style.flags.bold, c.members[i].first);
      EXPECT_EQ(style.flags.italic, c.members[i].second);
      // The group stays one family; each member gets a full and PostScript
      // name (and so a file) of its own.
      EXPECT_EQ(style.names.family, "Test Sans");
      EXPECT_EQ(style.names.legacyFamily, "Test Sans");
      EXPECT_TRUE(fullNames.insert(style.names.fullName).second) << style.names.fullName;
      EXPECT_TRUE(postScriptNames.insert(style.names.postScriptName).second) << style.names.postScriptName;
      // The font holds one glyph, so one is made for each member.
      EXPECT_EQ(members[i].made, 1u);
    }
  }
}

TEST(GenerateStyles, BoldAddsTwoHundredAndSlantLeans) {
  ku::Package p = makeFont(1000, "Test Sans");
  addGlyph(p, "H", 'H', 600, {square(50, 0, 550, 700)});
  Target target(*p.style);
  // The weight is set on the target, and the bold variant counts from there: 400 + 200 = 600.
  target.weight = 400;
  const effects::Result bold = effects::generateStyleVariant(effects::Source(p, target), {true, false});
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold.package->style->metrics.weightClass, 600);
  EXPECT_TRUE(bold.package->style->flags.bold);
  const effects::Result italic = effects::generateStyleVariant(effects::Source(p, target), {false, true});
  ASSERT_TRUE(italic);
  EXPECT_EQ(italic.package->style->names.slope, "Oblique");
  // The top of the stem leans right, the baseline stays.
  const ku::Rect box = italic.package->font->glyphs.front()->boundingBox(ku::GlyphSet(), ku::Matrix(), false);
  // The right edge of H was at 550, so passing 560 shows a clear lean at the top, while y0 remains
  // on the baseline.
  EXPECT_GT(box.x1, 560);
  EXPECT_NEAR(box.y0, 0, 1e-9);
  // The source is untouched.
  EXPECT_EQ(p.font->glyphs.front()->boundingBox(ku::GlyphSet(), ku::Matrix(), false), ku::Rect(50, 0, 550, 700));
}

}}  // namespace KESTREL_UNITY_ID
