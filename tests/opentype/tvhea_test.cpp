#include "opentype/tables/tvhea.h"

#include <gtest/gtest.h>

#include "opentype/tables/tltsh.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

std::string vheaBytes(uint32_t version) {
  return u32({version}) + u16({800, uint16_t(-200), 0, 1200, 10, 20, 1100, 0, 1, 0}) + u32({0, 0}) + u16({0, 3});
}

TEST(Vhea, ReadsBothVersionsAndWritesWhatItRead) {
  for (uint32_t version : {ot::tVhea::kVersion1, ot::tVhea::kVersion11}) {
    MemoryFont font;
    auto* vhea = font.getFrom<ot::tVhea>("vhea", vheaBytes(version));
    EXPECT_EQ(vhea->state, ot::Table::kRead);
    EXPECT_EQ(vhea->vertTypoDescender, -200);
    EXPECT_EQ(vhea->yMaxExtent, 1100);
    EXPECT_EQ(vhea->caretSlopeRun, 1);
    EXPECT_EQ(vhea->numOfLongVerMetrics, 3);
    EXPECT_EQ(putBytes(*vhea), vheaBytes(version));
  }
  MemoryFont font;
  auto owned = font.file.createTable("vhea");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, vheaBytes(0x00020000)); }), ot::Exception::kBadVersion);
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, vheaBytes(0x00010000).substr(0, 30)); }),
            ot::Exception::kReadFailed);
}

// A font file whose glyphs have the given advance heights; every glyph has
// top side bearing 100 and the box -50..800 in y.
struct VerticalGlyphs {
  explicit VerticalGlyphs(std::initializer_list<int16_t> heights) {
    glyf = addGlyphTable(font.file);
    for (int16_t h : heights) {
      ku::TrueTypeData* data = glyf->add("g")->trueTypeData();
      data->advanceHeight = h;
      data->topSideBearing = 100;
      data->yMin = -50;
      data->yMax = 800;
    }
    auto* maxp = font.make<ot::tMaxp>("maxp");
    maxp->numGlyphs = static_cast<uint16_t>(heights.size());
    maxp->state = ot::Table::kRead;
  }
  MemoryFont font;
  GlyphTable* glyf;
};

TEST(Vhea, RecalcTakesExtremesAndLongMetricsFromTheGlyphs) {
  const struct {
    std::initializer_list<int16_t> heights;
    uint16_t longMetrics;
  } cases[] = {{{1000, 1200, 1200, 1200}, 2}, {{1000, 1000, 1000}, 1}, {{1000, 1200}, 2}, {{1200, 1000}, 2}};
  for (const auto& c : cases) {
    VerticalGlyphs glyphs(c.heights);
    auto* vhea = glyphs.font.make<ot::tVhea>("vhea");
    vhea->recalc();
    EXPECT_EQ(vhea->numOfLongVerMetrics, c.longMetrics);
    EXPECT_EQ(vhea->state, ot::Table::kRecalculated);
  }
  VerticalGlyphs one({1000});
  auto* vhea = one.font.make<ot::tVhea>("vhea");
  vhea->recalc();
  EXPECT_EQ(vhea->advanceHeightMax, 1000);
  EXPECT_EQ(vhea->minTopSideBearing, 100);
  EXPECT_EQ(vhea->minBottomSideBearing, 50);
  EXPECT_EQ(vhea->yMaxExtent, 950);

  one.glyf->add("no data");
  one.font.file.getTableAs<ot::tMaxp>("maxp")->numGlyphs = 2;
  EXPECT_EQ(codeOf([&] { vhea->recalc(); }), ot::Exception::kNoTrueTypeData);
  one.font.file.getTableAs<ot::tMaxp>("maxp")->numGlyphs = 3;
  EXPECT_EQ(codeOf([&] { vhea->recalc(); }), ot::Exception::kCountMismatch);
}

TEST(Ltsh, ReadingHandsThresholdsToTheGlyphs) {
  VerticalGlyphs glyphs({1000, 1000, 1000});
  // Version 3 is read; a glyph count that differs from glyf's is ignored.
  glyphs.font.getFrom<ot::tLtsh>("LTSH", u16({3, 3}) + std::string("\x05\x01\x0C", 3));
  EXPECT_EQ(glyphs.glyf->glyphs[0]->findTrueTypeData()->linearThreshold, 5);
  EXPECT_EQ(glyphs.glyf->glyphs[2]->findTrueTypeData()->linearThreshold, 12);
  auto* other = glyphs.font.getFrom<ot::tLtsh>("LTSH", u16({0, 2}) + std::string("\x07\x07", 2));
  EXPECT_EQ(glyphs.glyf->glyphs[0]->findTrueTypeData()->linearThreshold, 5);
  EXPECT_NE(other->state, ot::Table::kRead);

  auto owned = glyphs.font.file.createTable("LTSH");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, u16({65, 0})); }), ot::Exception::kBadVersion);
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, u16({0, 3}) + "\x01"); }), ot::Exception::kReadFailed);

  auto* ltsh = glyphs.font.make<ot::tLtsh>("LTSH");
  ltsh->recalc();
  EXPECT_EQ(putBytes(*ltsh), u16({0, 3}) + std::string("\x05\x01\x0C", 3));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
