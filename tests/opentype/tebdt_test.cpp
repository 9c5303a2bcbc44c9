// Embedded bitmaps: EBLC/EBDT read on demand, bit-aligned rows repacked.
#include <gtest/gtest.h>

#include <string>

#include "opentype/tables/tebdt.h"
#include "opentype/tables/teblc.h"
#include "tables_fixture.h"

namespace {

using tables_fixture::MemoryFont;
using testsupport::u16;
using testsupport::u32;
using testsupport::u8;

// One strike of bit depth 1 at `ppem`: index format 4, image format 2, with
// the pairs (7, 0), (9, 7), (12, 14): glyphs 7 and 9, 5 x 3 pixels each.
std::string eblc(uint8_t ppem) {
  std::string t = u32({0x00020000, 1});
  t += u32({56, 0, 1, 0}) + std::string(24, '\0') + u16({7, 12}) + u8({ppem, ppem, 1, 1});
  t += u16({7, 12}) + u32({8});                 // array entry (at 56)
  t += u16({4, 2}) + u32({4}) + u32({2});      // index format 4 (at 64)
  t += u16({7, 0, 9, 7, 12, 14});
  return t;
}

// 5-bit rows 10101 01110 11011 packed: 10101011 10110110 (the last bit 0).
std::string ebdt() {
  const std::string image = u8({3, 5, 0, 3, 6}) + u8({0xAB, 0xB6});
  return u32({0x00020000}) + image + image;
}

}  // namespace

TEST(Ebdt, BitAlignedRowsAreRepackedOnDemand) {
  MemoryFont font;
  font.getFrom<ot::tEblc>("EBLC", eblc(12));
  auto* data = font.getFrom<ot::tEbdt>("EBDT", ebdt());
  ASSERT_EQ(data->strikes.size(), 1u);
  const ot::BitmapTable& strike = data->strikes.front();
  EXPECT_EQ(strike.ppem, 12);
  ASSERT_EQ(strike.pictures.size(), 2u);
  EXPECT_EQ(strike.pictures[0].glyphIndex, 7);
  EXPECT_EQ(strike.pictures[1].glyphIndex, 9);
  const ku::Bitmap& p = strike.pictures[0].picture;
  ASSERT_EQ(p.width(), 5);
  ASSERT_EQ(p.height(), 3);
  EXPECT_EQ(p.bitsPerPixel(), 1);
  EXPECT_EQ(p.rowBytes(), 1);
  EXPECT_EQ(p.data()[0], 0xA8);  // 10101
  EXPECT_EQ(p.data()[1], 0x70);  // 01110, shifted left by 5
  EXPECT_EQ(p.data()[2], 0xD8);  // 11011, shifted left by 2
  EXPECT_EQ(strike.pictures[0].advance, 6);
}

TEST(Ebdt, WithoutLocationTableIsError32AndZeroPpemStrikesAreLeftOut) {
  MemoryFont bare;
  auto owned = bare.file.createTable("EBDT");
  ot::Table* data = bare.file.insertTable(std::move(owned));
  EXPECT_EQ(tables_fixture::codeOf([&] { MemoryFont::read(*data, ebdt()); }), ot::Exception::kNoBitmapLocation);

  MemoryFont font;
  tables_fixture::LogCapture log;
  font.getFrom<ot::tEblc>("EBLC", eblc(0));
  auto* zero = font.getFrom<ot::tEbdt>("EBDT", ebdt());
  EXPECT_TRUE(zero->strikes.empty());
  EXPECT_NE(log.text().find("1 strike(s) of 0 ppem left out"), std::string::npos) << log.text();
}

TEST(Ebdt, CountsBeyondTheTableAreBounded) {
  // An index subtable claiming 0xFFFFFFFF glyphs: left out, nothing reserved.
  std::string location = eblc(12);
  location.replace(72, 4, u32({0xFFFFFFFF}));
  MemoryFont font;
  tables_fixture::LogCapture log;
  auto* eblcTable = font.getFrom<ot::tEblc>("EBLC", location);
  ASSERT_EQ(eblcTable->sizes.size(), 1u);
  EXPECT_TRUE(eblcTable->sizes[0].indexSubTables.empty());
  EXPECT_NE(log.text().find("1 index subtable(s) lie outside the table"), std::string::npos) << log.text();
}
