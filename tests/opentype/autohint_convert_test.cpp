// PostScript autohinting end to end through kestrel-dev: stems and zones
// against the font's own and against psautohint, Type 1 output of a font
// without PostScript hints, a hostile glyph, and the same bytes for any
// thread count. Checked with fontTools (autohint_check.py beside this
// file), t1disasm, ots-sanitize and FreeType.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck =
    "/usr/bin/python3 '" + (std::filesystem::path(__FILE__).parent_path() / "autohint_check.py").string() + "' ";

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The number after `key` in the text; -1 when absent.
double valueAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size());
}

}  // namespace

TEST(AutohintConvert, NimbusSansZonesAndStems) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  TempFile bare("bare.otf");
  auto [status, text] = run(kCheck + "strip-private " + quote(testsupport::fonts::kNimbusSans) + " " +
                            quote(bare.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [zoneStatus, zones] = run(kDev + " autohint " + quote(bare.path()) + " --zones 2>&1");
  ASSERT_EQ(zoneStatus, 0) << zones;
  // The font's own BlueValues: -23 0, 524 539, 729 741 (and 709 724, which
  // no reference glyph stands for). StdHW 81, StdVW 93.
  EXPECT_NE(zones.find("zone bottom -23 0\n"), std::string::npos) << zones;
  EXPECT_NE(zones.find("zone top 524 539\n"), std::string::npos) << zones;
  EXPECT_NE(zones.find("zone top 729 741\n"), std::string::npos) << zones;
  EXPECT_NEAR(valueAfter(zones, "\nstdhw "), 81, 2) << zones;
  EXPECT_NEAR(valueAfter(zones, "\nstdvw "), 93, 2) << zones;
}

// Each hinter against psautohint on fonts no one here wrote, sans and
// serif: the reference's stems found, not many more of our own, sets
// switched in most glyphs where the reference switches, no set with
// overlapping stems. The outline hinter is the simpler one, held to fewer
// of the reference's stems. psautohint hints only the glyphs the
// comparison measures; the larger fonts take a sample of their other
// glyphs for the overlap check (the whole font under KESTREL_LONG_TESTS=1).
// One font and hinter per case, so that the runner takes them side by side.
struct HinterCase {
  const char* name;
  const char* font;
  const char* hinter;  // convert's option, empty for the default
  double found;        // least share of the reference's stems, in percent
  double mostStems;    // most stems against the reference's, in percent; 0: not checked
  double switching;    // least share of the reference's switching glyphs; 0: not checked
  bool oneThread;      // also converted on one thread, which must give the same bytes
  int sample;          // every n-th glyph besides the compared ones; 0: the whole font
};

// The glyphs autohint_check.py compare measures.
const char* const kComparedGlyphs =
    "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,"
    "zero,one,two,three,four,five,six,seven,eight,nine";

class HintersAgainstPsautohint : public testing::TestWithParam<HinterCase> {};

TEST_P(HintersAgainstPsautohint, StemsAndSets) {
  const HinterCase& c = GetParam();
  if (run("/usr/bin/python3 -c 'import psautohint' 2>&1").first != 0) KESTREL_MISSING("psautohint");
  KESTREL_REQUIRE_FONT(c.font);
  std::string why;
  const std::string font = c.sample ? testsupport::sampleFont(c.font, c.sample, kComparedGlyphs, &why) : c.font;
  ASSERT_FALSE(font.empty()) << why;
  TempFile ours("ours.otf");
  const std::string dir = std::filesystem::path(ours.path()).parent_path();
  const std::string one = dir + "/one.otf", reference = dir + "/reference.otf";
  const std::string options = std::string(" --strip-hints") + c.hinter + " 2>&1";
  auto [status, log] = run(kDev + " convert " + quote(font) + " " + quote(ours.path()) + options);
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("AC Report"), std::string::npos) << log;
  // The hinters split their work by glyph, whatever the font: the small
  // font shows a fault of the thread count; KESTREL_LONG_TESTS=1 checks
  // every font.
  if (c.oneThread || testsupport::longTests()) {
    auto [oneStatus, oneLog] =
        run("KESTREL_THREADS=1 " + kDev + " convert " + quote(font) + " " + quote(one) + options);
    ASSERT_EQ(oneStatus, 0) << oneLog;
    EXPECT_EQ(run(kCheck + "digest " + quote(one)), run(kCheck + "digest " + quote(ours.path())));
  }

  auto [refStatus, refLog] = run(kCheck + "reference " + quote(font) + " " + quote(reference) + " 2>&1");
  ASSERT_EQ(refStatus, 0) << refLog;
  auto [cmpStatus, report] = run(kCheck + "compare " + quote(ours.path()) + " " + quote(reference) + " 2>&1");
  ASSERT_EQ(cmpStatus, 0) << report;
  const std::size_t all = report.find("all matched ");
  ASSERT_NE(all, std::string::npos) << report;
  EXPECT_GE(valueAfter(report.substr(all), "("), c.found) << report;
  if (c.mostStems > 0) {
    const std::size_t counts = report.find("stems ours ");
    ASSERT_NE(counts, std::string::npos) << report;
    EXPECT_LE(valueAfter(report.substr(counts), "("), c.mostStems) << report;
  }
  if (c.switching > 0) {
    const std::size_t switching = report.find("switching reference ");
    ASSERT_NE(switching, std::string::npos) << report;
    EXPECT_GE(valueAfter(report.substr(switching), "("), c.switching) << report;
  }
  EXPECT_NE(report.find("overlapping stems in one set: 0 "), std::string::npos) << report;
  if (std::string(c.hinter).empty()) {
    EXPECT_NE(report.find("two edges within BlueFuzz + 1 in one set: 0 "), std::string::npos) << report;
  }

  auto [otsStatus, otsText] = run("ots-sanitize " + quote(ours.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [ftStatus, ftText] = run(kDev + " ft-check " + quote(ours.path()) + " 2>&1");
  EXPECT_EQ(ftStatus, 0) << ftText;
  EXPECT_NE(ftText.find("failures 0"), std::string::npos) << ftText;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, HintersAgainstPsautohint,
    testing::Values(HinterCase{"NimbusSansOutlineHinter", testsupport::fonts::kNimbusSans, " --hinter outline", 70, 0,
                               0, true, 0},
                    HinterCase{"NimbusSans", testsupport::fonts::kNimbusSans, "", 85, 115, 70, true, 0},
                    HinterCase{"TexGyreHeros", testsupport::fonts::kTexGyreHeros, "", 85, 115, 70, false, 3},
                    HinterCase{"LinLibertine", testsupport::fonts::kLinLibertine, "", 85, 115, 70, false, 3},
                    HinterCase{"Cantarell", testsupport::fonts::kCantarell, "", 85, 115, 70, false, 3},
                    HinterCase{"P052", testsupport::fonts::kP052, "", 70, 115, 70, false, 3}),
    [](const testing::TestParamInfo<HinterCase>& info) { return std::string(info.param.name); });

// A TrueType font without PostScript hints written as Type 1: its letters
// get stems, many glyphs hint replacement, the zones do not overlap, the
// hints move no point, and one thread writes the same bytes. A sample of
// DejaVu Sans (every fourth glyph, the letters and the components they
// use) stands in for its 6 253 glyphs; KESTREL_LONG_TESTS=1 converts the
// whole font.
TEST(AutohintConvert, DejaVuSansToType1) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  std::string why;
  const std::string letters =
      "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z";
  const std::string source = testsupport::sampleFont(testsupport::fonts::kDejaVuSans, 4, letters, &why);
  ASSERT_FALSE(source.empty()) << why;
  TempFile out("dejavu.pfb");
  const std::string one = std::filesystem::path(out.path()).parent_path() / "one.pfb";
  auto [status, log] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  auto [oneStatus, oneLog] = run("KESTREL_THREADS=1 " + kDev + " convert " + quote(source) + " " + quote(one) + " 2>&1");
  ASSERT_EQ(oneStatus, 0) << oneLog;
  EXPECT_EQ(run(kCheck + "digest " + quote(one)), run(kCheck + "digest " + quote(out.path())));

  const std::string program = std::filesystem::path(out.path()).parent_path() / "program.txt";
  ASSERT_EQ(run("t1disasm " + quote(out.path()) + " > " + quote(program)).first, 0);
  auto [checkStatus, report] = run(kCheck + "type1 " + quote(program) + " 2>&1");
  ASSERT_EQ(checkStatus, 0) << report;
  const double letterCount = valueAfter(report, "letters "), stemmed = valueAfter(report, "stemmed ");
  EXPECT_EQ(letterCount, 52) << report;
  EXPECT_GE(stemmed, 0.95 * letterCount) << report;
  EXPECT_GT(valueAfter(report, "replaced "), 100) << report;
  EXPECT_NE(report.find("blues-overlap no"), std::string::npos) << report;

  // Hinting moves no point: t1Lib draws the outlines of a font written
  // without autohinting.
  const std::string plain = std::filesystem::path(out.path()).parent_path() / "plain.pfb";
  auto [plainStatus, plainLog] = run(kDev + " convert " + quote(source) + " " + quote(plain) + " --no-autohint 2>&1");
  ASSERT_EQ(plainStatus, 0) << plainLog;
  auto [sameStatus, sameText] = run(kCheck + "same-outlines " + quote(out.path()) + " " + quote(plain) + " 2>&1");
  EXPECT_EQ(sameStatus, 0) << sameText;
  EXPECT_GT(valueAfter(sameText, "glyphs "), testsupport::longTests() ? 5000 : 1500) << sameText;
  EXPECT_NE(sameText.find(" differ 0\n"), std::string::npos) << sameText;
  auto [ftStatus, ftText] = run(kDev + " ft-check " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(ftStatus, 0) << ftText;
}

// The built-in CFF encoder writes hint masks: a Type 1 font's own
// replacement gives the same sets as the CFF builder's translation of its
// program, and the autohinter's sets are those of the builder road and
// switch without overlapping stems. A few qhvr glyphs draw from one
// subroutine whose stems the reader gives as one overlapping set; the
// builder road repairs those through the Type 1 writer, this road keeps
// them as one set without masks.
TEST(AutohintConvert, NativeCffRoadSwitchesHintSets) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kTexGyreHerosPfb);
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  TempFile native("native.otf");
  const std::filesystem::path dir = std::filesystem::path(native.path()).parent_path();
  const std::string built = dir / "built.otf", hinted = dir / "hinted.otf", one = dir / "one.otf",
                    hintedBuilt = dir / "hinted-built.otf";
  struct Road {
    std::string source, out, flags;
  };
  for (const Road& road : {Road{testsupport::fonts::kTexGyreHerosPfb, native.path(), " --no-cff-builder"},
                           Road{testsupport::fonts::kTexGyreHerosPfb, built, ""},
                           Road{testsupport::fonts::kNimbusSans, hinted,
                                " --no-cff-builder --strip-hints --hinter outline"},
                           Road{testsupport::fonts::kNimbusSans, one,
                                " --no-cff-builder --strip-hints --hinter outline"},
                           Road{testsupport::fonts::kNimbusSans, hintedBuilt, " --strip-hints --hinter outline"}}) {
    const std::string threads = road.out == one ? "KESTREL_THREADS=1 " : "";
    auto [status, log] =
        run(threads + kDev + " convert " + quote(road.source) + " " + quote(road.out) + road.flags + " 2>&1");
    ASSERT_EQ(status, 0) << road.out << "\n" << log;
  }
  EXPECT_EQ(run(kCheck + "digest " + quote(one)), run(kCheck + "digest " + quote(hinted)));

  auto [status, report] = run(kCheck + "sets " + quote(native.path()) + " " + quote(built) + " 2>&1");
  ASSERT_EQ(status, 0) << report;
  EXPECT_GT(valueAfter(report, " switching "), 500) << report;
  EXPECT_EQ(valueAfter(report, " overlapping-switching "), 0) << report;
  EXPECT_EQ(valueAfter(report, " differing-switching "), 0) << report;
  EXPECT_GE(valueAfter(report, "\nsame "), valueAfter(report, " of ") - 10) << report;

  auto [autoStatus, autoReport] = run(kCheck + "sets " + quote(hinted) + " " + quote(hintedBuilt) + " 2>&1");
  ASSERT_EQ(autoStatus, 0) << autoReport;
  EXPECT_GT(valueAfter(autoReport, " switching "), 200) << autoReport;
  EXPECT_EQ(valueAfter(autoReport, " overlapping "), 0) << autoReport;
  EXPECT_EQ(valueAfter(autoReport, "\nsame "), valueAfter(autoReport, " of ")) << autoReport;

  for (const std::string& out : {native.path(), hinted}) {
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [ftStatus, ftText] = run(kDev + " ft-check " + quote(out) + " 2>&1");
    EXPECT_NE(ftText.find("failures 0"), std::string::npos) << ftText;
  }
}

