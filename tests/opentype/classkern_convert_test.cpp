// Class kerning through every road: the model keeps the classes, GPOS
// outputs keep them (HarfBuzz kerns every pair as in the source), SVG
// writes one element per class pair and AFM lists the pairs within a bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}}  // namespace KESTREL_UNITY_ID
