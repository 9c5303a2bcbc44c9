#include <gtest/gtest.h>

#include <sstream>

#include "io/bitmapfontreader.h"
#include "io/parser.h"
#include "iotest.h"
#include "mutationseed.h"
#include "testsupport.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/nametable.h"
#include "model/png.h"
#include "model/style.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::ScratchFolder;

// A page image whose pixel (x, y) has red x and green y, so that a cut-out
// tells where it came from; `blue` tells the pages apart.
std::string pagePng(int width, int height, double blue) {
  ku::Bitmap bitmap;
  bitmap.create(width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.setPixel(x, y, ku::Color(x / 255.0, y / 255.0, blue, 1));
  std::ostringstream out;
  ku::PngWriter().encodeImageDataUri(0, &bitmap, &out);
  return out.str();
}

const ku::Shape* pictureOf(const ku::Glyph* glyph) {
  const ku::KumoData* data = glyph ? glyph->findKumoData() : nullptr;
  const ku::Layer* layer = data ? data->findLayer("Body") : nullptr;
  return layer && !layer->shapes.empty() ? &layer->shapes.front() : nullptr;
}

TEST(BitmapFontText, TwoPagesBecomeGlyphsWithPicturesAndMetrics) {
  ScratchFolder folder;
  ASSERT_TRUE(iotest::writeFile(folder / "page 0.png", pagePng(64, 64, 0)));
  ASSERT_TRUE(iotest::writeFile(folder / "p1.png", pagePng(32, 32, 1)));
  // A descriptor as BMFont writes it on Windows: negative size, quoted
  // names with blanks, CR LF line ends, a kerning section.
  const std::string descriptor =
      "info face=\"Times New Roman\" size=-32 bold=1 italic=0 charset=\"\" unicode=1 padding=0,0,0,0\r\n"
      "common lineHeight=32 base=26 scaleW=64 scaleH=64 pages=2 packed=0\r\n"
      "page id=0 file=\"page 0.png\"\r\n"
      "page id=1 file=\"p1.png\"\r\n"
      "chars count=4\r\n"
      "char id=65 x=10 y=20 width=8 height=12 xoffset=1 yoffset=4 xadvance=9 page=0 chnl=15\r\n"
      "char id=66 y=2 width=5 height=6 xoffset=-1 yoffset=0 xadvance=7 page=1 chnl=15\r\n"
      "char id=67 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5 page=2 chnl=15\r\n"
      "kernings count=1\r\n"
      "kerning first=65 second=66 amount=-1\r\n";
  ASSERT_TRUE(iotest::writeFile(folder / "font.txt", descriptor));
  // BMFont names its descriptors ".fnt" as often as ".txt".
  ASSERT_TRUE(iotest::writeFile(folder / "font.fnt", descriptor));
  io::Parser fnt(folder / "font.fnt");
  ASSERT_TRUE(fnt.parse(nullptr));
  ASSERT_EQ(fnt.packages().size(), 1u);
  EXPECT_EQ(fnt.packages()[0].font->glyphs.size(), 3u);

  io::Parser loader(folder / "font.txt");
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  const ku::Package& package = loader.packages()[0];
  EXPECT_EQ(package.style->sourceKind, ku::Font::kSourceBitmapText);

  const ku::Style& style = *package.style;
  EXPECT_EQ(style.names.family, "Times New Roman");
  EXPECT_EQ(style.names.style, "Bold");
  EXPECT_EQ(style.names.fullName, "Times New Roman Bold");
  EXPECT_EQ(style.names.legacyFamily, "Times New Roman");
  EXPECT_EQ(style.metrics.unitsPerEm, 32);
  EXPECT_EQ(style.metrics.ascender, 26);
  EXPECT_EQ(style.metrics.descender, -6);
  EXPECT_EQ(style.metrics.lineGap, 0);
  EXPECT_EQ(style.metrics.capHeight, 26);
  EXPECT_NEAR(style.metrics.xHeight, 17.33, 0.01);
  EXPECT_EQ(style.metrics.weightClass, 700);
  EXPECT_TRUE(style.flags.bold);

  std::vector<const ku::Glyph*> glyphs(package.font->glyphs.begin(), package.font->glyphs.end());
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0]->unicodes, std::vector<std::uint32_t>{65});
  EXPECT_EQ(glyphs[0]->advance.x, 9);

  const ku::Shape* a = pictureOf(glyphs[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->picture.width(), 8);
  EXPECT_EQ(a->picture.height(), 12);
  EXPECT_NEAR(a->picture.getPixel(0, 0).red, 10 / 255.0, 1e-6);
  EXPECT_NEAR(a->picture.getPixel(0, 0).green, 20 / 255.0, 1e-6);
  EXPECT_EQ(a->matrix.d, -1);
  EXPECT_EQ(a->matrix.e, 1);
  EXPECT_EQ(a->matrix.f, 22);

  // Without its own "x" the second character keeps the first one's, and
  // its picture comes from the second page.
  const ku::Shape* b = pictureOf(glyphs[1]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->picture.width(), 5);
  EXPECT_NEAR(b->picture.getPixel(0, 0).red, 10 / 255.0, 1e-6);
  EXPECT_NEAR(b->picture.getPixel(0, 0).blue, 1, 1e-6);
  EXPECT_EQ(b->matrix.e, -1);
  EXPECT_EQ(b->matrix.f, 26);

  // A page that was never loaded: code point and advance, no picture.
  EXPECT_EQ(pictureOf(glyphs[2]), nullptr);
  EXPECT_EQ(glyphs[2]->unicodes, std::vector<std::uint32_t>{67});
  EXPECT_EQ(glyphs[2]->advance.x, 5);

  // The reader names no glyph; the loader names them from their code
  // points, so that every output keeps them and no log line lists "".
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(glyphs[i]->name, ku::unicodeGlyphName(static_cast<std::int32_t>(0x41 + i)));
  for (const char* ext : {".pfb", ".svg", ".otf"}) {
    SCOPED_TRACE(ext);
    const std::string out = folder / (std::string("out") + ext);
    const auto [status, log] = testsupport::run(std::string(KESTREL_DEV_PATH) + " convert '" + folder / "font.txt" +
                                                "' '" + out + "' 2>&1");
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("\"\""), std::string::npos) << log;
    const auto [readStatus, names] = testsupport::run(
        "/usr/bin/python3 -c \"import sys\n"
        "p = sys.argv[1]\n"
        "if p.endswith('.pfb'):\n"
        "    from fontTools import t1Lib\n"
        "    t = t1Lib.T1Font(p); t.parse(); print(' '.join(sorted(t.font['CharStrings'].keys())))\n"
        "elif p.endswith('.otf'):\n"
        "    from fontTools.ttLib import TTFont\n"
        "    print(' '.join(sorted(TTFont(p).getGlyphOrder())))\n"
        "else:\n"
        "    import re; print(' '.join(sorted(re.findall(r'glyph-name=\\\"([^\\\"]*)', open(p).read()))))\" '" +
        out + "' 2>&1");
    ASSERT_EQ(readStatus, 0) << names;
    EXPECT_NE(names.find("A B C"), std::string::npos) << names;
  }
}

