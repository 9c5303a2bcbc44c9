// The sbix table: pictures of the largest strike into the glyphs, one
// strike written at the most common ppem.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/png.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tsbix.h"
#include "mutationseed.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using tables_fixture::MemoryFont;
using testsupport::u16;
using testsupport::u32;

ku::Bitmap picture(int width, int height, const ku::Color& first) {
  ku::Bitmap b;
  b.create(width, height, 32);
  b.setPixel(0, 0, first);
  return b;
}

std::string pngBytes(const ku::Bitmap& b) {
  std::ostringstream out;
  EXPECT_TRUE(ku::PngWriter().encodeImageDataUri(ku::PngReader::kRawPng, &b, &out));
  return out.str();
}

// A strike of four glyphs: 1 a PNG, 2 a "dupe" of 1 with its own origin,
// 3 nothing (equal offsets), 0 a JPEG (not read).
std::string strike(uint16_t ppem, const std::string& png) {
  const std::string record1 = u16({5, 6}) + "png " + png;
  const std::string record2 = u16({7, 8}) + "dupe" + u16({1});
  const std::string record0 = u16({0, 0}) + "jpg " + "xx";
  const uint32_t start = 4 + 4 * 5;
  std::string s = u16({ppem, 72});
  const uint32_t o0 = start, o1 = o0 + uint32_t(record0.size()), o2 = o1 + uint32_t(record1.size()),
                 o3 = o2 + uint32_t(record2.size());
  s += u32({o0, o1, o2, o3, o3});
  return s + record0 + record1 + record2;
}

struct SbixFont {
  MemoryFont font;
  tables_fixture::GlyphTable* glyf = tables_fixture::addGlyphTable(font.file);
  SbixFont() {
    font.make<ot::tHead>("head")->unitsPerEm = 2048;
    for (const char* name : {".notdef", "a", "b", "c"}) glyf->add(name);
  }
  const ku::Layer* body(int i) {
    const ku::KumoData* kumo = glyf->glyphs[i]->findKumoData();
    return kumo ? kumo->findLayer("Body") : nullptr;
  }
};

}  // namespace

TEST(Sbix, ReadsTheLargestStrikeIntoTheGlyphs) {
  const std::string small = pngBytes(picture(2, 2, ku::Color(0, 0, 1, 1)));
  const std::string large = pngBytes(picture(64, 64, ku::Color(1, 0, 0, 1)));
  const std::string s20 = strike(20, small), s160 = strike(160, large), s0 = strike(0, small);
  const uint32_t first = 8 + 3 * 4;
  const std::string table = u16({1, 1}) + u32({3, first, first + uint32_t(s20.size()),
                                               first + uint32_t(s20.size() + s160.size())}) +
                            s20 + s160 + s0;
  SbixFont f;
  f.font.getFrom<ot::tSbix>("sbix", table);
  EXPECT_EQ(f.body(0), nullptr);  // not a PNG
  EXPECT_EQ(f.body(3), nullptr);  // no data
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    const ku::Layer* body = f.body(i);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->shapes.size(), 1u);
    const ku::Shape& shape = body->shapes.front();
    EXPECT_EQ(shape.picture.width(), 64);
    EXPECT_EQ(shape.picture.getPixel(0, 0), ku::Color(1, 0, 0, 1));
    // 2048 units at 160 ppem: 12.8 units a pixel, the picture's top row at
    // originY + 64 pixels; the duplicate keeps its own origin.
    const double x = i == 1 ? 5 : 7, y = i == 1 ? 6 : 8;
    EXPECT_EQ(shape.matrix, ku::Matrix(12.8, 0, 0, -12.8, x, y + 64 * 12.8));
  }
}

