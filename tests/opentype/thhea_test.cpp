#include "opentype/tables/thhea.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "opentype/tables/thmtx.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

TEST(Hhea, RoundTripsRealTables) {
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("hhea");
    auto* hhea = font.load<ot::tHhea>("hhea");
    ASSERT_NE(hhea, nullptr);
    EXPECT_EQ(putBytes(*hhea), original);

    std::istringstream expected(fontTools(path,
        "h = font['hhea']\n"
        "print(h.ascent, h.descent, h.lineGap, h.advanceWidthMax, h.minLeftSideBearing,"
        " h.minRightSideBearing, h.xMaxExtent, h.numberOfHMetrics)\n"));
    long ascent, descent, gap, widthMax, minLsb, minRsb, extent, count;
    ASSERT_TRUE(expected >> ascent >> descent >> gap >> widthMax >> minLsb >> minRsb >> extent >> count);
    EXPECT_EQ(hhea->ascender, ascent);
    EXPECT_EQ(hhea->descender, descent);
    EXPECT_EQ(hhea->lineGap, gap);
    EXPECT_EQ(hhea->advanceWidthMax, widthMax);
    EXPECT_EQ(hhea->minLeftSideBearing, minLsb);
    EXPECT_EQ(hhea->minRightSideBearing, minRsb);
    EXPECT_EQ(hhea->xMaxExtent, extent);
    EXPECT_EQ(hhea->numberOfHMetrics, count);
    EXPECT_FALSE(hhea->fewMetrics);
  }
}

TEST(Hhea, ReadingChecksVersionAndNotesFewMetrics) {
  MemoryFont font;
  std::string bytes = u32({0x00010000}) + u16({800, -200, 0, 1000, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
  ASSERT_EQ(bytes.size(), 36u);
  auto* hhea = font.getFrom<ot::tHhea>("hhea", bytes);
  EXPECT_TRUE(hhea->fewMetrics);
  EXPECT_EQ(hhea->descender, -200);

  bytes.replace(0, 4, u32({0x00020000}));
  auto* other = font.make<ot::tHhea>("hhea");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, bytes); }), ot::Exception::kBadVersion);
}

// hhea over an hmtx with these advances, right side bearings 10 below each
// left side bearing.
struct MetricsFont : MemoryFont {
  explicit MetricsFont(const std::vector<uint16_t>& advances) {
    hhea = make<ot::tHhea>("hhea");
    maxp = make<ot::tMaxp>("maxp");
    maxp->numGlyphs = static_cast<uint16_t>(advances.size());
    maxp->state = ot::Table::kRecalculated;
    hmtx = make<ot::tHmtx>("hmtx");
    int16_t lsb = 50;
    for (uint16_t a : advances) {
      hmtx->hMetrics.push_back({a, lsb, static_cast<int16_t>(lsb - 10)});
      lsb = static_cast<int16_t>(lsb - 20);
    }
    hmtx->state = ot::Table::kRecalculated;
  }
  ot::tHhea* hhea;
  ot::tMaxp* maxp;
  ot::tHmtx* hmtx;
};

TEST(Hhea, RecalcFoldsTrailingEqualAdvances) {
  struct Case {
    std::vector<uint16_t> advances;
    uint16_t numberOfHMetrics;
  };
  for (const Case& c : {Case{{500, 600, 600, 600}, 2}, Case{{500, 600, 500}, 3}, Case{{700}, 1},
                        Case{{600, 600}, 1}, Case{{}, 0}}) {
    SCOPED_TRACE(::testing::PrintToString(c.advances));
    MetricsFont font(c.advances);
    font.hhea->recalc();
    EXPECT_EQ(font.hhea->state, ot::Table::kRecalculated);
    EXPECT_EQ(font.hhea->numberOfHMetrics, c.numberOfHMetrics);
  }
}

TEST(Hhea, RecalcExtents) {
  MetricsFont font({500, 60000, 600});
  font.hhea->recalc();
  EXPECT_EQ(font.hhea->advanceWidthMax, 60000);
  EXPECT_EQ(font.hhea->minLeftSideBearing, 10);
  EXPECT_EQ(font.hhea->minRightSideBearing, 0);
  // 60000 - 20 taken as a signed 16-bit value is negative: 600 - 0 wins.
  EXPECT_EQ(font.hhea->xMaxExtent, 600);
  // Line metrics are the writer's.
  EXPECT_EQ(font.hhea->ascender, 1434);

  MetricsFont empty({});
  empty.hhea->recalc();
  EXPECT_EQ(empty.hhea->minLeftSideBearing, 0x7FFF);
  EXPECT_EQ(empty.hhea->minRightSideBearing, 0x7FFF);
}

TEST(Hhea, RecalcNeedsMaxpAndAMatchingHmtx) {
  MetricsFont mismatch({500, 600});
  mismatch.maxp->numGlyphs = 3;
  EXPECT_EQ(codeOf([&] { mismatch.hhea->recalc(); }), ot::Exception::kCountMismatch);
  EXPECT_EQ(mismatch.hhea->state, ot::Table::kNew);

  MetricsFont noHmtx({500});
  noHmtx.file.removeTable("hmtx");
  EXPECT_EQ(codeOf([&] { noHmtx.hhea->recalc(); }), ot::Exception::kNoHmtx);
  noHmtx.file.removeTable("maxp");
  EXPECT_EQ(codeOf([&] { noHmtx.hhea->recalc(); }), ot::Exception::kNoMaxp);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
