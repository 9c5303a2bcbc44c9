#include "opentype/tables/tvdmx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

// A VDMX whose ratios are given; every ratio's group holds one record whose
// yMax is 100 + the ratio's index.
std::string vdmx(const std::vector<std::array<int, 3>>& ratios) {
  const int n = static_cast<int>(ratios.size());
  std::string out = u16({0, n, n});
  for (const auto& r : ratios) out += std::string{'\0', char(r[0]), char(r[1]), char(r[2])};
  const int groups = 6 + 4 * n + 2 * n;
  for (int i = 0; i < n; ++i) out += u16({groups + 10 * i});
  for (int i = 0; i < n; ++i) out += u16({1}) + "\x0C\x0C" + u16({12, 100 + i, uint16_t(-20)});
  return out;
}

TEST(Vdmx, ReadsTheGroupOfTheLastOneToOneRatio) {
  MemoryFont font;
  auto* table = font.getFrom<ot::tVdmx>("VDMX", vdmx({{1, 1, 1}, {0, 0, 0}, {1, 1, 1}}));
  ASSERT_EQ(table->records.size(), 1u);
  EXPECT_EQ(table->records[0].ppem, 12);
  EXPECT_EQ(table->records[0].yMax, 102);
  EXPECT_EQ(table->records[0].yMin, -20);

  table = font.getFrom<ot::tVdmx>("VDMX", vdmx({{2, 1, 1}}));
  EXPECT_TRUE(table->records.empty());
  EXPECT_EQ(table->state, ot::Table::kRead);

  std::string bad = vdmx({{1, 1, 1}});
  bad[1] = 2;  // version 2
  auto owned = font.file.createTable("VDMX");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, bad); }), ot::Exception::kBadVersion);
  std::string pastEnd = vdmx({{1, 1, 1}});
  pastEnd[13] = 0x40;  // the group offset points beyond the table
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*owned, pastEnd); }), ot::Exception::kReadFailed);
}

TEST(Vdmx, WritesOneGroupOfTheKeptSizes) {
  ot::tVdmx table;
  EXPECT_EQ(putBytes(table), "");
  table.records = {{12, 10, -1}, {9, 9, -2}, {12, 11, -3}, {0, 1, 1}, {300, 1, 1}};
  EXPECT_EQ(putBytes(table), u16({1, 1, 1}) + "\x01\x01\x01\x01" + u16({12, 2}) + "\x09\x0C" +
                                 u16({9, 9, uint16_t(-2), 12, 10, uint16_t(-1)}));
}

// hdmx, LTSH and VDMX of a small font made by fontTools reach the model.
TEST(Vdmx, DeviceTablesOfAFontToolsFontReachTheModel) {
  char path[] = "/tmp/kestrel-vdmx-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string script = std::string(R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
fb = FontBuilder(1000, isTTF=True)
names = ['.notdef', 'A', 'B']
fb.setupGlyphOrder(names)
fb.setupCharacterMap({65: 'A', 66: 'B'})
glyphs = {}
for n in names:
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 700)); pen.lineTo((500, 700)); pen.closePath()
    glyphs[n] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (600, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Device', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
f = fb.font
ltsh = newTable('LTSH'); ltsh.yPels = {'.notdef': 1, 'A': 17, 'B': 42}; f['LTSH'] = ltsh
hdmx = newTable('hdmx'); hdmx.hdmx = {12: {'.notdef': 7, 'A': 7, 'B': 8}}; f['hdmx'] = hdmx
vdmx = newTable('VDMX'); vdmx.version = 1; vdmx.numRecs = 1; vdmx.numRatios = 1; vdmx.ratRanges = [{'bCharSet': 1, 'xRatio': 1, 'yStartRatio': 1, 'yEndRatio': 1, 'groupIndex': 0}]
vdmx.groups = [{14: (11, -3), 20: (16, -4)}]
f['VDMX'] = vdmx
f.save(sys.argv[1])
)");
  setenv("KESTREL_PY", script.c_str(), 1);
  ASSERT_EQ(std::system((std::string("/usr/bin/python3 -c \"$KESTREL_PY\" ") + path).c_str()), 0);
  const std::string bytes = readFile(path);
  unlink(path);

  auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
  ku::Package package(style.get(), font.get());
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Parser parser(package, &in);
  ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  ASSERT_EQ(font->hinting.vdmx.size(), 2u);
  EXPECT_EQ(font->hinting.vdmx[1].ppem, 20);
  EXPECT_EQ(font->hinting.vdmx[1].yMax, 16);
  EXPECT_EQ(font->hinting.vdmx[1].yMin, -4);
  for (const ku::Glyph* g : font->glyphs) {
    const ku::TrueTypeData* data = g->findTrueTypeData();
    ASSERT_NE(data, nullptr);
    if (g->name == "B") {
      EXPECT_EQ(data->linearThreshold, 42);
      EXPECT_EQ(data->deviceWidths.at(12), 8);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
