// End-to-end Type 1 output through kestrel-dev convert, checked with t1utils'
// t1disasm, fontTools (t1Lib, afmLib: type1_check.py beside this file) and
// FreeType with the metrics file attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "postscript/t1program_fixture.h"
#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck = (std::filesystem::path(__FILE__).parent_path() / "type1_check.py").string();
const std::string kCmapCheck = (std::filesystem::path(__FILE__).parent_path() / "t1_cmap_check.py").string();
const std::string kKernCheck = (std::filesystem::path(__FILE__).parent_path() / "kern_gpos_check.py").string();
const std::string kNimbus = testsupport::fonts::kNimbusSans;

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(Type1Convert, NimbusSansToPfbAndPfa) {
  // The check reads the expected pairs from a 'kern' table, so the fixture
  // is the source with its GPOS glyph pairs copied into one.
  TempFile source("NimbusSans-Kern.otf");
  const std::filesystem::path dir = std::filesystem::path(source.path()).parent_path();
  auto [kernStatus, pairCount] =
      run("/usr/bin/python3 " + quote(kCheck) + " add-kern " + quote(kNimbus) + " " + quote(source.path()));
  ASSERT_EQ(kernStatus, 0) << pairCount;
  EXPECT_GT(std::stoi(pairCount), 1000);

  for (const char* ext : {".pfb", ".pfa"}) {
    SCOPED_TRACE(ext);
    const std::string out = (dir / (std::string("nimbus") + ext)).string();
    auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    // A clean conversion names only what a Type 1 font has no place for.
    EXPECT_EQ(log,
              "Type 1 output: left out, as a Type 1 font has no place for them: name ID(s) 3; the vendor code "
              "\"UKWN\"; the PANOSE classification; the creation date; the line gap of 200 units\n");

    auto [disasmStatus, program] = run("t1disasm " + quote(out) + " 2>&1");
    EXPECT_EQ(disasmStatus, 0) << program.substr(0, 2000);
    EXPECT_NE(program.find("/FontName /NimbusSans-Regular def"), std::string::npos);
    EXPECT_NE(program.find("/CharStrings 855 dict dup begin"), std::string::npos);
    EXPECT_NE(program.find("/.notdef {"), std::string::npos);
    EXPECT_LT(program.find("/.notdef {"), program.find("/space {"));

    auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(kCheck) + " check " + quote(source.path()) + " " +
                                        quote(out) + " 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;

    const std::string metrics = (dir / (std::string("nimbus") + (ext == std::string(".pfb") ? ".pfm" : ".afm"))).string();
    auto [ftStatus, ftText] = run(kDev + " ft-check --attach " + quote(metrics) + " " + quote(out) + " 2>&1");
    EXPECT_EQ(ftStatus, 0) << ftText.substr(0, 2000);
    EXPECT_NE(ftText.find("kerning yes\nformat Type 1\nglyphs 855\n"), std::string::npos) << ftText.substr(0, 300);
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"NimbusSans-Kern.otf", "nimbus.afm", "nimbus.inf", "nimbus.pfa",
                                                 "nimbus.pfb", "nimbus.pfm"}));
}

// A font with an encoding of its own keeps it: the program and the AFM
// carry the symbol font's codes, not StandardEncoding's.
TEST(Type1Convert, CustomEncodingIsKept) {
  const std::string source = std::string(testsupport::fonts::kUrwType1Folder) + "/StandardSymbolsPS.t1";
  TempFile out("symbols.pfa");
  auto [status, log] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  const std::string program = testsupport::readFile(out.path());
  EXPECT_NE(program.find("/Encoding 256 array"), std::string::npos);
  EXPECT_NE(program.find("dup 97 /alpha put"), std::string::npos);
  const std::string afm =
      testsupport::readFile((std::filesystem::path(out.path()).parent_path() / "symbols.afm").string());
  EXPECT_NE(afm.find("EncodingScheme FontSpecific"), std::string::npos);
  EXPECT_NE(afm.find("C 97 ; WX 631 ; N alpha ;"), std::string::npos);
  EXPECT_EQ(afm.find("C -1 ; WX 631 ; N alpha ;"), std::string::npos);
}

