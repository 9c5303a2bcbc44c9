// kestrel-gui-dev records against Debian's hb-shape: the records of a shaped
// run carry hb-shape's glyphs in its order at its pen positions, and
// reordered or split glyphs stand where the shaper put them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// hb-shape reads its arguments in the locale's encoding: a UTF-8 one.
std::pair<int, std::string> run(const std::string& command) {
  return sfnt_fixture::run("LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command);
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Record {
  int symbol = -1, glyph = -1, line = -1, run = -1, cluster = 1;
  double x = 0, y = 0;
};

struct Layout {
  std::vector<Record> records;
  std::vector<int> attr0, attr1;
  std::vector<double> lineX;
};

Layout parseRecords(const std::string& text) {
  Layout out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Record r;
    int index = 0;
    unsigned code = 0;
    int a0 = 0, a1 = 0, first = 0, last = 0, rtl = 0;
    double x = 0, width = 0;
    if (std::sscanf(line.c_str(), "%d symbol=%d glyph=%d x=%lf y=%lf advance=%*f pen=%*f line=%d run=%d cluster=%d",
                    &index, &r.symbol, &r.glyph, &r.x, &r.y, &r.line, &r.run, &r.cluster) == 8)
      out.records.push_back(r);
    else if (std::sscanf(line.c_str(), "%d U+%X attr0=%d attr1=%d", &index, &code, &a0, &a1) == 4) {
      out.attr0.push_back(a0);
      out.attr1.push_back(a1);
    } else if (std::sscanf(line.c_str(), "line %d %d rtl=%d x=%lf width=%lf", &first, &last, &rtl, &x, &width) == 5)
      out.lineX.push_back(x);
  }
  return out;
}

struct HbGlyph {
  long gid = 0;
  double x = 0;  // pen plus x offset
};

std::vector<HbGlyph> parseHb(const std::string& text) {
  std::vector<HbGlyph> glyphs;
  const std::size_t open = text.find('['), close = text.rfind(']');
  if (open == std::string::npos || close == std::string::npos) return glyphs;
  std::istringstream items(text.substr(open + 1, close - open - 1));
  std::string item;
  double pen = 0;
  while (std::getline(items, item, '|')) {
    long gid = 0, cluster = 0;
    double dx = 0, dy = 0, advance = 0;
    if (std::sscanf(item.c_str(), "%ld=%ld@%lf,%lf+%lf", &gid, &cluster, &dx, &dy, &advance) != 5) {
      dx = 0;
      std::sscanf(item.c_str(), "%ld=%ld+%lf", &gid, &cluster, &advance);
    }
    glyphs.push_back({gid, pen + dx});
    pen += advance;
  }
  return glyphs;
}

const std::string kGuiDev = KESTREL_GUI_DEV_PATH;
const std::string kDev = KESTREL_DEV_PATH;

struct Case {
  std::string font;
  const char* text;
  const char* language;
};

std::string notoFont(const char* name) { return std::string("/usr/share/fonts/truetype/noto/") + name; }

// The block's records of the text, laid out unwrapped at the font's em.
Layout records(const Case& c, int upem) {
  auto [status, text] = run(kGuiDev + " records --size " + std::to_string(upem) + " --mode 0 --language " +
                            c.language + " " + quote(c.font) + " " + quote(c.text) + " 2>/dev/null");
  EXPECT_EQ(status, 0) << text;
  return parseRecords(text);
}


const Case kCases[] = {
    {testsupport::fonts::kDejaVuSans, "office AV", "en"},
    {notoFont("NotoSansArabic-Regular.ttf"), "لا سلام", "ar"},
    {notoFont("NotoSansDevanagari-Regular.ttf"), "कि क्षत्रिय", "hi"},
    {notoFont("NotoSansBengali-Regular.ttf"), "কোন", "bn"},
    {testsupport::fonts::kAmiri, "بِسْمِ ٱللَّهِ", "ar"},
};

bool present(const std::string& font) {
  if (std::filesystem::exists(font)) return true;
  testsupport::noteMissing(font);
  return false;
}

// The case on a sample of its font that keeps the glyphs the text reaches
// through cmap and the layout lookups: both shapers read the same file, so
// it proves what the whole font does without reading all of it three
// times. The decomposed characters stay too: a shaper splits a two-part
// vowel into them when the font has their glyphs. Empty (with a failure)
// when no sample could be made.
Case sampled(const Case& c) {
  std::string why;
  Case out = c;
  const QString text = QString::fromUtf8(c.text);
  const std::string reach = (text + text.normalized(QString::NormalizationForm_D)).toStdString();
  out.font = testsupport::sampleFont(c.font, 100000, {}, &why, reach);
  if (out.font.empty()) ADD_FAILURE() << c.font << ": " << why;
  return out;
}

TEST(ParagraphRecords, MatchHbShape) {
  for (const Case& whole : kCases) {
    SCOPED_TRACE(whole.font + " " + whole.text);
    if (!present(whole.font)) continue;
    const Case c = sampled(whole);
    if (c.font.empty()) continue;
    const int upem = testsupport::sfntUnitsPerEm(c.font);
    ASSERT_GT(upem, 0);
    auto [fstatus, features] = run(kDev + " shape --print-hb-features --language " + std::string(c.language) + " " +
                                   quote(c.font) + " " + quote(c.text));
    ASSERT_EQ(fstatus, 0);
    while (!features.empty() && features.back() == '\n') features.pop_back();
    const std::string hb =
        run("hb-shape --no-glyph-names --cluster-level=2 --remove-default-ignorables --font-ppem=" +
            std::to_string(upem) + " --language=" + c.language + " --features=" + quote(features) + " " +
            quote(c.font) + " " + quote(c.text))
            .second;
    const std::vector<HbGlyph> theirs = parseHb(hb);
    ASSERT_FALSE(theirs.empty()) << hb;

    const Layout ours = records(c, upem);
    ASSERT_EQ(ours.lineX.size(), 1u);
    std::vector<Record> shaped;
    for (const Record& r : ours.records)
      if (r.run >= 0) {
        EXPECT_EQ(r.run, 0) << "one shaped run";
        shaped.push_back(r);
      }
    ASSERT_EQ(shaped.size(), theirs.size()) << hb;
    for (std::size_t i = 0; i < shaped.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shaped[i].glyph, theirs[i].gid);
      EXPECT_LE(std::fabs(shaped[i].x - ours.lineX[0] - theirs[i].x), 1);
    }
  }
}

