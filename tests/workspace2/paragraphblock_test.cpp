// The paragraph block: its model, the glyph records of shaped runs and single
// symbols, and the line layout, on small fonts built in the model and on
// DejaVu Sans for a real ligature.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <optional>

#include "paragraphfixture.h"
#include "io/parser.h"
#include "io/preparefont.h"
#include "testsupport.h"
#include "workspace2/kuparagraphblock.h"
#include "workspace2/kuparagraphblock_p.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using fixtures::Laid;
using fixtures::TestFont;

using Lines = std::vector<std::pair<int, int>>;

TEST(ParagraphBlock, Model) {
  kuParagraphBlock block;
  EXPECT_TRUE(block.getGlyphs().isEmpty());
  EXPECT_TRUE(block.getLines().isEmpty());
  EXPECT_EQ(block.cursor(), -1);
  EXPECT_EQ(block.fontSize(), 42);
  EXPECT_EQ(block.formatMode(), 1);

  block.setList(kuSymbolList());
  ASSERT_EQ(block.getList().size(), 1);
  EXPECT_EQ(block.getList()[0].storedUnicode(), 1);
  EXPECT_EQ(block.count(), 0);
  EXPECT_EQ(block.symbolAt(5).storedUnicode(), 1);

  block.setCursor(2, 5);
  for (auto [index, selected] : {std::pair{1, false}, {2, true}, {3, true}, {4, true}, {5, false}})
    EXPECT_EQ(block.isSelected(index), selected) << index;
  block.setCursor(-1, 5);
  EXPECT_FALSE(block.isSelected(3));

  // Without a package nothing is laid out.
  block.setList(kuSymbolList("ab", false));
  EXPECT_TRUE(block.reformat());
  EXPECT_TRUE(block.getGlyphs().isEmpty());
  EXPECT_TRUE(block.getLines().isEmpty());
}

TEST(ParagraphBlock, PackagesAndAttributes) {
  Laid laid("ab");
  ASSERT_EQ(laid.block.getGlyphs().size(), 3);
  const double margin = laid.block.margin();
  EXPECT_EQ(margin, 25);

  // The package shown already: nothing changes.
  laid.block.setPackage(&laid.font.package);
  EXPECT_EQ(laid.block.getGlyphs().size(), 3);
  EXPECT_EQ(laid.block.getList()[1].layoutIndex(), 1);

  // Another package: layout and attributes go, the margin stays.
  TestFont other;
  laid.block.getList()[0].setData(kuSymbol::kPackageId, other.package.id);
  laid.block.setPackage(&other.package);
  EXPECT_TRUE(laid.block.getGlyphs().isEmpty());
  EXPECT_FALSE(laid.block.getList()[0].hasData(kuSymbol::kPackageId));
  EXPECT_FALSE(laid.block.getList()[1].hasData(kuSymbol::kLayoutIndex));
  EXPECT_EQ(laid.block.margin(), margin);
  EXPECT_EQ(laid.block.currentPackageId(), other.package.id);

  // Attribute 4 picks a package of the map; an unknown id gives none.
  QMap<unsigned, ku::Package> map{{laid.font.package.id, laid.font.package}, {other.package.id, other.package}};
  laid.block.setPackages(laid.font.package.id, map);
  laid.block.getList()[1].setData(kuSymbol::kPackageId, other.package.id);
  EXPECT_EQ(laid.d->getPackage(laid.block.getList()[1])->font.get(), other.package.font.get());
  EXPECT_EQ(laid.d->getPackage(laid.block.getList()[0])->font.get(), laid.font.package.font.get());
  // A symbol in another package starts a run of its own.
  laid.block.reformat();
  ASSERT_EQ(laid.block.getGlyphs().size(), 3);
  EXPECT_NE(laid.record(1)->run, laid.record(0)->run);
  EXPECT_EQ(laid.record(1)->package->font.get(), other.package.font.get());
  EXPECT_EQ(laid.record(1)->x, 75);
  laid.block.getList()[1].setData(kuSymbol::kPackageId, 12345u);
  EXPECT_EQ(laid.d->getPackage(laid.block.getList()[1]), nullptr);
  laid.block.getList()[1].setData(kuSymbol::kFontSize, 30.0);
  EXPECT_EQ(laid.d->getFontSize(laid.block.getList()[1]), 30);
  EXPECT_EQ(laid.d->getFontSize(laid.block.getList()[0]), 100);
}

