// End-to-end conversions through kestrel-dev, checked with ots-sanitize,
// FreeType, HarfBuzz and fontTools (writer_compare.py beside this file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCompare = (std::filesystem::path(__FILE__).parent_path() / "writer_compare.py").string();
const std::filesystem::path kTools = std::filesystem::path(__FILE__).parent_path().parent_path() / "tools";

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Makes one of tools/small_inputs.py's fonts (`options`: "--small" or none).
std::pair<int, std::string> makeSmallInput(const std::string& kind, const std::string& path,
                                           const std::string& options = "") {
  return run("/usr/bin/python3 " + quote((kTools / "small_inputs.py").string()) + " " + kind + " " + quote(path) + " " +
             options + " 2>&1");
}

// The start of a fixture script: FontBuilder, a square contour, and the
// tables every fixture font has besides its glyphs and metrics.
const std::string kSquares = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def square(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0)); p.closePath()
    return p.glyph()

def finish(fb, family):
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
)PY";

// The bounds of the glyphs of the code points (hexadecimal) after the font,
// found through the cmap (a Type 1 font through its glyph names); None for
// a blank glyph.
const std::string kBounds = R"PY(
import sys
from fontTools.pens.boundsPen import BoundsPen
path = sys.argv[1]
if path.endswith(".pfb"):
    from fontTools.agl import toUnicode
    from fontTools.t1Lib import T1Font
    gs = T1Font(path).getGlyphSet()
    cmap = {ord(toUnicode(n)): n for n in gs.keys() if len(toUnicode(n)) == 1}
else:
    from fontTools.ttLib import TTFont
    f = TTFont(path)
    gs, cmap = f.getGlyphSet(), f.getBestCmap()
for c in sys.argv[2:]:
    p = BoundsPen(gs)
    gs[cmap[int(c, 16)]].draw(p)
    print(p.bounds and tuple(round(v) for v in p.bounds))
)PY";

// FontForge's timestamp table is the one table these fonts lose; they
// declare DOS code pages that deriving the bits from their characters does
// not find. One font per test, so that the runner takes them side by side.
struct RealCase {
  const char* name;
  const char* font;
  std::string log;  // all the conversion says
};

class RealTrueTypeFonts : public testing::TestWithParam<RealCase> {};

TEST_P(RealTrueTypeFonts, KeepTheirData) {
  const RealCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.font);
  TempFile out("converted.ttf");
  auto [status, text] = run(kDev + " convert " + quote(c.font) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text, c.log);  // nothing else on the log
  sfnt_fixture::expectFontLoads(out.path(), c.font);
  auto [cmpStatus, cmpText] = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(c.font) + " " +
                                  quote(out.path()) + " 2>/dev/null");
  EXPECT_EQ(cmpStatus, 0) << cmpText;
}

const std::string kFontForgeStamp = "OpenType export: tables of the source not written: 'FFTM'\n";
const std::string kDerived = "OS/2: code pages derived from the mapped characters; no longer declared: ";

