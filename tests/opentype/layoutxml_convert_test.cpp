// TTX-style layout XML on real fonts against fontTools, HarfBuzz and the
// sanitizer (tests/layout/layout_xml_check.py): ttx's dump read by us, our
// dump compiled by ttx, and our dump read by us byte-identical to the
// model's own output. One font per test keeps each run short. Between them
// the fonts carry every FeatureParams kind (Pagella 'size', Amiri 'ssXX',
// Inter 'cvXX') and context subtables stored in glyph and class form
// (Nastaliq). By default each font (but two, for "ours") is a sample that
// shapes the texts as the font does (sfnt_fixture::layoutSample);
// KESTREL_LONG_TESTS=1 takes the fonts whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::run;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "layout" / "layout_xml_check.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Case {
  const char* name;
  const char* font;
  // "ours" takes the whole font even by default: fontTools compiles our
  // dump of a Nastaliq sample in seven times the whole font's time.
  bool wholeForOurs = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LayoutXmlConvert : public ::testing::TestWithParam<Case> {};

// part "ttx": ttx's dump read by us; "ours": our dump compiled by ttx and
// read back by us.
void check(const Case& c, const char* part) {
  // The mark, Devanagari, Arabic and N'Ko strings of the attachment test,
  // and Greek pairs that Libertine's class kerning covers in part (Sigma
  // and eta sit between classed glyphs but start no pair).
  const char* const texts[] = {
      "\u00e9 \u00f1 \u01d8 \u1e17",
      "e\u0301 n\u0303 u\u0308\u030c a\u0323\u0302",
      "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0939\u093f\u0928\u094d\u0926\u0940",
      "\u0645\u0631\u062d\u0628\u0627",
      "\u07d2\u07de\u07cf \u07ca\u07f2",
      "\u0627\u0631\u062f\u0648 \u0646\u0633\u062a\u0639\u0644\u06cc\u0642",
      "\u03a3\u03c1 \u03b7\u03c1 \u03ad\u03b7 \u0398\u03c1 \u038e\u03c1",
  };
  const bool whole = c.wholeForOurs && std::string(part) == "ours";
  const std::string font = whole ? std::string(c.font) : sfnt_fixture::layoutSample(c.font, texts);
  ASSERT_FALSE(font.empty());
  std::string command =
      "/usr/bin/python3 " + quote(kCheck) + " " + quote(kDev) + " " + quote(font) + " --part " + part;
  for (const char* text : texts) command += std::string(" --text ") + quote(text);
  auto [status, text] = run(command + " 2>&1");
  if (status == 77) KESTREL_MISSING(c.font);
  EXPECT_EQ(status, 0) << text;
}

TEST_P(LayoutXmlConvert, TtxDumpReadByUsShapesLikeTheSource) { check(GetParam(), "ttx"); }

TEST_P(LayoutXmlConvert, OurDumpCompilesWithTtxAndReadsBackIdentically) { check(GetParam(), "ours"); }

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutXmlConvert,
                         ::testing::Values(Case{"DejaVuSans", fonts::kDejaVuSans},
                                           Case{"Amiri", fonts::kAmiri},
                                           Case{"NotoSansDevanagari", fonts::kNotoSansDevanagari},
                                           Case{"LinLibertine", fonts::kLinLibertine},
                                           Case{"TexGyrePagella", fonts::kTexGyrePagella},
                                           Case{"NotoNastaliqUrdu", fonts::kNotoNastaliqUrdu, true},
                                           Case{"InterVariable", fonts::kInterVariable}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID
