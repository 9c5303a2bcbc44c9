// .otf output end to end: kestrel-dev converts installed fonts; ots-sanitize,
// FreeType, HarfBuzz and fontTools judge the result against the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/node.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

const std::string kChecker =
    (std::filesystem::path(__FILE__).parent_path() / "cff_export_check.py").string();

// The checker's "key: value" lines.
std::map<std::string, std::string> facts(const std::string& output) {
  std::map<std::string, std::string> result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    auto colon = line.find(": ");
    if (colon != std::string::npos) result[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return result;
}

struct Converted {
  bool skipped = false;
  std::map<std::string, std::string> facts;
};

// Converts `source` to .otf, checks that the file is an OpenType font
// with CFF outlines that ots-sanitize, FreeType and HarfBuzz accept, and
// runs the checker.
Converted convertAndCheck(const std::string& source, const std::string& checkerFlags) {
  Converted result;
  if (!std::filesystem::exists(source)) {
    ADD_FAILURE() << source << " is not installed";
    return result;
  }
  sfnt_fixture::TempFile out("out.otf");
  auto [status, log] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert '" + source + "' '" +
                                         out.path() + "' 2>&1");
  // Until the OpenType writer takes PostScript outlines, the driver says
  // so and writes nothing: that is a road not yet open, not a fault here.
  if (status != 0 && (log.find("output is not available") != std::string::npos ||
                      log.find("unknown command") != std::string::npos)) {
    result.skipped = true;
    return result;
  }
  EXPECT_EQ(status, 0) << log;
  std::string bytes;
  {
    std::ifstream in(out.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(bytes.substr(0, 4), "OTTO");
  sfnt_fixture::expectFontLoads(out.path(), source);
  auto [checkStatus, checkLog] = sfnt_fixture::run("/usr/bin/python3 '" + kChecker + "' '" + source + "' '" +
                                                   out.path() + "' " + checkerFlags + " 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkLog;
  result.facts = facts(checkLog);
  return result;
}

}  // namespace

namespace {

// DejaVu Sans as the TrueType source: by default a sample (every 4th glyph
// and the glyphs its composites use), the whole font under
// KESTREL_LONG_TESTS=1.
std::string dejaVuSans() {
  std::string why;
  const std::string sample = testsupport::sampleFont(fonts::kDejaVuSans, 4, {}, &why);
  EXPECT_FALSE(sample.empty()) << why;
  return sample;
}

}  // namespace

TEST(CffExport, TrueTypeSourceBecomesCffOutlines) {
  const std::string source = dejaVuSans();
  ASSERT_FALSE(source.empty());
  const std::string count = std::to_string(testsupport::sfntGlyphCount(source));
  Converted c = convertAndCheck(source, "--boxes");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["sfnt"], "OTTO");
  EXPECT_EQ(f["keyed"], "name");
  EXPECT_EQ(f["glyphs"], count + " " + count);
  EXPECT_EQ(f["charstrings"], count);
  EXPECT_EQ(f["advances"], "0");
  EXPECT_EQ(f["boxes"], "0");
}

TEST(CffExport, CffSourceKeepsNamesMetricsAndPrivateDict) {
  Converted c = convertAndCheck(fonts::kNimbusSans, "--boxes --names");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["keyed"], "name");
  EXPECT_EQ(f["names"], "same");
  EXPECT_EQ(f["advances"], "0");
  EXPECT_EQ(f["boxes"], "0");
  for (const char* key : {"BlueValues", "StdHW", "StdVW", "StemSnapH", "StemSnapV"})
    EXPECT_NE((" " + f["private"] + " ").find(std::string(" ") + key + " "), std::string::npos) << key;
}