TEST(ParagraphBlock, PackageOutlivesItsOtherHolders) {
  kuParagraphBlock block;
  {
    TestFont font;
    block.setPackage(&font.package);
  }
  block.setFontSize(100);
  block.setSize(10000, 1000);
  block.setList(kuSymbolList("ab", false));
  block.reformat();
  ASSERT_EQ(block.getGlyphs().size(), 3);
  ASSERT_NE(block.getGlyphs()[0].glyph, nullptr);
  EXPECT_EQ(block.getGlyphs()[0].glyph->name, "a");
  // The records keep the package too.
  const QList<kuGlyphData> records = block.getGlyphs();
  block.setPackage(nullptr);
  block.setList(kuSymbolList());
  EXPECT_EQ(records[1].package->font->findGlyph("b"), records[1].glyph);
}

// The runs of one font and size share a shaping font while the records
// are made; the next layout makes its own, so a glyph added to the font in
// between is shaped, in each size, rather than read from an old glyph list.
TEST(ParagraphBlock, RunsShareAShapingFontOnlyWithinOneLayout) {
  Laid laid("cb\ncb\ncb");  // symbols: c0 b1 | c3 b4 | c6 b7; the font has no c
  for (int s : {3, 4}) laid.block.getList()[s].setData(kuSymbol::kFontSize, 50.0);
  laid.block.reformat();
  EXPECT_TRUE(laid.d->shapingFonts.empty()) << "released once the records are made";
  struct Case {
    int symbol;
    double before, after;  // x of b: margin plus the advance of c at its size
  };
  const Case cases[] = {{1, 75, 55}, {4, 50, 40}, {7, 75, 55}};
  for (const Case& c : cases) EXPECT_EQ(laid.record(c.symbol)->x, c.before) << c.symbol;  // .notdef, 500 units
  EXPECT_NE(laid.record(1)->run, laid.record(7)->run);
  laid.font.add("c", 0x63, 300);
  laid.block.reformat();
  for (const Case& c : cases) {
    EXPECT_EQ(laid.record(c.symbol)->x, c.after) << c.symbol;
    ASSERT_NE(laid.record(c.symbol - 1)->glyph, nullptr);
    EXPECT_EQ(laid.record(c.symbol - 1)->glyph->name, "c");
  }
}

// A hook subclass: the block reaches its owner only through the hooks.
class HookBlock : public kuParagraphBlock {
public:
  void emit_resized(const QSize& size) override { sizes.append(size); }
  void update() override { ++updates; }
  QList<QSize> sizes;
  int updates = 0;
};

TEST(ParagraphBlock, ResizedOnlyThroughTheHook) {
  TestFont font;
  HookBlock block;
  int emitted = 0;
  QObject::connect(&block, &kuParagraphBlock::resized, [&] { ++emitted; });
  block.setPackage(&font.package);
  block.setFontSize(100);
  block.setFormatMode(0);
  block.setList(kuSymbolList("ab", false));
  block.reformat();
  // Unwrapped: the longest line plus two margins.
  ASSERT_EQ(block.sizes.size(), 1);
  EXPECT_EQ(block.sizes[0], QSize(150, 150));
  EXPECT_EQ(emitted, 0);
  EXPECT_GE(block.updates, 1);
  block.reformat();
  EXPECT_EQ(block.sizes.size(), 1) << "the same size is not reported again";

  // Wrapped with a fixed height: never; with a following height: when it changes.
  block.setFormatMode(1);
  block.setSize(1000, 40);
  block.setFixedHeight(false);
  EXPECT_EQ(block.sizes.size(), 2);
  EXPECT_EQ(block.height(), 150);
  EXPECT_EQ(block.visibleLines(), 1);
}