INSTANTIATE_TEST_SUITE_P(
    Fonts, RealTrueTypeFonts,
    testing::Values(
        // > 5000 glyphs: post 3.0, which says what it loses
        // Declared code pages whose characters the font maps stay; the
        // Arabic and Hebrew pages, only partly mapped, go.
        RealCase{"DejaVuSans", fonts::kDejaVuSans,
                 kDerived + "864, 862\n" +
                     "OpenType export: glyph names not written: a TrueType font of more than 5000 glyphs "
                     "gets a 'post' table without names (6253 glyphs)\n" + kFontForgeStamp},
        // no kern table
        RealCase{"DejaVuSansMono", fonts::kDejaVuSansMono,
                 kDerived + "864, 708\n" + kFontForgeStamp},
        RealCase{"LiberationSans", fonts::kLiberationSans, kFontForgeStamp},
        RealCase{"Lato", fonts::kLato, ""}),  // post 3.0 source
    [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

// The file with head's clock-dependent fields (checkSumAdjustment, the
// dates and the table's checksum) zeroed.
std::string withoutClock(std::string bytes) {
  auto u16 = [&](std::size_t at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
  auto u32 = [&](std::size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
  if (bytes.size() < 12) return bytes;
  const std::size_t tables = u16(4);
  for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= bytes.size(); ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (bytes.compare(entry, 4, "head") != 0) continue;
    const std::size_t at = u32(entry + 8);
    if (at + 36 > bytes.size()) break;
    bytes.replace(entry + 4, 4, 4, '\0');
    bytes.replace(at + 8, 4, 4, '\0');
    bytes.replace(at + 20, 16, 16, '\0');
  }
  return bytes;
}

// Per-glyph work runs on several threads; the file and the log are the
// same with one thread and with many. One road per case, so that the
// runner takes them side by side. The CFF road of DejaVu Sans takes a
// sample (every fifth glyph with the components they use), which spreads
// over the threads as the whole font does; KESTREL_LONG_TESTS=1 converts
// the whole font.
struct ThreadCase {
  const char* name;
  const char* font;
  const char* extension;
  int sample;  // every n-th glyph; 0: the whole font
};

class OneThreadAndMany : public testing::TestWithParam<ThreadCase> {};

TEST_P(OneThreadAndMany, WriteTheSameFile) {
  const ThreadCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.font);
  std::string why;
  const std::string font = c.sample ? testsupport::sampleFont(c.font, c.sample, {}, &why) : c.font;
  ASSERT_FALSE(font.empty()) << why;
  std::string bytes[2], logs[2];
  for (int k = 0; k < 2; ++k) {
    TempFile out(std::string("threads") + std::to_string(k) + "." + c.extension);
    auto [status, text] = run(std::string("KESTREL_THREADS=") + (k == 0 ? "1" : "7 KESTREL_WORK_PER_THREAD=1") + " " +
                              kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    bytes[k] = withoutClock(testsupport::readFile(out.path()));
    logs[k] = text;
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(Roads, OneThreadAndMany,
                         testing::Values(ThreadCase{"DejaVuSansOtf", fonts::kDejaVuSans, "otf", 5},  // composites, kerning
                                         ThreadCase{"DejaVuSansTtf", fonts::kDejaVuSans, "ttf", 0},
                                         ThreadCase{"NimbusSansTtf", fonts::kNimbusSans, "ttf", 0},  // cubic curves converted
                                         ThreadCase{"NimbusSansOtf", fonts::kNimbusSans, "otf", 0}),
                         [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

// Glyphs are read on several threads too: the model read with one thread
// and with many is the same, outlines, hints and log included.
TEST(Convert, OneThreadAndManyImportTheSameModel) {
  for (const char* font : {fonts::kNimbusSans, fonts::kDejaVuSans}) {
    SCOPED_TRACE(font);
    std::string dumps[2];
    for (int k = 0; k < 2; ++k) {
      auto [status, text] = run(std::string("KESTREL_THREADS=") + (k == 0 ? "1" : "7 KESTREL_WORK_PER_THREAD=1") + " " + kDev + " dump-model " +
                                quote(font) + " --detail 2>&1");
      ASSERT_EQ(status, 0) << text;
      dumps[k] = text;
    }
    EXPECT_GT(dumps[0].size(), 100000u);
    EXPECT_TRUE(dumps[0] == dumps[1]) << "the models differ";
  }
}

TEST(Convert, FailureExitsNonZeroAndLeavesNoFile) {
  TempFile out("converted.otf");
  TempFile bad("x.ttf");
  bad.write("not a font");
  auto [badStatus, badText] = run(kDev + " convert " + quote(bad.path()) + " " + quote(out.path()) + " 2>&1");
  EXPECT_NE(badStatus, 0);
  EXPECT_NE(badText.find("cannot read"), std::string::npos) << badText;
  EXPECT_FALSE(std::filesystem::exists(out.path()));
}

// A variable source gives a valid static font of its default instance. One
// font per test, so that the runner takes them side by side.
class VariableFonts : public testing::TestWithParam<const char*> {};

TEST_P(VariableFonts, BecomeTheirDefaultInstance) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "static_instance_check.py").string();
  const char* font = GetParam();
  KESTREL_REQUIRE_FONT(font);
  for (const char* extension : {"ttf", "otf"}) {
    SCOPED_TRACE(std::string(font) + " -> " + extension);
    TempFile out(std::string("static.") + extension);
    auto [status, text] = run(kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Variable font: written as its default instance"), std::string::npos) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [checkStatus, checkText] =
        run("/usr/bin/python3 " + quote(check) + " " + quote(font) + " " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, VariableFonts,
                         testing::Values(testsupport::fonts::kKarlaVariableItalic, testsupport::fonts::kInterVariable),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("KarlaItalic") : std::string("Inter");
                         });

// Fonts whose conversion once lost tables, rights, line spacing or names:
// every table of the source is written or named in the log, fsType and the
// line-spacing bits of fsSelection stay, and every name a layout feature
// refers to exists. One test per font and format, so that they run side by
// side (the CJK face has 65 000 glyphs).
struct KeptCase {
  const char* name;
  const char* font;
  const char* extension;
};

class SourceKept : public testing::TestWithParam<KeptCase> {};

TEST_P(SourceKept, TablesRightsAndNames) {
  const KeptCase& c = GetParam();
#if KESTREL_ASAN
  // Under the sanitizers the 65 000-glyph face and the 240 MB of emoji
  // pictures take minutes of the suite's time (the emoji conversion is also
  // checked by Convert.ColourBitmapFontKeepsItsPictures); the release build
  // runs them.
  if (c.font == std::string(fonts::kNotoSansCjk) || c.font == std::string(fonts::kNotoColorEmoji))
    GTEST_SKIP() << "large font: run in the release build";
#endif
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "source_kept_check.py").string();
  TempFile out(std::string("converted.") + c.extension);
  TempFile log("convert.log");
  auto [status, text] =
      run(kDev + " convert --face 0 " + quote(c.font) + " " + quote(out.path()) + " 2>" + quote(log.path()));
  ASSERT_EQ(status, 0) << testsupport::readFile(log.path());
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  EXPECT_EQ(otsText.find("maxp"), std::string::npos) << otsText;
  auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(check) + " " + quote(c.font) + " 0 " +
                                      quote(out.path()) + " " + quote(log.path()) + " 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkText << "\nlog:\n" << testsupport::readFile(log.path());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, SourceKept,
    testing::Values(KeptCase{"DejaVuSerifTtf", fonts::kDejaVuSerif, "ttf"},
                    KeptCase{"DejaVuSerifOtf", fonts::kDejaVuSerif, "otf"},
                    KeptCase{"NotoSansCjkTtf", fonts::kNotoSansCjk, "ttf"},
                    KeptCase{"NotoSansCjkOtf", fonts::kNotoSansCjk, "otf"},
                    KeptCase{"NotoColorEmojiTtf", fonts::kNotoColorEmoji, "ttf"},
                    KeptCase{"NotoColorEmojiOtf", fonts::kNotoColorEmoji, "otf"},
                    KeptCase{"LmRomanTtf", fonts::kLmRoman, "ttf"},
                    KeptCase{"LmRomanOtf", fonts::kLmRoman, "otf"},
                    KeptCase{"AmiriTtf", fonts::kAmiri, "ttf"},
                    KeptCase{"AmiriOtf", fonts::kAmiri, "otf"}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// 'SVG ' pictures of a composite and of a blank glyph stay out of the plain
// outlines on every road: the composite draws its component alone, the
// blank glyph nothing.
TEST(Convert, SvgPicturesOfCompositesStayOutOfThePlainOutline) {
  TempFile source("svgcomposite.ttf");
  const std::string make = kSquares + R"PY(
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.S_V_G_ import SVGDocument

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "Acomp", "space"])
fb.setupCharacterMap({0x41: "A", 0xC0: "Acomp", 0x20: "space"})
glyphs = {".notdef": square(0, 0, 500, 700), "A": square(100, 0, 400, 700), "space": TTGlyphPen(None).glyph()}
pen = TTGlyphPen(glyphs)
pen.addComponent("A", (1, 0, 0, 1, 50, 0))
glyphs["Acomp"] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 100), "Acomp": (500, 150), "space": (500, 0)})
finish(fb, "SvgComposite")
svg = newTable("SVG ")
doc = '<svg xmlns="http://www.w3.org/2000/svg"><g id="glyph{0}"><rect x="600" y="-700" width="200" height="700"/></g></svg>'
svg.docList = [SVGDocument(doc.format(2), 2, 2, False), SVGDocument(doc.format(3), 3, 3, False)]
fb.font["SVG "] = svg
fb.save(sys.argv[1])
)PY";
  auto [makeStatus, makeText] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  for (const char* ext : {"otf", "ttf", "woff", "pfb"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("svgcomposite.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    // A, its composite and the space.
    auto [boundsStatus, boundsText] = sfnt_fixture::runPython(kBounds, quote(out.path()) + " 41 C0 20");
    EXPECT_EQ(boundsStatus, 0) << boundsText;
    EXPECT_EQ(boundsText, "(100, 0, 400, 700)\n(150, 0, 450, 700)\nNone\n");
  }
}

// A composite whose only component is glyph 0 draws glyph 0, as FreeType
// and HarfBuzz draw it (a Nastaliq font's ligature words are made so), on
// every road; a glyph made of glyph 0 and another keeps both.
TEST(Convert, CompositesOfGlyphZeroDrawIt) {
  TempFile source("zerocomposite.ttf");
  const std::string make = kSquares + R"PY(
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "word", "pair"])
fb.setupCharacterMap({0x41: "A", 0x627: "word", 0x628: "pair"})
glyphs = {".notdef": square(100, 0, 400, 700), "A": square(0, 0, 50, 100)}
for name, parts in (("word", [(".notdef", 50)]), ("pair", [("A", 0), (".notdef", 200)])):
    pen = TTGlyphPen(glyphs)
    for part, dx in parts:
        pen.addComponent(part, (1, 0, 0, 1, dx, 0))
    glyphs[name] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({".notdef": (700, 100), "A": (700, 0), "word": (700, 150), "pair": (700, 0)})
finish(fb, "ZeroComposite")
fb.save(sys.argv[1])
)PY";
  auto [makeStatus, makeText] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  for (const char* ext : {"ttf", "otf"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("zerocomposite.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text, "");
    auto [boundsStatus, boundsText] = sfnt_fixture::runPython(kBounds, quote(out.path()) + " 627 628");
    EXPECT_EQ(boundsStatus, 0) << boundsText;
    EXPECT_EQ(boundsText, "(150, 0, 450, 700)\n(0, 0, 600, 700)\n");
  }
}

// A composite's stored box whose minimum lies past its maximum (validators
// refuse it) is made again from its parts on the TrueType roads; the
// origin stays where the source put it (box edge less side bearing).
TEST(Convert, ACompositesBoxThatHoldsNothingIsMadeFromItsParts) {
  TempFile source("invertedbox.ttf");
  const std::string make = kSquares + R"PY(
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "Acomp"])
fb.setupCharacterMap({0x41: "A", 0xC0: "Acomp"})
glyphs = {".notdef": square(0, 0, 500, 700), "A": square(100, 0, 400, 700)}
pen = TTGlyphPen(glyphs)
pen.addComponent("A", (1, 0, 0, 1, 50, 0))
glyphs["Acomp"] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 100), "Acomp": (500, 512)})
finish(fb, "InvertedBox")
g = fb.font["glyf"]["Acomp"]
g.xMin, g.xMax = 512, 36
fb.font.recalcBBoxes = False
fb.save(sys.argv[1])
)PY";
  auto [makeStatus, makeText] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  const std::string box = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
