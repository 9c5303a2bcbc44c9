// GSUB and GDEF written from the layout model (convert --no-raw-layout) on
// real fonts: the output loads everywhere, HarfBuzz substitutes the same
// glyphs as in the source, and GDEF keeps every glyph class
// (layout_compare.py beside this file).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCompare = (std::filesystem::path(__FILE__).parent_path() / "layout_compare.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

// One font per case, so that the runner takes them side by side. The
// shaping checks take samples that shape their strings as the fonts do
// (sfnt_fixture::layoutSample; whole fonts under KESTREL_LONG_TESTS=1).
struct LayoutCase {
  const char* name;
  const char* font;
  const char* output;
};

std::string layoutCaseName(const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

class GsubAndGdefFromTheModel : public testing::TestWithParam<LayoutCase> {};

TEST_P(GsubAndGdefFromTheModel, ShapeLikeTheSource) {
  const LayoutCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.font);
  const std::string font = sfnt_fixture::layoutSample(c.font, std::vector<std::string>{});
  ASSERT_FALSE(font.empty());
  TempFile out(c.output);
  auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(font) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [cmpStatus, cmpText] =
      run("/usr/bin/python3 " + quote(kCompare) + " " + quote(font) + " " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(cmpStatus, 0) << cmpText;
}

INSTANTIATE_TEST_SUITE_P(Fonts, GsubAndGdefFromTheModel,
                         testing::Values(LayoutCase{"TexGyreTermes", fonts::kTexGyreTermes, "layout.otf"},
                                         LayoutCase{"LinLibertine", fonts::kLinLibertine,
                                                    "layout.otf"},  // frac is chained contextual
                                         LayoutCase{"DejaVuSans", fonts::kDejaVuSans, "layout.ttf"},
                                         LayoutCase{"Amiri", fonts::kAmiri, "layout.ttf"}),  // Arabic chained contexts
                         layoutCaseName);

// Amiri's contextual and ligature lookups are written from the model
// whole: nothing is named as left out.
TEST(LayoutConvert, AmiriGsubIsWrittenWhole) {
  TempFile out("amiri.ttf");
  auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(fonts::kAmiri) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("GSUB lookup"), std::string::npos) << text;  // contextual GSUB is written now
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [ttxStatus, ttxText] = run("/usr/bin/python3 -m fontTools.ttx -q -t GSUB -t GDEF -o - " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(ttxStatus, 0) << ttxText;
  EXPECT_NE(ttxText.find("<LigatureSubst"), std::string::npos);
  EXPECT_NE(ttxText.find("<ChainContextSubst"), std::string::npos);
}

}  // namespace

namespace {

std::string shapeIds(const std::string& font, const std::string& text) {
  auto [status, out] = run("hb-shape --no-glyph-names " + quote(font) + " " + quote(text) + " 2>&1");
  EXPECT_EQ(status, 0) << out;
  return out;
}

}  // namespace

// Kerning in GPOS (written from the model) and kerning from a 'kern' table
// (which .otf output carries as a 'kern' feature) position like the source.
// One font per test, so that the runner takes them side by side.
struct KerningCase {
  const char* name;
  const char* font;
  const char* extraArgs;
};

class KerningPositions : public testing::TestWithParam<KerningCase> {};

TEST_P(KerningPositions, LikeTheSource) {
  const KerningCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.font);
  const std::string sample = "AVATAR Type WAVE To. Yo, LT Wa P. Fly";
  TempFile out("kerned.otf");
  auto [status, text] = run(kDev + " convert " + c.extraArgs + " " + quote(c.font) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  EXPECT_EQ(shapeIds(out.path(), sample), shapeIds(c.font, sample));
}

INSTANTIATE_TEST_SUITE_P(Fonts, KerningPositions,
                         testing::Values(KerningCase{"TexGyreTermes", fonts::kTexGyreTermes, "--no-raw-layout"},
                                         KerningCase{"NimbusSans", fonts::kNimbusSans, "--no-raw-layout"},
                                         KerningCase{"DejaVuSerifBold", fonts::kDejaVuSerifBold, ""}),
                         [](const testing::TestParamInfo<KerningCase>& info) { return std::string(info.param.name); });

