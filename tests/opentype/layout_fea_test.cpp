// Real fonts' layout written as one feature file (kestrel-dev layout-fea)
// and compiled back both by fontTools feaLib and by our compiler into the
// font without its layout: both pass ots-sanitize and shape like the
// source (fea_dump_check.py in tests/layout). By default each font is a
// sample that shapes the texts as the font does (sfnt_fixture::layoutSample);
// KESTREL_LONG_TESTS=1 takes the fonts whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck =
    (std::filesystem::path(__FILE__).parent_path() / ".." / "layout" / "fea_dump_check.py").string();
const std::string kCompare =
    (std::filesystem::path(__FILE__).parent_path() / ".." / "layout" / "fea_compare.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

void checkBothWays(const char* font) {
  const char* const texts[] = {
      "\u00e9 \u00f1 \u01d8 \u1e17",                  // precomposed
      "e\u0301 n\u0303 u\u0308\u030c a\u0323\u0302",  // stacked combining marks
      "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0939\u093f\u0928\u094d\u0926\u0940",  // Devanagari
      "\u0645\u0631\u062d\u0628\u0627 \u0628\u0633\u0645 \u0627\u0644\u0644\u0647",                // Arabic
  };
  std::string args;
  for (const char* text : texts) args += std::string(" --text ") + quote(text);
  const std::string sample = sfnt_fixture::layoutSample(font, texts);
  ASSERT_FALSE(sample.empty());
  TempFile work("work");
  std::filesystem::create_directories(work.path());
  auto [status, text] =
      run("/usr/bin/python3 " + quote(kCheck) + " " + quote(kDev) + " " + quote(sample) + " " + quote(work.path()) + args +
          " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

TEST(LayoutFea, DejaVuSansBothWays) {
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  checkBothWays(fonts::kDejaVuSans);  // mark, mkmk, mark to ligature, contexts
}

TEST(LayoutFea, AmiriBothWays) {
  KESTREL_REQUIRE_FONT(fonts::kAmiri);
  checkBothWays(fonts::kAmiri);  // cursive, chained contexts, multiple substitutions
}

TEST(LayoutFea, NotoSansDevanagariBothWays) {
  KESTREL_REQUIRE_FONT(fonts::kNotoSansDevanagari);
  checkBothWays(fonts::kNotoSansDevanagari);
}

// PostScript fonts, one per test so that the runner takes them side by side.
TEST(LayoutFea, LinLibertineBothWays) {
  KESTREL_REQUIRE_FONT(fonts::kLinLibertine);
  checkBothWays(fonts::kLinLibertine);
}

TEST(LayoutFea, TexGyrePagellaBothWays) {
  KESTREL_REQUIRE_FONT(fonts::kTexGyrePagella);
  checkBothWays(fonts::kTexGyrePagella);
}

// The font's layout written as one feature file and compiled by feaLib
// applies as the font's own tables do (fea_compare.py: per lookup, the
// first subtable that applies wins).
void expectFeaLibAppliesTheDump(const std::string& font) {
  TempFile work("work");
  const std::filesystem::path dir = work.path();
  std::filesystem::create_directories(dir);
  auto [status, text] =
      run(kDev + " layout-fea " + quote(font) + " --out " + quote((dir / "dump.fea").string()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(
      "/usr/bin/python3 -c \"import sys, os\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "open(os.path.join(sys.argv[2], 'glyphs.txt'), 'w').write(chr(10).join(f.getGlyphOrder()))\n"
      "for tag in ('GSUB', 'GPOS', 'GDEF'):\n  if tag in f: open(os.path.join(sys.argv[2], tag + '.bin'), 'wb')"
      ".write(f[tag].compile(f))\" " + quote(font) + " " + quote(dir.string()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote((dir / "glyphs.txt").string()) +
                               " " + quote((dir / "dump.fea").string()) + " " + quote(dir.string()) + " 2>&1");
  EXPECT_EQ(status, 0) << text.substr(0, 4000);
}

// feaLib puts a lookup's glyph pairs before its class pairs whatever the
// subtable breaks say, and a break before the first class pair splits that
// pair off into a subtable of its own. The dump's pairs apply the same
// under feaLib: a class subtable after glyph pairs keeps all pairs of its
// first glyph (space + A, space + T), and glyph pairs after a class
// subtable covering their first glyph stay hidden (c + T).
TEST(LayoutFea, PairSubtablesApplyTheSameUnderFeaLib) {
  TempFile source("pairs.ttf");
  const std::string make = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.otlLib import builder
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot

names = [".notdef", "space", "A", "T", "V", "a", "b", "c"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x54: "T", 0x56: "V", 0x61: "a", 0x62: "b", 0x63: "c"})
fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "PairOrder", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
glyph_map = {n: i for i, n in enumerate(names)}
x = lambda v: builder.buildValue({"XAdvance": v})
def glyph_pairs(pairs):
    return builder.buildPairPosGlyphsSubtable({k: (x(v), None) for k, v in pairs.items()}, glyph_map)
def class_pairs(pairs):
    return builder.buildPairPosClassesSubtable({k: (x(v), None) for k, v in pairs.items()}, glyph_map)
subtables = [
    glyph_pairs({("a", "b"): -10}),
    class_pairs({(("space",), ("A",)): -56, (("space",), ("T",)): -58}),
    class_pairs({(("c",), ("A",)): -20}),
    glyph_pairs({("c", "T"): -30, ("a", "T"): -5}),
]
lookup = builder.buildLookup(subtables)
gpos = newTable("GPOS")
gpos.table = ot.GPOS()
gpos.table.Version = 0x00010000
gpos.table.LookupList = ot.LookupList()
gpos.table.LookupList.Lookup = [lookup]
gpos.table.FeatureList = ot.FeatureList()
record = ot.FeatureRecord()
record.FeatureTag = "kern"
record.Feature = ot.Feature()
record.Feature.LookupListIndex = [0]
gpos.table.FeatureList.FeatureRecord = [record]
gpos.table.ScriptList = ot.ScriptList()
script = ot.ScriptRecord()
script.ScriptTag = "DFLT"
script.Script = ot.Script()
script.Script.DefaultLangSys = ot.LangSys()
script.Script.DefaultLangSys.ReqFeatureIndex = 0xFFFF
script.Script.DefaultLangSys.FeatureIndex = [0]
script.Script.LangSysRecord = []
gpos.table.ScriptList.ScriptRecord = [script]
fb.font["GPOS"] = gpos
fb.save(sys.argv[1])
)PY";
  auto [status, text] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(status, 0) << text;
  expectFeaLibAppliesTheDump(source.path());
}

// Lato Bold Italic's kerning lookups start with glyph pairs and go on with
// class pairs (space + capitals among them): all 380 000 of its pair values
// apply the same. A minute of comparing in Python: run in the release build.
TEST(LayoutFea, LatoBoldItalicPairsApplyTheSameUnderFeaLib) {
#if KESTREL_ASAN
  GTEST_SKIP() << "a minute of comparing: run in the release build";
#endif
  const char* const lato = "/usr/share/fonts/truetype/lato/Lato-BoldItalic.ttf";
  KESTREL_REQUIRE_FONT(lato);
  // Through a .ttf of ours: Lato's 'post' has no glyph names, and the dump
  // names glyphs as the converted font does.
  TempFile named("lato.ttf");
  auto [status, text] = run(kDev + " convert " + quote(lato) + " " + quote(named.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  expectFeaLibAppliesTheDump(named.path());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
