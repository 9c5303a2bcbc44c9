#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <utility>

#include "io/bitmapfontreader.h"
#include "io/parser.h"
#include "layout/fontfeatures.h"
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

TEST(BitmapFontText, EachPictureSaysWhichChannelHoldsItsCoverage) {
  // A 16 x 16 page: a glyph square in its middle, in the colour `ink` on
  // the background `paper`.
  auto page = [](ku::Color paper, ku::Color ink) {
    ku::Bitmap bitmap;
    bitmap.create(16, 16, 32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) bitmap.setPixel(x, y, x >= 4 && x < 12 && y >= 4 && y < 12 ? ink : paper);
    std::ostringstream out;
    ku::PngWriter().encodeImageDataUri(0, &bitmap, &out);
    return out.str();
  };
  using Coverage = ku::Shape::Coverage;
  const ku::Color clear(1, 1, 1, 0), white(1, 1, 1, 1), black(0, 0, 0, 1);
  struct Case {
    const char* what;
    ku::Color paper, ink;
    const char* common;  // the channel keys of the "common" line
    const char* chnl;    // the character's
    Coverage coverage;
  };
  const Case cases[] = {
      {"white on clear", clear, white, " alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4", "15", Coverage::kAlpha},
      {"white on clear, no keys", clear, white, "", "0", Coverage::kAlpha},
      {"white on black, glyph in the colours", black, white, " alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0", "15",
       Coverage::kRed},
      {"packed, green", ku::Color(0, 0, 0, 0), ku::Color(0, 1, 0, 0), " alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0",
       "2", Coverage::kGreen},
      // Opaque pages with dark glyphs keep the tracer's ink, whatever the
      // keys say: alpha is full everywhere, the colours mostly full.
      {"black on white", white, black, " alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4", "15", Coverage::kDarkInk},
      {"black on white, glyph in the colours", white, black, " alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0", "15",
       Coverage::kDarkInk},
      {"black on white, no keys", white, black, "", "15", Coverage::kDarkInk},
      // A page saved without alpha (8-bit grey): its grey holds what alpha
      // would have held, white being ink.
      {"white on black, no alpha", black, white, " alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4", "15",
       Coverage::kRed},
      {"white on black, no alpha, no keys", black, white, "", "15", Coverage::kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ASSERT_TRUE(iotest::writeFile(folder / "p.png", page(c.paper, c.ink)));
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
    ku::Package package(style.get(), font.get());
    std::istringstream in(std::string("info face=P size=16\ncommon lineHeight=16 base=12") + c.common +
                          "\npage id=0 file=p.png\n"
                          "char id=65 x=0 y=0 width=16 height=16 xadvance=16 page=0 chnl=" +
                          c.chnl + "\n");
    ASSERT_TRUE(BitmapFontDescriptorReader().parse(&in, folder.path() + "/", package));
    const ku::Shape* picture = pictureOf(font->glyphs.front());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->coverage, c.coverage);
  }
}

// Pages drawn from a real font by bmfont_check.py, in every way a bitmap
// font writer holds its glyphs; the traced outlines are compared with the
// drawing font's own.
const std::string kCheck = std::string(KESTREL_FIXTURES_DIR) + "/../io/bmfont_check.py";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Draws the page and descriptor into the folder; empty when it worked.
std::string drawPage(const ScratchFolder& folder, const char* font, int pixels, const char* page,
                     const std::string& text = {}) {
  const auto [status, log] = testsupport::run("/usr/bin/python3 " + quoted(kCheck) + " make " + quoted(folder.path()) +
                                              " " + font + " " + std::to_string(pixels) + " " + page +
                                              (text.empty() ? "" : " " + quoted(text)) + " 2>&1");
  return status == 0 ? std::string() : log;
}

// Converts the descriptor to `ext`; the conversion's status and log.
std::pair<int, std::string> convertDescriptor(const ScratchFolder& folder, const std::string& ext) {
  return testsupport::run(std::string(KESTREL_DEV_PATH) + " convert " + quoted(folder / "font.txt") + " " +
                          quoted(folder / ("out" + ext)) + " 2>&1");
}

