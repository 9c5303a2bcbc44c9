#include "opentype/tables/thdmx.h"

#include <gtest/gtest.h>

#include <map>

#include "model/glyphdata.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

using Widths = std::map<uint8_t, uint8_t>;

// A TrueType font of three glyphs with these advances, in a 2048-unit em.
struct HdmxFont : MemoryFont {
  HdmxFont() {
    head = make<ot::tHead>("head");
    head->state = ot::Table::kRead;
    maxp = make<ot::tMaxp>("maxp");
    maxp->numGlyphs = 3;
    maxp->state = ot::Table::kRead;
    glyf = addGlyphTable(file);
    for (uint16_t advance : {1000, 2048, 500}) glyf->add("g")->trueTypeData()->advanceWidth = advance;
    hdmx = make<ot::tHdmx>("hdmx");
  }
  const Widths& widths(int glyph) { return glyf->glyphs[glyph]->trueTypeData()->deviceWidths; }
  ot::tHead* head;
  ot::tMaxp* maxp;
  GlyphTable* glyf;
  ot::tHdmx* hdmx;
};

//   0: version 0, 2 records, 8 bytes each (3 widths + 2, rounded up to 4)
//   8: ppem 12, maxWidth 12, widths 6 12 3, pad
//  16: ppem 9, maxWidth 9, widths 4 9 2, pad
const std::string kTwoRecords = u16({0, 2}) + u32({8}) + std::string("\x0c\x0c\x06\x0c\x03\x00\x00\x00", 8) +
                                std::string("\x09\x09\x04\x09\x02\x00\x00\x00", 8);

TEST(Hdmx, ReadingHandsWidthsToTheGlyphs) {
  ASSERT_EQ(kTwoRecords.size(), 24u);
  HdmxFont font;
  MemoryFont::read(*font.hdmx, kTwoRecords);
  EXPECT_EQ(font.hdmx->state, ot::Table::kRead);
  EXPECT_TRUE(font.hdmx->records.empty());
  EXPECT_EQ(font.widths(0), (Widths{{9, 4}, {12, 6}}));
  EXPECT_EQ(font.widths(2), (Widths{{9, 2}, {12, 3}}));

  // Written back from the glyphs: sorted by size.
  font.hdmx->recalc();
  EXPECT_TRUE(font.head->flags.instructionsAlterAdvance);
  std::string expected = u16({0, 2}) + u32({8}) + kTwoRecords.substr(16, 8) + kTwoRecords.substr(8, 8);
  EXPECT_EQ(putBytes(*font.hdmx), expected);
}

TEST(Hdmx, BadTablesAreRefusedBeforeAnyGlyphChanges) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  for (const Case& c : {Case{"version 1", u16({1, 0}) + u32({8}), ot::Exception::kBadVersion},
                        Case{"last record cut short", kTwoRecords.substr(0, 20), ot::Exception::kReadFailed},
                        Case{"huge record size", u16({0, 2}) + u32({0xFFFFFFF0}) + kTwoRecords.substr(8),
                             ot::Exception::kReadFailed}}) {
    SCOPED_TRACE(c.what);
    HdmxFont font;
    EXPECT_EQ(codeOf([&] { MemoryFont::read(*font.hdmx, c.bytes); }), c.code);
    EXPECT_TRUE(font.widths(0).empty());
  }
  HdmxFont noGlyf;
  noGlyf.file.removeTable("glyf");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*noGlyf.hdmx, kTwoRecords); }), ot::Exception::kNoGlyphList);
}

TEST(Hdmx, RecalcEstimatesMissingWidthsFromTheAdvance) {
  HdmxFont font;
  font.glyf->glyphs[1]->trueTypeData()->deviceWidths = {{12, 13}};
  font.hdmx->recalc();
  ASSERT_EQ(font.hdmx->records.size(), 1u);
  const auto& r = font.hdmx->records[0];
  EXPECT_EQ(r.pixelSize, 12);
  // 12 x 1000 / 2048 = 5; the stored 13; 12 x 500 / 2048 = 2.
  EXPECT_EQ(r.widths, (std::vector<uint8_t>{5, 13, 2}));
  EXPECT_EQ(r.maxWidth, 13);
  EXPECT_EQ(putBytes(*font.hdmx), u16({0, 1}) + u32({8}) + std::string("\x0c\x0d\x05\x0d\x02\x00\x00\x00", 8));

  // No widths anywhere: no records, no bytes, and the head flag is cleared.
  HdmxFont plain;
  plain.head->flags.instructionsAlterAdvance = true;
  plain.hdmx->recalc();
  EXPECT_FALSE(plain.head->flags.instructionsAlterAdvance);
  EXPECT_EQ(putBytes(*plain.hdmx), "");
}

TEST(Hdmx, RecalcChecksItsInputs) {
  HdmxFont mismatch;
  mismatch.maxp->numGlyphs = 4;
  EXPECT_EQ(codeOf([&] { mismatch.hdmx->recalc(); }), ot::Exception::kCountMismatch);

  HdmxFont noData;
  noData.glyf->glyphs[2]->removeData(ku::kTrueTypeGlyphData);
  EXPECT_EQ(codeOf([&] { noData.hdmx->recalc(); }), ot::Exception::kNoTrueTypeData);
  EXPECT_EQ(noData.hdmx->state, ot::Table::kNew);

  HdmxFont cff;
  cff.file.outlineKind = ot::FontFile::kCff;
  cff.file.removeTable("glyf");
  cff.hdmx->recalc();
  EXPECT_EQ(cff.hdmx->state, ot::Table::kRecalculated);
  EXPECT_TRUE(cff.hdmx->records.empty());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