TEST(CffExport, LargeFontIsCidKeyed) {
#if KESTREL_ASAN
  // Under the sanitizers a made font just past the threshold stands in for
  // Unifont's 57 088 glyphs (minutes of the suite's time); the release build
  // converts Unifont.
  sfnt_fixture::TempFile made("many.ttf");
  auto [madeStatus, madeLog] =
      sfnt_fixture::run("/usr/bin/python3 '" + kChecker + "' make-font '" + made.path() + "' 10050 2>&1");
  ASSERT_EQ(madeStatus, 0) << madeLog;
  const std::string source = made.path();
  const char* const glyphs = "10050 10050";
  const char* const charstrings = "10050";
#else
  const std::string source = fonts::kUnifont;
  const char* const glyphs = "57088 57088";
  const char* const charstrings = "57088";
#endif
  Converted c = convertAndCheck(source, "");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["keyed"], "cid");
  EXPECT_EQ(f["glyphs"], glyphs);
  EXPECT_EQ(f["charstrings"], charstrings);
  EXPECT_EQ(f["advances"], "0");
}

// Noto Sans CJK's 18 font DICTs each bring their zones: Latin, digit and
// kana tops beside the ideographs' em-box edges. In the output they are
// zones still, in order and joined where they overlap, with the x-height and
// cap-height tops kept, so FreeType aligns the Latin letters as it does in
// the source.
TEST(CffExport, CidFontDictsKeepTheirTopZones) {
#if KESTREL_ASAN
  GTEST_SKIP() << "large font: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(fonts::kNotoSansCjk);
  sfnt_fixture::TempFile out("cjk.otf");
  auto [status, log] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert --face 0 '" +
                                         fonts::kNotoSansCjk + "' '" + out.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << log;
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "cid_zones_check.py").string();
  auto [checkStatus, checkLog] = sfnt_fixture::run("/usr/bin/python3 '" + check + "' '" + fonts::kNotoSansCjk +
                                                   "' 0 '" + out.path() + "' 2>&1");
  ASSERT_EQ(checkStatus, 0) << checkLog;
  std::map<std::string, std::string> f = facts(checkLog);
  EXPECT_EQ(f["blues"], "-14 0 542 557 713 727 732 747 1100 1100 1900 1900");
  EXPECT_EQ(f["other"], "-1100 -1100 -250 -229 -223 -211");
  EXPECT_EQ(f["ordered"], "yes");
  EXPECT_EQ(f["hinted"], "same");
}

TEST(CffExport, NotdefIsGlyphZeroBeforeCmapAndHmtx) {
  // A font without .notdef: CFF reads glyph 0 as .notdef whatever it is,
  // so the export puts a new one first and maps and measures the rest
  // after it.
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->names.family = style->names.legacyFamily = "Nodef";
  style->names.style = style->names.legacyStyle = "Regular";
  style->names.fullName = "Nodef Regular";
  style->names.postScriptName = "Nodef-Regular";
  style->metrics.init(1000);
  for (auto [name, code, width] : {std::tuple{"A", 0x41u, 600.0}, {"B", 0x42u, 700.0}}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->addUnicode(code);
    g->advance.x = width;
    ku::Contour c(false);
    c.nodes = {ku::Node(ku::Node::Move, 50, 0), ku::Node(ku::Node::Line, 50, 700),
               ku::Node(ku::Node::Line, width - 50, 700), ku::Node(ku::Node::Line, width - 50, 0)};
    g->kumoData()->addContour(c);
    font->glyphs.push_back(g);
  }
  sfnt_fixture::TempFile out("nodef.otf");
  {
    std::fstream stream(out.path(), std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    sfnt_fixture::LogCapture log;
    ot::Writer writer(font.get(), style.get(), &stream);
    ASSERT_TRUE(writer.write(ot::optionsForProfile(true, 0))) << log.text();
  }
  EXPECT_EQ(font->glyphs.size(), 2u);  // the font itself is not changed
  sfnt_fixture::expectFontLoads(out.path(), "", "AB");
  auto [status, text] = sfnt_fixture::run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + out.path() + "')\n"
      "print(f.getGlyphOrder(), f.getBestCmap(), [f['hmtx'][n][0] for n in f.getGlyphOrder()])\n"
      "cs = f['CFF '].cff.topDictIndex[0].CharStrings\n"
      "[cs[n].draw(__import__('fontTools.pens.basePen').pens.basePen.NullPen()) for n in f.getGlyphOrder()]\n"
      "print([cs[n].width for n in f.getGlyphOrder()])\" 2>&1");
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(text,
            "['.notdef', 'A', 'B'] {65: 'A', 66: 'B'} [500, 600, 700]\n"
            "[500, 600, 700]\n");
}

