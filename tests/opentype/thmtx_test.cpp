/*
 * Checks how the horizontal metrics table is read, written and rebuilt from outlines. Its bytes do
 * not describe their own layout: the long metric count comes from hhea and the glyph count from
 * maxp, so those two must be in the font before the bytes are read. The first tests compare bytes
 * and values, both on installed fonts and on small hand-made tables. The later ones fill a glyph
 * table in memory, call recalc() and check the advance and both side bearings, with TrueType data
 * and CFF outlines taking different roads.
 */
#include "opentype/tables/thmtx.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyphdata.h"
#include "opentype/cff/tcff.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

TEST(Hmtx, RoundTripsRealTables) {
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("hmtx");
    auto* hmtx = font.load<ot::tHmtx>("hmtx");
    ASSERT_NE(hmtx, nullptr);
    EXPECT_EQ(putBytes(*hmtx), original);

    // The script prints the glyph count, the sums of all advances and bearings, and the last
    // glyph's two values. The last glyph matters because it is the first to go wrong when the tail
    // of bare bearings is misread.
    std::istringstream expected(fontTools(path,
        "m = font['hmtx'].metrics\norder = font.getGlyphOrder()\n"
        "print(len(order), sum(m[g][0] for g in order), sum(m[g][1] for g in order), m[order[-1]][0],"
        " m[order[-1]][1])\n"));
    long count, advances, bearings, lastAdvance, lastLsb;
    ASSERT_TRUE(expected >> count >> advances >> bearings >> lastAdvance >> lastLsb);
    ASSERT_EQ(hmtx->hMetrics.size(), static_cast<std::size_t>(count));
    long sumAdvances = 0, sumBearings = 0;
    for (const auto& m : hmtx->hMetrics) {
      sumAdvances += m.advanceWidth;
      sumBearings += m.lsb;
    }
    EXPECT_EQ(sumAdvances, advances);
    EXPECT_EQ(sumBearings, bearings);
    EXPECT_EQ(hmtx->hMetrics.back().advanceWidth, lastAdvance);
    EXPECT_EQ(hmtx->hMetrics.back().lsb, lastLsb);
  }
}

// A font file with hhea and maxp for reading hmtx bytes.
struct HmtxFont : MemoryFont {
  // The counts are set by hand and the tables marked as read, so hmtx takes them as they stand and
  // no hhea or maxp bytes are needed.
  HmtxFont(uint16_t numberOfHMetrics, uint16_t numGlyphs) {
    hhea = make<ot::tHhea>("hhea");
    hhea->numberOfHMetrics = numberOfHMetrics;
    hhea->state = ot::Table::kRead;
    maxp = make<ot::tMaxp>("maxp");
    maxp->numGlyphs = numGlyphs;
    maxp->state = ot::Table::kRead;
  }
  ot::tHhea* hhea;
  ot::tMaxp* maxp;
};

TEST(Hmtx, GlyphsPastTheLongMetricsShareTheLastAdvance) {
  HmtxFont font(2, 5);
  //                         advance lsb  advance lsb  lsb lsb lsb
  const std::string bytes = u16({500, 10, 600, 20, 30, 40, static_cast<uint16_t>(-50)});
  // Two long metrics of 4 bytes and three bare bearings of 2 bytes: 8 + 6 = 14.
  ASSERT_EQ(bytes.size(), 14u);
  auto* hmtx = font.getFrom<ot::tHmtx>("hmtx", bytes);
  ASSERT_EQ(hmtx->hMetrics.size(), 5u);
  // Starts at glyph 1, the last with an advance of its own; glyphs 2 to 4 repeat its 600.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(hmtx->hMetrics[i].advanceWidth, 600);
  EXPECT_EQ(hmtx->hMetrics[4].lsb, -50);
  // The repeated advances are not written out: the table goes back to its 14 bytes, not to five
  // long metrics.
  EXPECT_EQ(putBytes(*hmtx), bytes);

  // No long metrics at all: every advance is 0.
  HmtxFont none(0, 2);
  // Both words are bearings here, 7 for glyph 0 and 8 for glyph 1.
  auto* bare = none.getFrom<ot::tHmtx>("hmtx", u16({7, 8}));
  EXPECT_EQ(bare->hMetrics[1].advanceWidth, 0);
  EXPECT_EQ(bare->hMetrics[1].lsb, 8);
}

TEST(Hmtx, ReadingNeedsItsCompanionsAndItsBytes) {
  HmtxFont font(2, 5);
  auto* hmtx = font.make<ot::tHmtx>("hmtx");
  // One lsb short: not read on into what follows.
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*hmtx, u16({500, 10, 600, 20, 30, 40})); }),
            ot::Exception::kReadFailed);
  // A failed read leaves the state as it was, so the table does not pass for a read one.
  EXPECT_EQ(hmtx->state, ot::Table::kNew);

  // The order of removal shows the order of the checks: with both tables gone the error names
  // hhea, so hhea is looked up before maxp. The empty input shows that both come before the first
  // byte is read.
  font.file.removeTable("maxp");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*hmtx, ""); }), ot::Exception::kNoMaxp);
  font.file.removeTable("hhea");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*hmtx, ""); }), ot::Exception::kNoHhea);
  EXPECT_EQ(codeOf([&] { putBytes(*hmtx); }), ot::Exception::kNoHhea);
  // Belongs to no font file, which is reported ahead of any missing table.
  ot::tHmtx orphan;
  EXPECT_EQ(codeOf([&] { MemoryFont::read(orphan, ""); }), ot::Exception::kNoFontFile);
}

TEST(Hmtx, RecalcFromTrueTypeData) {
  MemoryFont font;
  auto* hmtx = font.make<ot::tHmtx>("hmtx");
  GlyphTable* glyf = addGlyphTable(font.file);
  ku::TrueTypeData* tt = glyf->add("A")->trueTypeData();
  tt->advanceWidth = 600;
  tt->leftSideBearing = 40;
  tt->xMin = 40;
  tt->xMax = 540;
  glyf->add("B")->advance.x = 499.5;  // no TrueType data: the rounded advance
  // A null glyph still takes an entry, with advance 0, so that later entries keep their glyph
  // index.
  glyf->add(nullptr);
  hmtx->recalc();
  EXPECT_EQ(hmtx->state, ot::Table::kRecalculated);
  ASSERT_EQ(hmtx->hMetrics.size(), 3u);
  EXPECT_EQ(hmtx->hMetrics[0].advanceWidth, 600);
  EXPECT_EQ(hmtx->hMetrics[0].lsb, 40);
  // The advance less the right edge: 600 - 540.
  EXPECT_EQ(hmtx->hMetrics[0].rsb, 60);
  EXPECT_EQ(hmtx->hMetrics[1].advanceWidth, 500);
  EXPECT_EQ(hmtx->hMetrics[1].lsb, 0);
  EXPECT_EQ(hmtx->hMetrics[1].rsb, 0);
  EXPECT_EQ(hmtx->hMetrics[2].advanceWidth, 0);
}

TEST(Hmtx, RecalcFromCffOutlines) {
  MemoryFont font;
  font.file.outlineKind = ot::FontFile::kCff;
  auto* hmtx = font.make<ot::tHmtx>("hmtx");
  GlyphTable* cff = addGlyphTable(font.file, "CFF ");

  ku::Glyph* box = cff->add("box");
  box->advance.x = 600.4;
  ku::Contour contour;
  contour.nodes = {ku::Node(ku::Node::Move, 50.5, 0), ku::Node(ku::Node::Line, 549.2, 0),
                   ku::Node(ku::Node::Line, 549.2, 700), ku::Node(ku::Node::Line, 50.5, 700)};
  box->kumoData()->addContour(contour);
  // Its box comes from the component, found by name and moved right.
  ku::Glyph* ref = cff->add("ref");
  ref->advance.x = 800;
  ref->components.emplace_back("box", ku::Matrix(1, 0, 0, 1, 100, 0));
  cff->add("space")->advance.x = 250;

  hmtx->recalc();
  ASSERT_EQ(hmtx->hMetrics.size(), 3u);
  EXPECT_EQ(hmtx->hMetrics[0].advanceWidth, 600);
  EXPECT_EQ(hmtx->hMetrics[0].lsb, 50);   // floor(50.5)
  EXPECT_EQ(hmtx->hMetrics[0].rsb, 50);   // 600 - ceil(549.2)
  // The box's left edge moved by the component's matrix: floor(50.5 + 100). The right edge is
  // 549.2 + 100, rounded up to 650.
  EXPECT_EQ(hmtx->hMetrics[1].lsb, 150);
  EXPECT_EQ(hmtx->hMetrics[1].rsb, 150);  // 800 - 650
  EXPECT_EQ(hmtx->hMetrics[2].lsb, 0);
  // Without an outline the left bearing is 0 and the right one is the whole advance, unlike the
  // TrueType case without data, where both are 0.
  EXPECT_EQ(hmtx->hMetrics[2].rsb, 250);
}