TEST(ParagraphBlock, Lines) {
  struct Case {
    const char* name;
    QString text;
    int mode;
    double width;
    Lines lines;
    int records;
  } cases[] = {
      {"ab: one run, the sentinel closes the line", "ab", 1, 1000, {{0, 2}}, 3},
      {"a text ending in a line break", "ab\n", 1, 1000, {{0, 2}, {3, 3}}, 4},
      {"a line break inside", "a\nb", 1, 1000, {{0, 1}, {2, 3}}, 4},
      // 'hello ' is 275 px wide, 'hello w' 325: the available width is 300.
      {"hello world wraps after the space", "hello world", 1, 350, {{0, 5}, {6, 11}}, 12},
      {"unwrapped never wraps", "hello world", 0, 350, {{0, 11}}, 12},
      {"a tab at a run start has no record", "\tab", 1, 1000, {{0, 3}}, 3},
      {"a tab inside a run is shaped", "a\tb", 1, 1000, {{0, 3}}, 4},
      {"empty text: the sentinel's record, no line", "", 1, 1000, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(c.text, c.mode, c.width);
    EXPECT_EQ(laid.lines(), c.lines);
    EXPECT_EQ(laid.block.getGlyphs().size(), c.records);
    // Every record of a line lies on its baseline.
    for (const kuGlyphData& g : laid.block.getGlyphs()) {
      if (g.line >= 0) {
        EXPECT_EQ(g.y, 25 + 75 + g.line * 100);
      }
    }
  }
  Laid tab("\tab");
  EXPECT_EQ(tab.record(0), nullptr);
  EXPECT_EQ(tab.record(1)->x, 25);
  Laid inner("a\tb");
  // The font lacks a tab: it is shaped to glyph 0 in a cluster of its own,
  // takes that glyph's advance (500 units) and has nothing to draw.
  ASSERT_NE(inner.record(1), nullptr);
  EXPECT_NE(inner.record(1), inner.record(0));
  EXPECT_EQ(inner.record(1)->symbolIndex, 1);
  EXPECT_EQ(inner.record(1)->glyph, nullptr);
  EXPECT_EQ(inner.block.getList()[1].clusterOffset(), 0);
  EXPECT_EQ(inner.record(2)->x, 125);

  // The first line's width leaves out its trailing space; the break
  // iterator the wrap needed is gone after the layout.
  Laid hello("hello world", 1, 350);
  EXPECT_EQ(hello.d->breakIterator, nullptr);
  // Three lines in a fixed height of 250: the third does not fit.
  Laid three("ab\nab\nab", 1, 1000);
  three.block.setSize(1000, 250);
  three.block.reformat();
  EXPECT_EQ(three.block.getLines().size(), 3);
  EXPECT_EQ(three.block.visibleLines(), 2);
  EXPECT_EQ(hello.d->lineWidth(hello.block.getLines()[0]), 250);
  // The sentinel's record takes no room; past it there is none.
  EXPECT_EQ(hello.d->getGlyphData(11), &hello.d->glyphs.last());
  EXPECT_EQ(hello.d->getGlyphData(12), nullptr);
  EXPECT_EQ(hello.block.getGlyphs().last().advanceX, 0);
  EXPECT_EQ(hello.block.getAdvances().last(), 0);
}

// Controls inside a run draw nothing: no glyph and no placeholder box in
// the tab's advance, while the letters beside it are drawn.
TEST(ParagraphBlock, ControlsInsideARunDrawNothing) {
  fixtures::TestFont font(true, true);
  for (const char* text : {"a\tb", "a\x07" "b"}) {
    SCOPED_TRACE(text);
    kuParagraphBlock block;
    block.setPackage(&font.package);
    block.setFontSize(100);
    block.setSize(1000, 1000);
    block.setList(kuSymbolList(QString::fromLatin1(text), false));
    block.reformat();
    const QList<kuGlyphData>& records = block.getGlyphs();
    ASSERT_EQ(records.size(), 4);
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      block.paint(painter);
    }
    // Non-white pixels over the line's height in one record's advance.
    auto inkIn = [&](const kuGlyphData& r) {
      int n = 0;
      for (int y = 25; y < 125; ++y)
        for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.x + 50) - 1; ++x)
          if (image.pixelColor(x, y) != QColor(Qt::white)) ++n;
      return n;
    };
    EXPECT_GT(inkIn(records[0]), 500);
    EXPECT_EQ(inkIn(records[1]), 0);
    EXPECT_GT(inkIn(records[2]), 500);
  }
}