TEST(BitmapFontText, SizeFallsBackToTheLineHeightAndQuotesKeepBlanks) {
  EXPECT_EQ(BitmapFontDescriptorReader::tokenize("info face=\"A B  C\" size=0\tbold=1\r"),
            (std::vector<std::string>{"info", "face=\"A B  C\"", "size=0", "bold=1"}));
  EXPECT_EQ(BitmapFontDescriptorReader::unquote("\"A B\""), "A B");
  EXPECT_EQ(BitmapFontDescriptorReader::unquote("\"open"), "open");
  EXPECT_EQ(BitmapFontDescriptorReader::unquote("plain"), "plain");

  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  std::istringstream in(
      "info face=Pixel size=0 italic=1\n"
      "common lineHeight=16 base=12\n"
      "char id=32 xadvance=4 page=0\n");
  BitmapFontDescriptorReader reader;
  ASSERT_TRUE(reader.parse(&in, "", package));
  EXPECT_EQ(style->metrics.unitsPerEm, 16);
  EXPECT_EQ(style->metrics.descender, -4);
  EXPECT_EQ(style->names.style, "Italic");
  EXPECT_EQ(style->names.fullName, "Pixel Italic");

  // Without characters the descriptor is refused; a line too long for the
  // reader ends the reading with the characters before it.
  auto font2 = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style2 = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package empty(style2.get(), font2.get());
  std::istringstream none("info face=X size=10\n");
  EXPECT_FALSE(BitmapFontDescriptorReader().parse(&none, "", empty));
  std::istringstream longLine("char id=1\nchar id=2 " + std::string(5000, 'x') + "\nchar id=3\n");
  EXPECT_TRUE(BitmapFontDescriptorReader().parse(&longLine, "", empty));
  EXPECT_EQ(font2->glyphs.size(), 1u);
}

}  // namespace

