// Embedded bitmaps: EBLC/EBDT read on demand, bit-aligned rows repacked.
#include <gtest/gtest.h>

#include <string>

#include "opentype/tables/tebdt.h"
#include "opentype/tables/teblc.h"
#include "opentype/tables/tmaxp.h"
#include "mutationseed.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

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

TEST(Ebdt, SlotsThatDoNotAscendOrNameNoGlyphAreNotRead) {
  // Offsets (7, 7), (9, 0), (12, 14): glyph 7's slot runs backwards, so it
  // is left empty instead of reading to the table's end; glyph 9 keeps its
  // own 14 bytes. With a glyph count of 9, glyph 9 names no glyph.
  std::string location = eblc(12);
  location.replace(78, 2, u16({7}));
  location.replace(82, 2, u16({0}));
  for (const uint16_t glyphs : {uint16_t(20), uint16_t(9)}) {
    MemoryFont font;
    tables_fixture::LogCapture log;
    font.getFrom<ot::tMaxp>("maxp", u32({0x00005000}) + u16({glyphs}));
    font.getFrom<ot::tEblc>("EBLC", location);
    auto* data = font.getFrom<ot::tEbdt>("EBDT", ebdt());
    ASSERT_EQ(data->strikes.size(), 1u);
    const auto& pictures = data->strikes.front().pictures;
    if (glyphs == 20) {
      ASSERT_EQ(pictures.size(), 2u);
      EXPECT_EQ(pictures[0].picture.width(), 0);
      EXPECT_EQ(pictures[1].picture.width(), 5);
      EXPECT_NE(log.text().find("1 glyph image(s) cannot be read"), std::string::npos) << log.text();
    } else {
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures[0].glyphIndex, 7);
      EXPECT_NE(log.text().find("1 'EBDT' entr(ies) name a glyph beyond the glyph list"), std::string::npos)
          << log.text();
    }
  }
}

TEST(Ebdt, UncompressedImagesFromSharedBytesStopAtABudget) {
  // 200 index subtables of one glyph each, all reading one 255 x 255 image
  // of 8-bit pixels (65 KB): the pixels stop at a budget tied to the
  // table's size instead of growing with every subtable. A second, smaller
  // strike is not decoded at all.
  const uint32_t subtables = 200, arrayAt = 56 + 48;
  std::string t = u32({0x00020000, 2});
  t += u32({arrayAt, 0, subtables, 0}) + std::string(24, '\0') + u16({0, subtables - 1}) + u8({40, 40, 8, 1});
  t += u32({arrayAt, 0, subtables, 0}) + std::string(24, '\0') + u16({0, subtables - 1}) + u8({20, 20, 8, 1});
  const uint32_t indexAt = subtables * 8;  // one shared index subtable after the array
  for (uint16_t g = 0; g < subtables; ++g) t += u16({g, g}) + u32({indexAt});
  t += u16({2, 5}) + u32({4}) + u32({255 * 255}) + u8({255, 255, 0, 0, 255, 0, 0, 255});
  const std::string data = u32({0x00020000}) + std::string(255 * 255, '\x55');
  MemoryFont font;
  tables_fixture::LogCapture log;
  font.getFrom<ot::tEblc>("EBLC", t);
  auto* bitmaps = font.getFrom<ot::tEbdt>("EBDT", data);
  ASSERT_EQ(bitmaps->strikes.size(), 1u);
  EXPECT_EQ(bitmaps->strikes.front().ppem, 40);
  std::size_t decoded = 0;
  for (const auto& p : bitmaps->strikes.front().pictures) decoded += p.picture.width() > 0;
  EXPECT_GT(decoded, 0u);
  EXPECT_LT(decoded, 40u);
  EXPECT_NE(log.text().find("cannot be read and are left empty"), std::string::npos) << log.text();
}

TEST(Ebdt, MutatedTablesNeverCrash) {
  // Seeded damage to the location and data tables: every read ends with
  // pictures or an ot::Exception, never more than the bytes allow.
  const std::string location = eblc(12), data = ebdt();
  for (int i = 0; i < 300 * testsupport::mutationRounds(); ++i) {
    const uint64_t seed = testsupport::mutationSeed(i);
    SCOPED_TRACE(seed);
    MemoryFont font;
    tables_fixture::LogCapture log;
    font.getFrom<ot::tMaxp>("maxp", u32({0x00005000}) + u16({20}));
    try {
      font.getFrom<ot::tEblc>(i % 2 ? "CBLC" : "EBLC", testsupport::mutated(location, seed, 8));
      auto* bitmaps = font.getFrom<ot::tEbdt>(i % 2 ? "CBDT" : "EBDT", testsupport::mutated(data, seed + 7919));
      for (const auto& strike : bitmaps->strikes)
        for (const auto& p : strike.pictures) EXPECT_LE(p.picture.byteSize(), 255 * 255 * 4);
    } catch (const ot::Exception&) {
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
