#include "model/features.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "model/font.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(FontFeatures, ParseClass) {
  struct Case {
    std::string text;
    std::list<std::string> members;
    bool key;
  };
  const Case cases[] = {
      {"", {}, false},
      {"A B' C", {"B", "A", "C"}, true},
      {"'", {"'"}, false},
      {"A' B C'", {"C", "A", "B"}, true},  // the later key goes in front
      {",A;;\tB\r\n C ,", {"A", "B", "C"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::list<std::string> out = {"stale"};
    bool key = !c.key;
    EXPECT_EQ(ku::parseClass(c.text, out, key), static_cast<int>(c.members.size()));
    EXPECT_EQ(out, c.members);
    EXPECT_EQ(key, c.key);
  }
}

TEST(FontFeatures, CopyFromTakesValuesButKeepsOwner) {
  ku::Font source;
  source.features.maxContext = 3;
  source.features.classes["@L"] = "A' B";
  source.features.classNameLists[0] = {"@L"};
  source.features.classNameLists[1] = {"@R"};
  source.features.editKerning().set(1, 2, -40);

  ku::Font target;
  target.features.editKerning().set(9, 9, 5);
  target.features = source.features;
  EXPECT_EQ(target.features.owner, &target);
  EXPECT_TRUE(target.features.namesRegistered) << "the source's names are registered by the caller";
  EXPECT_EQ(target.features.maxContext, 3u);
  EXPECT_EQ(target.features.classes, source.features.classes);
  EXPECT_EQ(target.features.classNameLists[1], std::list<std::string>{"@R"});
  EXPECT_EQ(target.features.kerning(), (ku::KerningMap{{1, {{2, -40.0}}}}));
  EXPECT_FALSE(target.features.layoutFea);

  target.init();
  EXPECT_FALSE(target.features.namesRegistered);
}

// A copy shares the pairs until one side changes them; a change on either
// side, or clearing them, must leave the other's pairs as they were.
TEST(FontFeatures, CopiesSharePairsUntilOneChangesThem) {
  ku::Font source;
  source.features.editKerning().set(1, 2, -40);
  ku::Font copy(source);
  ku::Font assigned;
  assigned.features = source.features;
  EXPECT_EQ(&copy.features.kerning(), &source.features.kerning()) << "no copy of the pairs yet";
  EXPECT_EQ(&assigned.features.kerning(), &source.features.kerning());

  copy.features.editKerning().set(1, 2, 10);
  source.features.editKerning().set(3, 4, 7);
  assigned.features.clearKerning();
  EXPECT_EQ(source.features.kerning(), (ku::KerningMap{{1, {{2, -40.0}}}, {3, {{4, 7.0}}}}));
  EXPECT_EQ(copy.features.kerning(), (ku::KerningMap{{1, {{2, 10.0}}}}));
  EXPECT_TRUE(assigned.features.kerning().empty());

  // The last holder of a map changes it in place.
  const ku::KerningMap* own = &copy.features.kerning();
  copy.features.editKerning().set(5, 6, 1);
  EXPECT_EQ(&copy.features.kerning(), own);
}

}}  // namespace KESTREL_UNITY_ID
