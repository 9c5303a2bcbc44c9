// Feature files compiled into a font on the way to .otf through kestrel-dev
// convert --fea, checked with ots-sanitize, fontTools and hb-shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fs = std::filesystem;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;

// The path goes into command lines without quote(), so it must hold no spaces or characters the
// shell treats specially.
const std::string kDev = KESTREL_DEV_PATH;

// Quotes inside s are not escaped, so paths and sample texts must not contain a single quote.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// The kerning file qtmr.fea includes, made from the AFM's KPX lines.
void writeKerning(const fs::path& path) {
  std::ifstream afm(testsupport::fonts::kTexGyreTermesAfm);
  std::ofstream out(path);
  std::string line;
  while (std::getline(afm, line)) {
    std::istringstream words(line);
    std::string keyword, left, right, value;
    // A line needs at least four words to count, so shorter AFM lines drop out before the keyword
    // is compared. "KPX A y -92" becomes "pos A y -92;", with the number copied as text.
    if (words >> keyword >> left >> right >> value && keyword == "KPX")
      out << "pos " << left << ' ' << right << ' ' << value << ";\n";
  }
}

// Compares glyph choice alone: without positions, two fonts give equal text even if their advances
// differ. stderr is merged in, so a message from hb-shape becomes part of the compared text.
std::string shape(const std::string& font, const std::string& features, const std::string& text) {
  return run("hb-shape --no-positions --no-clusters --features=" + features + " " + quote(font) + " " + quote(text) +
             " 2>&1")
      .second;
}

TEST(FeatureConvert, TexGyreTermesShapesLikeTheShippedFont) {
  TempFile out("qtmr-features.otf");
  const fs::path dir = fs::path(out.path()).parent_path();
  fs::copy_file(testsupport::fonts::kTexGyreTermesFea, dir / "qtmr.fea");
  writeKerning(dir / "qtmr.krn");
  auto [status, log] = run(kDev + " convert --fea " + quote((dir / "qtmr.fea").string()) + " " +
                           quote(testsupport::fonts::kTexGyreTermesPfb) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  // The exit status cannot replace this check: convert also returns 0 after a FEA error, as the
  // syntax error test below expects.
  EXPECT_EQ(log.find("FEA compiler error"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] Missing glyph: uni0218\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[NOTE] table hhea skipped"), std::string::npos) << log;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;

  // The shipped font names its f-ligatures f_f_i and so on, as the feature
  // file does; the Type 1 font calls them ffi and so on, so those rules go
  // with the missing names. Everything else shapes alike.
  const char* const features[] = {"liga", "smcp", "c2sc", "onum", "lnum", "tnum", "frac", "salt", "zero",
                                  "liga,smcp,c2sc,onum,lnum,tnum,frac,salt,zero"};
  const char* const samples[] = {"Hello World 1234567890", "1/2 3/4 1/4 and 0.5%", "Quick Brown Jumps @ \xC2\xA9 $9",
                                 ("Zebra \xC3\x86sop \xC5\x81\xC3\xB3" "d\xC5\xBA")};
  for (const char* feature : features)
    for (const char* sample : samples) {
      SCOPED_TRACE(std::string(feature) + ": " + sample);
      EXPECT_EQ(shape(out.path(), feature, sample), shape(testsupport::fonts::kTexGyreTermes, feature, sample));
    }
}

// A feature file beside the font is compiled with its includes found
// beside it too, wherever the program runs.
TEST(FeatureConvert, CompanionFeatureFileFindsItsIncludesBesideIt) {
  TempFile out("qtmr-companion.otf");
  const fs::path dir = fs::path(out.path()).parent_path() / "font";
  fs::create_directories(dir);
  fs::copy_file(testsupport::fonts::kTexGyreTermesPfb, dir / "qtmr.pfb");
  fs::copy_file(testsupport::fonts::kTexGyreTermesFea, dir / "qtmr.fea");
  writeKerning(dir / "qtmr.krn");
  // Without --fea, qtmr.fea is found through its place and base name beside qtmr.pfb. Starting in
  // / means that an include resolved against the working directory would miss qtmr.krn.
  auto [status, log] = run("cd / && " + kDev + " convert " + quote((dir / "qtmr.pfb").string()) + " " +
                           quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("FEA compiler error"), std::string::npos) << log;
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  for (const char* feature : {"liga", "kern"}) {
    SCOPED_TRACE(feature);
    const std::string sample = "Hello AVATAR World 1/2";
    EXPECT_EQ(shape(out.path(), feature, sample), shape(testsupport::fonts::kTexGyreTermes, feature, sample));
  }
}

TEST(FeatureConvert, SyntaxErrorLeavesTheFontWithoutLayout) {
  TempFile out("qtmr-bad.otf");
  const fs::path fea = fs::path(out.path()).parent_path() / "bad.fea";
  std::ofstream(fea) << "feature liga {\n  sub f i by fi\n} liga;\n";
  auto [status, log] = run(kDev + " convert --fea " + quote(fea.string()) + " " +
                           quote(testsupport::fonts::kTexGyreTermesPfb) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("FEA compiler error: [E] "), std::string::npos) << log;
  EXPECT_NE(log.find("FEA compiler error: [F] font \"TeXGyreTermes-Regular\" in file \"features\" at line 3\n"),
            std::string::npos)
      << log;
  // Prints which of the three layout tables the font has; an empty list means the conversion went
  // on without layout.
  auto [checkStatus, checkText] = run(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "print(sorted(t for t in ('GSUB', 'GPOS', 'GDEF') if t in f))\" " +
      quote(out.path()) + " 2>&1");
  EXPECT_EQ(checkText, "[]\n");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