TEST(Sbix, WritesOneStrikeAtTheMostCommonPpem) {
  SbixFont f;
  auto addPicture = [&](int i, double scale, bool flipped) {
    ku::Shape shape;
    shape.picture = picture(2, 2, ku::Color(0, 1, 0, 1));
    shape.matrix = ku::Matrix(scale, 0, 0, flipped ? scale : -scale, 0, 0);
    f.glyf->glyphs[i]->kumoData()->addShape(shape);
  };
  addPicture(1, 12.8, false);  // 160 ppem
  addPicture(2, 12.8, true);   // 160 ppem, drawn upwards: flipped when written
  addPicture(3, 2048.0 / 96, false);
  auto* sbix = f.font.make<ot::tSbix>("sbix");
  {
    testsupport::LogCapture log;
    sbix->recalc();
    EXPECT_EQ(log.text(), "'sbix' output: 1 glyph picture(s) drawn at another scale are resampled to 160 ppem\n");
  }
  EXPECT_EQ(sbix->ppem, 160);
  const std::string bytes = tables_fixture::putBytes(*sbix);
  ASSERT_GE(bytes.size(), 12u + 4 + 4 * 5);
  EXPECT_EQ(bytes.substr(0, 12), u16({1, 1}) + u32({1, 12}));
  EXPECT_EQ(bytes.substr(12, 4), u16({160, 72}));

  // Read back: glyphs 1 and 2 have pictures, 3 (drawn at 96 ppem) has its
  // picture resampled to 160 ppem; the flipped picture has its green pixel
  // in the last row.
  SbixFont back;
  back.font.getFrom<ot::tSbix>("sbix", bytes);
  EXPECT_EQ(back.body(0), nullptr);
  ASSERT_NE(back.body(3), nullptr);
  const ku::Bitmap& resampled = back.body(3)->shapes.front().picture;
  EXPECT_EQ(resampled.width(), 3);
  EXPECT_EQ(resampled.height(), 3);
  EXPECT_EQ(resampled.getPixel(0, 0), ku::Color(0, 1, 0, 1));
  EXPECT_EQ(resampled.getPixel(2, 2).alpha, 0);
  ASSERT_NE(back.body(1), nullptr);
  ASSERT_NE(back.body(2), nullptr);
  EXPECT_EQ(back.body(1)->shapes.front().picture.getPixel(0, 0), ku::Color(0, 1, 0, 1));
  EXPECT_EQ(back.body(2)->shapes.front().picture.getPixel(0, 1), ku::Color(0, 1, 0, 1));

  // A tie goes to the smaller ppem; without pictures nothing is written.
  SbixFont tie;
  auto* tied = tie.font.make<ot::tSbix>("sbix");
  ku::Shape shape;
  shape.picture = picture(1, 1, ku::Color(0, 0, 0, 1));
  shape.matrix = ku::Matrix(2048.0 / 96, 0, 0, -2048.0 / 96, 0, 0);
  tie.glyf->glyphs[1]->kumoData()->addShape(shape);
  shape.matrix = ku::Matrix(12.8, 0, 0, -12.8, 0, 0);
  tie.glyf->glyphs[2]->kumoData()->addShape(shape);
  tied->recalc();
  EXPECT_EQ(tied->ppem, 96);
  // A picture that would grow past the limit is named, not written.
  SbixFont tiny;
  auto* grown = tiny.font.make<ot::tSbix>("sbix");
  shape.matrix = ku::Matrix(2048.0 / 96, 0, 0, -2048.0 / 96, 0, 0);
  tiny.glyf->glyphs[1]->kumoData()->addShape(shape);
  tiny.glyf->glyphs[2]->kumoData()->addShape(shape);
  shape.picture = picture(600, 600, ku::Color(0, 0, 0, 1));
  shape.matrix = ku::Matrix(2048.0 / 24, 0, 0, -2048.0 / 24, 0, 0);
  tiny.glyf->glyphs[3]->kumoData()->addShape(shape);
  testsupport::LogCapture log;
  grown->recalc();
  EXPECT_EQ(log.text(), "'sbix' output: 1 glyph picture(s) drawn at another scale are left out: at 96 ppem they "
                        "would exceed 2048 pixels\n");
  EXPECT_TRUE(grown->records[3].picture.isEmpty());
  SbixFont none;
  auto* empty = none.font.make<ot::tSbix>("sbix");
  empty->recalc();
  EXPECT_EQ(tables_fixture::putBytes(*empty), u16({1, 1}) + u32({0}));
}

TEST(Sbix, VersionOtherThanOneIsError8) {
  SbixFont f;
  auto owned = f.font.file.createTable("sbix");
  ot::Table* sbix = f.font.file.insertTable(std::move(owned));
  EXPECT_EQ(tables_fixture::codeOf([&] { MemoryFont::read(*sbix, u16({2, 1}) + u32({0})); }),
            ot::Exception::kBadVersion);
}

TEST(Sbix, MutatedTablesNeverCrash) {
  const std::string png = pngBytes(picture(8, 8, ku::Color(1, 0, 0, 1)));
  const std::string s20 = strike(20, png), s40 = strike(40, png);
  const uint32_t first = 8 + 2 * 4;
  const std::string table = u16({1, 1}) + u32({2, first, first + uint32_t(s20.size())}) + s20 + s40;
  for (int i = 0; i < 300 * testsupport::mutationRounds(); ++i) {
    const uint64_t seed = testsupport::mutationSeed(i);
    SCOPED_TRACE(seed);
    SbixFont f;
    tables_fixture::LogCapture log;
    try {
      f.font.getFrom<ot::tSbix>("sbix", testsupport::mutated(table, seed));
    } catch (const ot::Exception&) {
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