// Two CFF glyphs of one name: a component is measured on the later one, and
// a font without components is measured all the same.
TEST(Hmtx, RecalcFromCffOutlinesTakesTheLaterOfTwoNames) {
  auto square = [](ku::Glyph* g, double x0, double x1) {
    ku::Contour contour;
    contour.nodes = {ku::Node(ku::Node::Move, x0, 0), ku::Node(ku::Node::Line, x1, 0),
                     ku::Node(ku::Node::Line, x1, 100), ku::Node(ku::Node::Line, x0, 100)};
    g->kumoData()->addContour(contour);
    g->advance.x = 1000;
  };
  for (const bool withComponent : {true, false}) {
    SCOPED_TRACE(withComponent);
    MemoryFont font;
    font.file.outlineKind = ot::FontFile::kCff;
    auto* hmtx = font.make<ot::tHmtx>("hmtx");
    GlyphTable* cff = addGlyphTable(font.file, "CFF ");
    square(cff->add("dup"), 10, 20);
    square(cff->add("dup"), 300, 400);
    if (withComponent) {
      ku::Glyph* ref = cff->add("ref");
      ref->advance.x = 1000;
      ref->components.emplace_back("dup", ku::Matrix());
    }
    hmtx->recalc();
    ASSERT_EQ(hmtx->hMetrics.size(), withComponent ? 3u : 2u);
    // Each of the two glyphs is measured on its own outline; the shared name matters only to the
    // component that looks it up.
    EXPECT_EQ(hmtx->hMetrics[0].lsb, 10);
    EXPECT_EQ(hmtx->hMetrics[1].lsb, 300);
    EXPECT_EQ(hmtx->hMetrics[1].rsb, 600);
    if (withComponent) {
      EXPECT_EQ(hmtx->hMetrics[2].lsb, 300);
      EXPECT_EQ(hmtx->hMetrics[2].rsb, 600);
    }
  }
}

// The 'CFF ' table's Type 1 pass keeps what it measured for 'hmtx': the
// metrics are those 'hmtx' measures itself whether it is used or not (a
// name on two glyphs, the glyphs reordered since, a box under a matrix).
TEST(Hmtx, RecalcFromCffOutlinesUsesTheCffTablesMeasuringOnlyWhereItAgrees) {
  struct Case {
    const char* what;
    const char* second;  // the second glyph's name
    bool reorder;
    double scale;  // of the measuring pass
  };
  const Case cases[] = {{"names of their own", "b", false, 1},
                        {"a name on two glyphs", "a", false, 1},
                        {"glyphs reordered since", "b", true, 1},
                        {"measured under a matrix", "b", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFont font;
    font.file.outlineKind = ot::FontFile::kCff;
    auto* hmtx = font.make<ot::tHmtx>("hmtx");
    auto* cff = font.make<ot::tCff>("CFF ");
    ASSERT_NE(cff, nullptr);
    // The glyphs are added by hand below, so the table is marked as read.
    cff->state = ot::Table::kRead;
    const std::pair<const char*, double> squares[] = {{"a", 10.5}, {c.second, 300.25}};
    for (const auto& [name, x0] : squares) {
      auto* g = new ku::Glyph;
      g->name = name;
      g->advance.x = 1000;
      ku::Contour contour;
      contour.nodes = {ku::Node(ku::Node::Move, x0, 0), ku::Node(ku::Node::Line, x0 + 99.5, 0),
                       ku::Node(ku::Node::Line, x0 + 99.5, 100), ku::Node(ku::Node::Line, x0, 100)};
      g->kumoData()->addContour(contour);
      cff->glyphs.push_back(g);
    }
    auto* ref = new ku::Glyph;
    ref->name = "ref";
    ref->advance.x = 1000;
    // With names of their own, this is a's box from 10.5 to 110 moved by 40: left bearing
    // floor(50.5) = 50, right bearing 1000 - 150 = 850.
    ref->components.emplace_back("a", ku::Matrix::translation(40, 0));
    cff->glyphs.push_back(ref);
    cff->glyphs.push_back(nullptr);

    ku::Font measuring;
    // Clones keep the measuring font's glyphs apart from the table's own. Null glyphs are carried
    // over so that positions match.
    for (ku::Glyph* g : cff->glyphs) measuring.glyphs.push_back(g ? static_cast<ku::Glyph*>(g->clone()) : nullptr);
    // Fills cff->measured. At scale 2 the left edge of a is kept as 21 instead of 10.5, so using
    // it would give a wrong bearing.
    measuring.boundingBox(ku::Matrix::scaling(c.scale, 1), &cff->measured);
    // Done after measuring, so that the kept boxes are in the old order.
    if (c.reorder) std::swap(cff->glyphs[0], cff->glyphs[1]);
    hmtx->recalc();
    // A copy, as the second recalc() refills hMetrics.
    const std::vector<ot::tHmtx::LongHorMetric> given = hmtx->hMetrics;
    // With the kept measurements emptied, hmtx has to measure the outlines itself, which gives the
    // values to compare with.
    cff->measured = ku::MeasuredGlyphs();
    hmtx->recalc();
    ASSERT_EQ(given.size(), hmtx->hMetrics.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(given[i].advanceWidth, hmtx->hMetrics[i].advanceWidth);
      EXPECT_EQ(given[i].lsb, hmtx->hMetrics[i].lsb);
      EXPECT_EQ(given[i].rsb, hmtx->hMetrics[i].rsb);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
