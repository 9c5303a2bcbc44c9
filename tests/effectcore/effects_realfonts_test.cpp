// kestrel-dev effect on real fonts, checked independently: ots-sanitize,
// and effects_check.py (fontTools) for the drawing and the effects' maps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "effectruns.h"
#include "sanitizers.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using effectruns::quote;
using testsupport::run;

class EffectRuns : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return folder_ / name; }

  // Runs the effect; the written font passes ots-sanitize and the check.
  // `refused`: the glyphs the effect may refuse (and must then name).
  void effect(const std::string& args, const std::string& out, const std::string& check,
              const std::string& env = {}, const std::string& refused = {}) {
    auto [status, text] = effectruns::effect(args, out, env);
    ASSERT_EQ(status, 0) << text;
    std::string skip;
    if (refused.empty()) {
      EXPECT_NE(text.find("refused 0\n"), std::string::npos) << text;
    } else if (text.find("refused 0\n") == std::string::npos) {
      // Each refused glyph is named in the log: "..., NAME (why), ...".
      const std::size_t line = text.find(refused);
      ASSERT_NE(line, std::string::npos) << text;
      std::string names = text.substr(text.find(": ", line) + 2);
      names = names.substr(0, names.find('\n'));
      for (std::size_t at = 0; at < names.size();) {
        const std::size_t paren = names.find(" (", at);
        if (paren == std::string::npos) break;
        skip += (skip.empty() ? "" : ",") + names.substr(at, paren - at);
        const std::size_t next = names.find("), ", paren);
        if (next == std::string::npos) break;
        at = next + 3;
      }
    }
    effectruns::checked(out, "effects_check.py", out + " " + check + (skip.empty() ? "" : " --skip " + skip));
  }

  effectruns::Folder folder_;
};

// NimbusSans as the outline effects see it: every 12th glyph and the ones
// whose stroked or grown outline the path engine refuses to merge (arrows,
// Cyrillic letters with a breve, private ones); KESTREL_LONG_TESTS=1 runs
// the whole font.
std::string nimbusSans() {
  std::string why;
  const std::string sample = testsupport::sampleFont(
      testsupport::fonts::kNimbusSans, 12, "angleleft,uniEFCC,uniEFFE,afii10062,afii10037,uni0474,uni04EE", &why);
  EXPECT_FALSE(sample.empty()) << why;
  return sample;
}

struct OutlineKind {
  const char* name;
  const char* args;
  const char* check;
};

// One test per kind, each writing both flavours.
class OutlineKindsOnNimbusSans : public EffectRuns, public ::testing::WithParamInterface<OutlineKind> {};