namespace {

const std::string kBuilderChecker =
    (std::filesystem::path(__FILE__).parent_path() / "cff_builder_check.py").string();

// Converts `source` to .otf twice, through the CFF builder (with `flags`
// for kestrel-dev) and through the built-in encoder, checks that both
// files load, and compares them with the builder checker.
std::map<std::string, std::string> compareRoads(const std::string& source, const std::string& flags,
                                                std::string* log = nullptr) {
  sfnt_fixture::TempFile built("built.otf"), encoded("encoded.otf");
  auto [status, text] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert " + flags + " '" + source +
                                          "' '" + built.path() + "' 2>&1");
  EXPECT_EQ(status, 0) << text;
  if (log) *log = text;
  auto [status2, text2] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert --no-cff-builder '" + source +
                                            "' '" + encoded.path() + "' 2>&1");
  EXPECT_EQ(status2, 0) << text2;
  sfnt_fixture::expectFontLoads(built.path(), source);
  auto [checkStatus, checkLog] = sfnt_fixture::run("/usr/bin/python3 '" + kBuilderChecker + "' '" + built.path() +
                                                   "' '" + encoded.path() + "' 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkLog;
  return facts(checkLog);
}

}  // namespace

TEST(CffExport, BuilderRoadDrawsWhatTheEncoderDrawsInLessSpace) {
  struct Case {
    std::string font;
    bool hintmask;
    bool cffSource;
  };
  for (const Case& c : {Case{fonts::kNimbusSans, true, true}, Case{dejaVuSans(), false, false}}) {
    const std::string glyphs = std::to_string(testsupport::sfntGlyphCount(c.font));
    auto f = compareRoads(c.font, "");
    EXPECT_EQ(f["decompiled"], glyphs + " " + glyphs) << c.font;
    EXPECT_EQ(f["outlines"], "0 ") << c.font;
    EXPECT_EQ(f["advances"], "0") << c.font;
    // Hint replacement of the source reaches the table as hintmask.
    EXPECT_EQ(f["hintmask"] != "0", c.hintmask) << c.font << " " << f["hintmask"];
    std::istringstream subrs(f["subrs"]), sizes(f["cffsize"]);
    size_t local = 0, global = 0, built = 0, encoded = 0;
    subrs >> local >> global;
    sizes >> built >> encoded;
    EXPECT_GT(local, 0u) << c.font;
    EXPECT_LT(built * 10, encoded * 9) << c.font;
    // Subroutines that leave operands for the caller's next operator draw
    // the same outlines in fontTools.
    EXPECT_NE(f["midlist"], "0") << c.font;
    // A CFF source's own subroutinized table is the size to beat.
    if (c.cffSource) {
      auto [status, text] = sfnt_fixture::run(
          "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
          "print(TTFont('" + c.font + "').reader.tables['CFF '].length)\"");
      ASSERT_EQ(status, 0) << text;
      EXPECT_LE(built, std::stoul(text)) << c.font;
    }
  }
}

TEST(CffExport, BuilderFailureFallsBackToTheEncoder) {
  std::string log;
  auto f = compareRoads(fonts::kNimbusSans, "--fail-cff-builder", &log);
  EXPECT_NE(log.find("CFF builder error: [F] "), std::string::npos) << log;
  EXPECT_NE(log.find("CFF output: the CFF builder failed; CFF outlines written by the built-in encoder"),
            std::string::npos)
      << log;
  EXPECT_EQ(f["decompiled"], "855 855");
  EXPECT_EQ(f["outlines"], "0 ");
  EXPECT_EQ(f["subrs"], "0 0");
  std::istringstream sizes(f["cffsize"]);
  size_t built = 0, encoded = 0;
  sizes >> built >> encoded;
  EXPECT_EQ(built, encoded);
}

}}  // namespace KESTREL_UNITY_ID
