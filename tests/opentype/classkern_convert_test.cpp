// Class kerning through every road: the model keeps the classes, GPOS
// outputs keep them (HarfBuzz kerns every pair as in the source), SVG
// writes one element per class pair and AFM lists the pairs within a bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// The GPOS pair subtable formats of the font's 'kern' lookups, in order.
std::string pairFormats(const std::string& font) {
  return run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
             "t = TTFont(sys.argv[1])['GPOS'].table\n"
             "print(sorted({s.Format for l in t.LookupList.Lookup for s in l.SubTable if l.LookupType == 2}))\" " +
             quote(font) + " 2>&1")
      .second;
}

std::uintmax_t outputBytes(const std::string& path) {
  std::uintmax_t bytes = std::filesystem::file_size(path);
  const std::filesystem::path afm = std::filesystem::path(path).replace_extension(".afm");
  if (std::filesystem::exists(afm)) bytes += std::filesystem::file_size(afm);
  return bytes;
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
  // one before it); AFM: every kerned pair, no other.
  TempFile svg("classkern.svg");
  auto [svgStatus, svgText] = run(kDev + " convert " + quote(source.path()) + " " + quote(svg.path()) + " 2>&1");
  ASSERT_EQ(svgStatus, 0) << svgText;
  EXPECT_EQ(run("grep -o '<hkern' " + quote(svg.path()) + " | wc -l").second, "8\n");
  EXPECT_EQ(check("svg " + quote(source.path()) + " " + quote(svg.path()) + " " + kLatin).second, "equal 29\n");
  TempFile pfb("classkern.pfb");
  auto [pfbStatus, pfbText] = run(kDev + " convert " + quote(source.path()) + " " + quote(pfb.path()) + " 2>&1");
  ASSERT_EQ(pfbStatus, 0) << pfbText;
  const std::string afm = std::filesystem::path(pfb.path()).replace_extension(".afm").string();
  EXPECT_EQ(check("afm " + quote(source.path()) + " " + quote(afm) + " " + kLatin).second, "equal 29\n");
}

// One class pair of every glyph against every glyph of 10 001 (a hundred
// million glyph pairs in a 40 KB font): each road writes a small file, the
// GPOS outputs still kern with classes, and the road that must list glyph
// pairs (AFM) names what it leaves out.
TEST(ClassKerning, EveryGlyphAgainstEveryGlyphStaysSmallOnEveryRoad) {
  TempFile source("classkern.ttf");
  auto [makeStatus, makeText] = check("make-all-pairs " + quote(source.path()) + " 10001");
  ASSERT_EQ(makeStatus, 0) << makeText;
  const std::uintmax_t bound = 200 * std::filesystem::file_size(source.path());
  for (const char* ext : {"ttf", "otf", "woff", "eot", "svg", "pfb"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("classkern.") + ext);
    auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_LT(outputBytes(out.path()), bound);
    const std::string road(ext);
    if (road == "ttf" || road == "otf") {
      EXPECT_EQ(pairFormats(out.path()), "[2]\n");
      EXPECT_EQ(run("hb-shape --no-glyph-names " + quote(out.path()) + " ABC").second,
                "[1=0+450|2=1+450|10000=2+500]\n");
    }
    if (road == "svg") {
      EXPECT_EQ(run("grep -o '<hkern' " + quote(out.path()) + " | wc -l").second, "1\n");
    }
    if (road == "pfb") {
      EXPECT_NE(text.find("AFM output: up to 98948224 glyph pairs of class kerning beyond the 1051776 the font's "
                          "size allows to list are left out"),
                std::string::npos)
          << text;
    }
  }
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

// Converts `source` on each road: the conversion succeeds and writes a
// font of less than `bound` bytes (what an AFM beside it lists is its
// writer's allowance); `more(road, output, log)` checks the rest.
template <typename More>
void onEachRoad(const std::string& source, const std::vector<std::string>& roads, std::uintmax_t bound, More&& more) {
  for (const std::string& road : roads) {
    SCOPED_TRACE(road);
    TempFile out("out." + road);
    auto [status, log] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    EXPECT_LT(std::filesystem::file_size(out.path()), bound);
    more(road, out.path(), log);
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
