// kestrel-dev effect blend, merge, overlay, perspective and styles on real
// fonts, checked independently: ots-sanitize, and combine_check.py
// (fontTools) against the sources. Whole fonts run in the release build;
// refusals run everywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "effectruns.h"
#include "sanitizers.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using effectruns::Folder;
using effectruns::quote;
namespace fonts = testsupport::fonts;

constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kNotoSansGeorgian = "/usr/share/fonts/truetype/noto/NotoSansGeorgian-Regular.ttf";
constexpr const char* kLatoBold = "/usr/share/fonts/truetype/lato/Lato-Bold.ttf";

// Runs the effect into OUT, then ots-sanitize and the check script's mode.
void effectAndCheck(const std::string& effect, const std::string& out, const std::string& check) {
  SCOPED_TRACE(effect + " -> " + out);
  auto [status, text] = effectruns::effect(effect, out);
  ASSERT_EQ(status, 0) << text;
  effectruns::checked(out, "combine_check.py", check);
}

// The refusals' DejaVu Sans: every 20th glyph (the refusals need glyphs,
// not all of them); the whole font under KESTREL_LONG_TESTS=1.
std::string dejaVuSample() {
  std::string why;
  const std::string sample = testsupport::sampleFont(fonts::kDejaVuSans, 20, {}, &why);
  EXPECT_FALSE(sample.empty()) << why;
  return sample;
}

}  // namespace