TEST_P(OutlineKindsOnNimbusSans, BothFlavoursPassTheChecks) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  const std::string font = nimbusSans();
  ASSERT_FALSE(font.empty());
  const std::string in = quote(font);
  const OutlineKind& c = GetParam();
  for (const char* ext : {".otf", ".ttf"}) {
    SCOPED_TRACE(std::string(c.args) + ext);
    const std::string out = path(std::string("out") + ext);
    const bool affine = std::string(c.check).find("--affine") != std::string::npos;
    // An affine map is checked point for point in the same flavour; as
    // TrueType it only shows the writer's road, which the other kinds
    // take too.
    if (affine && std::string(ext) == ".ttf" && !testsupport::longTests()) continue;
    const bool winding = std::string(c.check).find("--winding") != std::string::npos;
    const std::string refused = winding ? "contours kept as they were" : "";
    // The whole font: the grid check on every 7th glyph.
    const std::string check = std::string(c.check) + (winding && testsupport::longTests() ? " --every 7" : "");
    if (affine && std::string(ext) == ".ttf") {
      effect("outline " + in + " " + c.args, out, "");
    } else {
      effect("outline " + in + " " + c.args, out, "--source " + in + check, {}, refused);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EffectRuns, OutlineKindsOnNimbusSans,
    ::testing::Values(
        // Same flavour in and out, so the points keep their order.
        OutlineKind{"slant", "--kind slant --value 12", " --affine slant --param 12"},
        OutlineKind{"tracking", "--kind tracking --value 100", " --affine tracking --param 100"},
        OutlineKind{"width", "--kind width --value 150", " --affine width --param 1.5"},
        OutlineKind{"round", "--kind round --value 30", ""}, OutlineKind{"smooth", "--kind smooth --value 50", ""},
        OutlineKind{"sharp", "--kind sharp --value 20", ""},
        OutlineKind{"distort", "--kind distort --value 10 --seed 7", ""},
        // A few stroked outlines (arrows, integrals) are ones the path engine
        // refuses: they keep their overlaps and are named.
        OutlineKind{"weight", "--kind weight --value 50", " --winding"},
        OutlineKind{"outline", "--kind outline --value 30", " --winding"}),
    [](const ::testing::TestParamInfo<OutlineKind>& info) { return std::string(info.param.name); });

// Every effect over two TrueType fonts that bring their own instructions and
// a CFF font. A new font carries none of its source's programs, so a glyph
// that kept its own instructions would call functions that are not there:
// FreeType's strict mode fails such a glyph. Every glyph loads hinted at 9
// to 16 ppem, and the font passes ots-sanitize.
struct StrictSource {
  const char* name;
  const char* font;
  int every;
  const char* ext;
};

class EveryKindLoadsStrictly : public EffectRuns, public ::testing::WithParamInterface<StrictSource> {};

TEST_P(EveryKindLoadsStrictly, InFreeTypeAndTheSanitizer) {
  const StrictSource& source = GetParam();
  KESTREL_REQUIRE_FONT(source.font);
  std::string why;
  const std::string font = testsupport::sampleFont(source.font, source.every, {}, &why);
  ASSERT_FALSE(font.empty()) << why;
  const std::string in = quote(font);
  const std::string out = path(std::string("out") + source.ext);
  const std::vector<std::string> runs = {
      "outline " + in + " --kind smooth --value 50",     "outline " + in + " --kind round --value 30",
      "outline " + in + " --kind sharp --value 20",      "outline " + in + " --kind weight --value 30",
      "outline " + in + " --kind outline --value 30",    "outline " + in + " --kind width --value 150",
      "outline " + in + " --kind slant --value 12",      "outline " + in + " --kind tracking --value 100",
      "outline " + in + " --kind distort --value 10 --seed 7", "blur " + in + " --radius 5",
      "perspective " + in + " --tilt 20",
  };
  // Grown, tilted and moved glyphs also stay within the Windows ascent and
  // descent, which the effects widen to the result's box.
  auto strict = [&](const std::string& written) {
    auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " ft-check --pedantic --sizes 9-16 " + quote(written) +
                              " 2>&1");
    EXPECT_EQ(status, 0) << written << "\n" << text.substr(0, 2000);
    std::tie(status, text) = run("ots-sanitize " + quote(written) + " 2>&1");
    EXPECT_EQ(status, 0) << written << "\n" << text;
    std::tie(status, text) =
        run("/usr/bin/python3 " + effectruns::script("effects_check.py") + " " + quote(written) + " --win-box 2>&1");
    EXPECT_EQ(status, 0) << written << "\n" << text;
  };
  for (const std::string& args : runs) {
    SCOPED_TRACE(args);
    auto [status, text] = effectruns::effect(args, out);
    ASSERT_EQ(status, 0) << text;
    strict(out);
    std::filesystem::remove(out);
  }
  // The bold and italic members Generate Styles adds.
  const std::string folder = path("styles");
  std::filesystem::create_directories(folder);
  auto [status, text] =
      run(std::string(KESTREL_DEV_EFFECT_PATH) + " styles " + in + " -o " + quote(folder) + " --ext " +
          std::string(source.ext).substr(1) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  int members = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    strict(entry.path().string());
    ++members;
  }
  EXPECT_GT(members, 0);
}

