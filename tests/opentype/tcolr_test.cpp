// The COLR and CPAL tables: reading fontTools-built tables, building them
// from numeric glyph values.
#include <gtest/gtest.h>

#include <string>

#include "model/glyph.h"
#include "opentype/tables/tcolr.h"
#include "sfnt_fixture.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using tables_fixture::MemoryFont;

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// COLR and CPAL compiled by fontTools: A = B (palette 0) + C (the text
// colour, 0xFFFF); D = E (palette 1) + B (palette 7, outside the palette).
std::pair<std::string, std::string> fontToolsTables() {
  auto [status, text] = sfnt_fixture::run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "from fontTools.colorLib.builder import buildCOLR, buildCPAL\n"
      "f = TTFont(); f.setGlyphOrder(['.notdef', 'A', 'B', 'C', 'D', 'E'])\n"
      "colr = buildCOLR({'A': [('B', 0), ('C', 0xFFFF)], 'D': [('E', 1), ('B', 7)]}, version=0)\n"
      "cpal = buildCPAL([[(1, 0, 0, 1), (0, 0, 1, 0.5)]])\n"
      "print(colr.compile(f).hex()); print(cpal.compile(f).hex())\" 2>&1");
  EXPECT_EQ(status, 0) << text;
  const std::size_t line = text.find('\n');
  return {fromHex(text.substr(0, line)), fromHex(text.substr(line + 1))};
}

}  // namespace

TEST(Colr, ReadsLayersWithTheirPaletteColours) {
  const auto [colrBytes, cpalBytes] = fontToolsTables();
  ASSERT_FALSE(colrBytes.empty());
  MemoryFont font;
  tables_fixture::LogCapture log;
  auto* cpal = font.getFrom<ot::tCpal>("CPAL", cpalBytes);
  ASSERT_EQ(cpal->palettes.size(), 1u);
  EXPECT_EQ(cpal->palettes[0].size(), 2u);
  auto* colr = font.getFrom<ot::tColr>("COLR", colrBytes);
  ASSERT_EQ(colr->glyphs.size(), 2u);
  EXPECT_EQ(colr->layerCount, 4);
  const ot::COLRglyph& a = colr->glyphs[0];
  EXPECT_EQ(a.glyphId, 1);
  ASSERT_EQ(a.components.size(), 2u);
  EXPECT_EQ(a.components[0].glyphId, 2);
  EXPECT_EQ(a.components[0].color, (ot::COLRcolor{255, 0, 0, 255}));
  EXPECT_EQ(a.components[1].color, (ot::COLRcolor{0, 0, 0, 255}));  // text colour: black
  const ot::COLRglyph& d = colr->glyphs[1];
  EXPECT_EQ(d.glyphId, 4);
  ASSERT_EQ(d.components.size(), 2u);
  EXPECT_EQ(d.components[0].color, (ot::COLRcolor{0, 0, 255, 128}));
  EXPECT_EQ(d.components[1].color, (ot::COLRcolor{0, 0, 0, 0}));  // outside the palette: transparent
  EXPECT_NE(log.text().find("1 layer(s) in the text colour are imported in black"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("1 layer(s) name a colour outside the palette"), std::string::npos) << log.text();
}

TEST(Colr, WithoutPaletteTableIsError31) {
  // Not a structured binding: clang before 16 cannot capture one in a lambda.
  const std::string colrBytes = fontToolsTables().first;
  MemoryFont font;
  auto owned = font.file.createTable("COLR");
  ot::Table* colr = font.file.insertTable(std::move(owned));
  EXPECT_EQ(tables_fixture::codeOf([&] { MemoryFont::read(*colr, colrBytes); }), ot::Exception::kNoPalette);
}

TEST(Colr, BuiltFromGlyphNumbers) {
  MemoryFont font;
  tables_fixture::GlyphTable* glyf = tables_fixture::addGlyphTable(font.file);
  for (int i = 0; i < 14; ++i) glyf->add(("g" + std::to_string(i)).c_str());
  auto colour = [&](int i, double r, double g, double b, double a) {
    glyf->glyphs[i]->numbers = {{"color_r", r}, {"color_g", g}, {"color_b", b}, {"color_a", a}};
  };
  // Base 5: layers 10, 11; base 9: layers 11, 12, 13; base 3: no count.
  glyf->glyphs[5]->numbers = {{"color_index", 10}, {"color_count", 2}};
  glyf->glyphs[9]->numbers = {{"color_index", 11.7}, {"color_count", 3}};
  glyf->glyphs[3]->numbers = {{"color_index", 1}};
  colour(10, 255, 0, 0, 128);
  colour(11, 0, 0, 255, 255);
  colour(12, 255, 0, 0, 128);
  colour(13, 256 + 7, 0, 0, 255);  // low 8 bits
  auto* colr = font.make<ot::tColr>("COLR");
  colr->recalc();
  auto* cpal = font.file.getTableAs<ot::tCpal>("CPAL");
  ASSERT_NE(cpal, nullptr);
  ASSERT_EQ(colr->glyphs.size(), 3u);
  EXPECT_EQ(colr->layerCount, 5);

  const std::string colrBytes = tables_fixture::putBytes(*colr);
  const std::string expected = testsupport::u16({0, 3}) + testsupport::u32({14, 14 + 18}) + testsupport::u16({5}) +
                               // base glyph records, ascending glyph index
                               testsupport::u16({3, 0, 0, 5, 0, 2, 9, 2, 3}) +
                               // layer records: red+128 is 0, blue 1, red+128 0, (7,0,0,255) 2
                               testsupport::u16({10, 0, 11, 1, 11, 1, 12, 0, 13, 2});
  EXPECT_EQ(colrBytes, expected);
  EXPECT_EQ(tables_fixture::putBytes(*cpal), testsupport::u16({0, 3, 1, 3}) + testsupport::u32({14}) +
                                                 testsupport::u16({0}) +
                                                 std::string("\x00\x00\xFF\x80\xFF\x00\x00\xFF\x00\x00\x07\xFF", 12));

  // A layer beyond the glyph list stops the build.
  glyf->glyphs[9]->numbers["color_count"] = 4;
  EXPECT_EQ(tables_fixture::codeOf([&] { colr->recalc(); }), ot::Exception::kGlyphIndexRange);
}

}}  // namespace KESTREL_UNITY_ID