TEST(CombineRealFonts, RefusedInputsWriteNothing) {
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  Folder folder;
  const std::string out = folder / "out.ttf";
  const std::string dejavu = quote(dejaVuSample());
  struct Case {
    std::string args;
    const char* why;
  } cases[] = {
      {"blend " + dejavu + " " + dejavu + " --position 1001", "position"},
      {"blend " + dejavu + " " + dejavu + " --position nan", "position"},
      {"blend " + dejavu + " " + dejavu + " --position -1", "position"},
      {"overlay --layer " + dejavu + ",blur=-5", "blur"},
      {"overlay --layer " + dejavu + ",blur=1e9", "blur"},
      {"overlay --layer " + dejavu + ",blur=nan", "blur"},
      {"overlay --layer " + dejavu + ",scale=20", "scale"},
      {"overlay --layer " + dejavu + ",color=notacolour", "colour"},
      {"perspective " + dejavu + " --tilt 90", "tilt"},
      // The horizon crosses the glyphs: a corner dragged far up and in.
      {"perspective " + dejavu + " --corners -60,-500,-60,1500,1200,1500,1200,-500 --tilt 80 --tilt 80", "horizon"},
      {"perspective " + dejavu + " --corners 0,0,1,1,2,2,3,3", "corners"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(out);
    const auto [status, text] = effectruns::effect(c.args, out);
    EXPECT_NE(status, 0) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CombineRealFonts, UnitsPerEmZeroIsRefused) {
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  KESTREL_REQUIRE_FONT(fonts::kCantarell);
  Folder folder;
  const std::string zero = folder / "zero.ttf";
  const std::string sample = dejaVuSample();
  auto [status, text] = testsupport::run("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                            sample + "'); f['head'].unitsPerEm = 0; f.save('" + zero + "')\" 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string out = folder / "out.ttf";
  const std::string dejavu = quote(sample);
  struct Case {
    std::string args;
  } cases[] = {
      {"blend " + zero + " " + dejavu},
      {"merge " + zero + " " + dejavu},
      {"overlay --layer " + zero},
      {"perspective " + zero + " --tilt 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::tie(status, text) = effectruns::effect(c.args, out);
    EXPECT_NE(status, 0) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CombineRealFonts, WholeFontsPassTheChecks) {
#if KESTREL_ASAN
  GTEST_SKIP() << "whole fonts: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  KESTREL_REQUIRE_FONT(kDejaVuSansBold);
  KESTREL_REQUIRE_FONT(fonts::kCantarell);
  KESTREL_REQUIRE_FONT(kNotoSansGeorgian);
  Folder folder;
  const std::string dejavu = quote(fonts::kDejaVuSans), bold = quote(kDejaVuSansBold);
  const std::string cantarell = quote(fonts::kCantarell), georgian = quote(kNotoSansGeorgian);
  for (const char* ext : {".ttf", ".otf"}) {
    const std::string out = folder / (std::string("out") + ext);
    effectAndCheck("blend " + dejavu + " " + bold, out, "blend-between " + out + " " + dejavu + " " + bold);
    effectAndCheck("blend " + cantarell + " " + dejavu, out, "blend-mean " + out + " " + cantarell + " " + dejavu);
    // Boxes and areas in the .otf, whose outlines are the sources' own; the
    // .ttf's are converted to quadratic curves.
    const bool otf = std::string(ext) == ".otf";
    effectAndCheck("merge " + georgian + " " + cantarell, out,
                   (otf ? "merge " : "open ") + out + " " + georgian + " " + cantarell);
    // Scaled to 1000 units and rounded: small marks' areas move by up to 2 %.
    effectAndCheck("merge " + dejavu + " " + cantarell, out,
                   (otf ? "merge " : "open ") + out + " " + dejavu + " " + cantarell + " --area-within 0.02");
    // Every kind writes both flavours; the colour tables and the map are
    // checked below.
    effectAndCheck("overlay --layer " + bold + ",color=#0000ff --layer " + dejavu + ",color=#ff0000", out,
                   "open " + out);
    effectAndCheck("perspective " + dejavu + " --tilt 20", out, "open " + out);
    // Generate Styles: three members, each a file of its own name.
    const std::string styles = folder / "styles";
    auto [status, text] = effectruns::effect("styles " + dejavu + " --ext " + std::string(ext + 1), styles);
    ASSERT_EQ(status, 0) << text;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(styles)) {
      ++files;
      effectruns::checked(entry.path().string(), "combine_check.py", "open " + quote(entry.path().string()));
    }
    EXPECT_EQ(files, 3);
    std::filesystem::remove_all(styles);
  }
  const std::string colr = folder / "colr.ttf";
  effectAndCheck("overlay --layer " + bold + ",color=#0000ff --layer " + dejavu + ",color=#ff0000 --colr", colr,
                 "colr " + colr + " '#ff0000' '#0000ff'");
  const std::string sbix = folder / "sbix.ttf";
  effectAndCheck("overlay --layer " + bold + ",color=#0000ff,blur=10 --layer " + dejavu + ",color=#ff0000 --sbix",
                 sbix, "sbix " + sbix + " --min-pictures 100");
  // The same road without a map: glyphs the writer already writes with other
  // points (contours split, implied points) are the writer's, not the map's.
  const std::string flat = folder / "flat.ttf";
  auto [status, text] = effectruns::effect("perspective " + dejavu, flat);
  ASSERT_EQ(status, 0) << text;
  const std::string tilted = folder / "tilt.ttf";
  std::tie(status, text) = effectruns::effect("perspective " + dejavu + " --tilt 20", tilted);
  ASSERT_EQ(status, 0) << text;
  std::istringstream lines(text);
  std::string line, map;
  while (std::getline(lines, line))
    if (line.rfind("transform ", 0) == 0) map = line.substr(10);
  ASSERT_FALSE(map.empty()) << text;
  effectruns::checked(tilted, "combine_check.py",
                      "perspective " + tilted + " " + dejavu + " " + map + " --baseline " + flat);
}

TEST(CombineRealFonts, LatoBlendLiesBetween) {
#if KESTREL_ASAN
  GTEST_SKIP() << "whole fonts: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(fonts::kLato);
  KESTREL_REQUIRE_FONT(kLatoBold);
  Folder folder;
  const std::string out = folder / "lato.ttf";
  effectAndCheck("blend " + quote(fonts::kLato) + " " + quote(kLatoBold), out,
                 "blend-between " + out + " " + quote(fonts::kLato) + " " + quote(kLatoBold));
}

TEST(CombineRealFonts, InterBlendMatchesTheMiddleInstance) {
#if KESTREL_ASAN
  GTEST_SKIP() << "whole fonts: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(fonts::kInterVariable);
  Folder folder;
  // Inter's weight axis is linear from 400 to 600, so the instance at 500
  // is what the blend of 400 and 600 at the middle must give.
  auto [status, text] = testsupport::run(
      "/usr/bin/python3 -c " +
      quote("import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.varLib import instancer\n"
            "for w in (400, 500, 600):\n"
            " instancer.instantiateVariableFont(TTFont(sys.argv[1]), {\"wght\": w}).save(sys.argv[2] + str(w) + "
            "\".ttf\")") +
      " " + quote(fonts::kInterVariable) + " " + quote(folder / "inter") + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string out = folder / "blend.ttf";
  effectAndCheck("blend " + quote(folder / "inter400.ttf") + " " + quote(folder / "inter600.ttf") + " --position 500",
                 out, "blend-instance " + out + " " + quote(folder / "inter500.ttf"));
}

}}  // namespace KESTREL_UNITY_ID