INSTANTIATE_TEST_SUITE_P(EffectRuns, EveryKindLoadsStrictly,
                         ::testing::Values(StrictSource{"LiberationSerif", testsupport::fonts::kLiberationSerif, 20,
                                                        ".ttf"},
                                           StrictSource{"DejaVuSans", testsupport::fonts::kDejaVuSans, 60, ".ttf"},
                                           StrictSource{"NimbusSans", testsupport::fonts::kNimbusSans, 25, ".otf"}),
                         [](const ::testing::TestParamInfo<StrictSource>& info) {
                           return std::string(info.param.name);
                         });

// Outline and Weight leave one outline without overlaps: each glyph's area
// is its contours' union's (booleanOperations), and no point of the grid
// is covered twice. A glyph the union could not resolve is named in the
// log instead. Letters with sharp joins (a mitred stroke's inner corners
// cross themselves) and a spread of the others, from a TrueType font and a
// CFF one. The parts of a composite may overlap as the source placed them.
TEST_F(EffectRuns, StrokedAndGrownOutlinesHaveNoOverlaps) {
  const struct {
    const char* font;
    const char* glyphs;
  } fonts[] = {
      {testsupport::fonts::kLiberationSans, "M,W,X,w,v,slash,yen,K,k,V,A,less,summation"},
      {testsupport::fonts::kTexGyreTermes, "M,W,X,w,v,slash,yen,K,k,V,A,D,R,at"},
  };
  for (const auto& f : fonts) {
    KESTREL_REQUIRE_FONT(f.font);
    std::string why;
    const std::string font = testsupport::sampleFont(f.font, 40, f.glyphs, &why);
    ASSERT_FALSE(font.empty()) << why;
    for (const char* args : {" --kind outline --value 30", " --kind weight --value 40"}) {
      SCOPED_TRACE(std::string(f.font) + args);
      // As TrueType, whose composites keep their parts apart.
      effect("outline " + quote(font) + args, path("out.ttf"), "--winding --union", {},
             "contours kept as they were");
    }
  }
}

TEST_F(EffectRuns, AffineKindsOnDejaVuSans) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  // Every 20th glyph (composites bring their parts); KESTREL_LONG_TESTS=1:
  // the whole font, every 5th glyph checked.
  std::string why;
  const std::string font = testsupport::sampleFont(testsupport::fonts::kDejaVuSans, 20, {}, &why);
  ASSERT_FALSE(font.empty()) << why;
  const std::string every = testsupport::longTests() ? " --every 5" : "";
  const std::string in = quote(font);
  // The reference is the font through the same road with the identity
  // (width 100%): outlines made from the TrueType points and written back,
  // which restructures some of DejaVuSans' glyphs without any effect.
  const std::string road = path("road.ttf");
  effect("outline " + in + " --kind width --value 100", road, "");
  for (const auto& [args, check] : {std::pair{"--kind slant --value 12", "--affine slant --param 12"},
                                    std::pair{"--kind tracking --value 50", "--affine tracking --param 102.4"},
                                    std::pair{"--kind width --value 80", "--affine width --param 0.8"}}) {
    SCOPED_TRACE(args);
    effect("outline " + in + " " + args, path("out.ttf"), "--source " + road + " " + check + every);
  }
}

TEST_F(EffectRuns, DistortGivesTheSameBytesWhateverTheThreads) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  const std::string font = nimbusSans();
  ASSERT_FALSE(font.empty());
  const std::string in = quote(font);
  effect("outline " + in + " --kind distort --value 20 --seed 7", path("one.otf"), "", "KESTREL_THREADS=1 ");
  effect("outline " + in + " --kind distort --value 20 --seed 7", path("eight.otf"),
         "--same-as " + path("one.otf"), "KESTREL_THREADS=8 KESTREL_WORK_PER_THREAD=1 ");
  effect("outline " + in + " --kind distort --value 20 --seed 7", path("again.otf"), "--same-as " + path("one.otf"));
}

