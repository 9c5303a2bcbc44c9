// UFOs no one here wrote, and UFOs written by ufo-extractor and ufoLib2 from
// Debian fonts, read as independent readers and compilers read them
// (ufo_check.py: ufoLib2 and the source font; fontmake and hb-shape).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <list>
#include <sstream>
#include <vector>

#include "io/parser.h"
#include "iotest.h"
#include "layout/kerningmap.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/layer.h"
#include "model/style.h"
#include "sanitizers.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;
using iotest::ScratchFolder;

const std::string kHere = std::filesystem::path(__FILE__).parent_path().string();
const std::string kCheck = "/usr/bin/python3 " + kHere + "/ufo_check.py '" + KESTREL_DEV_PATH + "' ";
const std::string kMake = "/usr/bin/python3 " + kHere + "/make_ufo.py ";
const std::string kDefcon = "/usr/lib/python3/dist-packages/defcon/test/testdata/";

using testsupport::run;

// The first of `paths` that does not exist, else the python modules
// `modules` where one of them does not import; empty when all are there.
std::string missing(std::initializer_list<std::string> paths, const char* modules) {
  for (const std::string& path : paths)
    if (!std::filesystem::exists(path)) return path;
  if (run(std::string("/usr/bin/python3 -c 'import ") + modules + "' 2>&1").first != 0)
    return std::string("python3 with ") + modules;
  return {};
}