TEST(ParagraphBlock, WideGlyphAndGrid) {
  // A glyph wider than the line sits alone; the next starts a new line.
  kuSymbolList wide;
  wide.append(kuSymbol('a'));
  wide.append(kuSymbol(QString("wide")));
  wide.append(kuSymbol('b'));
  Laid laid(wide, 1, 500);
  EXPECT_EQ(laid.lines(), (Lines{{0, 0}, {1, 1}, {2, 3}}));

  // Grid: the ascent grows by a tenth of the em, the line to 110 px and
  // with it the cell (M is 0.7 em): 10 cells after two margins of 25.
  Laid grid("abdefhilorwab", 2, 1150);
  EXPECT_EQ(grid.block.columns(), 10);
  EXPECT_EQ(grid.block.cell(), 110);
  EXPECT_EQ(grid.lines(), (Lines{{0, 9}, {10, 13}}));
  // Centred in its cell.
  const kuGlyphData* b = grid.record(11);
  EXPECT_EQ(b->x, 25 + 110 + (110 - 50) * 0.5);
  EXPECT_EQ(b->line, 1);
  EXPECT_EQ(b->y, 25 + 85 + 110);
  EXPECT_EQ(grid.block.ascent(), 85);
}

TEST(ParagraphBlock, RightToLeftFlushRight) {
  // alef bet in logical order: bet stands left of alef, both end at width - margin.
  Laid laid(QString::fromUtf16(u"\u05D0\u05D1"), 1, 1000);
  ASSERT_EQ(laid.lines(), (Lines{{0, 2}}));
  EXPECT_TRUE(laid.block.getLines()[0].rightToLeft);
  const kuGlyphData* alef = laid.record(0);
  const kuGlyphData* bet = laid.record(1);
  EXPECT_EQ(alef->direction, 1);
  EXPECT_EQ(bet->x + 40, alef->x);
  EXPECT_EQ(alef->x + 40, 1000 - 25);

  // A right-to-left run in a left-to-right line keeps its place.
  Laid mixed(QString::fromUtf16(u"ab \u05D0\u05D1"), 1, 1000);
  EXPECT_FALSE(mixed.block.getLines()[0].rightToLeft);
  EXPECT_EQ(mixed.record(4)->x, 25 + 125);
  EXPECT_EQ(mixed.record(3)->x, 25 + 165);
}