TEST_F(EffectRuns, BlurOfNimbusSans) {
#if KESTREL_ASAN
  GTEST_SKIP() << "every glyph rendered and traced: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  // The whole font: the letters and digits checked below are not all in the
  // sample, and the release build blurs all of it in about a second.
  const std::string in = quote(testsupport::fonts::kNimbusSans);
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters += std::string(letters.empty() ? "" : ",") + c;
  for (char c = 'A'; c <= 'Z'; ++c) letters += std::string(",") + c;
  for (const char* digit : {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"})
    letters += std::string(",") + digit;
  // Radius 0: the sharp rendering traced, within 2 pixels at 150 per em.
  effect("blur " + in + " --radius 0", path("sharp.otf"),
         "--source " + in + " --same-boxes --box-units 14 --area-within 0.12 --glyphs " + letters);
  effect("blur " + in + " --radius 50 --brightness 60", path("dark.ttf"), "");
  effect("blur " + in + " --radius 50 --brightness 200", path("bright.ttf"), "");
  // More of the halo becomes ink at a lower threshold.
  auto [status, text] = run("/usr/bin/python3 -c " +
                            quote("import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.areaPen import "
                                  "AreaPen\ndef total(p):\n f = TTFont(p); g = f.getGlyphSet(); s = 0\n for n in "
                                  "\"aeoHm\":\n  pen = AreaPen(g); g[n].draw(pen); s += abs(pen.value)\n return s\n"
                                  "sys.exit(0 if total(sys.argv[1]) > total(sys.argv[2]) else 1)") +
                            " " + path("dark.ttf") + " " + path("bright.ttf") + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

// An SVG font whose glyphs each hold one contour that crosses itself 19 600
// times (a star of 200 corners joining every 99th one: twice the crossings
// of a star of 140 corners, whose grown outline still fits in the font's
// budget), and a square after them, written to `in`.
void writeSelfCrossingStars(const std::string& in) {
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><font id=\"s\" horiz-adv-x=\"1000\">"
         "<font-face font-family=\"Stars\" units-per-em=\"1000\" ascent=\"800\" descent=\"-200\"/>"
         "<missing-glyph horiz-adv-x=\"500\"/>";
  for (int g = 0; g < 2; ++g) {
    svg << "<glyph glyph-name=\"star" << g << "\" unicode=\"" << char('A' + g) << "\" d=\"";
    for (int i = 0; i < 200; ++i) {
      const double a = 6.283185307179586 * ((i * 99) % 200) / 200;
      svg << (i ? " L" : "M") << std::lround(500 + 450 * std::cos(a)) << ' ' << std::lround(500 + 450 * std::sin(a));
    }
    svg << "Z\"/>";
  }
  svg << "<glyph glyph-name=\"square\" unicode=\"a\" d=\"M100 0L100 500L600 500L600 0Z\"/></font></defs></svg>";
  std::ofstream(in) << svg.str();
}

// What a run over the stars logs once per grown font: both stars, past the
// budget, named in one line with the reason.
std::string starsKeptLine(const std::string& in) {
  return "Warning: contours kept as they were in 2 glyph(s) of " + in +
         ": star0 (overlaps kept: the work allowed for the outlines of the whole font is spent), "
         "star1 (overlaps kept: the work allowed for the outlines of the whole font is spent)\n";
}

// A font made from the stars: the square is one outline without overlaps,
// every glyph draws and loads, and the sanitizer passes it.
void expectValidStars(const std::string& out) {
  effectruns::checked(out, "effects_check.py", quote(out) + " --winding --skip star0,star1");
  auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " ft-check --pedantic " + quote(out) + " 2>&1");
  EXPECT_EQ(status, 0) << out << "\n" << text;
  std::tie(status, text) = run("hb-shape " + quote(out) + " 'ABa' 2>&1");
  EXPECT_EQ(status, 0) << out << "\n" << text;
  EXPECT_EQ(text, "[star0=0+1000|star1=1+1000|square=2+1000]\n") << out;
}

// Weight's overlap removals share one budget tied to the font's segments:
// the run ends, the stars past it keep their contours and are named with
// the reason, the square still gets its share, and the font written is
// valid. (WorkShares' own tests show the shares do not depend on the
// threads.)
TEST_F(EffectRuns, SelfCrossingGlyphsSpendTheRunsWorkAndAreNamed) {
  const std::string in = path("stars.svg");
  writeSelfCrossingStars(in);
  const std::string out = path("stars.otf");
  auto [status, text] = effectruns::effect("outline " + quote(in) + " --kind weight --value 50 --seed 1", out);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("refused 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find(starsKeptLine(in)), std::string::npos) << text;
  expectValidStars(out);
}

// Generate Styles grows its bold members within the same budget: a
// Regular source gives bold italic, italic and bold; each bold names the
// stars in its own line, and its square is still grown (an area of
// 500 x 500 that a refused square would keep).
TEST_F(EffectRuns, GeneratedBoldsSpendTheRunsWorkAndNameTheStars) {
  const std::string in = path("stars.svg");
  writeSelfCrossingStars(in);
  const std::string folder = path("styles");
  auto [status, text] = run(std::string(KESTREL_DEV_EFFECT_PATH) + " styles " + quote(in) + " -o " + quote(folder) +
                            " --ext otf 2>&1");
  ASSERT_EQ(status, 0) << text;
  int lines = 0;
  for (std::size_t at = text.find(starsKeptLine(in)); at != std::string::npos;
       at = text.find(starsKeptLine(in), at + 1))
    ++lines;
  EXPECT_EQ(lines, 2) << text;
  int bolds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string out = entry.path().string();
    SCOPED_TRACE(out);
    expectValidStars(out);
    if (entry.path().filename().string().find("Bold") == std::string::npos) continue;
    ++bolds;
    std::tie(status, text) =
        run("/usr/bin/python3 -c " +
            quote("import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.areaPen import AreaPen\n"
                  "g = TTFont(sys.argv[1]).getGlyphSet(); pen = AreaPen(g); g[\"square\"].draw(pen)\n"
                  "sys.exit(0 if abs(pen.value) > 1.05 * 500 * 500 else 1)") +
            " " + quote(out) + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  EXPECT_EQ(bolds, 2);
}

TEST_F(EffectRuns, HostileValuesAndInputsSayWhyAndWriteNothing) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  // Refusals come before any glyph is touched: the sample does.
  const std::string in = quote(nimbusSans());
  // An SVG font: one usable glyph and one reaching 10^7 units.
  const std::string svg = path("hostile.svg");
  std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><font id=\"h\" horiz-adv-x=\"500\">"
                        "<font-face font-family=\"Hostile\" units-per-em=\"1000\" ascent=\"800\" descent=\"-200\"/>"
                        "<missing-glyph horiz-adv-x=\"500\"/>"
                        "<glyph glyph-name=\"a\" unicode=\"a\" d=\"M0 0L0 500L400 500L400 0Z\"/>"
                        "<glyph glyph-name=\"far\" unicode=\"b\" d=\"M0 0L0 10000000L100 10000000L100 0Z\"/>"
                        "</font></defs></svg>";
  const struct {
    std::string args;
    const char* says;
  } refused[] = {
      {"outline " + in + " --kind width --value 201", "outside 50..200"},
      {"outline " + in + " --kind slant --value nan", "outside"},
      {"outline " + in + " --kind round --value 0", "outside 1..100"},
      {"outline " + in + " --kind nothing --value 5", "unknown outline effect"},
      {"blur " + in + " --radius 101", "outside 0..100"},
      {"blur " + in + " --radius inf", "outside 0..100"},
      {"blur " + in + " --brightness 9", "outside 10..250"},
      {"blur " + quote(path("missing.otf")), "cannot"},
  };
  const std::string out = path("out.otf");
  bool throughDev = true;  // the first as the tools' users run it
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    auto [status, text] = effectruns::effect(c.args, out, {}, std::exchange(throughDev, false));
    EXPECT_NE(status, 0) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The glyph far out is named; the rest is written.
  for (const char* args : {"blur ", "outline --kind distort --value 1 --seed 1 "}) {
    SCOPED_TRACE(args);
    auto [status, text] = effectruns::effect(args + quote(svg), out);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("refused 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": far"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
