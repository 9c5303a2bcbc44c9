#include "opentype/tables/tos2.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "model/object.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::put16;
using sfnt_fixture::put32;

// An OS/2 table of `version` in its stored length, with distinct values in
// every field so a misplaced field shows.
std::string os2Bytes(uint16_t version, uint16_t weight = 700, uint16_t fsType = 0x0008,
                     const std::string& vendor = "KSTR") {
  std::string b;
  put16(b, version);
  put16(b, 1139);    // xAvgCharWidth
  put16(b, weight);  // usWeightClass
  put16(b, 6);       // usWidthClass
  put16(b, fsType);
  for (int v : {650, 600, -10, 75, 651, 601, 11, 350, 50, 259, 0x0801}) put16(b, static_cast<uint16_t>(v));
  for (int v : {2, 11, 6, 4, 2, 2, 2, 2, 2, 4}) b += static_cast<char>(v);  // panose
  for (uint32_t v : {0xE00002FFu, 0x5000205Bu, 0x00000021u, 0x80000000u}) put32(b, v);
  b += vendor;
  put16(b, 0x0060);  // fsSelection: bold | regular
  put16(b, 0x0020);  // usFirstCharIndex
  put16(b, 0xFFFF);  // usLastCharIndex
  for (int v : {1556, -492, 410, 1901, 483}) put16(b, static_cast<uint16_t>(v));
  if (version >= 1) {
    put32(b, 0x6000019Fu);
    put32(b, 0xDFD70000u);
  }
  if (version >= 2)
    for (int v : {1062, 1466, 0, 32, 10}) put16(b, static_cast<uint16_t>(v));
  return b;
}

// Reads `bytes` as an OS/2 table of their length.
void read(ot::tOS2& table, const std::string& bytes) {
  std::istringstream in(bytes);
  ot::Stream stream(&in, nullptr);
  table.length = static_cast<uint32_t>(bytes.size());
  table.get(&stream);
}

std::string write(ot::tOS2& table) {
  std::ostringstream out;
  ot::Stream stream(nullptr, &out);
  table.put(&stream);
  return out.str();
}

TEST(tOS2, EveryVersionRoundTripsByteIdentical) {
  const struct {
    uint16_t version;
    std::size_t length;
  } cases[] = {{0, 78}, {1, 86}, {2, 96}, {3, 96}, {4, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string bytes = os2Bytes(c.version);
    ASSERT_EQ(bytes.size(), c.length);
    ot::tOS2 table;
    read(table, bytes);
    EXPECT_EQ(table.state, ot::Table::kRead);
    EXPECT_EQ(table.storedLength(), c.length);
    EXPECT_EQ(write(table), bytes);
    EXPECT_EQ(table.state, ot::Table::kWritten);
  }
}

TEST(tOS2, ReadsFieldsInPlace) {
  ot::tOS2 table;
  read(table, os2Bytes(4));
  EXPECT_EQ(table.xAvgCharWidth, 1139);
  EXPECT_EQ(table.usWeightClass, 700);
  EXPECT_EQ(table.embedding, 3);
  EXPECT_EQ(table.ySubscriptXOffset, -10);
  EXPECT_EQ(table.sFamilyClass, 0x0801);
  EXPECT_EQ(table.panose.toText(), "2 11 6 4 2 2 2 2 2 4");
  // Unicode-range bit 32n + i is bit i of word n.
  EXPECT_TRUE(table.unicodeRange[0]);
  EXPECT_TRUE(table.unicodeRange[31]);
  EXPECT_FALSE(table.unicodeRange[8]);
  EXPECT_TRUE(table.unicodeRange[32 + 0]);
  EXPECT_TRUE(table.unicodeRange[64 + 5]);
  EXPECT_TRUE(table.unicodeRange[127]);
  EXPECT_EQ(table.achVendID, "KSTR");
  EXPECT_TRUE(table.fsSelection.bold);
  EXPECT_TRUE(table.fsSelection.regular);
  EXPECT_EQ(table.usLastCharIndex, 0xFFFF);
  EXPECT_EQ(table.sTypoDescender, -492);
  EXPECT_EQ(table.usWinDescent, 483);
  EXPECT_TRUE(table.codePageRange[0]);
  EXPECT_TRUE(table.codePageRange[29]);
  EXPECT_TRUE(table.codePageRange[63]);
  EXPECT_FALSE(table.codePageRange[32]);
  EXPECT_EQ(table.sCapHeight, 1466);
  EXPECT_EQ(table.usMaxContext, 10);
}

TEST(tOS2, WeightAndEmbeddingAreNormalisedOnRead) {
  const struct {
    uint16_t weight, expectedWeight;
  } weights[] = {{7, 700}, {0, 0}, {10, 1000}, {1000, 1000}, {11, 11}};
  for (const auto& c : weights) {
    SCOPED_TRACE(c.weight);
    ot::tOS2 table;
    read(table, os2Bytes(4, c.weight));
    EXPECT_EQ(table.usWeightClass, c.expectedWeight);
  }

  const struct {
    uint16_t fsType;
    int level;
    bool noSubsetting, bitmapOnly;
  } kinds[] = {{0x0006, 2, false, false},  // the least restrictive right governs
               {0x000C, 3, false, false}, {0x000A, 3, false, false}, {0x0008, 3, false, false},
               {0x0002, 1, false, false}, {0x0104, 2, true, false},
               {0x0300, 0, true, true},   // low byte 0: installable
               {0x0001, 2, false, false}};  // no known bit: the previous level stays
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.fsType);
    ot::tOS2 table;
    table.embedding = 2;
    read(table, os2Bytes(4, 400, c.fsType));
    EXPECT_EQ(table.embedding, c.level);
    EXPECT_EQ(table.noSubsetting, c.noSubsetting);
    EXPECT_EQ(table.bitmapOnly, c.bitmapOnly);
  }
}