g = f["glyf"]["Acomp"]
print(g.xMin, g.yMin, g.xMax, g.yMax, f["hmtx"]["Acomp"][1])
)PY";
  for (const char* ext : {"ttf", "woff"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("invertedbox.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [boxStatus, boxText] = sfnt_fixture::runPython(box, quote(out.path()));
    EXPECT_EQ(boxText, "150 0 450 700 150\n");
  }
}

// A thousand glyphs that each draw the same tree of 36 864 points (4 096
// copies of an octagon, twelve levels of two) from 28 KB (tools/
// small_inputs.py "shared"): each tree is
// within its own walk's bounds, but drawing them all would make 37 million
// points. The font's trees share one budget; TrueType keeps the glyphs
// past it as records (only their visits asked for one outline), the other
// roads write them without their components, and one line names them.
TEST(Convert, ComponentTreesShareOneBudgetPerFont) {
  TempFile source("sharedtree.ttf");
  auto [makeStatus, makeText] = makeSmallInput("shared", source.path());
  ASSERT_EQ(makeStatus, 0) << makeText;
  const struct {
    const char* extension;
    const char* line;  // the start of the line naming what the budget left
  } roads[] = {
      {"ttf", "TrueType output: "},
      {"otf", "OpenType output ('CFF ' table): "},
      {"pfb", "Type 1 output: "},
      {"svg", "SVG font: "},
  };
  const std::regex named(
      R"(: (\d+) glyph\(s\) whose components would make more points than the font's component trees are allowed )"
      R"(\(\d+\) (keep their components|are written without their components): "[^"]+")");
  for (const auto& road : roads) {
    SCOPED_TRACE(road.extension);
    TempFile out(std::string("sharedtree.") + road.extension);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    std::smatch match;
    std::string line;
    std::istringstream lines(text);
    while (std::getline(lines, line) && !(line.rfind(road.line, 0) == 0 && std::regex_search(line, match, named))) {
    }
    ASSERT_FALSE(match.empty()) << text;
    // Two trees fit on the outline roads (what 28 KB hold); the rest are named.
    EXPECT_GT(std::stoi(match[1]), 950) << line;
    EXPECT_EQ(match[2] == "keep their components", std::string(road.extension) == "ttf") << line;
    // Tens of megabytes before.
    EXPECT_LT(std::filesystem::file_size(out.path()), 8u << 20);
    if (std::string(road.extension) == "ttf" || std::string(road.extension) == "otf") {
      auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
    }
  }
}

// What a font's component trees may draw follows the bytes the input needs
// to hold the glyphs they draw from, not their points: 'glyf' stores a
// point repeated at one place in no byte (a repeated flag), and a point one
// unit on in a byte. Each case is a small font (tools/small_inputs.py) that
// asked for far more than 200 times its size on some road: leaves of 4 000
// points at one place drawn by composites (each leaf loaded as its first
// two points) and glyphs of 24 000 such points without components; leaves
// of points one unit apart drawn 160 times each; a kilobyte whose octagon,
// doubled twelve levels deep, four glyphs draw (36 864 points each, within
// what one tree may draw, but far past what its bytes hold). Every road
// writes under 200 times the input, and a road that leaves trees out names
// them.
TEST(Convert, ComponentTreesDrawWhatTheInputsBytesHold) {
  const std::vector<std::string> outlined = {"otf", "svg", "pfb", "pfa"};
  const std::vector<std::string> everyRoad = {"ttf", "otf", "woff", "eot", "svg", "pfb", "pfa"};
  const struct {
    const char* kind;
    std::vector<std::string> named;  // the roads that leave trees out, naming them
  } cases[] = {
      {"coincident", {}},
      {"flat", {}},
      // The TrueType roads keep records wherever records can draw the
      // trees: the outline roads draw them.
      {"unit", outlined},
      // The TrueType roads keep as records, and name, the trees they would
      // draw for their visits (4 096, more than readers should follow).
      {"kilobyte", everyRoad},
  };
  const std::regex named(R"((\d+) glyph\(s\) whose components would make more points than the font's component )"
                         R"(trees are allowed \((\d+)\) [a-z ]+: "[^"]+")");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFile source(std::string("held") + c.kind + ".ttf");
    auto [makeStatus, makeText] = makeSmallInput(c.kind, source.path(), "--small");
    ASSERT_EQ(makeStatus, 0) << makeText;
    const std::uintmax_t size = std::filesystem::file_size(source.path());
    for (const std::string& ext : everyRoad) {
      SCOPED_TRACE(ext);
      TempFile out("held." + ext);
      auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      EXPECT_LT(std::filesystem::file_size(out.path()), 200 * size) << text;
      std::smatch match;
      const bool found = std::regex_search(text, match, named);
      if (c.named.empty()) {
        EXPECT_FALSE(found) << text;
      }
      if (std::find(c.named.begin(), c.named.end(), ext) != c.named.end()) {
        EXPECT_TRUE(found) << text;
      }
      // What the trees may draw stays within a few times the input.
      if (!match.empty()) {
        EXPECT_LE(std::stoull(match[2]), std::max<std::uintmax_t>(8192, 8 * size)) << text;
      }
    }
  }
}

// The Korean fonts of fonts-unfonts-core and -extra build every Hangul
// syllable from jamo components: a megabyte draws up to 2.3 million points.
// Their trees state far less than the input allows, and the points they
// draw are output within what an output may spend: every road that
// decomposes draws every syllable (the outline roads left 1 675 of
// UnJamoBatang's blank, U+B01B among them). FreeType renders each
// syllable of the output as it renders the source's (the box it measures
// holds the off-curve points, which a cubic outline puts up to 7 units
// from a quadratic one's: UnPilgi); an SVG font, which
// FreeType does not read, has an outline for each syllable the source
// inks. By default the fonts the blanks were found in and one of the core
// package; KESTREL_LONG_TESTS=1 converts all of them.
class KoreanFonts : public testing::TestWithParam<std::string> {};

const std::string kSyllablesInked = R"PY(
import sys, xml.etree.ElementTree as ET
from fontTools.ttLib import TTFont
src = TTFont(sys.argv[1])
glyf, cmap = src["glyf"], src.getBestCmap()
inked = {c for c, n in cmap.items() if 0xAC00 <= c <= 0xD7A3 and glyf[n].numberOfContours != 0}
drawn = set()
for g in ET.parse(sys.argv[2]).getroot().iter("{http://www.w3.org/2000/svg}glyph"):
    u = g.get("unicode")
    if u and len(u) == 1 and g.get("d"):
        drawn.add(ord(u))
print(len(inked), "inked;", "blank:", " ".join("U+%04X" % c for c in sorted(inked - drawn)[:10]))
)PY";

TEST_P(KoreanFonts, DrawEverySyllableOnEveryRoadThatDecomposes) {
  const std::string source = GetParam();
  KESTREL_REQUIRE_FONT(source);
  std::string syllables;
  for (std::uint32_t c = 0xAC00; c <= 0xD7A3; ++c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%X", syllables.empty() ? "" : ",", c);
    syllables += hex;
  }
  for (const char* ext : {"otf", "pfb", "pfa", "svg"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("korean.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("whose components would make more points"), std::string::npos) << text;
    if (std::string(ext) == "svg") {
      auto [inkStatus, inkText] = sfnt_fixture::runPython(kSyllablesInked, quote(source) + " " + quote(out.path()));
      EXPECT_EQ(inkStatus, 0) << inkText;
      EXPECT_NE(inkText.find(" inked; blank: \n"), std::string::npos) << inkText;
      continue;
    }
    auto [cmpStatus, cmpText] = run(kDev + " ft-compare --ppem 24 --box-limit 16 --chars " + syllables + " " +
                                    quote(source) + " " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(cmpStatus, 0) << cmpText.substr(0, 2000);
  }
}

std::vector<std::string> koreanFonts() {
  std::vector<std::string> found;
  for (const char* folder : {"/usr/share/fonts/truetype/unfonts-core", "/usr/share/fonts/truetype/unfonts-extra"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().extension() == ".ttf") found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  // Without the packages the sample still names its fonts, so that the
  // test reports them missing.
  if (found.empty())
    for (const char* name : {"unfonts-core/UnDinaru.ttf", "unfonts-extra/UnJamoBatang.ttf", "unfonts-extra/UnPen.ttf",
                             "unfonts-extra/UnTaza.ttf"})
      found.push_back(std::string("/usr/share/fonts/truetype/") + name);
  return found;
}

INSTANTIATE_TEST_SUITE_P(Unfonts, KoreanFonts,
                         testing::ValuesIn(testsupport::longOrSome(koreanFonts(),
                                                                   [](const std::string& path) {
                                                                     const std::string name =
                                                                         std::filesystem::path(path).stem().string();
                                                                     return name == "UnDinaru" ||
                                                                            name == "UnJamoBatang" ||
                                                                            name == "UnPen" || name == "UnTaza";
                                                                   })),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return std::filesystem::path(info.param).stem().string();
                         });

// The TrueType roads keep every point as stored (instructions, attachment
// points and component matching name points by number), however few bytes
// the input spends on them: the fuzzed 28 KB font of glyphs of 32 000
// points at one place (tools/small_inputs.py "flat", full size) converts
// on every road within 64 MB + 200 times its size of memory, the peak
// resident set as bench.py measures it, on one thread and on several. It
// took up to 79 MB to .eot: the writer copied every point for flags that
// 'glyf' works out again, and the compact glyph stream (two bytes or more
// a point) was held several times over while it was compressed.
TEST(Convert, PointsStoredInNoByteStayWithinTheMemoryBoundOnEveryRoad) {
  if (KESTREL_ASAN) GTEST_SKIP() << "the sanitizer's allocator holds far more than the program asks for";
  TempFile source("flat.ttf");
  auto [makeStatus, makeText] = makeSmallInput("flat", source.path());
  ASSERT_EQ(makeStatus, 0) << makeText;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    sfnt_fixture::expectEveryRoadWithinTheBound(
        kDev, source.path(), [](const std::string&, const std::string&, const std::string&) {}, threads);
  }
}

// 'COLR' layer records that all name one glyph of 2000 points (a 100 KB
// font of 2000 colour glyphs of 8 layers: 32 million points copied, some
// 770 MB) are charged to a budget of the input's size: the colour glyphs
// past it keep their plain outline, named in one line, and every road
// stays within the bound.
TEST(Convert, ColourLayersNamingOneGlyphAreChargedToABudget) {
  if (KESTREL_ASAN) GTEST_SKIP() << "the sanitizer's allocator holds far more than the program asks for";
  TempFile source("colour.ttf");
  auto [makeStatus, makeText] = makeSmallInput("colour", source.path());
  ASSERT_EQ(makeStatus, 0) << makeText;
  sfnt_fixture::expectEveryRoadWithinTheBound(
      kDev, source.path(), [](const std::string&, const std::string&, const std::string& log) {
        EXPECT_NE(log.find(" colour glyph(s) keep their plain outline: their colour layers copy more outline than "
                           "the font's size allows"),
                  std::string::npos)
            << log;
      });
}

// Segments that go nowhere (a line to its own start, a curve whose controls
// and end sit on its start, a subpath of one point) are not written,
// whatever the source holds them as: 'glyf' points repeated on and off the
// curve, "0 0 rlineto" and curves of zeros, repeated glif points, SVG font
// lines to where they are. The charstring writers keep one alone between
// two segments that draw, as real fonts have it (glyph E). Everything else
// is drawn as the source draws it, a curve that leaves its start and comes
// back to it included (drawn_segments.py says what the glyphs hold).
TEST(Convert, SegmentsThatGoNowhereAreNotWritten) {
  const std::string script =
      "/usr/bin/python3 " + quote((std::filesystem::path(__FILE__).parent_path() / "drawn_segments.py").string());
  for (const char* kind : {"ttf", "otf", "ufo", "svg"}) {
    SCOPED_TRACE(kind);
    TempFile source(std::string("drawn.") + kind);
    auto [makeStatus, makeText] = run(script + " make " + kind + " " + quote(source.path()) + " 2>&1");
    ASSERT_EQ(makeStatus, 0) << makeText;
    for (const char* ext : {"svg", "pfb", "otf"}) {
      SCOPED_TRACE(ext);
      TempFile out(std::string("drawn.") + ext);
      auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      auto [checkStatus, checked] = run(script + " check " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(checkStatus, 0) << checked;
      // Per glyph: segments of no length, subpaths of one point, and
      // whether the output draws the source's box.
      const bool charstrings = std::string(ext) != "svg";
      EXPECT_EQ(checked, std::string("A 0 0 same\nB 0 0 same\nC 0 0 same\nD 0 0 same\nE ") +
                             (charstrings ? "1" : "0") + " 0 same\n")
          << text;
    }
  }
}

// The output's 'cmap' is built from the code points; the source's maps
// whose characters it does not carry (legacy encodings, a symbol map beside
// a Unicode one) are named in one line on every sfnt road. Maps carried in
// another form are not: Mac Roman rebuilt as format 6, a BMP-only format 12
// whose characters the (3, 1) map holds. Type 1 and SVG outputs have no
// character maps to lose.
TEST(Convert, SourceCmapSubtablesNotWrittenAreNamed) {
  const std::string make = kSquares + R"PY(
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "B", "smile"])
fb.setupCharacterMap({0x41: "A", 0x42: "B"})
fb.setupGlyf({".notdef": square(0, 0, 500, 700), "A": square(100, 0, 400, 700), "B": square(100, 0, 300, 700),
              "smile": square(0, 0, 600, 600)})
fb.setupHorizontalMetrics({name: (500, 0) for name in [".notdef", "A", "B", "smile"]})
finish(fb, "CmapMaps")
maps = []
for spec in sys.argv[2].split(","):
    platform, encoding, format = (int(v) for v in spec.rstrip("+").split("."))
    sub = CmapSubtable.newSubtable(format)
    sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
    sub.cmap = {0x41: "A", 0x42: "B"}
    if spec.endswith("+"):
        sub.cmap[0x1F600] = "smile"
    maps.append(sub)
fb.font["cmap"].tables = maps
fb.save(sys.argv[1])
)PY";
  const struct {
    const char* maps;  // platform.encoding.format, in directory order; +: with U+1F600
    const char* line;  // the line naming the maps not written; empty: none
  } cases[] = {
      {"1.0.0", ""},
      {"0.3.4,1.0.0,3.10.12", ""},
      {"3.1.4,3.3.4", "(3, 3) format 4"},
      {"0.3.4,1.0.6,3.1.4,3.10.12+", ""},
      {"0.3.4,1.1.6,3.0.4,3.1.4", "(1, 1) format 6, (3, 0) format 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maps);
    TempFile source("cmapmaps.ttf");
    auto [makeStatus, makeText] = sfnt_fixture::runPython(make, quote(source.path()) + " " + c.maps);
    ASSERT_EQ(makeStatus, 0) << makeText;
    for (const char* extension : {"ttf", "otf", "woff", "eot", "pfb", "svg"}) {
      SCOPED_TRACE(extension);
      TempFile out(std::string("cmapmaps.") + extension);
      auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      std::string named;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (line.find("cmap subtable") != std::string::npos) named += line + "\n";
      const bool sfnt = extension != std::string("pfb") && extension != std::string("svg");
      EXPECT_EQ(named, sfnt && *c.line ? "OpenType export: cmap subtables of the source not written: " +
                                             std::string(c.line) + "\n"
                                       : "");
    }
  }
}

// A format 13 map of 20 000 groups (240 KB) claims every code point for one
// glyph. The glyph is given what the map's size allows, the rest is named,
// and the window's list and every road stay within the bound: the sfnt
// writers hold and write each code given on its own.
TEST(Convert, AManyToOneMapStaysWithinTheBoundOnEveryRoad) {
  TempFile source("manytoone.ttf");
  auto [makeStatus, makeText] = run("/usr/bin/python3 " + quote((kTools / "hostile_shapes.py").string()) +
                                    " cmap13 " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(makeStatus, 0) << makeText;
  sfnt_fixture::expectTheListAndEveryRoadWithinTheBound(
      kDev, source.path(), [](const std::string& road, const std::string&, const std::string& log) {
        if (road == "list") return;
        EXPECT_NE(log.find(" code point(s) of the cmap left out: (3, 10) format 13: "), std::string::npos) << log;
      });
}

// Fonts that cannot be read say why in words, in the one line of the error
// that ends the reading, and the driver names the error's condition with
// its number.
TEST(Convert, RefusalsSayWhy) {
  // An 'OTTO' font whose outlines are CFF2 only.
  const std::string cff2 = sfnt_fixture::makeSfnt(
      {{"CFF2", std::string(8, '\0')}, {"head", sfnt_fixture::headBytes()}, {"maxp", testsupport::u32({0x5000}) + testsupport::u16({1})},
       {"cmap", testsupport::u16({0, 0})}, {"name", testsupport::u16({0, 0, 6})}},
      0x4F54544F);
  TempFile variable("variable.otf");
  variable.write(cff2);
  const struct {
    std::string path;
    const char* words;
    const char* condition;
  } cases[] = {
      {variable.path(), "CFF2 outlines of a variable PostScript font cannot be read", "(error 18: "},
      {fonts::kTerminusBitmaps, "no outlines: bitmap-only font", "(error 20: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempFile out("refused.ttf");
    auto [status, text] = run(kDev + " convert " + quote(c.path) + " " + quote(out.path()) + " 2>&1");
    EXPECT_NE(status, 0);
    const std::size_t words = text.find(c.words);
    ASSERT_NE(words, std::string::npos) << text;
    // The error's line holds the words (a table's own error may come first).
    const std::size_t code = text.rfind("Error (OT exception): ", words);
    ASSERT_NE(code, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', code), text.find('\n', words)) << text;
    EXPECT_EQ(text.find(c.words, words + 1), std::string::npos) << text;
    EXPECT_NE(text.find(c.condition), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out.path()));
  }
}

// A variable font is written as its default instance: the names only its
// variation tables use (axis and instance names) go with those tables, in
// one line; a name a feature's parameters use stays, as does any other.
TEST(Convert, NamesOnlyTheVariationTablesUseGoWithThem) {
  const std::string make = kSquares + R"PY(
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({0x41: "A"})
fb.setupGlyf({".notdef": square(0, 0, 500, 700), "A": square(100, 0, 400, 700)})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
finish(fb, "Variable")
fb.setupFvar([("wght", 100, 400, 900, "Weight"), ("wdth", 75, 100, 100, "Stylistic")],
             [{"location": {"wght": 900, "wdth": 100}, "stylename": "Black"}])
name = fb.font["name"]
assert [a.axisNameID for a in fb.font["fvar"].axes] == [256, 257]
assert fb.font["fvar"].instances[0].subfamilyNameID == 258
name.addName("Other", minNameID=255)  # 259, used by nothing
fb.addOpenTypeFeatures("feature ss01 { featureNames { name \"Stylistic\"; }; sub A by A; } ss01;")
# ss01 names itself by the width axis's name.
fb.font["GSUB"].table.FeatureList.FeatureRecord[0].Feature.FeatureParams.UINameID = 257
name.removeNames(nameID=260)
fb.save(sys.argv[1])
)PY";
  TempFile source("varnames.ttf");
  auto [makeStatus, makeText] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  auto [idsStatus, ids] = run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
                              "print(sorted({n.nameID for n in TTFont(sys.argv[1])['name'].names if n.nameID > 255}))\" " +
                              quote(source.path()) + " 2>&1");
  ASSERT_EQ(ids, "[256, 257, 258, 259]\n");
  for (const char* extension : {"ttf", "woff", "otf"}) {
    SCOPED_TRACE(extension);
    TempFile out(std::string("varnames.") + extension);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("OpenType import: variable font; the name records only its variation tables use are left "
                        "out with them: 256, 258\n"),
              std::string::npos)
        << text;
    auto [checkStatus, written] =
        run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
            "print(sorted({n.nameID for n in TTFont(sys.argv[1])['name'].names if n.nameID > 255}))\" " +
            quote(out.path()) + " 2>&1");
    EXPECT_EQ(written, "[257, 259]\n");
  }
}

// DejaVu stores IDs 16 and 17 equal to 1 and 2, on both platforms; Inter
// has its compatible full name (18) on Windows only and its feature names
// (256-270) on the Macintosh platform too. Every (name ID, platform) the
// source has is written again, but the names only the variation tables
// use (Inter's axis and instance names, 271-280), which go with those
// tables. One font per test, so that the runner takes them side by side.
struct NamesCase {
  const char* name;
  const char* source;
  const char* extensions[2];
  const char* variationNames;  // the IDs only the variation tables use, and whether they are gone
};

class NameRecords : public testing::TestWithParam<NamesCase> {};

TEST_P(NameRecords, StayOnTheirPlatforms) {
  const char* const script =
      "import sys\nfrom fontTools.ttLib import TTFont\n"
      "source = TTFont(sys.argv[1])\n"
      "def keys(f): return {(n.nameID, n.platformID) for n in f['name'].names}\n"
      "variation = set()\n"
      "if 'fvar' in source:\n"
      "    variation |= {a.axisNameID for a in source['fvar'].axes}\n"
      "    variation |= {i.subfamilyNameID for i in source['fvar'].instances}\n"
      "if 'STAT' in source:\n"
      "    variation |= {a.AxisNameID for a in source['STAT'].table.DesignAxisRecord.Axis}\n"
      "lost = keys(source) - keys(TTFont(sys.argv[2]))\n"
      "print(' '.join('%d.%d' % k for k in sorted(lost) if k[0] not in variation) or 'kept')\n"
      "print('%d-%d' % (min(variation), max(variation)) if variation else 'none', 'gone' if all(k in lost for k in "
      "keys(source) if k[0] in variation) else 'written')\n";
  const NamesCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.source);
  for (const char* ext : c.extensions) {
    SCOPED_TRACE(ext);
    // The CFF road of DejaVu Sans takes a sample of its glyphs with the
    // whole 'name' table (the whole font under KESTREL_LONG_TESTS=1).
    std::string why;
    const std::string source =
        ext == std::string(".otf") ? testsupport::sampleFont(c.source, 10, {}, &why) : std::string(c.source);
    ASSERT_FALSE(source.empty()) << why;
    TempFile out(std::string("names") + ext);
    auto [status, log] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    auto [checkStatus, text] = run("/usr/bin/python3 -c \"" + std::string(script) + "\" " + quote(c.source) + " " +
                                   quote(out.path()) + " 2>&1");
    EXPECT_EQ(text, "kept\n" + std::string(c.variationNames) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, NameRecords,
                         testing::Values(NamesCase{"DejaVuSans", fonts::kDejaVuSans, {".ttf", ".otf"}, "none gone"},
                                         NamesCase{"InterVariable", fonts::kInterVariable, {".ttf", ".woff"},
                                                   "271-280 gone"}),
                         [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

// Flag and family (ZWJ) sequences, shaped through the kept GSUB.
const char* const kEmojiSequences = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
                                    "\xE2\x80\x8D\xF0\x9F\x91\xA7";

std::string shaped(const std::string& font) {
  return run("hb-shape --no-glyph-names --no-positions " + quote(font) + " '" + kEmojiSequences + "' 2>&1").second;
}

}  // namespace

// A colour-bitmap font never converts into a blank one: by default its
// bitmap tables are carried over, with --sbix its pictures are written as
// one sbix strike; either way the emoji sequences shape as in the source.
TEST(Convert, ColourBitmapFontKeepsItsPictures) {
#if KESTREL_ASAN
  // Under the sanitizers the emoji of the sequences (and U+1F600), cut from
  // the font with fontTools, stand in for its 240 MB of pictures; the
  // release build converts the whole font.
  TempFile subset("emoji-subset.ttf");
  auto [cutStatus, cutText] =
      run("/usr/bin/python3 -m fontTools.subset " + quote(fonts::kNotoColorEmoji) +
          " --unicodes=U+1F1E9,U+1F1EA,U+1F468,U+1F469,U+1F467,U+200D,U+1F600 --layout-features='*' "
          "--output-file=" + quote(subset.path()) + " 2>&1");
  ASSERT_EQ(cutStatus, 0) << cutText;
  const std::string source = subset.path();
#else
  const std::string source = fonts::kNotoColorEmoji;
#endif
  const std::string sourceShapes = shaped(source);
  ASSERT_NE(sourceShapes.find('|'), std::string::npos) << sourceShapes;
  for (const char* option : {"", "--sbix"}) {
    SCOPED_TRACE(*option ? option : "default");
    TempFile out("emoji.ttf");
    auto [status, text] = run(kDev + " convert " + option + " " + quote(source) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    if (!*option) {
      EXPECT_NE(text.find("'CBDT' and 'CBLC' tables are carried over"), std::string::npos) << text;
    }
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [ftStatus, ftText] = run(kDev + " ft-check --color-char 1F600 " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(ftStatus, 0) << ftText;
    EXPECT_NE(ftText.find("colour bitmap 136x128 at 109 ppem"), std::string::npos) << ftText;
    EXPECT_EQ(shaped(out.path()), sourceShapes);
    if (!*option) continue;
    // One strike at 109 ppem, a PNG for every bitmap of the source, the
    // source's code points.
    auto [pyStatus, pyText] = run(
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
        "src, out = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
        "strikes = out['sbix'].strikes\n"
        "assert list(strikes) == [109], list(strikes)\n"
        "pngs = sum(1 for g in strikes[109].glyphs.values() if g.graphicType == 'png ')\n"
        "bitmaps = sum(len(s) for s in src['CBDT'].strikeData)\n"
        "assert pngs == bitmaps, (pngs, bitmaps)\n"
        "assert out.getBestCmap().keys() == src.getBestCmap().keys()\n"
        "assert 'CBDT' not in out\" " +
        quote(source) + " " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(pyStatus, 0) << pyText;
  }
}

// The COLR companion of a COLR font: its base glyphs keep their layers'
// colours and what plain renderers show; the default output says what it
// leaves out.
TEST(Convert, ColourLayerFontWritesItsCompanionTables) {
  const std::string source = fonts::kAmiriQuranColored;
  TempFile plain("amiri.ttf");
  auto [plainStatus, plainText] = run(kDev + " convert " + quote(source) + " " + quote(plain.path()) + " 2>&1");
  ASSERT_EQ(plainStatus, 0) << plainText;
  EXPECT_NE(plainText.find("no 'COLR' table is written for this output"), std::string::npos) << plainText;

  TempFile out("amiri-COLR.ttf");
  auto [status, text] = run(kDev + " convert --colr " + quote(source) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  // Every source base glyph is a base glyph of the output, each layer
  // painted in the source layer's colour (the text colour as black).
  auto [pyStatus, pyText] = run(
      "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
      "src, out = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
      "def colours(f):\n"
      "  pal = f['CPAL'].palettes[0]\n"
      "  res = {}\n"
      "  for g, layers in f['COLR'].ColorLayers.items():\n"
      "    res[g] = set((0, 0, 0, 255) if l.colorID == 0xFFFF else tuple(pal[l.colorID])[:4] for l in layers)\n"
      "  return res\n"
      "a, b = colours(src), colours(out)\n"
      "assert a.keys() == b.keys(), len(a.keys() ^ b.keys())\n"
      "bad = [g for g in a if a[g] != b[g]]\n"
      "assert not bad, bad[:5]\" " +
      quote(source) + " " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(pyStatus, 0) << pyText;
  EXPECT_EQ(run("hb-shape --no-glyph-names " + quote(out.path()) + " 'بِسْمِ'").second,
            run("hb-shape --no-glyph-names " + quote(source) + " 'بِسْمِ'").second);
}

// Colour layers that are glyphs of the font too: LiberationSans with COLR
// layers made of the accents its composites use. Every road keeps those
// accents, and every road draws each glyph with the same plain outline (a
// base glyph's own, not the union of its layers).
TEST(Convert, ColourLayersUsedAsComponentsStayAndPlainOutlinesAgree) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "colour_check.py").string();
  TempFile source("LiberationSans-COLR.ttf");
  auto [addStatus, addText] = run("/usr/bin/python3 " + quote(check) + " add-layers " + quote(fonts::kLiberationSans) +
                                  " " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(addStatus, 0) << addText;
  for (const char* name : {"colour.ttf", "colour.otf", "colour.woff", "colour.eot"}) {
    SCOPED_TRACE(name);
    TempFile out(name);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    if (std::string(name).ends_with(".eot")) continue;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [boxStatus, boxText] = run("/usr/bin/python3 " + quote(check) + " bounds " + quote(fonts::kLiberationSans) +
                                    " " + quote(out.path()) + " 'AB\xC5\x90\xC4\x82' 2>&1");
    EXPECT_EQ(boxStatus, 0) << boxText;
  }
}

}}  // namespace KESTREL_UNITY_ID
