// kestrel-dev shape against Debian's hb-shape on real fonts, and a font that
// kerns only through a 'kern' table.
#include <sys/wait.h>
#include <unicode/uloc.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "opentype/sfnt_fixture.h"
#include "shapingtest.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// This initializer runs before main starts the tests, so ICU's default locale is already en_US
// when they begin. The bool exists to give the lambda something to initialize.
const bool kLocaleSet = [] {
  UErrorCode error = U_ZERO_ERROR;
  uloc_setDefault("en_US", &error);
  return U_SUCCESS(error);
}();

// hb-shape reads its arguments in the locale's encoding: a UTF-8 one.
std::pair<int, std::string> run(const std::string& command) {
  // The assignments stand before the command, so they hold for that one process and leave the
  // test's own environment alone. LC_ALL outranks LANG and the single LC_ variables.
  return sfnt_fixture::run("LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command);
}

// Keeps spaces, brackets and parentheses in paths and texts from the shell. A single quote inside
// s would end the quoting early, so s must hold none.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// One printed item. The zero defaults matter: an item without an offset part keeps dx and dy at 0
// and compares equal to one that prints zero offsets.
struct Glyph {
  long gid = 0, cluster = 0;
  double dx = 0, dy = 0, advance = 0;
};

// "[gid=cluster@dx,dy+advance|...]" lines into glyphs, in order.
std::vector<Glyph> parse(const std::string& text) {
  std::vector<Glyph> glyphs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Skips blank lines and messages mixed into the output. "[]" passes this test but holds no
    // items, so it adds no glyph.
    if (line.size() < 2 || line.front() != '[') continue;
    std::istringstream items(line.substr(1, line.size() - 2));
    std::string item;
    while (std::getline(items, item, '|')) {
      Glyph g;
      // "7=3@10,-5+400" fills all five fields. "2=0+600" stops at the missing '@' after two, so
      // the short form below reads it again as gid 2, cluster 0, advance 600.
      if (std::sscanf(item.c_str(), "%ld=%ld@%lf,%lf+%lf", &g.gid, &g.cluster, &g.dx, &g.dy, &g.advance) != 5) {
        // Clears what a half-matched long form left behind, such as offsets without an advance.
        g = Glyph();
        std::sscanf(item.c_str(), "%ld=%ld+%lf", &g.gid, &g.cluster, &g.advance);
      }
      glyphs.push_back(g);
    }
  }
  return glyphs;
}

// Glyph ids and clusters equal, offsets and advances within one unit.
void expectSame(const std::string& ours, const std::string& theirs) {
  const std::vector<Glyph> a = parse(ours);
  const std::vector<Glyph> b = parse(theirs);
  // Without this, two empty results would count as parity, for example when hb-shape could not run
  // and printed no glyph line.
  ASSERT_FALSE(b.empty()) << theirs;
  // Equal sizes also keep b[i] in range in the loop below; a failed ASSERT leaves this function at
  // once.
  ASSERT_EQ(a.size(), b.size()) << "kestrel-dev: " << ours << "hb-shape:    " << theirs;
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].gid, b[i].gid);
    EXPECT_EQ(a[i].cluster, b[i].cluster);
    EXPECT_LE(std::fabs(a[i].dx - b[i].dx), 1);
    EXPECT_LE(std::fabs(a[i].dy - b[i].dy), 1);
    EXPECT_LE(std::fabs(a[i].advance - b[i].advance), 1);
  }
}

using testsupport::sfntUnitsPerEm;

// Goes into the shell commands unquoted, so the path must hold no spaces or other characters
// special to the shell.
const std::string kDev = KESTREL_DEV_PATH;

// Returns the feature string kestrel-dev reports for this text. Handing it to hb-shape makes both
// sides shape with the same features, so a difference comes from elsewhere. The options go in
// unquoted and may be several words.
std::string kestrelFeatures(const std::string& font, const std::string& text, const std::string& options = "") {
  auto [status, features] = run(kDev + " shape --print-hb-features " + options + " " + quote(font) + " " + quote(text));
  EXPECT_EQ(status, 0);
  while (!features.empty() && features.back() == '\n') features.pop_back();
  // With the trailing newlines gone, a newline left inside means a second style run. hb-shape
  // takes one feature list for the whole text, so such a text cannot be compared.
  EXPECT_EQ(features.find('\n'), std::string::npos) << "one style run";
  return features;
}