TEST(UfoFonts, DefconTestUfosReadAsUfoLib2ReadsThem) {
  KESTREL_REQUIRE_ORACLES(missing({kDefcon + "TestFont.ufo"}, "ufoLib2"));
  for (const char* ufo : {"TestFont.ufo", "TestOpenContour.ufo", "TestContourDirection.ufo"}) {
    SCOPED_TRACE(ufo);
    const auto [status, text] = run(kCheck + kDefcon + ufo + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
}

struct Source {
  const char* name;
  const char* path;
  int format;
  // Differences ufo_check.py accepts against the font read directly:
  // DejaVu Sans's sfnt read shifts four composites by their left side
  // bearing, which the UFO (as fontTools) does not; its format 2 UFO has no
  // name records, so its full and PostScript names and the style link name
  // are made, not read.
  int allow;
};

// Under the sanitizers the 6 253-glyph DejaVu Sans takes over a minute of
// the suite's time for each check; the release build runs it.
bool largeUnderSanitizers(const std::string& path) {
#if KESTREL_ASAN
  return path == fonts::kDejaVuSans;
#else
  (void)path;
  return false;
#endif
}

class UfoFromFont : public ::testing::TestWithParam<Source> {};

// Glyphs, advances, code points, outlines, components, kerning pairs,
// names and vertical metrics equal the source font read directly; format 3
// also equals ufoLib2's reading.
TEST_P(UfoFromFont, ReadsLikeTheSourceFont) {
  const Source& s = GetParam();
  if (largeUnderSanitizers(s.path)) GTEST_SKIP() << "large font: run in the release build";
  KESTREL_REQUIRE_ORACLES(missing({s.path}, "extractor, ufoLib2"));
  ScratchFolder folder;
  const std::string ufo = folder / (std::string(s.name) + ".ufo");
  auto [status, text] = run(kMake + s.path + " " + ufo + " --format " + std::to_string(s.format) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(kCheck + ufo + " --source " + s.path + " --allow " + std::to_string(s.allow) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  if (s.format == 3) {
    std::tie(status, text) = run(kCheck + ufo + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, UfoFromFont,
                         ::testing::Values(Source{"DejaVuSans3", fonts::kDejaVuSans, 3, 4},
                                           Source{"DejaVuSans2", fonts::kDejaVuSans, 2, 7},
                                           Source{"NimbusSans3", fonts::kNimbusSans, 3, 0},
                                           Source{"NimbusSans2", fonts::kNimbusSans, 2, 0},
                                           Source{"Cantarell3", fonts::kCantarell, 3, 0},
                                           Source{"Cantarell2", fonts::kCantarell, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A digest of what a read gives: names, metrics, every glyph's advance,
// codes and nodes, and the kerning pairs.
std::string digest(const std::string& path) {
  io::Parser loader(path);
  if (!loader.parse(nullptr) || loader.packages().size() != 1) return "not read";
  const ku::Font& font = *loader.packages()[0].font;
  const ku::Style& style = *loader.packages()[0].style;
  std::ostringstream out;
  out << style.names.fullName << ' ' << style.metrics.ascender << ' ' << style.metrics.capHeight << ' '
      << font.hinting.blueScale << '\n';
  for (const ku::Glyph* glyph : font.glyphs) {
    out << glyph->name << ' ' << glyph->advance.x;
    for (std::uint32_t code : glyph->unicodes) out << ' ' << code;
    if (const ku::KumoData* data = glyph->findKumoData())
      if (const ku::Layer* body = data->findLayer("Body"))
        for (const ku::Shape& shape : body->shapes)
          for (const ku::Contour& contour : shape.contours)
            for (const ku::Node& node : contour.nodes) out << ' ' << int(node.kind) << ':' << node.point.x << ',' << node.point.y;
    out << '\n';
  }
  std::list<ku::Pair> pairs;
  ot::kerningToPairs(font.features.kerning(), pairs);
  for (const ku::Pair& p : pairs) out << p.left << ' ' << p.right << ' ' << p.value << '\n';
  return out.str();
}

TEST(UfoFonts, ADecimalCommaLocaleReadsTheSame) {
  KESTREL_REQUIRE_ORACLES(missing({kDefcon + "TestFont.ufo", fonts::kDejaVuSans}, "extractor, ufoLib2"));
  ScratchFolder folder;
  std::vector<std::string> ufos = {kDefcon + "TestFont.ufo"};
  if (!largeUnderSanitizers(fonts::kDejaVuSans)) {
    ufos.push_back(folder / "DejaVuSans.ufo");
    const auto [status, text] = run(kMake + fonts::kDejaVuSans + " " + ufos.back() + " 2>&1");
    ASSERT_EQ(status, 0) << text;
  }
  for (const std::string& ufo : ufos) {
    SCOPED_TRACE(ufo);
    const std::string inC = digest(ufo);
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) KESTREL_MISSING("the de_DE.UTF-8 locale");
    const std::string inGerman = digest(ufo);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_GT(inC.size(), 100u);
    EXPECT_TRUE(inC == inGerman);
  }
}

// A glyph program written by ufoLib2 (as base64 data, with the font's zones
// and stems in lib.plist) is compiled into the glyph's instructions, on the
// points its names meant: the TrueType outline drops each closing point that
// repeats its contour's start, so the inner contour's points move down one.
TEST(UfoFonts, GlyphProgramsFromUfoLib2LibsAreCompiledOnTheirPoints) {
  KESTREL_REQUIRE_ORACLES(missing({}, "ufoLib2, fontTools"));
  ScratchFolder folder;
  const std::string ufo = folder / "Program.ufo";
  const std::string ttf = folder / "Program.ttf";
  const std::string dev = KESTREL_DEV_PATH;
  auto [status, text] = run("/usr/bin/python3 " + kHere + "/make_ufo_program.py " + ufo + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(dev + " tt-hints " + ufo + " --glyph o 2>&1");
  ASSERT_EQ(status, 0) << text;
  // bottom 0, left 2, top 4, right 6; innerBottom 8, innerRight 10,
  // innerTop 12, innerLeft 14.
  for (const char* command : {"doublev 8 0 0", "singlev 4 12 0 0", "singleh 2 14 0 0", "singleh 6 10 0 0",
                              "singleh 2 6 -2 -1", "alignh 2 0", "mdeltav 12 -1 12 14"})
    EXPECT_NE(text.find(std::string("  ") + command + "\n"), std::string::npos) << command << "\n" << text;
  const std::size_t at = text.find("instructions ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string instructions = text.substr(at + 13, text.find('\n', at) - at - 13);

  std::tie(status, text) = run(dev + " convert " + ufo + " " + ttf + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("ots-sanitize " + ttf + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  std::tie(status, text) = run(dev + " ft-check --pedantic " + ttf + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  // The written program holds the compiled one (after the writer's own
  // prologue), not the autohinter's.
  std::tie(status, text) = run(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; g = TTFont(sys.argv[1])['glyf']; "
      "code = lambda n: ' '.join('%02X' % b for b in g[n].program.getBytecode()); "
      "print(code('o')); print(code('o') != code('plain'))\" " + ttf + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find(instructions + "\nTrue\n"), std::string::npos) << text << "\n" << instructions;
}

// A UFO written by ufoLib2 without familyName (and with or without a
// styleName, without styleMapStyleName) still has name ID 2, taken from its
// style (Regular unless it is one of the linking styles), and a typographic
// subfamily only beside a typographic family.
TEST(UfoFonts, WithoutFamilyNameTheStyleGivesNameIdTwo) {
  KESTREL_REQUIRE_ORACLES(missing({}, "ufoLib2, fontTools"));
  const struct {
    const char* styleName;  // "" for none
    const char* names;      // IDs 1, 2, 16, 17; "-" for none
  } cases[] = {
      {"", "Plain|Regular|-|-"},
      {"Bold", "Plain|Bold|-|-"},
      {"Semibold", "Plain|Regular|Plain|Semibold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.styleName);
    ScratchFolder folder;
    const std::string ufo = folder / "Plain.ufo";
    auto [status, text] = run(
        "/usr/bin/python3 -c \"import sys, ufoLib2\n"
        "f = ufoLib2.Font()\n"
        "if sys.argv[2]: f.info.styleName = sys.argv[2]\n"
        "g = f.newGlyph('A'); g.unicodes = [0x41]; g.width = 500\n"
        "p = g.getPen(); p.moveTo((0, 0)); p.lineTo((250, 600)); p.lineTo((500, 0)); p.closePath()\n"
        "f.save(sys.argv[1])\" " + ufo + " '" + c.styleName + "' 2>&1");
    ASSERT_EQ(status, 0) << text;
    for (const char* name : {"out.ttf", "out.otf"}) {
      SCOPED_TRACE(name);
      const std::string out = folder / name;
      std::tie(status, text) = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo + " " + out + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      std::tie(status, text) =
          run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont\n"
              "n = TTFont(sys.argv[1])['name']\n"
              "print('|'.join(n.getDebugName(i) or '-' for i in (1, 2, 16, 17)))\" " + out + " 2>&1");
      EXPECT_EQ(text, std::string(c.names) + "\n");
    }
  }
}

// fontmake's font and ours shape the same under hb-shape (glyphs, clusters,
// advances and offsets).
void expectSameShaping(const std::string& ufo, const std::string& fontmakeArgs, const std::string& text,
                       const ScratchFolder& folder) {
  const std::string theirs = folder / "fontmake.out";
  const std::string ours = folder / "kestrel.otf";
  auto [status, log] = run("fontmake -u " + ufo + " " + fontmakeArgs + " --output-path " + theirs + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  std::tie(status, log) = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo + " " + ours + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  std::tie(status, log) = run("ots-sanitize " + ours + " 2>&1");
  EXPECT_EQ(status, 0) << log;
  const auto [s1, shapedTheirs] = run("hb-shape " + theirs + " '" + text + "' 2>&1");
  const auto [s2, shapedOurs] = run("hb-shape " + ours + " '" + text + "' 2>&1");
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(shapedOurs, shapedTheirs);
}

const char* kShapingText = "AVATAR Wolf fiancé Tokyo OVQW; P.T. LÀ";

TEST(UfoFonts, ShapesLikeFontmakesFontWithFeaturesGroupsAndIncludes) {
  KESTREL_REQUIRE_ORACLES(missing({fonts::kCantarell, "/usr/bin/fontmake"}, "extractor, ufoLib2"));
  ScratchFolder folder;
  const std::string ufo = folder / "Features.ufo";
  const auto [status, text] = run(kMake + fonts::kCantarell + " " + ufo + " --features 2>&1");
  ASSERT_EQ(status, 0) << text;
  expectSameShaping(ufo, "-o otf", kShapingText, folder);
  // The exception O V and the group pair Q V both apply.
  const auto [s, shaped] = run("hb-shape " + folder / "kestrel.otf" + " 'OVQVfi' 2>&1");
  EXPECT_NE(shaped.find("O=0+"), std::string::npos) << shaped;
  EXPECT_NE(shaped.find("|fi=4+"), std::string::npos) << shaped;
}

// A right-to-left font's kerning (NotoSansHebrew's 130 pairs, written by
// ufoLib2 in logical order) applies in every sfnt output as in the source:
// every pair of Hebrew letters shapes the same under hb-shape, and no
// 'kern' table, which applies pairs in visual order, is written for them.
TEST(UfoFonts, RightToLeftKerningShapesLikeTheSource) {
  const std::string source = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
  KESTREL_REQUIRE_ORACLES(missing({source}, "extractor, ufoLib2"));
  ScratchFolder folder;
  const std::string ufo = folder / "Hebrew.ufo";
  const auto [status, text] = run(kMake + source + " " + ufo + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::string pairs;
  for (char32_t a = 0x05D0; a <= 0x05EA; ++a)
    for (char32_t b = 0x05D0; b <= 0x05EA; ++b)
      for (char32_t c : {a, b, U' '}) {
        pairs += static_cast<char>(0xC0 | (c >> 6));
        pairs += static_cast<char>(0x80 | (c & 0x3F));
      }
  pairs.pop_back();
  pairs.pop_back();
  const std::string textFile = folder / "pairs.txt";
  ASSERT_TRUE(iotest::writeFile(textFile, pairs));
  const auto [s0, expected] = run("hb-shape --text-file=" + textFile + " " + source + " 2>&1");
  ASSERT_EQ(s0, 0) << expected;
  for (const char* ext : {".otf", ".ttf"}) {
    SCOPED_TRACE(ext);
    const std::string out = folder / (std::string("Hebrew") + ext);
    const auto [s1, log] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo + " " + out + " 2>&1");
    ASSERT_EQ(s1, 0) << log;
    const auto [s2, shaped] = run("hb-shape --text-file=" + textFile + " " + out + " 2>&1");
    EXPECT_EQ(shaped, expected);
    const auto [s3, kern] = run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                                "f = TTFont(sys.argv[1]); print(sum(len(t.kernTable) for t in f['kern'].kernTables) "
                                "if 'kern' in f else 'none')\" " + out + " 2>&1");
    EXPECT_EQ(kern, "none\n");
  }
}

struct PeerCase {
  const char* name;
  const char* path;
  const char* fontmakeArgs;
};

class UfoPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(UfoPeer, ShapesLikeFontmakesFont) {
  const PeerCase& c = GetParam();
  if (largeUnderSanitizers(c.path)) GTEST_SKIP() << "large font: run in the release build";
  KESTREL_REQUIRE_ORACLES(missing({c.path, "/usr/bin/fontmake"}, "extractor, ufoLib2"));
  ScratchFolder folder;
  const std::string ufo = folder / "Font.ufo";
  const auto [status, text] = run(kMake + c.path + " " + ufo + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  expectSameShaping(ufo, c.fontmakeArgs, kShapingText, folder);
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, UfoPeer,
                         ::testing::Values(PeerCase{"NimbusSans", fonts::kNimbusSans, "-o otf"},
                                           PeerCase{"Cantarell", fonts::kCantarell, "-o otf"},
                                           // Quadratic outlines with overlaps, which
                                           // fontmake cannot remove.
                                           PeerCase{"DejaVuSans", fonts::kDejaVuSans, "-o ttf --keep-overlaps"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID
