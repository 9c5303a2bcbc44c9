// Class kerning through every road: the model keeps the classes, GPOS
// outputs keep them (HarfBuzz kerns every pair as in the source), SVG
// writes one element per class pair and AFM lists the pairs within a bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sanitizers.h"
#include "sfnt_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck = (std::filesystem::path(__FILE__).parent_path() / "classkern_check.py").string();
const std::string kLatin = "AVTWYoeacsv";

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::pair<int, std::string> check(const std::string& args) {
  return run("/usr/bin/python3 " + quote(kCheck) + " " + args + " 2>&1");
}

// The GPOS pair subtable formats of the font's lookups (extension lookups
// looked into): in order, or as a sorted set.
std::string pairFormats(const std::string& font, bool inOrder = false) {
  const std::string formats = "[s.Format for s in subtables if type(s).__name__ == 'PairPos']";
  return run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
             "t = TTFont(sys.argv[1])['GPOS'].table\n"
             "subtables = [getattr(s, 'ExtSubTable', s) for l in t.LookupList.Lookup for s in l.SubTable]\n"
             "print(" + (inOrder ? formats : "sorted(set(" + formats + "))") + ")\" " + quote(font) + " 2>&1")
      .second;
}

// Glyph pairs, two class tables whose cells overlap, a class pair of the
// second class 0: every pair of the letters moves on each road as in the
// source, and the GPOS outputs keep class subtables.
TEST(ClassKerning, EveryRoadKernsEachPairAsTheSourceDoes) {
  TempFile source("classkern.ttf");
  auto [makeStatus, makeText] = check("make-latin " + quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  for (const char* ext : {"ttf", "otf", "woff", "eot"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("classkern.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(check("shape " + quote(source.path()) + " " + quote(out.path()) + " " + kLatin + " " +
                    quote(kDev + " eot-sfnt")).second,
              "equal 121, 29 kerned\n");
    if (std::string(ext) == "ttf" || std::string(ext) == "otf") {
      EXPECT_EQ(pairFormats(out.path()), "[1, 2]\n");
    }
  }
  // SVG: the three glyph pairs, then one element per class pair that a
  // shaper reaches (the last subtable's first glyphs are all covered by the
  // one before it), the class pair holding "Ao" in two, so that no pair
  // matches two elements; AFM: every kerned pair, no other.
  TempFile svg("classkern.svg");
  auto [svgStatus, svgText] = run(kDev + " convert " + quote(source.path()) + " " + quote(svg.path()) + " 2>&1");
  ASSERT_EQ(svgStatus, 0) << svgText;
  EXPECT_EQ(run("grep -o '<hkern' " + quote(svg.path()) + " | wc -l").second, "9\n");
  EXPECT_EQ(check("svg " + quote(source.path()) + " " + quote(svg.path()) + " " + kLatin).second, "equal 29\n");
  TempFile pfb("classkern.pfb");
  auto [pfbStatus, pfbText] = run(kDev + " convert " + quote(source.path()) + " " + quote(pfb.path()) + " 2>&1");
  ASSERT_EQ(pfbStatus, 0) << pfbText;
  const std::string afm = std::filesystem::path(pfb.path()).replace_extension(".afm").string();
  EXPECT_EQ(check("afm " + quote(source.path()) + " " + quote(afm) + " " + kLatin).second, "equal 29\n");
}

// One class pair of every glyph against every glyph of 10 001 (a hundred
// million glyph pairs in a 40 KB font): each road stays within the bound in
// memory (the converting process's peak) and in bytes written, the GPOS
// outputs still kern with classes, and the road that must list glyph pairs
// (AFM) names what it leaves out.
TEST(ClassKerning, EveryGlyphAgainstEveryGlyphStaysSmallOnEveryRoad) {
  TempFile source("classkern.ttf");
  auto [makeStatus, makeText] = check("make-all-pairs " + quote(source.path()) + " 10001");
  ASSERT_EQ(makeStatus, 0) << makeText;
  sfnt_fixture::expectEveryRoadWithinTheBound(
      kDev, source.path(), [&](const std::string& road, const std::string& out, const std::string& log) {
        if (road == "ttf" || road == "otf") {
          EXPECT_EQ(pairFormats(out), "[2]\n");
          EXPECT_EQ(run("hb-shape --no-glyph-names " + quote(out) + " ABC").second,
                    "[1=0+450|2=1+450|10000=2+500]\n");
        }
        if (road == "svg") {
          EXPECT_EQ(run("grep -o '<hkern' " + quote(out) + " | wc -l").second, "1\n");
        }
        if (road == "pfb" || road == "pfa") {
          EXPECT_NE(log.find("AFM output: up to 98948224 glyph pairs of class kerning beyond the 1051776 the font's "
                             "size allows to list are left out"),
                    std::string::npos)
              << log;
        }
      });
}

// Small fonts whose SVG or AFM output repeats what they state once: one
// outline for thousands of code points (a format 13 'cmap'), class lists
// repeated for every class pair, a class pair listed as glyph pairs. Each
// output stays within 200 times its input, and one line says what it
// leaves out.
TEST(ClassKerning, OutputsThatRepeatStayWithinTheBound) {
  const std::string fixture =
      "/usr/bin/python3 " + quote((std::filesystem::path(__FILE__).parent_path() / "repeats_fixture.py").string());
  const struct {
    const char* name;
    std::string make;
    const char* ext;
    const char* line;
  } cases[] = {
      {"one outline for 10 000 code points", fixture + " many-codes {} 10000 64", "svg",
       "further code points of glyphs, beyond the "},
      {"100 classes of 100 glyphs, every class pair kerned", fixture + " class-lists {} 100 100", "svg",
       "kerning elements beyond the "},
      {"every glyph against every glyph of 400", "/usr/bin/python3 " + quote(kCheck) + " make-all-pairs {} 400",
       "pfb", "bytes the font's size allows are left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile source("repeats.ttf");
    std::string make = c.make;
    make.replace(make.find("{}"), 2, quote(source.path()));
    auto [makeStatus, makeText] = run(make + " 2>&1");
    ASSERT_EQ(makeStatus, 0) << makeText;
    TempFile out(std::string("repeats.") + c.ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    std::filesystem::path written = out.path();
    if (std::string(c.ext) == "pfb") written.replace_extension(".afm");
    EXPECT_LT(std::filesystem::file_size(written), 200 * std::filesystem::file_size(source.path()));
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    if (std::string(c.ext) == "svg") {
      auto [lintStatus, lintText] = run("xmllint --noout " + quote(out.path()) + " 2>&1");
      EXPECT_EQ(lintStatus, 0) << lintText;
    }
  }
}

// Converts a UFO made by `make` (its arguments after the UFO's path in
// `makeArgs`) on every road within the bound; the GPOS outputs have the
// pair subtables `formats` and kern every pair of every `step`-th glyph as
// the UFO does (`shaped`: hb-shape's verdict).
void expectUfoRoads(const std::string& make, const std::string& makeArgs, const std::string& formats, int step,
                    const std::string& shaped) {
  if (KESTREL_ASAN) GTEST_SKIP() << "the sanitizer's allocator holds far more than the program asks for";
  TempFile source("kerning.ufo");
  auto [makeStatus, makeText] = check(make + " " + quote(source.path()) + " " + makeArgs);
  ASSERT_EQ(makeStatus, 0) << makeText;
  sfnt_fixture::expectEveryRoadWithinTheBound(
      kDev, source.path(), [&](const std::string& road, const std::string& out, const std::string&) {
        if (road == "ttf" || road == "otf") {
          EXPECT_EQ(pairFormats(out, true), formats);
        }
        if (road == "ttf" || road == "otf" || road == "woff" || road == "eot") {
          EXPECT_EQ(check("ufo-shape " + quote(source.path()) + " " + quote(out) + " " + std::to_string(step) + " " +
                          quote(kDev + " eot-sfnt"))
                        .second,
                    shaped);
        }
      });
}

// Glyph exceptions beside group pairs (2000 glyphs, 8 exceptions each):
// the exceptions are glyph pairs in subtables before the class subtable,
// split as glyph pairs where they pass 16-bit offsets, never the whole
// rows of their first glyphs (four million pairs, 900 MB).
TEST(ClassKerning, GlyphExceptionsBesideGroupPairsStayGlyphPairsOnEveryRoad) {
  expectUfoRoads("make-exceptions", "2000 8", "[1, 1, 2]\n", 20, "equal 10000, 10000 kerned\n");
}

// 2000 first classes against 20 second classes of 200 glyphs: a matrix too
// wide for one subtable is split by first classes into class subtables,
// never listed as its two million glyph pairs.
TEST(ClassKerning, AClassMatrixTooWideIsSplitByFirstClassesOnEveryRoad) {
  expectUfoRoads("make-wide", "", "[2, 2]\n", 40, "equal 10000, 5000 kerned\n");
}

// A UFO of 2000 glyphs whose kerning has every rank, most glyphs against a
// group (three million glyph pairs through the groups): the entries that
// name a group are one class subtable after the glyph pairs, never listed
// as glyph pairs, and every pair kerns by the UFO's precedence.
TEST(ClassKerning, UfoGlyphsAgainstGroupsStayClassesOnEveryRoad) {
  expectUfoRoads("make-ufo-glyph-group", "2000", "[1, 2]\n", 20, "equal 10000, 6287 kerned\n");
}

const std::vector<std::string> kRoads = {"ttf", "otf", "woff", "eot", "svg", "pfb", "pfa"};

// How much a source takes on disk (a UFO is a folder).
std::uintmax_t sourceBytes(const std::string& path) {
  if (!std::filesystem::is_directory(path)) return std::filesystem::file_size(path);
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// Converts `source` to `out` with `options`: the conversion succeeds
// within 64 MB and 200 bytes a source byte of memory (but under the
// sanitizer, whose allocator holds far more than the program asks for).
// Its log.
std::string convertWithinTheBound(const std::string& source, const std::string& out, const std::string& options = "") {
  const sfnt_fixture::Measured conversion =
      sfnt_fixture::measure(kDev + " convert " + options + quote(source) + " " + quote(out));
  EXPECT_EQ(conversion.status, 0) << conversion.log;
  if (!KESTREL_ASAN) {
    EXPECT_LT(conversion.peakMb, 64 + 200.0 * double(sourceBytes(source)) / (1 << 20));
  }
  return conversion.log;
}

// Converts `source` on each road within the bound of memory, and writes a
// font of less than `bound` bytes (what an AFM beside it lists is its
// writer's allowance); `more(road, output, log)` checks the rest.
template <typename More>
void onEachRoad(const std::string& source, const std::vector<std::string>& roads, std::uintmax_t bound, More&& more) {
  for (const std::string& road : roads) {
    SCOPED_TRACE(road);
    TempFile out("out." + road);
    const std::string log = convertWithinTheBound(source, out.path());
    ASSERT_TRUE(std::filesystem::exists(out.path())) << log;
    EXPECT_LT(std::filesystem::file_size(out.path()), bound);
    more(road, out.path(), log);
  }
}

// The window reads `source` as the loader does within the same bound of
// memory (but under the sanitizer).
void expectWindowReadWithinTheBound(const std::string& source) {
  SCOPED_TRACE("the window's read");
  const sfnt_fixture::Measured read = sfnt_fixture::measure(kDev + " load " + quote(source));
  EXPECT_EQ(read.status, 0) << read.log;
  if (!KESTREL_ASAN) {
    EXPECT_LT(read.peakMb, 64 + 200.0 * double(sourceBytes(source)) / (1 << 20));
  }
}

// A legacy 'kern' class subtable, OpenType format 2 or Apple's format 3, of
// a thousand glyphs: the letters kern in classes, every other glyph against
// every other (a million glyph pairs in a few kilobytes). Each road keeps
// the kerning HarfBuzz applies from the source, as classes, and writes a
// small file.
TEST(ClassKerning, LegacyKernClassSubtablesStayClassesOnEveryRoad) {
  for (const int format : {2, 3}) {
    SCOPED_TRACE(format);
    TempFile source("legacy.ttf");
    auto [makeStatus, makeText] = check("make-kern " + quote(source.path()) + " " + std::to_string(format) + " 1000");
    ASSERT_EQ(makeStatus, 0) << makeText;
    const std::string from = quote(source.path()) + " ";
    onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
               [&](const std::string& road, const std::string& out, const std::string&) {
                 if (road == "svg") {
                   EXPECT_EQ(check("svg " + from + quote(out) + " " + kLatin).second, "equal 17\n");
                 } else if (road == "pfb" || road == "pfa") {
                   const std::string afm = std::filesystem::path(out).replace_extension(".afm").string();
                   EXPECT_EQ(check("afm " + from + quote(afm) + " " + kLatin).second, "equal 17\n");
                 } else {
                   EXPECT_EQ(check("kerning " + from + quote(out) + " " + kLatin + " " + quote(kDev + " eot-sfnt"))
                                 .second,
                             "equal 17\n");
                 }
                 if (road == "ttf" || road == "otf") {
                   EXPECT_EQ(pairFormats(out), "[2]\n");
                 }
               });
  }
}

// A format 2 'kern' subtable of 1000 x 1000 classes whose rows all read
// one array, each starting a value after the one before: a million cells
// in 13 KB. The cells are held and written as a class matrix, once, on
// every road and in the window, and every pair of the letters kerns as
// the source does.
TEST(ClassKerning, LegacyKernRowsSharingOneArrayStayAMatrixOnEveryRoad) {
  TempFile source("overlap.ttf");
  auto [makeStatus, makeText] = check("make-kern-overlap " + quote(source.path()) + " 1000");
  ASSERT_EQ(makeStatus, 0) << makeText;
  const std::string from = quote(source.path()) + " ";
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [&](const std::string& road, const std::string& out, const std::string&) {
               if (road == "svg") {
                 EXPECT_EQ(check("svg " + from + quote(out) + " " + kLatin).second, "equal 121\n");
               } else if (road == "pfb" || road == "pfa") {
                 const std::string afm = std::filesystem::path(out).replace_extension(".afm").string();
                 EXPECT_EQ(check("afm " + from + quote(afm) + " " + kLatin).second, "equal 121\n");
               } else {
                 EXPECT_EQ(
                     check("kerning " + from + quote(out) + " " + kLatin + " " + quote(kDev + " eot-sfnt")).second,
                     "equal 121\n");
               }
               if (road == "ttf" || road == "otf") {
                 EXPECT_EQ(pairFormats(out), "[2]\n");
               }
             });
  expectWindowReadWithinTheBound(source.path());
}

// A UFO of 1000 left groups against one right group of 1000 glyphs, the
// first group also kerning each of them on its own: each glyph is a column
// of its own that every row repeats (a million cells from 640 KB). The
// GPOS writer holds them as a matrix, split by first classes into class
// subtables, within the bound on every road and in the window.
TEST(ClassKerning, UfoGroupMembersInColumnsOfTheirOwnStayAMatrixOnEveryRoad) {
  std::string formats = "[2";
  for (int i = 1; i < 40; ++i) formats += ", 2";
  expectUfoRoads("make-ufo-split-columns", "1000 1000", formats + "]\n", 40, "equal 2500, 625 kerned\n");
  TempFile source("columns.ufo");
  ASSERT_EQ(check("make-ufo-split-columns " + quote(source.path()) + " 1000 1000").first, 0);
  expectWindowReadWithinTheBound(source.path());
}

// A 'kern' format 3 class matrix beside a GPOS whose kern feature reaches
// the default and Latin scripts: the pairs the legacy carry weighs (64
// million glyph pairs in 49 KB) stay class tables, so every road and the
// window stay within the bound, and the sfnt outputs shape the letters
// and a Cyrillic pair as the source does.
TEST(ClassKerning, LegacyClassesBesideAGposKernFeatureStayClasses) {
  TempFile source("beside.ttf");
  auto [makeStatus, makeText] = check("make-kern-beside-gpos " + quote(source.path()) + " 8000");
  ASSERT_EQ(makeStatus, 0) << makeText;
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [&](const std::string& road, const std::string& out, const std::string&) {
               if (road == "ttf" || road == "otf" || road == "woff" || road == "eot") {
                 EXPECT_EQ(check("shape " + quote(source.path()) + " " + quote(out) + " AVo\u0416\u0417 " +
                                 quote(kDev + " eot-sfnt"))
                               .second,
                           "equal 25, 1 kerned\n");
               }
             });
  expectWindowReadWithinTheBound(source.path());
}

// Every first glyph of a thousand points at one PairSet: a million glyph
// pairs in 11 KB. The set is read and held once: every road stays within
// the bound, the GPOS outputs keep one glyph-pair subtable whose first
// glyphs share one PairSet (also when written from the model) and hold
// the source's pairs, SVG and AFM kern the letters as it does, and the AFM
// names the pairs its allowance leaves out. (HarfBuzz applies none of this
// table: its sanitizer gives up on offsets that visit the same bytes a
// thousand times, so fontTools reads the pairs.)
TEST(ClassKerning, ASharedPairSetIsHeldOnceOnEveryRoad) {
  TempFile source("shared.ttf");
  auto [makeStatus, makeText] = check("make-shared-pairset " + quote(source.path()) + " 1000");
  ASSERT_EQ(makeStatus, 0) << makeText;
  const std::string from = quote(source.path()) + " ";
  const std::string sfnt = quote(kDev + " eot-sfnt");
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [&](const std::string& road, const std::string& out, const std::string& log) {
               if (road == "svg") {
                 EXPECT_EQ(check("svg " + from + quote(out) + " " + kLatin + " gpos").second, "equal 121\n");
               } else if (road == "pfb" || road == "pfa") {
                 const std::string afm = std::filesystem::path(out).replace_extension(".afm").string();
                 EXPECT_EQ(check("afm " + from + quote(afm) + " " + kLatin + " gpos").second, "equal 121\n");
                 EXPECT_NE(log.find("bytes the font's size allows are left out"), std::string::npos) << log;
               } else {
                 EXPECT_EQ(check("gpos-pairs " + from + quote(out) + " " + kLatin + " " + sfnt).second, "equal 121\n");
               }
               if (road == "ttf" || road == "otf") {
                 EXPECT_EQ(check("pair-sets " + quote(out)).second, "999 first glyphs, 1 PairSet\n");
               }
             });
  TempFile rebuilt("rebuilt.ttf");
  convertWithinTheBound(source.path(), rebuilt.path(), "--no-raw-layout ");
  EXPECT_EQ(check("pair-sets " + quote(rebuilt.path())).second, "999 first glyphs, 1 PairSet\n");
  EXPECT_EQ(check("gpos-pairs " + from + quote(rebuilt.path()) + " " + kLatin).second, "equal 121\n");
}