TEST(ParagraphBlock, SymbolFallbacks) {
  TestFont font;
  auto package = std::make_shared<ku::Package>(font.package);
  struct Case {
    const char* name;
    kuSymbol symbol;
    std::vector<std::string> glyphs;
    std::vector<double> xs;
    double advance;
  } cases[] = {
      {"ligature name", kuSymbol(QString("f_f_i")), {"f", "f", "i"}, {0, 50, 100}, 150},
      // The mark's box spans -300..-100: centred on the a it moves by (500 + 400) / 2.
      {"mark name", kuSymbol(QString("a+acutecomb")), {"a", "acutecomb"}, {0, 45}, 50},
      {"suffix", kuSymbol(QString("a.sc")), {"a"}, {0}, 50},
      {"decomposition", kuSymbol(0xE9), {"e", "acutecomb"}, {0, 45}, 50},
      {"direct", kuSymbol('b'), {"b"}, {0}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<kuGlyphData> records;
    double advance = -1;
    EXPECT_TRUE(findSymbolGlyphs(c.symbol, package, records, advance, 100));
    EXPECT_EQ(advance, c.advance);
    ASSERT_EQ(records.size(), static_cast<qsizetype>(c.glyphs.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].glyph->name, c.glyphs[i]);
      EXPECT_EQ(records[i].x, c.xs[i]);
    }
  }
  QList<kuGlyphData> records;
  double advance = 0;
  EXPECT_FALSE(findSymbolGlyphs(kuSymbol(QString("zz.alt")), package, records, advance, 100));
  EXPECT_FALSE(findSymbolGlyphs(kuSymbol('a'), nullptr, records, advance, 100));

  // A symbol the font lacks: grid mode takes the substitute's advance; a
  // shaped run decomposes it as HarfBuzz does when the font has the parts
  // (e and the acute, two records of the one symbol), and gives a letter
  // without parts glyph 0's record without a glyph; a missing space keeps
  // glyph 0.
  Laid grid(QString::fromUtf16(u"\u00E9"), 2);
  EXPECT_EQ(grid.record(0)->glyph, nullptr);
  EXPECT_EQ(grid.record(0)->advanceX, 50);
  Laid shaped(QString::fromUtf16(u"\u00E9a"));
  const QList<kuGlyphData>& decomposed = shaped.block.getGlyphs();
  ASSERT_EQ(decomposed.size(), 4);
  ASSERT_NE(decomposed[0].glyph, nullptr);
  ASSERT_NE(decomposed[1].glyph, nullptr);
  EXPECT_EQ(decomposed[0].glyph->name, "e");
  EXPECT_EQ(decomposed[1].glyph->name, "acutecomb");
  EXPECT_EQ(decomposed[1].symbolIndex, 0);
  EXPECT_EQ(shaped.record(0), &decomposed[1]);  // the symbol names its last record
  EXPECT_EQ(shaped.record(1)->x, 75);
  Laid lacking(QString::fromUtf16(u"\u00E7a"));  // c with cedilla: no c, no cedilla
  EXPECT_EQ(lacking.record(0)->glyph, nullptr);
  EXPECT_EQ(lacking.record(0)->advanceX, 50);
  EXPECT_EQ(lacking.record(1)->x, 75);

  // A space the font lacks is shaped to glyph 0 and keeps that glyph.
  TestFont noSpace(false);
  kuParagraphBlock block;
  block.setPackage(&noSpace.package);
  block.setFontSize(100);
  block.setSize(1000, 1000);
  block.setList(kuSymbolList("a b", false));
  block.reformat();
  const kuGlyphData* space = block.d_func()->getGlyphData(1);
  ASSERT_NE(space, nullptr);
  ASSERT_NE(space->glyph, nullptr);
  EXPECT_EQ(space->glyph->name, ".notdef");
  EXPECT_TRUE(space->space);
}

TEST(ParagraphBlock, LigatureClusterAndIgnoredTables) {
  if (!std::filesystem::exists(testsupport::fonts::kDejaVuSans)) KESTREL_MISSING(testsupport::fonts::kDejaVuSans);
  io::Parser loader(testsupport::fonts::kDejaVuSans);
  io::ImportOptions options;
  loader.parse(&options);
  ASSERT_FALSE(loader.packages().empty());
  ku::Package package = loader.packages()[0];
  io::prepareFont(&package, &options);

  kuParagraphBlock block;
  block.setPackage(&package);
  block.setFontSize(2048);
  block.setSize(1e6, 1e6);
  block.setFeatures({"liga"});
  block.setList(kuSymbolList("fi", false));
  block.reformat();
  ASSERT_EQ(block.getGlyphs().size(), 2);
  EXPECT_EQ(block.getGlyphs()[0].clusterSize, 2);
  EXPECT_EQ(block.getGlyphs()[0].glyph->name, "fi");
  const kuSymbolList& list = block.getList();
  EXPECT_EQ(list[0].layoutIndex(), 0);
  EXPECT_EQ(list[1].layoutIndex(), 0);
  EXPECT_EQ(list[0].clusterOffset(), 0);
  EXPECT_EQ(list[1].clusterOffset(), 1);

  // Without features, or without the font's tables: no ligature.
  block.setFeatures({});
  block.reformat();
  EXPECT_EQ(block.getGlyphs().size(), 3);
  block.setFeatures({"liga"});
  block.setIgnoreFontTables(true);
  block.reformat();
  EXPECT_EQ(block.getGlyphs().size(), 3);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