// A pi font brings its own encoding: its glyphs ("a1" ... at codes the
// encoding gives them) keep their names and codes in the program and the
// AFM, instead of being named after the Latin characters at those codes.
TEST(Type1Convert, OwnEncodingKeepsTheSourceNames) {
  using namespace t1_fixture::ops;
  t1_fixture::Program pi;
  pi.fontDict = "/FontName /Test-Regular def\n/FontType 1 def\n/PaintType 0 def\n"
                "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
                "dup 32 /space put dup 33 /a1 put dup 65 /a2 put dup 200 /a3 put readonly def\n"
                "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n";
  for (const char* name : {".notdef", "space", "a1", "a2", "a3"})
    pi.glyphs.emplace_back(name, t1_fixture::charstring({0.0, 500.0, hsbw, 100.0, 0.0, rmoveto, 0.0, 700.0, rlineto,
                                                         300.0, 0.0, rlineto, 0.0, -700.0, rlineto, closepath, endchar}));
  TempFile fixture("Pi.pfb");
  fixture.write(pi.pfb());
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"fixture", fixture.path()},
      {"Dingbats", std::string(testsupport::fonts::kUrwType1Folder) + "/D050000L.t1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KESTREL_REQUIRE_FONT(c.source);
    for (const char* ext : {".pfb", ".pfa"}) {
      SCOPED_TRACE(ext);
      TempFile out(std::string("out") + ext);
      auto [status, log] = run(kDev + " convert " + quote(c.source) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << log;
      EXPECT_EQ(log.find("written"), std::string::npos) << log;
      auto [checkStatus, text] = run("/usr/bin/python3 " + quote(kCheck) + " encoding " + quote(c.source) + " " +
                                     quote(out.path()) + " 2>&1");
      EXPECT_EQ(checkStatus, 0) << text;
    }
  }
}