TEST(ParagraphRecords, ReorderedSplitAndMergedGlyphs) {
  // The pre-base vowel stands left of its consonant.
  if (present(kCases[2].font)) {
    const Layout l = records(sampled(kCases[2]), 1000);
    ASSERT_GE(l.attr0.size(), 2u);
    const Record& ka = l.records.at(l.attr0[0]);
    const Record& i = l.records.at(l.attr0[1]);
    EXPECT_LT(i.x, ka.x);
  }
  // Both pieces of the split vowel are placed on the line's baseline, one
  // left of the consonant and one right of it.
  if (present(kCases[3].font)) {
    const Layout l = records(sampled(kCases[3]), 1000);
    std::vector<Record> pieces;
    for (const Record& r : l.records)
      if (r.symbol == 1) pieces.push_back(r);
    ASSERT_EQ(pieces.size(), 2u);
    const Record& ka = l.records.at(l.attr0[0]);
    for (const Record& piece : pieces) {
      EXPECT_EQ(piece.line, 0);
      EXPECT_EQ(piece.y, ka.y);
    }
    EXPECT_LT(pieces[0].x, ka.x);
    EXPECT_GT(pieces[1].x, ka.x);
  }
  // Lam-alef: one record for both symbols.
  if (present(kCases[1].font)) {
    const Layout l = records(sampled(kCases[1]), 1000);
    ASSERT_GE(l.attr0.size(), 2u);
    EXPECT_EQ(l.attr0[0], l.attr0[1]);
    EXPECT_EQ(l.records.at(l.attr0[0]).cluster, 2);
    EXPECT_EQ(l.attr1[0], 0);
    EXPECT_EQ(l.attr1[1], 1);
  }
  // Every symbol of Amiri's basmala names a record.
  if (present(kCases[4].font)) {
    const Layout l = records(sampled(kCases[4]), 1000);
    ASSERT_EQ(l.attr0.size(), 15u);
    for (std::size_t s = 0; s < l.attr0.size(); ++s) EXPECT_GE(l.attr0[s], 0) << s;
  }
}

TEST(ParagraphRecords, BadRequests) {
  EXPECT_EQ(run(kGuiDev + " records 2>/dev/null").first, 2);
  EXPECT_EQ(run(kGuiDev + " records /nonexistent.ttf abc --mode 7 2>/dev/null").first, 2);
  auto [status, text] = run(kGuiDev + " records /nonexistent.ttf abc 2>&1");
  EXPECT_NE(status, 0);
  EXPECT_NE(text.find("/nonexistent.ttf"), std::string::npos) << text;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