TEST(BitmapFontText, CharactersCuttingAPageOverAndOverStopAtABudget) {
  // 24 characters each cutting a whole 1024 x 1024 page: the pixels cut
  // stop near the page's own, the rest of the characters keep no picture,
  // and one line says so.
  ScratchFolder folder;
  ASSERT_TRUE(iotest::writeFile(folder / "big.png", pagePng(1024, 1024, 0)));
  std::string descriptor = "info face=\"Big\" size=32\ncommon lineHeight=32 base=26\npage id=0 file=\"big.png\"\n";
  for (int id = 65; id < 65 + 24; ++id)
    descriptor += "char id=" + std::to_string(id) + " x=0 y=0 width=1024 height=1024 xadvance=9 page=0\n";
  ASSERT_TRUE(iotest::writeFile(folder / "big.txt", descriptor));
  testsupport::LogCapture log;
  io::Parser loader(folder / "big.txt");
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  int pictures = 0;
  for (const ku::Glyph* glyph : loader.packages()[0].font->glyphs) pictures += pictureOf(glyph) != nullptr;
  EXPECT_EQ(pictures, 2);  // the page and the floor
  EXPECT_NE(log.text().find("big.txt: 0 page(s) and 22 character picture(s) past the pixel budget"),
            std::string::npos)
      << log.text();
}

TEST(BitmapFontText, MutatedDescriptorsNeverCrash) {
  // Seeded damage to a descriptor (numbers, keys, line ends): each reading
  // ends with a font or a refusal, within the pixel budget.
  ScratchFolder folder;
  ASSERT_TRUE(iotest::writeFile(folder / "p.png", pagePng(64, 64, 0)));
  const std::string descriptor =
      "info face=\"M\" size=-32\ncommon lineHeight=32 base=26\npage id=0 file=\"p.png\"\n"
      "char id=65 x=10 y=20 width=8 height=12 xoffset=1 yoffset=4 xadvance=9 page=0\n"
      "char id=66 x=0 y=0 width=64 height=64 xoffset=-1 yoffset=0 xadvance=7 page=0\n";
  for (int i = 0; i < 100 * testsupport::mutationRounds(); ++i) {
    const uint64_t seed = testsupport::mutationSeed(i);
    SCOPED_TRACE(seed);
    ASSERT_TRUE(iotest::writeFile(folder / "m.txt", testsupport::mutated(descriptor, seed, 0, 8)));
    testsupport::LogCapture log;
    io::Parser loader(folder / "m.txt");
    EXPECT_NO_THROW(loader.parse(nullptr));
  }
}

}}  // namespace KESTREL_UNITY_ID