TEST(tOS2, VendorIsPaddedWithBlanksAndCutAtZero) {
  ot::tOS2 table;
  read(table, os2Bytes(4, 400, 0, std::string("AB\0C", 4)));
  EXPECT_EQ(table.achVendID, "AB");
  std::string out = write(table);
  EXPECT_EQ(out.substr(58, 4), "AB  ");
  table.achVendID = "LONGER";
  out = write(table);
  EXPECT_EQ(out.substr(58, 4), "LONG");
}

TEST(tOS2, DefaultsAndVersion5AreWrittenAsVersion4) {
  ot::tOS2 table;
  EXPECT_EQ(table.state, ot::Table::kNew);
  std::string out = write(table);
  ASSERT_EQ(out.size(), 96u);
  EXPECT_EQ(sfnt_fixture::get16(out, 0), 4);
  EXPECT_EQ(out.substr(58, 4), "SWAP");
  EXPECT_EQ(sfnt_fixture::get16(out, 88), 1434);  // sCapHeight follows sTypoAscender

  // Version 5 adds optical sizes the table does not keep: the 96 bytes it
  // writes must be labelled version 4 to stay valid.
  std::string v5 = os2Bytes(4);
  v5[1] = 5;
  put16(v5, 0);
  put16(v5, 0xFFFF);
  read(table, v5);
  EXPECT_EQ(table.version, 5);
  out = write(table);
  ASSERT_EQ(out.size(), 96u);
  EXPECT_EQ(sfnt_fixture::get16(out, 0), 4);
  EXPECT_EQ(out.substr(2), os2Bytes(4).substr(2));
}

TEST(tOS2, ShortTablesFailAndAppleVersion0IsRead) {
  // A table shorter than its version's layout would be read on into the
  // next table: it is refused (version 0 below the Apple layout's 68).
  const struct {
    uint16_t version;
    std::size_t length;
  } cases[] = {{0, 67}, {1, 84}, {4, 94}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ot::tOS2 table;
    std::string bytes = os2Bytes(c.version).substr(0, c.length);
    try {
      read(table, bytes);
      ADD_FAILURE() << "no exception";
    } catch (const ot::Exception& e) {
      EXPECT_EQ(e.code, ot::Exception::kReadFailed);
    }
  }
  // The first Apple layout of version 0 ends after usLastCharIndex (68
  // bytes); the remaining fields keep their defaults.
  ot::tOS2 table;
  read(table, os2Bytes(0).substr(0, 68));
  EXPECT_EQ(table.state, ot::Table::kRead);
  EXPECT_EQ(table.usLastCharIndex, 0xFFFF);
  EXPECT_EQ(table.sTypoAscender, 1434);
}

TEST(tOS2, NoStreamsRaiseTheirCodes) {
  ot::tOS2 table;
  try {
    table.get(nullptr);
    ADD_FAILURE();
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kReadFailed);
  }
  try {
    table.put(nullptr);
    ADD_FAILURE();
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kWriteFailed);
  }
}