// Converts the descriptor to `ext`, which must work without a glyph left
// untraced, and checks the traced outlines against the drawing font's
// (bmfont_check.py check).
void expectDrawnLetters(const ScratchFolder& folder, const std::string& ext, double tolerance) {
  SCOPED_TRACE(ext);
  const auto [status, log] = convertDescriptor(folder, ext);
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("no ink or could not be traced"), std::string::npos) << log;
  const auto [checked, report] =
      testsupport::run("/usr/bin/python3 " + quoted(kCheck) + " check " + quoted(folder.path()) + " " +
                       quoted(folder / ("out" + ext)) + " " + std::to_string(tolerance) + " 2>&1");
  EXPECT_EQ(checked, 0) << report;
}

// Pages of letters with stems, bowls, counters and dots drawn at 64
// pixels, where the trace is close to the outline: box within 1.5 pixels,
// as many contours, area within 60 to 115 %; each page converted to its
// outputs.
struct DrawnPage {
  const char* page;  // how the page holds its glyphs (bmfont_check.py make)
  std::vector<std::string> outputs;
};

void expectDrawnPages(const std::vector<DrawnPage>& pages) {
  for (const DrawnPage& p : pages) {
    SCOPED_TRACE(p.page);
    ScratchFolder folder;
    const std::string drawn = drawPage(folder, testsupport::fonts::kDejaVuSans, 64, p.page, "AHEgo%@.:=-l[");
    ASSERT_TRUE(drawn.empty()) << drawn;
    for (const std::string& ext : p.outputs) expectDrawnLetters(folder, ext, 1.5);
  }
}

TEST(BitmapFontText, WhiteGlyphsAreTracedFromTheirAlphaOnEveryRoad) {
  // White glyphs with their coverage in alpha, as a bitmap font writer
  // makes them for tinting: the tracer's own ink rule found nothing.
  expectDrawnPages({{"white", {".ttf", ".otf", ".svg", ".pfb"}}});
}

TEST(BitmapFontText, GlyphsAreTracedFromTheChannelTheDescriptorNames) {
  expectDrawnPages({
      // Grey anti-aliased edges: only the edges were dark enough.
      {"fringe", {".ttf"}},
      // White glyphs on an opaque black page, coverage in the colours.
      {"rgb", {".ttf"}},
      // Four characters per cell, one in each channel.
      {"packed", {".ttf", ".svg"}},
      // Dark glyphs on an opaque page keep the tracer's own ink rule.
      {"dark", {".ttf"}},
  });
}

TEST(BitmapFontText, GreyPagesWithoutAlphaAreTracedWhiteAsInkOnEveryRoad) {
  // The 8-bit grey page a bitmap font writer saves from white glyphs with
  // their coverage in alpha: white glyphs on black, no alpha channel.
  expectDrawnPages({{"grey", {".ttf", ".otf", ".svg", ".pfb"}}});
}