// The flags bring hb-shape's output into the form parse() reads: numeric glyph ids, clusters left
// unmerged (level 2) and default ignorables dropped. The exit status is discarded; a failed call
// shows up as text without glyphs, which expectSame rejects.
std::string hbShape(const std::string& font, const std::string& text, const std::string& language, int ppem,
                    const std::string& features) {
  return run("hb-shape --no-glyph-names --cluster-level=2 --remove-default-ignorables --font-ppem=" +
             std::to_string(ppem) + " --language=" + language + " --features=" + quote(features) + " " +
             quote(font) + " " + quote(text))
      .second;
}

// GoogleTest builds the test's name from the name field, so it must be unique and made of letters,
// digits or underscores. The font path cannot serve, as two cases share DejaVu Sans.
struct RealFontCase {
  const char* name;
  std::string font;
  const char* text;
  const char* language;
};

// One test per font and text, so that they run side by side.
class HbShapeParityOnRealFonts : public ::testing::TestWithParam<RealFontCase> {};

TEST_P(HbShapeParityOnRealFonts, ShapesAsHbShape) {
  const RealFontCase& c = GetParam();
  SCOPED_TRACE(c.font + " " + c.text);
  REQUIRE_FONT(c.font);
  const int upem = sfntUnitsPerEm(c.font);
  ASSERT_GT(upem, 0);
  const std::string features = kestrelFeatures(c.font, c.text, std::string("--language ") + c.language);
  // The size equals the units per em, so one unit of output is one font unit, as in hb-shape's
  // output at its default size. That gives expectSame's tolerance of 1 the same meaning for each
  // font.
  auto [status, ours] = run(kDev + " shape --size " + std::to_string(upem) + " --language " + c.language + " " +
                            quote(c.font) + " " + quote(c.text));
  ASSERT_EQ(status, 0);
  expectSame(ours, hbShape(c.font, c.text, c.language, upem, features));
}

const std::string kNoto = shapingtest::kNotoFolder;

INSTANTIATE_TEST_SUITE_P(
    HbShapeParity, HbShapeParityOnRealFonts,
    ::testing::Values(RealFontCase{"NotoArabic", kNoto + "NotoSansArabic-Regular.ttf", "لا سلام", "ar"},
                      RealFontCase{"NotoDevanagari", kNoto + "NotoSansDevanagari-Regular.ttf", "कि क्षत्रिय", "hi"},
                      RealFontCase{"NotoBengali", kNoto + "NotoSansBengali-Regular.ttf", "কোন", "bn"},
                      RealFontCase{"NotoKhmer", kNoto + "NotoSansKhmer-Regular.ttf", "ខ្មែរ", "km"},
                      RealFontCase{"NotoThai", kNoto + "NotoSansThai-Regular.ttf", "ที่นี่", "th"},
                      RealFontCase{"NotoHebrew", kNoto + "NotoSansHebrew-Regular.ttf", "שָׁלוֹם", "he"},
                      RealFontCase{"NotoLatin", kNoto + "NotoSans-Regular.ttf", "Wafflé", "en"},
                      RealFontCase{"Amiri", testsupport::fonts::kAmiri, "بِسْمِ ٱللَّهِ", "ar"},
                      RealFontCase{"LohitDevanagari", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
                                   "क्षत्रिय", "hi"},
                      RealFontCase{"DejaVuLatin", testsupport::fonts::kDejaVuSans, "office AV", "en"},
                      // DejaVu's required feature sits under DFLT and nko only.
                      RealFontCase{"DejaVuNko", testsupport::fonts::kDejaVuSans, "ߒߞߏ", "nqo"}),
    [](const ::testing::TestParamInfo<RealFontCase>& info) { return std::string(info.param.name); });

const std::string kKernOnly = std::string(KESTREL_FIXTURES_DIR) + "/shaping/kern-only.ttf";