// An outline table that hands out a fixed glyph vector.
class GlyphTable : public ot::Table {
public:
  explicit GlyphTable(std::vector<ku::Glyph*> glyphs) : Table("glyf", nullptr), glyphs_(std::move(glyphs)) {
    state = kRead;
  }
  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs_; }

private:
  std::vector<ku::Glyph*> glyphs_;
};

struct GlyphRecipe {
  std::vector<uint32_t> codes;
  double advance;
};

struct Recalculated {
  uint16_t first, last;
  int16_t average;
};

// Recalculates an OS/2 table over glyphs made from `recipes` (plus a null
// entry, which must be skipped).
Recalculated recalcOver(const std::vector<GlyphRecipe>& recipes, int16_t previousAverage = -7) {
  std::vector<ku::Ref<ku::Glyph>> owned;
  std::vector<ku::Glyph*> glyphs{nullptr};
  for (const GlyphRecipe& recipe : recipes) {
    owned.push_back(ku::Ref<ku::Glyph>::adopt(new ku::Glyph));
    owned.back()->unicodes = recipe.codes;
    owned.back()->advance.x = recipe.advance;
    glyphs.push_back(owned.back().get());
  }
  std::istringstream empty;
  ot::FontFile file(&empty);
  file.insertTable(std::make_unique<GlyphTable>(glyphs));
  ot::tOS2 table("OS/2", &file);
  table.xAvgCharWidth = previousAverage;
  table.recalc();
  EXPECT_EQ(table.state, ot::Table::kRecalculated);
  return {table.usFirstCharIndex, table.usLastCharIndex, table.xAvgCharWidth};
}

TEST(tOS2, RecalcDerivesCharacterRangeAndAverageWidth) {
  Recalculated t = recalcOver({{{0x41}, 100.6}, {{0x20, 0x1F600}, 100.6}, {{}, 0}});
  EXPECT_EQ(t.first, 0x20);
  EXPECT_EQ(t.last, 0xFFFF);
  EXPECT_EQ(t.average, 100);  // 100 + 100.6 truncated = 200; 200 / 2

  t = recalcOver({{{}, 0}, {{}, -5}});
  EXPECT_EQ(t.first, 0);
  EXPECT_EQ(t.last, 0);
  EXPECT_EQ(t.average, -7);  // nothing counted: the value stays

  // Without a font file there is no glyph list.
  ot::tOS2 alone;
  alone.usFirstCharIndex = 5;
  alone.recalc();
  EXPECT_EQ(alone.usFirstCharIndex, 0);
  EXPECT_EQ(alone.state, ot::Table::kRecalculated);
}

// Advances at and past the ends of 64 bits (an SVG font or UFO may give
// 1e19): the sum is held at the top and the average at the top of 16 bits.
TEST(tOS2, RecalcAverageOfHugeAdvancesIsHeldAtTheTop) {
  struct Case {
    std::vector<double> advances;
    int16_t average;
  };
  const Case cases[] = {
      {{1e19}, 32767},
      {{1e19, 1e19, 500}, 32767},
      {{9.2e18, 9.2e18}, 32767},
      {{40000, 30000}, 32767},
      {{32767, 32767}, 32767},
      {{1e300, 1}, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advances.front());
    std::vector<GlyphRecipe> recipes;
    for (double advance : c.advances) recipes.push_back({{}, advance});
    EXPECT_EQ(recalcOver(recipes).average, c.average);
  }
}

TEST(Panose, TextForm) {
  ot::Panose p;
  p.values = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  p.fromText("  2 11 6 x 5");
  EXPECT_EQ(p.toText(), "2 11 6 9 9 9 9 9 9 9");
}

}  // namespace

namespace {

TEST(tOS2, RealFontTablesRoundTripByteIdentical) {
  for (const char* path : {fonts::kDejaVuSans,
                           fonts::kLiberationSans,
                           fonts::kNimbusSans}) {
    SCOPED_TRACE(path);
    const std::string bytes = sfnt_fixture::readFile(path);
    ASSERT_FALSE(bytes.empty()) << "font not installed";
    std::istringstream in(bytes);
    ot::FontFile file(&in);
    file.read();
    auto* os2 = file.getTableAs<ot::tOS2>("OS/2", true);
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(write(*os2), bytes.substr(os2->offset, os2->length));
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