// Pictures traced into outlines make a font complex, which keeps the
// autohinter away: eighteen colour emoji written as .otf and as .pfb are
// all drawn, and carry no stem hints.
TEST(AutohintConvert, TracedEmojiAreNotAutohinted) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoColorEmoji);
  TempFile subset("emoji.ttf");
  auto [status, text] = run("/usr/bin/python3 -m fontTools.subset " + quote(testsupport::fonts::kNotoColorEmoji) +
                            " --unicodes=1F600-1F611 --output-file=" + quote(subset.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string dir = std::filesystem::path(subset.path()).parent_path();
  for (const char* ext : {".otf", ".pfb"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir + "/emoji" + ext;
    std::tie(status, text) = run(kDev + " convert " + quote(subset.path()) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    std::tie(status, text) = run(kCheck + "stems " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_GE(valueAfter(text, "outlined "), 17) << text;
    EXPECT_NE(text.find(" stems 0\n"), std::string::npos) << text;
  }
}

TEST(AutohintConvert, HugeGlyphIsLeftUnhinted) {
  TempFile source("huge.otf");
  auto [status, text] = run(kCheck + "huge " + quote(source.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  // The glyph maps "B" under a name that stands for no character: a Type 1
  // font carries it as "B", the CFF table keeps its own name.
  const std::pair<const char*, const char*> outputs[] = {{".pfb", "B"}, {".otf", "big"}};
  for (const auto& [ext, name] : outputs) {
    SCOPED_TRACE(ext);
    const std::string out = std::filesystem::path(source.path()).parent_path() / (std::string("out") + ext);
    auto [convertStatus, log] =
        run(kDev + " convert " + quote(source.path()) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(convertStatus, 0) << log;
    EXPECT_NE(log.find(std::string("PostScript autohinting: 1 glyph(s) too large or with unusable coordinates keep "
                                   "the hints they have: ") + name + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AC Report: glyph path has too many points to hint (1 glyph)\n"), std::string::npos) << log;
  }
}

}}  // namespace KESTREL_UNITY_ID