// x of each glyph's origin and the pen after the last.
std::vector<double> origins(const std::vector<Glyph>& glyphs) {
  // The result has one entry more than there are glyphs, and no glyphs give {0}. An offset moves
  // its own glyph but not the pen: advances 600, 600, 560, 520 without offsets give 0, 600, 1200,
  // 1760, 2280.
  std::vector<double> xs;
  double pen = 0;
  for (const Glyph& g : glyphs) {
    xs.push_back(pen + g.dx);
    pen += g.advance;
  }
  xs.push_back(pen);
  return xs;
}

TEST(HbShapeParity, KernTableOnlyAfterPreparation) {
  const std::string text = "AVTo";
  // As read: the 'kern' table never reaches the shaper.
  const std::string features = kestrelFeatures(kKernOnly, text, "--no-prepare");
  const std::string asRead = run(kDev + " shape --no-prepare --language en " + quote(kKernOnly) + " AVTo").second;
  const std::string hb = hbShape(kKernOnly, text, "en", 1000, features);
  EXPECT_EQ(asRead, "[2=0+600|3=1+600|4=2+560|5=3+520]\n");
  // Unkerned origins are 0, 600, 1200, 1760, 2280; with the table they are 0, 480, 1080, 1560,
  // 2080.
  EXPECT_NE(origins(parse(hb)), origins(parse(asRead))) << "hb-shape applies the table";
  {
    // The same unprepared font again, in process, because the sets of tables asked for and served
    // can be read only from the font instance.
    ku::Package package = shapingtest::loadPackage(kKernOnly, false);
    LEErrorCode status = LE_NO_ERROR;
    KuFontInstance font(72, 72, package, status, 1000);
    shapingtest::Paragraph p(font, text);
    ASSERT_EQ(p.status, LE_NO_ERROR);
    EXPECT_FALSE(font.tablesAsked().count(makeTag('k', 'e', 'r', 'n')));
    EXPECT_FALSE(font.tablesServed().count(makeTag('k', 'e', 'r', 'n')));
    EXPECT_TRUE(font.tablesServed().empty());
  }
  // Prepared: a 'kern' feature and a GPOS from the imported pairs. HarfBuzz
  // splits an old 'kern' value between the two glyphs (half as advance,
  // half as offset), so the origins and the total advance are compared.
  const std::string prepared = run(kDev + " shape --language en " + quote(kKernOnly) + " AVTo").second;
  // For the pair AV, worth -120, HarfBuzz gives A and V 540 each and shifts V by -60, so V starts
  // at 480 and the pen then stands at 1080. GPOS gives A 480 and V 600: other numbers, same
  // origins.
  EXPECT_EQ(origins(parse(prepared)), origins(parse(hb))) << prepared << hb;
  // Fixed values too, so that both sides being wrong alike would fail. They hold -120 between A
  // and V and -80 between T and o.
  EXPECT_EQ(origins(parse(prepared)), (std::vector<double>{0, 480, 1080, 1560, 2080}));
}

TEST(HbShapeParity, PrintsFeaturesPerStyleRun) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  // Latin through the feature map, Arabic with HarfBuzz's own set.
  auto [status, text] = run(kDev + " shape --print-hb-features --features kern " + quote(testsupport::fonts::kDejaVuSans) +
                            " " + quote("ab سلام"));
  ASSERT_EQ(status, 0);
  // One line per style run. In the Latin line the chosen kern and the default palt are on, while
  // liga, not chosen, is switched off by name.
  EXPECT_EQ(text,
            "-rvrn,-ltra,-ltrm,-rtla,-rtlm,-frac,-numr,-dnom,-rand,-abvm,-blwm,-ccmp,-locl,-mark,-mkmk,-rlig,-calt,"
            "-clig,-curs,-dist,-liga,-rclt,kern,palt\n-rand\n");
  // A font without a text must end with exactly 2, while for a font that does not exist any
  // nonzero status will do.
  EXPECT_EQ(run(kDev + " shape " + quote(testsupport::fonts::kDejaVuSans) + " 2>/dev/null").first, 2);
  EXPECT_NE(run(kDev + " shape /nonexistent.ttf abc 2>&1").first, 0);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