TEST(BitmapFontText, KerningLinesBecomePairsPlacedLikeTheAdvances) {
  ScratchFolder folder;
  const std::string drawn = drawPage(folder, testsupport::fonts::kDejaVuSans, 32, "white", "AVTo");
  ASSERT_TRUE(drawn.empty()) << drawn;
  // Amounts in pixels, as the advances are; a line naming a character the
  // descriptor lacks is left out with a word, one moving nothing carries
  // nothing.
  {
    std::ofstream descriptor(folder / "font.txt", std::ios::app);
    descriptor << "kernings count=4\n"
                  "kerning first=65 second=86 amount=-3\n"
                  "kerning first=84  second=111 amount=-2\r\n"
                  "kerning first=65 second=90 amount=-1\n"
                  "kerning first=86 second=65 amount=0\n";
  }
  testsupport::LogCapture log;
  io::Parser loader(folder / "font.txt");
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  std::list<ku::Pair> pairs;
  ku::getPairs(loader.packages()[0].font->features, pairs);
  std::string listed;
  for (const ku::Pair& pair : pairs) listed += pair.left + " " + pair.right + " " + std::to_string(pair.value) + "; ";
  EXPECT_EQ(listed, "uni0041 uni0056 -3.000000; uni0054 uni006F -2.000000; ");
  EXPECT_NE(log.text().find(": 1 kerning pair(s) naming a character the descriptor does not have are left out"),
            std::string::npos)
      << log.text();
  // Shaped, the second glyph of each pair sits its amount in pixels closer
  // than the first's advance puts it, whatever em the output has.
  for (const std::string ext : {".ttf", ".otf"}) {
    SCOPED_TRACE(ext);
    const auto [status, convertLog] = convertDescriptor(folder, ext);
    ASSERT_EQ(status, 0) << convertLog;
    const auto [shaped, closer] = testsupport::run(
        "/usr/bin/python3 -c \"import json, subprocess, sys\n"
        "from fontTools.ttLib import TTFont\n"
        "em = TTFont(sys.argv[1])['head'].unitsPerEm\n"
        "def shape(text):\n"
        "    return json.loads(subprocess.run(['hb-shape', '--output-format=json', sys.argv[1], text],\n"
        "                                     capture_output=True, text=True, check=True).stdout)\n"
        "for pair in ('AV', 'To'):\n"
        "    first, second = shape(pair)\n"
        "    alone = shape(pair[0])[0]\n"
        "    print(pair, round((first['ax'] + second['dx'] - alone['ax']) * 32 / em, 1))\" " +
        quoted(folder / ("out" + ext)) + " 2>&1");
    ASSERT_EQ(shaped, 0) << closer;
    EXPECT_EQ(closer, "AV -3.0\nTo -2.0\n");
  }
}

TEST(BitmapFontText, EveryInkedCellOfAMonospacePageGetsItsLetter) {
  // A 24-pixel page of DejaVu Sans Mono in white with its coverage in
  // alpha, as a game's font tool writes it: every character with ink
  // becomes an outline whose box is its letter's, within the trace's
  // reach at this size.
  ScratchFolder folder;
  const std::string drawn = drawPage(folder, testsupport::fonts::kDejaVuSansMono, 24, "white");
  ASSERT_TRUE(drawn.empty()) << drawn;
  for (const char* ext : {".ttf", ".svg", ".pfa"}) expectDrawnLetters(folder, ext, 2.5);
}

TEST(BitmapFontText, AFontWithoutInkIsRefusedOnEveryRoadWithOneLine) {
  // Units per em of 12 are refused for sfnt, but the other roads carry
  // the traced letters.
  {
    ScratchFolder folder;
    const std::string drawn = drawPage(folder, testsupport::fonts::kDejaVuSans, 12, "white", "HIL");
    ASSERT_TRUE(drawn.empty()) << drawn;
    for (const char* ext : {".svg", ".pfb", ".pfa"}) expectDrawnLetters(folder, ext, 3);
  }
  // A page without ink: no road writes a font of empty glyphs, and every
  // one says why in the same words.
  ScratchFolder folder;
  ku::Bitmap clear;
  clear.create(16, 16, 32);
  std::ostringstream png;
  ku::PngWriter().encodeImageDataUri(0, &clear, &png);
  ASSERT_TRUE(iotest::writeFile(folder / "page.png", png.str()));
  ASSERT_TRUE(iotest::writeFile(folder / "font.txt",
                                "info face=\"Clear\" size=32\ncommon lineHeight=32 base=26 alphaChnl=0\n"
                                "page id=0 file=\"page.png\"\n"
                                "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=4 xadvance=9 page=0\n"
                                "char id=66 x=8 y=8 width=8 height=8 xoffset=0 yoffset=4 xadvance=9 page=0\n"));
  const std::string line =
      "Error: no glyph of the font draws anything (it holds pictures, none with ink); the font is not written";
  for (const std::string ext : {".ttf", ".otf", ".woff", ".eot", ".svg", ".pfb", ".pfa"}) {
    SCOPED_TRACE(ext);
    const auto [status, log] = convertDescriptor(folder, ext);
    EXPECT_NE(status, 0) << log;
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(folder / ("out" + ext)));
    EXPECT_FALSE(std::filesystem::exists(folder / ("out" + ext + ".tmp")));
  }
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