namespace {

// Where each glyph of the shaped text lands: its id and its x and y. A
// shaper may apply the same kerning as an advance or as an offset (a 'kern'
// table's pairs are split between the two glyphs), so the placements are
// what is compared.
std::string placements(const std::string& font, const std::string& text) {
  const std::string shaped = shapeIds(font, text);
  std::string out;
  long x = 0;
  std::size_t at = shaped.find('[');
  while (at != std::string::npos && at + 1 < shaped.size()) {
    const std::size_t end = shaped.find_first_of("|]", at + 1);
    const std::string item = shaped.substr(at + 1, end - at - 1);
    long dx = 0, dy = 0, advance = 0;
    const std::size_t offset = item.find('@'), plus = item.find('+');
    if (offset != std::string::npos) std::sscanf(item.c_str() + offset, "@%ld,%ld", &dx, &dy);
    if (plus != std::string::npos) advance = std::atol(item.c_str() + plus + 1);
    out += item.substr(0, item.find('=')) + "@" + std::to_string(x + dx) + "," + std::to_string(dy) + " ";
    x += advance;
    if (end == std::string::npos || shaped[end] == ']') break;
    at = end;
  }
  return out;
}

}  // namespace

// Pairs of a 'kern' table in a font whose GPOS has no kern feature: the
// .otf road moves them into GPOS (written from the model in place of the
// raw copy), and the .ttf road keeps the 'kern' table.
TEST(LayoutConvert, KernTablePairsJoinAGposWithoutKernFeature) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile liberation("LiberationSerif-NoGposKern.ttf");
  auto [dropStatus, dropText] = run("/usr/bin/python3 " + quote(check) + " drop-gpos-kern " +
                                    quote(fonts::kLiberationSerif) + " " + quote(liberation.path()) + " 2>&1");
  ASSERT_EQ(dropStatus, 0) << dropText;
  struct Case {
    std::string font;
    const char* pairs;
    const char* sample;
  };
  const Case cases[] = {
      {fonts::kKarlaTamilUpright, "4\n",
       "\u0ba3\u0bc0} \u0bb1\u0bc0} \u0bb8\u0bc0} \u0bb0\u0bc0} \u0ba9\u0bc0}"},
      {liberation.path(), "867\n", "AVATAR Type WAVE To. Yo, LT Wa P. Fly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    for (const char* extraArgs : {"", "--no-raw-layout "}) {
      SCOPED_TRACE(extraArgs);
      TempFile out("kern-table.otf");
      auto [status, text] = run(kDev + " convert " + extraArgs + quote(c.font) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
      EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " covers " + quote(c.font) + " " + quote(out.path()) + " 2>&1")
                    .second,
                c.pairs);
      EXPECT_EQ(placements(out.path(), c.sample), placements(c.font, c.sample));
    }
  }
}

// A 'kern' table of Latin, Greek and digit pairs beside a GPOS that kerns
// Hebrew only (as Cardo has them): shapers apply the table to every script
// but Hebrew. Each pair of the table is placed as in the source on every
// road: the .otf, which has no 'kern' table, carries the pairs in GPOS for
// the scripts its kern feature did not reach, and names the Hebrew pair it
// leaves to GPOS's own kerning; with 12000 Latin pairs more than a 'kern'
// table holds, the TrueType roads carry those past the table the same way.
struct LegacyKernCase {
  const char* name;
  const char* scripts;  // the GPOS's scripts (kern_check.py legacy)
  bool many;
  const char* pairs;    // kern_check.py shape's line for each output
  const char* trueTypeLine;  // what the TrueType roads log
};

// The Hebrew pair, which the table cannot hold in logical order, is kerned
// by GPOS alone.
constexpr const char* kRightToLeftLeftToGpos =
    "kern: 1 of 6 kerning pairs are more than the 'kern' table holds (right-to-left pairs, pairs past its 10920); 1 "
    "are left out: every language system that shapes them has a GPOS kern feature, which shapers apply in place of "
    "the table (alef bet)";

// Converts the source on the four sfnt roads into its folder (the .eot
// unwrapped to its sfnt), each output checked with ots-sanitize and its log
// handed to `checkLog` with the road's extension; the outputs' paths, each
// quoted after a space, as kern_check.py shape takes them.
std::string convertOnSfntRoads(const std::string& source, const std::string& stem, const char* extraArgs,
                               const std::function<void(const std::string&, const std::string&)>& checkLog) {
  const std::filesystem::path folder = std::filesystem::path(source).parent_path();
  std::string shaped;
  for (const std::string ext : {".ttf", ".otf", ".woff", ".eot"}) {
    SCOPED_TRACE(ext);
    const std::string out = (folder / (stem + ext)).string();
    auto [status, log] = run(kDev + " convert " + extraArgs + quote(source) + " " + quote(out) + " 2>&1");
    EXPECT_EQ(status, 0) << log;
    checkLog(ext, log);
    std::string sfnt = out;
    if (ext == ".eot") {
      sfnt = (folder / (stem + "-eot.ttf")).string();
      auto [unwrapped, unwrapText] = run(kDev + " eot-sfnt " + quote(out) + " " + quote(sfnt) + " 2>&1");
      EXPECT_EQ(unwrapped, 0) << unwrapText;
    }
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(sfnt) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    shaped += " " + quote(sfnt);
  }
  return shaped;
}

class LegacyKernPairs : public testing::TestWithParam<LegacyKernCase> {};

TEST_P(LegacyKernPairs, KeepTheirPlacesOnEveryRoad) {
  const LegacyKernCase& c = GetParam();
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile source("legacy-kern.ttf");
  auto [made, madeText] = run("/usr/bin/python3 " + quote(check) + " legacy " + quote(source.path()) + " " +
                              c.scripts + (c.many ? " many" : "") + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  const std::string leftToGpos =
      "kern: 1 of the " + std::string(c.many ? "12006" : "6") +
      " pairs of the source's 'kern' table are left out: every language system that shapes them has a GPOS "
      "kern feature, which shapers apply in place of the table (alef bet)";
  for (const char* extraArgs : {"", "--no-raw-layout "}) {
    SCOPED_TRACE(extraArgs);
    const std::string shaped =
        convertOnSfntRoads(source.path(), "out", extraArgs, [&](const std::string& ext, const std::string& log) {
          EXPECT_NE(log.find(ext == ".otf" ? leftToGpos : c.trueTypeLine), std::string::npos) << log;
        });
    std::string expected;
    for (int road = 0; road < 4; ++road) expected += c.pairs;
    EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " shape " + quote(source.path()) + shaped + " 2>&1").second,
              expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LegacyKernPairs,
    testing::Values(
        // Latin and Greek are missing from the GPOS: they join it.
        LegacyKernCase{"HebrewAlone", "hebr", false, "6\n", kRightToLeftLeftToGpos},
        // Its default, Latin and Greek scripts have other features only.
        LegacyKernCase{"OtherScriptsWithoutKern", "DFLT,latn,grek,hebr", false, "6\n", kRightToLeftLeftToGpos},
        LegacyKernCase{"PastTheKernTable", "hebr", true, "12006\n",
                       "kern: 1086 of 12006 kerning pairs are more than the 'kern' table holds (right-to-left pairs, "
                       "pairs past its 10920); GPOS carries 1085 for the scripts its kern feature did not reach; 1 are "
                       "left out: every language system that shapes them has a GPOS kern feature, which shapers "
                       "apply in place of the table (alef bet)"}),
    [](const testing::TestParamInfo<LegacyKernCase>& info) { return std::string(info.param.name); });

// A 'kern' table beside a GPOS kern feature that two language systems lack:
// the default script's, which shapes a danda or a stress sign (a mark,
// whose advance shapers take away after kerning) before "!" and a pair of
// digits (characters of no one script), and Latin's Turkish one.
// Shapers apply the table there and GPOS everywhere else, so every pair is
// placed as in the source on every road, as text of no language and as
// Turkish text; the .otf names the Hebrew pair it leaves to GPOS.
TEST(LayoutConvert, LegacyPairsKeepTheirPlacesInEveryLanguageSystem) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile source("legacy-langsys.ttf");
  auto [made, madeText] = run("/usr/bin/python3 " + quote(check) + " langsys " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  for (const char* extraArgs : {"", "--no-raw-layout "}) {
    SCOPED_TRACE(extraArgs);
    const std::string shaped = convertOnSfntRoads(
        source.path(), "langsys-out", extraArgs, [](const std::string& ext, const std::string& log) {
          if (ext != ".otf") return;
          EXPECT_NE(log.find("kern: 1 of the 6 pairs of the source's 'kern' table are left out: every language "
                             "system that shapes them has a GPOS kern feature, which shapers apply in place of the "
                             "table (alef bet)"),
                    std::string::npos)
              << log;
        });
    const std::string expected = "6\n6\n6\n6\n";
    for (const char* language : {"", "--language=tr "}) {
      SCOPED_TRACE(language);
      EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " shape " + language + quote(source.path()) + shaped + " 2>&1")
                    .second,
                expected);
    }
  }
}

// FreeSerif's 'kern' table beside a GPOS whose kern feature the default
// script lacks: HarfBuzz shapes a Devanagari stress sign (a mark) before
// punctuation there with the table, and each of its 49 440 pairs is placed
// alike in the .otf, which carries such pairs in GPOS, and in the .ttf.
TEST(LayoutConvert, FreeSerifPairsKeepTheirPlacesAfterAMark) {
  const char* font = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
  KESTREL_REQUIRE_FONT(font);
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile otf("FreeSerif.otf"), ttf("FreeSerif.ttf");
  std::string shaped;
  for (const TempFile* out : {&otf, &ttf}) {
    auto [status, log] = run(kDev + " convert " + quote(font) + " " + quote(out->path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    shaped += " " + quote(out->path());
  }
  EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " shape " + quote(font) + shaped + " 2>&1").second,
            "49440\n49440\n");
}

// A GPOS whose 3600 Latin language systems share one table of 23 features,
// beside a 'kern' table that its kern feature (Hebrew only) leaves to Latin
// and Greek: the GPOS rebuilt to carry those pairs, its language systems
// written out one by one, passes the 64 KB its offsets reach. The .otf keeps
// the source's GPOS, and says which pairs that leaves out.
TEST(LayoutConvert, SourceGposStaysWhenTheOneCarryingLegacyPairsCannotBeWritten) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile source("legacy-crowded.ttf");
  auto [made, madeText] = run("/usr/bin/python3 " + quote(check) + " crowded " + quote(source.path()) + " 3600 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  TempFile out("legacy-crowded.otf");
  auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("kern: the source's GPOS is kept in place of the one rebuilt to carry kerning pairs, which "
                     "cannot be written; 5 kerning pairs only the rebuilt one carried are left out"),
            std::string::npos)
      << log;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  // The source's own kerning and its other features are there.
  EXPECT_EQ(placements(out.path(), "\u05d0\u05d1"), placements(source.path(), "\u05d0\u05d1"));
  EXPECT_EQ(run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
                "t = TTFont(sys.argv[1])['GPOS'].table\n"
                "print(sorted({r.FeatureTag for r in t.FeatureList.FeatureRecord})[:3], "
                "[len(r.Script.LangSysRecord) for r in t.ScriptList.ScriptRecord])\" " +
                quote(out.path()) + " 2>&1")
                .second,
            "['dist', 'kern', 'ss01'] [0, 0, 0, 3600]\n");
}

// SVG and AFM hold one list of pairs: the one shapers apply to text of no
// language. Where a 'kern' table stands beside a GPOS kern feature, GPOS's
// pairs count for the scripts whose default language system it reaches
// (Latin, Hebrew: its values, not the table's, and none for a pair it does
// not kern), the table's for the others (digits and the danda, under the
// default script).
TEST(LayoutConvert, SvgAndAfmWriteTheKerningShapersApply) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile source("legacy-langsys.ttf");
  auto [made, madeText] = run("/usr/bin/python3 " + quote(check) + " langsys " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  const std::filesystem::path folder = std::filesystem::path(source.path()).parent_path();
  for (const char* ext : {".svg", ".pfb"}) {
    SCOPED_TRACE(ext);
    const std::string out = (folder / (std::string("applied-out") + ext)).string();
    auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    const std::string written =
        std::string(ext) == ".svg" ? out : std::filesystem::path(out).replace_extension(".afm").string();
    EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " written " + quote(source.path()) + " " + quote(written) +
                  " 'AVTo1!\u0964\u05d0\u05d1' 2>&1")
                  .second,
              "equal 4\n");
  }
}

// SVG, AFM and 'kern' hold one value a pair; shapers apply every lookup of
// a kern feature, and text of shared characters under the default script
// alone. "sums": two lookups kern "TS" by 41 and 51, applied as 92 (a
// reader taking the first element got 41). "common": the 'kern' table and
// Latin's lookups kern "0!", but text of a digit and "!" runs under the
// default script, whose kern feature does not: 0.
TEST(LayoutConvert, OneListHoldsWhatShapersApplyOfEveryLookup) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  struct Case {
    const char* fixture;
    const char* chars;
    const char* equal;
  };
  for (const Case& c : {Case{"sums", "AVTSo", "equal 3\n"}, Case{"common", "AVTo0!", "equal 2\n"}}) {
    SCOPED_TRACE(c.fixture);
    TempFile source(std::string("kern-") + c.fixture + ".ttf");
    auto [made, madeText] =
        run("/usr/bin/python3 " + quote(check) + " " + c.fixture + " " + quote(source.path()) + " 2>&1");
    ASSERT_EQ(made, 0) << madeText;
    const std::filesystem::path folder = std::filesystem::path(source.path()).parent_path();
    for (const char* ext : {".svg", ".pfb"}) {
      SCOPED_TRACE(ext);
      const std::string out = (folder / (std::string("one-list-") + c.fixture + ext)).string();
      auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out) + " 2>&1");
      ASSERT_EQ(status, 0) << log;
      const std::string written =
          std::string(ext) == ".svg" ? out : std::filesystem::path(out).replace_extension(".afm").string();
      EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " written " + quote(source.path()) + " " + quote(written) +
                    " '" + c.chars + "' 2>&1")
                    .second,
                c.equal);
    }
  }
}

// Shapers apply a legacy 'kern' table from one glyph to the next that is
// not a mark: "A", a combining acute, "V" kerns as "AV". The GPOS lookup
// that carries the table in an .otf skips marks alike. The mark itself is
// placed apart in a font without GPOS, so the pen position of each text's
// last glyph is compared.
TEST(LayoutConvert, LegacyPairsKernAcrossAMark) {
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile source("legacy-marks.ttf");
  auto [made, madeText] = run("/usr/bin/python3 " + quote(check) + " marks " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  auto last = [](const std::string& font, const std::string& text) {
    const std::string placed = placements(font, text);
    return placed.substr(placed.rfind(' ', placed.size() - 2) + 1);
  };
  for (const char* ext : {".otf", ".ttf"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("legacy-marks-out") + ext);
    auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    for (const char* text : {"AV", "A\u0301V", "T\u0301o", "A\u0301\u0301V"}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(last(out.path(), text), last(source.path(), text));
    }
  }
  EXPECT_EQ(last(source.path(), "A\u0301V"), "2@420,0 ");
}

// An AFM holds at most 100 000 pairs; Lato's class kerning stands for
// 364 000. The ones kept are those text needs first: every pair HarfBuzz
// kerns between Lato's characters up to U+017F (31 000, which lost to
// larger Cyrillic, Greek and Vietnamese ones when size alone chose).
TEST(LayoutConvert, AfmKeepsThePairsOfTheFirstCodePoints) {
  const char* font = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
  KESTREL_REQUIRE_FONT(font);
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "kern_check.py").string();
  TempFile pfb("lato-pairs.pfb");
  auto [status, log] = run(kDev + " convert " + quote(font) + " " + quote(pfb.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("kerning pairs beyond the 100000 pairs"), std::string::npos) << log;
  const std::string afm = std::filesystem::path(pfb.path()).replace_extension(".afm").string();
  EXPECT_EQ(run("/usr/bin/python3 " + quote(check) + " written " + quote(font) + " " + quote(afm) +
                " U+0021-U+017F 2>&1")
                .second,
            "equal 31207\n");
}

// Feature names and design sizes stay with their features on the model
// road: Amiri's stylistic sets name IDs 256-263, Latin Modern's 'size'
// feature ID 256, and the names they point at are written too.
TEST(LayoutConvert, FeatureParamsStayOnTheModelRoad) {
  const std::string params =
      "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "names = {n.nameID for n in f['name'].names}\nout = set()\n"
      "for t in ('GSUB', 'GPOS'):\n"
      "  for r in (f[t].table.FeatureList.FeatureRecord if t in f else []):\n"
      "    p = r.Feature.FeatureParams\n"
      "    if p:\n"
      "      ids = [v for k, v in vars(p).items() if k.endswith('NameID')]\n"
      "      out.add((t, r.FeatureTag, str(sorted(vars(p).items())), all(i in names for i in ids)))\n"
      "print(sorted(out))\" ";
  // Each font to its own kind of outlines: a TrueType source to .otf would
  // spend its time on CFF outlines this test does not look at.
  for (const char* font : {fonts::kAmiri, fonts::kLmRoman}) {
    SCOPED_TRACE(font);
    TempFile out(std::string("params") + std::filesystem::path(font).extension().string());
    auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    const std::string source = run(params + quote(font) + " 2>&1").second;
    EXPECT_NE(source.find("True)"), std::string::npos) << source;
    EXPECT_EQ(run(params + quote(out.path()) + " 2>&1").second, source);
  }
}

// A contextual rule that calls a lookup past its input glyphs: the call is
// left out with one log line, on the model road and on the default road,
// which then writes the table from the model instead of copying it.
TEST(LayoutConvert, ContextCallsPastTheInputAreLeftOut) {
  TempFile source("DejaVuSans-BadContext.ttf");
  const std::string python = "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n";
  const std::string damage =
      python + "f = TTFont(sys.argv[1])\nsub = f['GSUB'].table.LookupList.Lookup[1].SubTable[0]\n"
               "rule = next(r for s in sub.ChainSubClassSet if s for r in s.ChainSubClassRule if r.SubstLookupRecord)\n"
               "rule.SubstLookupRecord[0].SequenceIndex = rule.InputGlyphCount + 3\nf.save(sys.argv[2])\" ";
  auto [damageStatus, damageText] = run(damage + quote(fonts::kDejaVuSans) + " " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(damageStatus, 0) << damageText;
  const std::string pastInput =
      python + "f = TTFont(sys.argv[1])\nbad = 0\n"
               "for l in f['GSUB'].table.LookupList.Lookup:\n"
               "  for s in l.SubTable:\n"
               "    for rs in (getattr(s, 'ChainSubClassSet', None) or []):\n"
               "      for r in (rs.ChainSubClassRule if rs else []):\n"
               "        bad += sum(1 for x in r.SubstLookupRecord if x.SequenceIndex >= r.InputGlyphCount)\n"
               "    if getattr(s, 'Format', 0) == 3 and hasattr(s, 'InputCoverage'):\n"
               "      bad += sum(1 for x in s.SubstLookupRecord if x.SequenceIndex >= len(s.InputCoverage))\n"
               "print(bad)\" ";
  for (const char* extraArgs : {"", "--no-raw-layout "}) {
    SCOPED_TRACE(extraArgs);
    TempFile out("context.ttf");
    auto [status, text] = run(kDev + " convert " + extraArgs + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Layout: GSUB: 1 lookup call(s) of contextual rules point past their rule's input glyphs and "
                        "are left out\n"),
              std::string::npos)
        << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    EXPECT_EQ(run(pastInput + quote(out.path()) + " 2>&1").second, "0\n");
  }
}

// A GPOS pair subtable whose value format sets undefined bits (0x0704 where
// the source has 0x0004, as a damaged download may): the subtable is left
// out with one line naming the table and lookup, and every output, copied
// road or model road, passes the sanitizer without those bits. The font's
// 'kern' table then gives the kerning: .otf moves its pairs into GPOS, .ttf
// keeps it, and both place the glyphs as the undamaged font does.
TEST(LayoutConvert, ValueFormatsWithUndefinedBitsAreLeftOut) {
  using testsupport::get16;
  using testsupport::get32;
  std::string bytes = testsupport::readFile(fonts::kLiberationSansNarrowBold);
  std::size_t gpos = 0;
  for (std::size_t i = 0, n = get16(bytes, 4); i < n; ++i)
    if (bytes.compare(12 + 16 * i, 4, "GPOS") == 0) gpos = get32(bytes, 12 + 16 * i + 8);
  ASSERT_NE(gpos, 0u);
  const std::size_t lookups = gpos + get16(bytes, gpos + 8);
  const std::size_t lookup = lookups + get16(bytes, lookups + 2);
  const std::size_t pairs = lookup + get16(bytes, lookup + 6);
  ASSERT_EQ(get16(bytes, lookup), 2u);     // pair adjustment
  ASSERT_EQ(get16(bytes, pairs + 4), 4u);  // first value format: x advance
  testsupport::set16(bytes, pairs + 4, 0x0704);
  TempFile source("LiberationSansNarrow-Bold-ValueFormat.ttf");
  std::ofstream(source.path(), std::ios::binary) << bytes;
  const std::string formats =
      "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "print(all(getattr(s, a) <= 0xFF for l in (f['GPOS'].table.LookupList.Lookup if 'GPOS' in f else [])\n"
      "  for s in l.SubTable for a in ('ValueFormat', 'ValueFormat1', 'ValueFormat2') if hasattr(s, a)))\" ";
  for (const char* output : {"narrow.ttf", "narrow.otf"})
    for (const char* extraArgs : {"", "--no-raw-layout "}) {
      SCOPED_TRACE(std::string(output) + " " + extraArgs);
      TempFile out(output);
      auto [status, text] =
          run(kDev + " convert " + extraArgs + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      EXPECT_NE(text.find("Layout: GPOS: 1 damaged subtable(s) left out: lookup 0 (value format 0x0704 sets "
                          "undefined bits)\n"),
                std::string::npos)
          << text;
      auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
      EXPECT_EQ(run(formats + quote(out.path()) + " 2>&1").second, "True\n");
      const std::string sample = "AVATAR Type WAVE To. Yo, LT Wa P. Fly";
      EXPECT_EQ(placements(out.path(), sample), placements(fonts::kLiberationSansNarrowBold, sample));
    }
}

// A class pair subtable put first in DejaVu Sans's kerning lookup covers A
// with a row of zeros (and B, class 0, with -10 before V): shapers stop at
// it, so A V is not kerned by the lookup's later subtables. Both roads keep
// A covered and place the glyphs as the source does.
TEST(LayoutConvert, ClassPairRowOfZerosStillStopsLaterSubtables) {
  TempFile source("DejaVuSans-ZeroRow.ttf");
  const std::string block =
      "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables import otTables as ot\nf = TTFont(sys.argv[1])\n"
      "lookup = next(l for l in f['GPOS'].table.LookupList.Lookup if l.LookupType == 2)\n"
      "def classes(m):\n  c = ot.ClassDef()\n  c.classDefs = m\n  return c\n"
      "def row(values):\n  r = ot.Class1Record()\n  r.Class2Record = []\n"
      "  for v in values:\n    c = ot.Class2Record()\n    c.Value1 = ot.ValueRecord()\n    c.Value1.XAdvance = v\n"
      "    r.Class2Record.append(c)\n  return r\n"
      "s = ot.PairPos()\ns.Format = 2\ns.Coverage = ot.Coverage()\ns.Coverage.glyphs = ['A', 'B']\n"
      "s.ValueFormat1, s.ValueFormat2 = 4, 0\ns.ClassDef1, s.ClassDef2 = classes({'A': 1}), classes({'V': 1})\n"
      "s.Class1Count, s.Class2Count = 2, 2\ns.Class1Record = [row([0, -10]), row([0, 0])]\n"
      "lookup.SubTable.insert(0, s)\nlookup.SubTableCount += 1\nf.save(sys.argv[2])\" ";
  auto [status, text] = run(block + quote(fonts::kDejaVuSans) + " " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string sample = "AV BV AVA";
  const std::string expected = placements(source.path(), sample);
  ASSERT_NE(expected, placements(fonts::kDejaVuSans, sample));  // the subtable stops A V's kerning
  for (const char* extraArgs : {"", "--no-raw-layout "}) {
    SCOPED_TRACE(extraArgs);
    TempFile out("zero-row.ttf");
    std::tie(status, text) = run(kDev + " convert " + extraArgs + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    EXPECT_EQ(placements(out.path(), sample), expected);
  }
}

// A pair subtable put first in DejaVu Sans's kerning lookup covers A and
// moves nothing: shapers stop at it, so A V is not kerned by the lookup's
// later subtables. A lookup no feature calls makes the model road prune its
// table, which must keep such a subtable: it is not empty while it covers a
// glyph.
TEST(LayoutConvert, PairSubtableThatMovesNothingStillStopsLaterSubtables) {
  struct Case {
    const char* name;
    const char* subtable;  // Python building `s`, a PairPos covering A
  };
  const Case cases[] = {
      {"class pairs of zero x advances",
       "s.Format = 2\ns.ValueFormat1 = 4\ns.ClassDef1, s.ClassDef2 = classes({'A': 1}), classes({'V': 1})\n"
       "s.Class1Count, s.Class2Count = 2, 2\ns.Class1Record = [row([0, 0]), row([0, 0])]\n"},
      {"class pairs without value formats",
       "s.Format = 2\ns.ValueFormat1 = 0\ns.ClassDef1, s.ClassDef2 = classes({'A': 1}), classes({'V': 1})\n"
       "s.Class1Count, s.Class2Count = 2, 2\ns.Class1Record = [row([None, None]), row([None, None])]\n"},
      {"glyph pair without value formats",
       "s.Format = 1\ns.ValueFormat1 = 0\nps = ot.PairSet()\nrecord = ot.PairValueRecord()\n"
       "record.SecondGlyph = 'V'\nps.PairValueRecord = [record]\nps.PairValueCount = 1\n"
       "s.PairSet = [ps]\ns.PairSetCount = 1\n"},
  };
  const std::string prologue =
      "/usr/bin/python3 -c \"import sys, copy\nfrom fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables import otTables as ot\nf = TTFont(sys.argv[1])\n"
      "lookups = f['GPOS'].table.LookupList\nlookup = next(l for l in lookups.Lookup if l.LookupType == 2)\n"
      "def classes(m):\n  c = ot.ClassDef()\n  c.classDefs = m\n  return c\n"
      "def row(values):\n  r = ot.Class1Record()\n  r.Class2Record = []\n"
      "  for v in values:\n    c = ot.Class2Record()\n    if v is not None:\n      c.Value1 = ot.ValueRecord()\n"
      "      c.Value1.XAdvance = v\n    r.Class2Record.append(c)\n  return r\n"
      "s = ot.PairPos()\ns.ValueFormat2 = 0\ns.Coverage = ot.Coverage()\ns.Coverage.glyphs = ['A']\n";
  const std::string epilogue =
      "spare = copy.deepcopy(lookup)\nlookup.SubTable.insert(0, s)\nlookup.SubTableCount += 1\n"
      "lookups.Lookup.append(spare)\nlookups.LookupCount += 1\nf.save(sys.argv[2])\" ";
  const std::string sample = "AV AVA";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile source("DejaVuSans-Stop.ttf");
    auto [status, text] = run(prologue + c.subtable + epilogue + quote(fonts::kDejaVuSans) + " " +
                              quote(source.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    const std::string expected = placements(source.path(), sample);
    ASSERT_NE(expected, placements(fonts::kDejaVuSans, sample));  // the subtable stops A V's kerning
    TempFile out("stop.ttf");
    std::tie(status, text) =
        run(kDev + " convert --no-raw-layout " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    EXPECT_EQ(placements(out.path(), sample), expected);
  }
}

// A GPOS kern feature stays the only kerning of a .ttf: a 'kern' table made
// from it would also act on the scripts whose GPOS has no kern feature.
TEST(LayoutConvert, TrueTypeGainsNoKernTableTheSourceLacked) {
  const std::string tamil = "\u0ba4\u0bae\u0bbf\u0bb4\u0bcd \u0b95\u0bca\u0b9f\u0bc1";
  for (const char* extraArgs : {"", "--no-raw-layout "}) {
    SCOPED_TRACE(extraArgs);
    TempFile out("tamil.ttf");
    auto [status, text] =
        run(kDev + " convert " + extraArgs + quote(fonts::kNotoSansTamil) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [listStatus, tables] = run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                                    "print('kern' in TTFont(sys.argv[1]))\" " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(tables, "False\n");
    for (const char* script : {"taml", "latn"}) {
      SCOPED_TRACE(script);
      auto shape = [&](const std::string& font) {
        return run(std::string("hb-shape --no-glyph-names --script=") + script + " " + quote(font) + " " +
                   quote(tamil) + " 2>&1")
            .second;
      };
      EXPECT_EQ(shape(out.path()), shape(fonts::kNotoSansTamil));
    }
  }
}

// Mark, cursive and contextual lookups written from the model: marks sit
// where the source puts them, Indic and Arabic shaping is unchanged.
class AttachmentLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(AttachmentLayout, ShapesLikeTheSource) {
  const char* const texts[] = {
      "\u00e9 \u00f1 \u01d8 \u1e17",                         // precomposed, decomposed by the shaper where needed
      "e\u0301 n\u0303 u\u0308\u030c a\u0323\u0302",         // combining marks, stacked
      "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0939\u093f\u0928\u094d\u0926\u0940",  // Devanagari
      "\u0645\u0631\u062d\u0628\u0627",                     // Arabic
      "\u07d2\u07de\u07cf \u07ca\u07f2",                     // N'Ko
  };
  const LayoutCase& c = GetParam();
  KESTREL_REQUIRE_FONT(c.font);
  const std::string font = sfnt_fixture::layoutSample(c.font, texts);
  ASSERT_FALSE(font.empty());
  std::string textArgs;
  for (const char* text : texts) textArgs += std::string(" --text ") + quote(text);
  TempFile out(c.output);
  auto [status, text] = run(kDev + " convert --no-raw-layout " + quote(font) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("cannot be written yet"), std::string::npos) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [cmpStatus, cmpText] =
      run("/usr/bin/python3 " + quote(kCompare) + " " + quote(font) + " " + quote(out.path()) + textArgs + " 2>&1");
  EXPECT_EQ(cmpStatus, 0) << cmpText;
}

INSTANTIATE_TEST_SUITE_P(Fonts, AttachmentLayout,
                         testing::Values(LayoutCase{"DejaVuSans", fonts::kDejaVuSans, "marks.ttf"},
                                         LayoutCase{"NotoSans", fonts::kNotoSans, "marks.ttf"},
                                         LayoutCase{"NotoSansDevanagari", fonts::kNotoSansDevanagari, "marks.ttf"},
                                         LayoutCase{"NotoSansNKo", fonts::kNotoSansNKo, "marks.ttf"},
                                         LayoutCase{"TexGyrePagella", fonts::kTexGyrePagella, "marks.otf"}),
                         layoutCaseName);

// Cursive attachment and deep contexts round-trip with the same shaping.
TEST(LayoutConvert, NastaliqShapesLikeTheSource) {
  TempFile out("nastaliq.ttf");
  auto [status, text] =
      run(kDev + " convert --no-raw-layout " + quote(fonts::kNotoNastaliqUrdu) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  // Its thousands of contextual rules do not fit as one subtable each and
  // are written in their stored class form: nothing is left out.
  EXPECT_EQ(text.find("left out"), std::string::npos) << text;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [cmpStatus, cmpText] = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(fonts::kNotoNastaliqUrdu) + " " +
                                  quote(out.path()) + " --text " +
                                  quote("\u0627\u0631\u062f\u0648 \u0646\u0633\u062a\u0639\u0644\u06cc\u0642") +
                                  " 2>&1");
  EXPECT_EQ(cmpStatus, 0) << cmpText;
}

}}  // namespace KESTREL_UNITY_ID