// 256 glyph-pair subtables of 256 first glyphs each sharing one PairSet of
// 256 pairs, every glyph pair of 4096 glyphs once (16 million in 418 KB):
// the pairs the shared sets may list count once for the font, not once
// for each subtable; past them each set is a class table. Every road and
// the window stay within the bound, and the mapped glyphs kern as the
// source's subtables say (the AFM's allowance lists A's and B's rows, not
// that of C, the last glyph).
TEST(ClassKerning, SharedPairSetsOfManySubtablesAreListedOncePerFont) {
  TempFile source("subtables.ttf");
  auto [makeStatus, makeText] = check("make-shared-subtables " + quote(source.path()) + " 16 256");
  ASSERT_EQ(makeStatus, 0) << makeText;
  const std::string from = quote(source.path()) + " ";
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [&](const std::string& road, const std::string& out, const std::string&) {
               if (road == "svg") {
                 EXPECT_EQ(check("svg " + from + quote(out) + " ABC gpos").second, "equal 9\n");
               } else if (road == "pfb" || road == "pfa") {
                 const std::string afm = std::filesystem::path(out).replace_extension(".afm").string();
                 EXPECT_EQ(check("afm " + from + quote(afm) + " AB gpos").second, "equal 4\n");
               } else {
                 EXPECT_EQ(check("gpos-pairs " + from + quote(out) + " ABC " + quote(kDev + " eot-sfnt")).second,
                           "equal 9\n");
               }
             });
  expectWindowReadWithinTheBound(source.path());
}

// Script records that all point at one Script table whose language systems
// all point at one LangSys: each table is read once and the languages the
// layout makes of them are charged to its read budget, which a few
// kilobytes of records standing for 400 000 language systems exceed. The
// layout is left out with a line naming why, on every road.
TEST(ClassKerning, SharedLanguageSystemsAreChargedToTheReadBudget) {
  TempFile source("langsys.ttf");
  auto [makeStatus, makeText] = check("make-shared-langsys " + quote(source.path()) + " 200 2000");
  ASSERT_EQ(makeStatus, 0) << makeText;
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [](const std::string&, const std::string&, const std::string& log) {
               EXPECT_NE(log.find("the 'GPOS' table cannot be read into the layout model"), std::string::npos) << log;
             });
  // A few language systems sharing their tables read as before.
  TempFile few("langsys.ttf");
  ASSERT_EQ(check("make-shared-langsys " + quote(few.path()) + " 3 4").first, 0);
  onEachRoad(few.path(), {"otf"}, 200 * sourceBytes(few.path()),
             [&](const std::string&, const std::string& out, const std::string&) {
               EXPECT_EQ(run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
                             "t = TTFont(sys.argv[1])['GPOS'].table.ScriptList.ScriptRecord\n"
                             "print(len(t), sum(r.Script.LangSysCount for r in t))\" " +
                             quote(out) + " 2>&1")
                             .second,
                         "3 12\n");
               EXPECT_EQ(check("shape " + quote(few.path()) + " " + quote(out) + " AVTo").second,
                         "equal 16, 2 kerned\n");
             });
}

// A GSUB whose lookup list starts inside its header is not copied: the
// copy would make sanitizers refuse the whole font.
TEST(ClassKerning, LayoutListsInsideTheHeaderAreNotCopied) {
  TempFile source("header.ttf");
  auto [makeStatus, makeText] = check("make-header-offset " + quote(source.path()));
  ASSERT_EQ(makeStatus, 0) << makeText;
  onEachRoad(source.path(), {"ttf", "otf", "woff"}, 200 * sourceBytes(source.path()),
             [](const std::string&, const std::string& out, const std::string& log) {
               EXPECT_NE(log.find("lookup list offset inside the header"), std::string::npos) << log;
               auto [ots, otsText] = run("ots-sanitize " + quote(out) + " /dev/null 2>&1");
               EXPECT_EQ(ots, 0) << otsText;
             });
}

// An SVG font whose <hkern> lists name blocks of glyphs against all 2 000
// of them (four million glyph pairs in 450 KB): each element stays one
// class pair, nothing is left out, and every road writes a small file.
TEST(ClassKerning, SvgKerningListsStayClassPairsOnEveryRoad) {
  TempFile source("lists.svg");
  auto [makeStatus, makeText] = check("make-svg-lists " + quote(source.path()) + " 2000 20");
  ASSERT_EQ(makeStatus, 0) << makeText;
  onEachRoad(source.path(), kRoads, 200 * sourceBytes(source.path()),
             [&](const std::string& road, const std::string& out, const std::string& log) {
               EXPECT_EQ(log.find("kerning of"), std::string::npos) << log;
               if (road == "ttf" || road == "otf") {
                 EXPECT_EQ(pairFormats(out), "[2]\n");
                 EXPECT_EQ(check("svg " + quote(out) + " " + quote(source.path()) + " ABCDEFGHIJKLMNOPQRSTUVWXYZ").second,
                           "equal 676\n");
               }
             });
}

}}  // namespace KESTREL_UNITY_ID
