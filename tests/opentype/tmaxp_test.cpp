#include "opentype/tables/tmaxp.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

TEST(Maxp, RoundTripsRealTables) {
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("maxp");
    auto* maxp = font.load<ot::tMaxp>("maxp");
    ASSERT_NE(maxp, nullptr);
    EXPECT_EQ(putBytes(*maxp), original);

    std::istringstream expected(fontTools(path,
        "m = font['maxp']\nprint(m.numGlyphs, m.maxPoints, m.maxContours, m.maxZones, m.maxStackElements,"
        " m.maxComponentDepth)\n"));
    long glyphs, points, contours, zones, stack, depth;
    ASSERT_TRUE(expected >> glyphs >> points >> contours >> zones >> stack >> depth);
    EXPECT_EQ(maxp->numGlyphs, glyphs);
    EXPECT_EQ(maxp->maxPoints, points);
    EXPECT_EQ(maxp->maxContours, contours);
    EXPECT_EQ(maxp->maxZones, zones);
    EXPECT_EQ(maxp->maxStackElements, stack);
    EXPECT_EQ(maxp->maxComponentDepth, depth);
  }
}

TEST(Maxp, VersionHalfHoldsTheGlyphCountAlone) {
  MemoryFont font;
  auto* maxp = font.make<ot::tMaxp>("maxp");
  maxp->maxPoints = 77;  // kept: a short table does not carry it
  const std::string bytes = u32({0x00005000}) + u16({1234});
  MemoryFont::read(*maxp, bytes);
  EXPECT_EQ(maxp->numGlyphs, 1234);
  EXPECT_EQ(maxp->maxPoints, 77);
  EXPECT_EQ(putBytes(*maxp), bytes);

  auto* other = font.make<ot::tMaxp>("maxp");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, u32({0x00008000}) + u16({1})); }), ot::Exception::kBadVersion);
  // Version 1.0 needs its 32 bytes.
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, u32({0x00010000}) + u16({1})); }), ot::Exception::kReadFailed);
}

}  // namespace

namespace {

// maxZones is written as 1 or 2 whatever the table holds: 0 (a font made
// from PostScript outlines) is refused by sanitizers.
TEST(Maxp, ZonesAreWrittenAsOneOrTwo) {
  const struct {
    uint16_t zones, twilight, written;
  } cases[] = {{0, 0, 1}, {0, 5, 2}, {1, 0, 1}, {2, 0, 2}, {7, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zones);
    MemoryFont font;
    auto* maxp = font.make<ot::tMaxp>("maxp");
    maxp->maxZones = c.zones;
    maxp->maxTwilightPoints = c.twilight;
    EXPECT_EQ(testsupport::get16(putBytes(*maxp), 14), c.written);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
