#include <gtest/gtest.h>

#include "io/parser.h"
#include "model/style.h"
#include "postscript/type1/afmdata.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

io::Type1Names garamond(const std::string& fullName) {
  io::Type1Names info;
  info.fullName = fullName;
  info.fontName = "Garamond-BoldItalic";
  info.familyName = "Garamond";
  info.weight = "Bold";
  return info;
}

TEST(Type1Naming, EachModeNamesFamilyAndStyle) {
  const struct {
    int mode;
    std::string fullName;
    std::string family;
    std::string style;
    std::string full;
  } cases[] = {
      {0, "Garamond Bold Italic", "Garamond", "Bold Italic", "Garamond Bold Italic"},
      {1, "Garamond Bold Italic", "Garamond", "Bold Italic", "Garamond Bold Italic"},
      // Modes that leave or reset the style name take the weight the full
      // name shows.
      {2, "Garamond Bold Italic", "Garamond", "Bold Kept", "Garamond Bold Italic"},
      {3, "Garamond Bold Italic", "Garamond", "Bold", "Garamond Bold Italic"},
      {4, "Garamond Bold Italic", "Garamond", "BoldItalic", "Garamond-BoldItalic"},
      {5, "Garamond Bold Italic", "Garamond Bold Italic", "Bold", "Garamond Bold Italic"},
      {5, "Garamond Book", "Garamond Book", "Regular", "Garamond Book"},
      // Nothing after the family: mode 0 leaves the style, mode 1 says Regular.
      {0, "Garamond", "Garamond", "Kept", "Garamond"},
      {1, "Garamond", "Garamond", "Regular", "Garamond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.fullName);
    io::ImportOptions options;
    options.t1.namingMode = c.mode;
    io::Parser loader;
    loader.setOptions(&options);
    ku::Style style;
    style.names.style = "Kept";
    loader.nameType1StyleFromInfo(style, garamond(c.fullName), nullptr);
    EXPECT_EQ(style.names.family, c.family);
    EXPECT_EQ(style.names.style, c.style);
    EXPECT_EQ(style.names.fullName, c.full);
    EXPECT_EQ(style.names.postScriptName, "Garamond-BoldItalic");
    EXPECT_EQ(style.names.macFullName, c.full);
    if (c.mode == 5) {
      EXPECT_FALSE(style.flags.bold);
      EXPECT_FALSE(style.flags.italic);
      EXPECT_EQ(style.names.legacyStyle, "Regular");
      EXPECT_EQ(style.names.legacyFamily, c.full);
    }
  }
}

TEST(Type1Naming, WeightWidthAndSlopeComeFromTheNames) {
  io::ImportOptions options;
  io::Parser loader;
  loader.setOptions(&options);
  ku::Style style;
  io::Type1Names info;
  info.fullName = "Garamond Bold Condensed Italic";
  info.fontName = "Garamond-BoldCondIt";
  info.familyName = "Garamond";
  info.weight = "Bold";
  loader.nameType1StyleFromInfo(style, info, nullptr);
  EXPECT_EQ(style.names.style, "Bold Condensed Italic");
  EXPECT_EQ(style.metrics.weightClass, 700);
  EXPECT_EQ(style.metrics.widthClass, 3);
  EXPECT_EQ(style.names.slope, "Italic");
  EXPECT_TRUE(style.flags.bold);
  EXPECT_TRUE(style.flags.italic);

  // No width word anywhere: the width stays and is called Normal.
  ku::Style plain;
  io::Type1Names bare;
  bare.fullName = "Plainfont";
  bare.fontName = "Plainfont";
  loader.nameType1StyleFromInfo(plain, bare, nullptr);
  EXPECT_EQ(plain.metrics.widthClass, 5);
  EXPECT_EQ(plain.names.width, "Normal");
  EXPECT_EQ(plain.names.slope, "Plain");
}

TEST(Type1Naming, MetricsGiveTheFlagsAndTheMenuName) {
  io::Parser loader;
  ku::Style style;
  t1::AFMData metrics;
  metrics.menuName = "Garamond Menu";
  metrics.bold = false;
  metrics.italic = true;
  io::Type1Names info = garamond("Garamond Italic");
  info.weight = "Regular";
  loader.nameType1StyleFromInfo(style, info, &metrics);
  EXPECT_EQ(style.names.style, "Italic");
  EXPECT_EQ(style.names.slope, "Italic");
  EXPECT_TRUE(style.flags.italic);
  EXPECT_FALSE(style.flags.bold);
  EXPECT_EQ(style.names.macFamily, "Garamond Menu");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