// The encoding follows what the source maps: Liberation's U+0020 glyph is
// "uni00A0" and still sits at code 32; a dingbat font (names "a1" ...) and
// a Tamil font, whose names stand for no character, get their glyphs named
// from their code points, and the Tamil font, which maps no Latin letters,
// a font-specific encoding holding all its mapped glyphs. fontTools reads the
// program back: every code point of the source whose glyph stands for it
// alone is reached by a glyph name, and the encoding holds what it says.
// Those of glyphs mapped from several that no name reaches any more are
// named in the log's line of lost code points.
TEST(Type1Convert, EncodingAndNamesFollowTheCharacterMap) {
  struct Case {
    const char* name;
    const char* font;
    const char* scheme;  // the AFM's
    const char* at32;
    const char* expected;  // unreached code points, encoded codes
    const char* lost;      // the list of the lost code points' line; empty: no line
  } cases[] = {
      {"Liberation", testsupport::fonts::kLiberationSans, "FontSpecific", "uni00A0", "0",
       "U+0020 (uni00A0, encoded at 32), U+002D (uni00AD, encoded at 45), U+003B (uni037E, encoded at 59), U+2044 "
       "(uni2215, encoded at 164), U+F001 (uniFB01), U+F002 (uniFB02)"},
      // Its "a1" ... sit at ASCII code points: named after them, they fit
      // StandardEncoding.
      {"Dingbats", "/usr/share/fonts/opentype/urw-base35/D050000L.otf", "AdobeStandardEncoding", "space", "0",
       "U+00A0 (space)"},
      {"Tamil", testsupport::fonts::kNotoSansTamil, "FontSpecific", "space", "0 147", ""},
      {"Nimbus", testsupport::fonts::kNimbusSans, "AdobeStandardEncoding", "space", "0", ""},
  };
  const std::string kLostLead = "Type 1 output: ";
  const std::string kLostText =
      " code point(s) lost, as a glyph is reached only through the character its name stands for (an encoded one "
      "is still typed by its code): ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KESTREL_REQUIRE_FONT(c.font);
    TempFile out(std::string(c.name) + ".pfb");
    auto [status, log] = run(kDev + " convert " + quote(c.font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    auto [checkStatus, checkText] = run(
        "/usr/bin/python3 -c \"import sys, collections\n"
        "from fontTools import agl, t1Lib\n"
        "from fontTools.ttLib import TTFont\n"
        "cmap = TTFont(sys.argv[1]).getBestCmap()\n"
        "uses = collections.Counter(cmap.values())\n"
        "t = t1Lib.T1Font(sys.argv[2]); t.parse()\n"
        "reach = {agl.toUnicode(n) for n in t.font['CharStrings'].keys()}\n"
        "enc = t.font['Encoding']\n"
        "missing = [c for c, g in cmap.items() if c > 32 and uses[g] == 1 and chr(c) not in reach]\n"
        "lost = [c for c, g in sorted(cmap.items()) if c >= 32 and uses[g] > 1 and chr(c) not in reach]\n"
        "print(enc[32])\n"
        "print(len(missing), *([sum(n != '.notdef' for n in enc)] if sys.argv[3] == 'count' else []))\n"
        "print(*['U+%04X' % c for c in lost])\" " +
        quote(c.font) + " " + quote(out.path()) + " " + (std::string(c.expected).size() > 1 ? "count" : "no") +
        " 2>&1");
    ASSERT_EQ(checkStatus, 0) << checkText;
    const std::size_t lostAt = checkText.find('\n', checkText.find('\n') + 1) + 1;
    EXPECT_EQ(checkText.substr(0, lostAt), std::string(c.at32) + "\n" + c.expected + "\n");
    std::string lostLine;
    if (const std::size_t at = log.find(kLostText); at != std::string::npos) {
      const std::size_t start = log.rfind(kLostLead, at);
      lostLine = log.substr(start, log.find('\n', at) - start);
    }
    if (*c.lost) {
      const std::size_t count = std::count(c.lost, c.lost + std::strlen(c.lost), '+');
      EXPECT_EQ(lostLine, kLostLead + std::to_string(count) + kLostText + c.lost) << log;
    } else {
      EXPECT_EQ(lostLine, "") << log;
    }
    // Each one fontTools finds no name for is in the line (U+00B7, which
    // Liberation's "middot" stands for, is there as drawn by another glyph).
    std::istringstream unreached(checkText.substr(lostAt));
    for (std::string code; unreached >> code;) EXPECT_NE(lostLine.find(code + " ("), std::string::npos) << code;
    const std::string afm = testsupport::readFile(
        (std::filesystem::path(out.path()).parent_path() / (std::string(c.name) + ".afm")).string());
    EXPECT_NE(afm.find(std::string("EncodingScheme ") + c.scheme), std::string::npos);
    EXPECT_NE(afm.find(std::string("C 32 ; WX ")), std::string::npos);
  }
}

// A font that maps a character to a glyph of another name while the glyph
// of that character's name is unmapped (a single-storey "g.SngBowl" on
// U+0067 beside an unmapped double-storey "g"; "uni0665" beside the empty
// glyph the font maps U+0665 to; farsiweb Nazli's "uni06F4", mapped from
// U+0664 as well, beside an unmapped "afii57396"): FreeType's character
// map of the .pfb and the AFM's standard code reach the glyph the source
// maps, told apart here by its advance.
// Each code point of an sfnt source: the advance of the glyph it maps (in
// the units of the .pfb), then that of the glyph FreeType's Unicode map of
// the .pfb gives, a line each.
std::string advancesByCodePoint(const std::string& source, const std::string& pfb) {
  auto [status, text] = run(
      "/usr/bin/python3 -c \"import sys, freetype\n"
      "from fontTools.ttLib import TTFont\n"
      "src = TTFont(sys.argv[1])\n"
      "face = freetype.Face(sys.argv[2])\n"
      "face.select_charmap(freetype.FT_ENCODING_UNICODE)\n"
      "scale = face.units_per_EM / src['head'].unitsPerEm\n"
      "for code, name in sorted(src.getBestCmap().items()):\n"
      "    face.load_char(code, freetype.FT_LOAD_NO_SCALE)\n"
      "    print('U+%04X' % code, round(src['hmtx'][name][0] * scale), face.glyph.advance.x)\" " +
      quote(source) + " " + quote(pfb) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  return text;
}

TEST(Type1Convert, EveryCodePointReachesTheGlyphTheSourceMaps) {
  TempFile source("namesakes.ttf");
  auto [made, madeText] = run(
      "/usr/bin/python3 -c \"import sys\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "glyphs = [('.notdef', 500, None), ('g', 700, None), ('g.SngBowl', 550, 0x67), ('a', 500, 0x61),\n"
      "          ('uni0665', 300, None), ('five.empty', 250, 0x665), ('A', 600, 0x41),\n"
      "          ('afii57396', 350, None), ('uni06F4', 400, 0x6F4)]\n"
      "b = FontBuilder(1000, isTTF=True)\n"
      "b.setupGlyphOrder([n for n, w, c in glyphs])\n"
      "b.setupCharacterMap({**{c: n for n, w, c in glyphs if c}, 0x664: 'uni06F4'})\n"
      "drawn = {}\n"
      "for n, w, c in glyphs:\n"
      "    pen = TTGlyphPen(None)\n"
      "    if n != 'five.empty':\n"
      "        pen.moveTo((50, 0)); pen.lineTo((50, 600)); pen.lineTo((w - 50, 600)); pen.lineTo((w - 50, 0))\n"
      "        pen.closePath()\n"
      "    drawn[n] = pen.glyph()\n"
      "b.setupGlyf(drawn)\n"
      "b.setupHorizontalMetrics({n: (w, 50) for n, w, c in glyphs})\n"
      "b.setupHorizontalHeader(ascent=800, descent=-200)\n"
      "b.setupNameTable({'familyName': 'Namesakes', 'styleName': 'Regular'})\n"
      "b.setupOS2()\n"
      "b.setupPost()\n"
      "b.save(sys.argv[1])\" " +
      quote(source.path()) + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  TempFile out("namesakes.pfb");
  auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Type 1 output: 2 glyph(s) the font maps a character to written under that character's name, "
                     "which an unmapped glyph had: \"g.SngBowl\" as g (\"g\" as g.1), \"five.empty\" as uni0665 "
                     "(\"uni0665\" as uni0665.1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Type 1 output: 1 glyph(s) the font maps several characters to written a second time under the "
                     "name of one of them, which an unmapped glyph had: \"uni06F4\" also as afii57396 (\"afii57396\" "
                     "as afii57396.1)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("code point(s) lost"), std::string::npos) << log;
  EXPECT_EQ(advancesByCodePoint(source.path(), out.path()),
            "U+0041 600 600\nU+0061 500 500\nU+0067 550 550\nU+0664 400 400\nU+0665 250 250\nU+06F4 400 400\n");
  const std::string afm = testsupport::readFile(std::filesystem::path(out.path()).replace_extension(".afm").string());
  EXPECT_NE(afm.find("C 103 ; WX 550 ; N g ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("C -1 ; WX 700 ; N g.1 ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("C -1 ; WX 400 ; N afii57396 ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("C -1 ; WX 350 ; N afii57396.1 ;"), std::string::npos) << afm;
}

// Real fonts that map a code point to a variant beside an unmapped glyph of
// the standard name: Andika's single-storey a and g (35 code points with
// their accented forms), Gentium's U+01B3 with its right hook. Gentium
// also maps private-use code points to glyphs named for other characters
// (uni02CB): a Type 1 glyph has one name, so those stay apart, as the log
// says.
TEST(Type1Convert, RealFontsReachTheirVariantsFromEveryCodePoint) {
  const struct {
    const char* source;
    const char* swapped;
    const char* apart;
  } cases[] = {
      {"/usr/share/fonts/truetype/andikanewbasic/AndikaNewBasic-R.ttf", "\"g.SngBowl\" as g (\"g\" as g.1)", ""},
      {"/usr/share/fonts/truetype/gentium-basic/GenBasR.ttf", "\"uni01B3.RtHook\" as uni01B3",
       " U+F195 U+F197 U+F1C8 U+F1E9 U+F1EA U+F20E U+F20F U+F211 U+F212 U+F218 U+F219 U+F21D U+F21E U+F21F U+F242"
       " U+F26A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    KESTREL_REQUIRE_FONT(c.source);
    TempFile out("variants.pfb");
    auto [status, log] = run(kDev + " convert " + quote(c.source) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find(c.swapped), std::string::npos) << log;
    if (*c.apart) {
      EXPECT_NE(log.find("16 code point(s) lost"), std::string::npos) << log;
    }
    // A glyph's advance may round apart by a unit in the .pfb's em.
    std::istringstream lines(advancesByCodePoint(c.source, out.path()));
    std::string code, apart;
    long want = 0, got = 0;
    int codes = 0;
    while (lines >> code >> want >> got) {
      ++codes;
      if (std::labs(want - got) > 1) apart += " " + code;
    }
    EXPECT_GT(codes, 0);
    EXPECT_EQ(apart, c.apart);
  }
}

// A 2048-unit TrueType font through Type 1 and back. Its program's
// FontMatrix is 1/2048 and FontInfo holds the underline in those units: it
// comes back as it went, not scaled again (Vera's -213/143 came back as
// -437/292). What Type 1 has no place for is named in one line; the
// licence words go into the Notice; and the font that comes back does not
// ask for its typographic line metrics where the source did not.
TEST(Type1Convert, RoundTripKeepsWhatType1HoldsAndNamesWhatItLeavesOut) {
  TempFile source("roundtrip.ttf");
  auto [made, madeText] = run(
      "/usr/bin/python3 -c \"import sys\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "from fontTools.ttLib.tables.O_S_2f_2 import Panose\n"
      "b = FontBuilder(2048, isTTF=True)\n"
      "b.setupGlyphOrder(['.notdef', 'A'])\n"
      "b.setupCharacterMap({0x41: 'A'})\n"
      "pen = TTGlyphPen(None)\n"
      "pen.moveTo((100, 0)); pen.lineTo((100, 1400)); pen.lineTo((1100, 1400)); pen.lineTo((1100, 0)); pen.closePath()\n"
      "b.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': pen.glyph()})\n"
      "b.setupHorizontalMetrics({'.notdef': (1024, 0), 'A': (1200, 100)})\n"
      "b.setupHorizontalHeader(ascent=1556, descent=-492, lineGap=100)\n"
      "b.setupNameTable({'familyName': 'Round Trip', 'styleName': 'Regular', 'designer': 'A Designer',\n"
      "                  'copyright': 'Copyright 2026 A Foundry', 'trademark': 'Round Trip is a trademark.',\n"
      "                  'licenseDescription': 'Licensed under the Open Font License.',\n"
      "                  'licenseInfoURL': 'https://openfontlicense.org'})\n"
      "panose = Panose()\n"
      "for field in ('bFamilyType', 'bSerifStyle', 'bWeight', 'bProportion', 'bContrast', 'bStrokeVariation',\n"
      "              'bArmStyle', 'bLetterForm', 'bMidline', 'bXHeight'):\n"
      "    setattr(panose, field, 2)\n"
      "b.setupOS2(sTypoAscender=1556, sTypoDescender=-492, sTypoLineGap=100, usWinAscent=1900, usWinDescent=500,\n"
      "           achVendID='TEST', fsSelection=0x40, panose=panose)\n"
      "b.setupPost(underlinePosition=-213, underlineThickness=143)\n"
      "b.save(sys.argv[1])\" " +
      quote(source.path()) + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  for (const char* ext : {".pfb", ".pfa"}) {
    SCOPED_TRACE(ext);
    TempFile program(std::string("roundtrip") + ext);
    auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(program.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Type 1 output: left out, as a Type 1 font has no place for them: name ID(s) 9; the vendor "
                       "code \"TEST\"; the PANOSE classification; the creation date; the line gap of 100 units\n"),
              std::string::npos)
        << log;
    EXPECT_NE(testsupport::readFile(program.path())
                  .find("/Notice (Round Trip is a trademark. Licensed under the Open Font License. "
                        "https://openfontlicense.org) readonly def"),
              std::string::npos);

    TempFile back("back.ttf");
    auto [backStatus, backLog] = run(kDev + " convert " + quote(program.path()) + " " + quote(back.path()) + " 2>&1");
    ASSERT_EQ(backStatus, 0) << backLog;
    auto [checkStatus, checkText] = run(
        "/usr/bin/python3 -c \"import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "print(f['head'].unitsPerEm, f['post'].underlinePosition, f['post'].underlineThickness,\n"
        "      f['OS/2'].fsSelection >> 7 & 1, f['name'].getDebugName(7))\" " +
        quote(back.path()) + " 2>&1");
    EXPECT_EQ(checkText,
              "2048 -213 143 0 Round Trip is a trademark. Licensed under the Open Font License. "
              "https://openfontlicense.org\n");
  }
}

TEST(Type1Convert, FailureLeavesNoFiles) {
  TempFile out("missing-folder/x.pfb");
  auto [status, log] = run(kDev + " convert " + quote(kNimbus) + " " + quote(out.path()) + " 2>&1");
  EXPECT_NE(status, 0);
  EXPECT_NE(log.find("cannot create the file"), std::string::npos) << log;
  const std::filesystem::path dir = std::filesystem::path(out.path()).parent_path().parent_path();
  EXPECT_EQ(filesIn(dir), std::set<std::string>{});
}

// Type 1 programs keep .notdef anywhere (URW's begin with "A" or "space");
// glyph 0 of an sfnt is what missing characters show. Glyphs named
// "uniXXXX" or "uXXXXX" (Ellinia's Hebrew points, URW's T comma below)
// reach their characters; the URW cmaps equal those of their OpenType
// builds (Dingbats', mapped by the codes of its own encoding, but for the
// no-break space its build adds beside the space). One source per test, so
// that the runner takes them side by side.
struct CmapCase {
  const char* name;
  const char* source;
  const char* extensions[2];  // empty: none
  const char* shipped;        // empty: every named character is mapped
  const char* expected;
};

class Type1ToSfnt : public testing::TestWithParam<CmapCase> {};

TEST_P(Type1ToSfnt, StartsWithNotdefAndMapsEveryNamedCharacter) {
  const CmapCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.source);
  TempFile dir("t1cmap");
  const std::filesystem::path folder = std::filesystem::path(dir.path()).parent_path();
  for (const char* ext : c.extensions) {
    if (!ext) continue;
    SCOPED_TRACE(ext);
    const std::string out = (folder / (std::filesystem::path(c.source).stem().string() + ext)).string();
    auto [status, log] = run(kDev + " convert " + quote(c.source) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    auto [checkStatus, text] = run("/usr/bin/python3 " + quote(kCmapCheck) + " " + quote(out) +
                                   (*c.shipped ? " " + quote(c.shipped) : std::string()) + " 2>&1");
    ASSERT_EQ(checkStatus, 0) << text;
    EXPECT_EQ(text, std::string(".notdef\n") + c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, Type1ToSfnt,
    testing::Values(CmapCase{"NimbusSans", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", {".ttf", ".woff"},
                             "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "equal\n"},
                    CmapCase{"NimbusRomanItalic", "/usr/share/fonts/type1/urw-base35/NimbusRoman-Italic.t1",
                             {".otf", nullptr}, "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
                             "equal\n"},
                    CmapCase{"Dingbats", "/usr/share/fonts/type1/urw-base35/D050000L.t1", {".ttf", nullptr},
                             "/usr/share/fonts/opentype/urw-base35/D050000L.otf", "differ U+00A0:None/space\n"},
                    CmapCase{"ElliniaLight", "/usr/share/fonts/X11/Type1/ElliniaCLM-Light.pfa", {".ttf", ".otf"}, "",
                             "mapped\n"}),
    [](const testing::TestParamInfo<CmapCase>& info) { return std::string(info.param.name); });

// A 'post' table's standard index 218 means "macron" and 257 "dcroat", and
// a name the font stores is the glyph's name whatever the name list calls
// its code point: none is renamed on the way out, unless in a Type 1 font it
// would stand for another character than the glyph's. One conversion per
// test, so that the runner takes them side by side.
struct NamesCase {
  const char* name;
  const char* source;
  const char* ext;
  std::vector<std::string> kept, absent;
};

class StoredGlyphNames : public testing::TestWithParam<NamesCase> {};

TEST_P(StoredGlyphNames, Stay) {
  const NamesCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.source);
  TempFile dir("t1names");
  const std::filesystem::path folder = std::filesystem::path(dir.path()).parent_path();
  const std::string out = (folder / (std::string("names") + c.ext)).string();
  auto [status, log] = run(kDev + " convert " + quote(c.source) + " " + quote(out) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  const std::string list = std::string(c.ext) == ".pfb"
      ? "from fontTools.t1Lib import T1Font; names = T1Font(sys.argv[1]).getGlyphSet().keys()"
      : "from fontTools.ttLib import TTFont; names = TTFont(sys.argv[1]).getGlyphOrder()";
  auto [listStatus, text] =
      run("/usr/bin/python3 -c \"import sys; " + list + "; print(' ' + ' '.join(names) + ' ')\" " + quote(out));
  ASSERT_EQ(listStatus, 0) << text;
  for (const std::string& name : c.kept) EXPECT_NE(text.find(" " + name + " "), std::string::npos) << name;
  for (const std::string& name : c.absent) EXPECT_EQ(text.find(" " + name + " "), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, StoredGlyphNames,
    testing::Values(
        NamesCase{"KarlaItalicPfb", testsupport::fonts::kKarlaVariableItalic, ".pfb", {"dcroat", "macron"},
                  {"dslash", "overscore"}},
        // In a Type 1 font a name is the glyph's only way to a character:
        // Noto names U+02C9 "macron", which stands for U+00AF, so there it
        // is written as uni02C9 and U+00AF reaches "overscore".
        NamesCase{"NotoSerifPfb", "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", ".pfb",
                  {"overscore", "uni02C9"}, {"overscore001", "macron"}},
        NamesCase{"NotoSerifTtf", "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", ".ttf",
                  {"overscore", "macron", "NULL", "CR"}, {"overscore001", ".null"}},
        NamesCase{"LatinModernTtf", "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb", ".ttf", {"nbspace"},
                  {"nonbreakingspace"}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.name); });

TEST(Type1Convert, PairsBeyondTheKernTableGoToGpos) {
  // TeX Gyre Termes' metrics hold 11571 pairs; a 'kern' table holds 10920.
  const std::string pfb = testsupport::fonts::kTexGyreTermesPfb, afm = testsupport::fonts::kTexGyreTermesAfm;
  KESTREL_REQUIRE_FONT(pfb);
  KESTREL_REQUIRE_FONT(afm);
  TempFile dir("t1kern");
  const std::filesystem::path folder = std::filesystem::path(dir.path()).parent_path();
  std::filesystem::copy_file(pfb, folder / "qtmr.pfb", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(afm, folder / "qtmr.afm", std::filesystem::copy_options::overwrite_existing);
  const std::string out = (folder / "qtmr.ttf").string();
  auto [status, log] = run(kDev + " convert " + quote((folder / "qtmr.pfb").string()) + " " + quote(out) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("kern: 11571 kerning pairs exceed the 10920 a 'kern' table holds; the table keeps the 10920 "
                     "that matter most and GPOS carries them all\n"),
            std::string::npos)
      << log;
  auto [checkStatus, text] = run("/usr/bin/python3 " + quote(kKernCheck) + " " + quote(out) + " " + quote(afm) + " 2>&1");
  EXPECT_EQ(text, "kern 10920\ngpos equal\n");
  sfnt_fixture::expectFontLoads(out, "", "AVATAR Wolf");
}

TEST(Type1Convert, EveryUrwTexGyreAndCulmusFontMapsItsCharacters) {
#if KESTREL_ASAN
  // About 80 fonts, each written twice: a few minutes under the
  // sanitizers. The sample above takes the same roads there.
  GTEST_SKIP() << "whole Type 1 corpus: run in the release build";
#endif
  // The URW fonts come with their OpenType builds, whose maps ours equal
  // (Symbol's build maps the codes of its encoding where ours maps the
  // characters its glyph names stand for; Dingbats' build adds U+00A0).
  // TeX Gyre's builds name many glyphs otherwise than its Type 1 fonts,
  // and culmus ships none for most: every named character is mapped.
  namespace fs = std::filesystem;
  std::vector<fs::path> sources;
  for (const char* folder : {"/usr/share/fonts/type1/urw-base35", "/usr/share/texmf/fonts/type1/public/tex-gyre",
                             "/usr/share/fonts/X11/Type1"}) {
    KESTREL_REQUIRE_FONT(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
      const fs::path& path = entry.path();
      const std::string name = path.filename().string();
      const bool culmus = name.find("CLM") != std::string::npos || name.find("YG-") != std::string::npos;
      if ((path.extension() == ".t1" || path.extension() == ".pfb") && std::string(folder).find("X11") == std::string::npos)
        sources.push_back(path);
      else if (path.extension() == ".pfa" && culmus)
        sources.push_back(path);
    }
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_GT(sources.size(), 70u);
  TempFile dir("t1corpus");
  const fs::path folder = fs::path(dir.path()).parent_path();
  for (const fs::path& source : sources) {
    const std::string stem = source.stem().string();
    const fs::path shipped = fs::path("/usr/share/fonts/opentype/urw-base35") / (stem + ".otf");
    const bool compare = source.extension() == ".t1" && stem != "StandardSymbolsPS" && fs::exists(shipped);
    for (const char* ext : {".ttf", ".otf"}) {
      SCOPED_TRACE(source.string() + " " + ext);
      const std::string out = (folder / (stem + ext)).string();
      auto [status, log] = run(kDev + " convert " + quote(source.string()) + " " + quote(out) + " 2>&1");
      ASSERT_EQ(status, 0) << log;
      auto [checkStatus, text] = run("/usr/bin/python3 " + quote(kCmapCheck) + " " + quote(out) +
                                     (compare ? " " + quote(shipped.string()) : "") + " 2>&1");
      const char* expected = !compare ? "mapped\n" : stem == "D050000L" ? "differ U+00A0:None/space\n" : "equal\n";
      EXPECT_EQ(text, std::string(".notdef\n") + expected);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
