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

}  // namespace

}}  // namespace KESTREL_UNITY_ID
