#include "opentype/tables/tloca.h"

#include <gtest/gtest.h>

#include <sstream>

#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

TEST(Loca, RoundTripsRealTablesInBothFormats) {
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("loca");
    auto* loca = font.load<ot::tLoca>("loca");
    ASSERT_NE(loca, nullptr);
    auto* head = font.load<ot::tHead>("head");
    const int16_t format = head->indexToLocFormat;

    std::istringstream expected(fontTools(path,
        "l = list(font['loca'])\nprint(len(l), l[-1], max(b - a for a, b in zip(l, l[1:])))\n"));
    std::size_t offsets;
    uint32_t end, longest;
    ASSERT_TRUE(expected >> offsets >> end >> longest);
    ASSERT_EQ(loca->locations.size() + 1, offsets);
    uint32_t maxLength = 0;
    for (const auto& l : loca->locations) maxLength = std::max(maxLength, l.length);
    EXPECT_EQ(maxLength, longest);
    EXPECT_EQ(loca->locations.back().offset + loca->locations.back().length, end);

    // The glyf writer leaves the end offset as one more location.
    loca->locations.push_back({end, 0});
    loca->shortFormat = format == 0;
    EXPECT_EQ(loca->indexToLocFormat(), format);
    EXPECT_EQ(putBytes(*loca), original);
  }
}

// head and maxp for reading loca bytes.
struct LocaFont : MemoryFont {
  LocaFont(int16_t indexToLocFormat, uint16_t numGlyphs) {
    head = make<ot::tHead>("head");
    head->indexToLocFormat = indexToLocFormat;
    head->state = ot::Table::kRead;
    auto* maxp = make<ot::tMaxp>("maxp");
    maxp->numGlyphs = numGlyphs;
    maxp->state = ot::Table::kRead;
  }
  ot::tHead* head;
};

TEST(Loca, LengthsAreTheDifferencesOfOffsets) {
  // Long format: a glyph of exactly 65536 bytes keeps its length.
  LocaFont wide(1, 2);
  auto* loca = wide.getFrom<ot::tLoca>("loca", u32({0, 65536, 65600}));
  ASSERT_EQ(loca->locations.size(), 2u);
  EXPECT_EQ(loca->locations[0].length, 65536u);
  EXPECT_EQ(loca->locations[1].offset, 65536u);
  EXPECT_EQ(loca->locations[1].length, 64u);

  // Any format other than 1 is short: offsets are halves.
  LocaFont odd(2, 2);
  loca = odd.getFrom<ot::tLoca>("loca", u16({0, 10, 10}));
  EXPECT_EQ(loca->locations[0].length, 20u);
  EXPECT_EQ(loca->locations[1].length, 0u);
}

TEST(Loca, BadLayoutsAreRefused) {
  struct Case {
    const char* what;
    int16_t format;
    std::string bytes;
  };
  for (const Case& c : {Case{"short, one offset too many", 0, u16({0, 10, 20, 30})},
                        Case{"long, one offset short", 1, u32({0, 10})},
                        Case{"short, decreasing", 0, u16({0, 20, 10})},
                        Case{"long, decreasing", 1, u32({0, 0x20000, 0x10000})}}) {
    SCOPED_TRACE(c.what);
    LocaFont font(c.format, 2);
    auto* loca = font.make<ot::tLoca>("loca");
    EXPECT_EQ(codeOf([&] { MemoryFont::read(*loca, c.bytes); }), ot::Exception::kBadLocaLength);
    EXPECT_EQ(loca->state, ot::Table::kNew);
  }
  LocaFont noMaxp(0, 0);
  noMaxp.file.removeTable("maxp");
  auto* loca = noMaxp.make<ot::tLoca>("loca");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*loca, u16({0})); }), ot::Exception::kNoMaxp);
  noMaxp.file.removeTable("head");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*loca, u16({0})); }), ot::Exception::kNoHead);
}

TEST(Loca, ShortFormatWritesHalvesOrFallsBackToLong) {
  LocaFont font(0, 0);
  auto* loca = font.make<ot::tLoca>("loca");
  loca->shortFormat = true;
  loca->locations = {{0, 0}, {0x1FFFE, 0}};
  EXPECT_EQ(loca->indexToLocFormat(), 0);
  EXPECT_EQ(putBytes(*loca), u16({0, 0xFFFF}));

  // Offsets a half cannot hold are not wrapped: the table goes long.
  LogCapture log;
  loca->locations = {{0, 0}, {0x20000, 0}};
  EXPECT_EQ(loca->indexToLocFormat(), 1);
  EXPECT_EQ(putBytes(*loca), u32({0, 0x20000}));
  EXPECT_EQ(log.text(), "loca: offset 131072 does not fit the short format; written in the long format\n");
}

TEST(Loca, TakesTheGlyfWritersPlacesAndAsksForShortOffsetsWhenTheyFit) {
  struct Case {
    uint32_t end;
    int16_t format;
  };
  for (const Case& c : {Case{0, 0}, Case{0x1FFFC, 0}, Case{0x20000, 1}}) {
    SCOPED_TRACE(c.end);
    ot::tLoca loca;
    loca.setLocations({{0, c.end}, {c.end, 0}});
    EXPECT_EQ(loca.shortFormat, c.format == 0);
    EXPECT_EQ(loca.indexToLocFormat(), c.format);
  }
  ot::tLoca none;
  none.setLocations({});
  EXPECT_EQ(none.indexToLocFormat(), 1);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
