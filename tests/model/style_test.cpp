#include "model/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/transfer.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Style;

// Records font values and the matrix as text lines.
class MetricsRecorder : public ku::Transfer {
 public:
  std::vector<std::string> events;

  void font_value(int code, double value) override {
    std::ostringstream os;
    os << code << '=' << value;
    events.push_back(os.str());
  }
  void font_value(const std::string& keyword, double value) override {
    std::ostringstream os;
    os << keyword << '=' << value;
    events.push_back(os.str());
  }
  void matrix(const ku::Matrix& m) override {
    std::ostringstream os;
    os << "matrix " << m.a << ' ' << m.b << ' ' << m.c << ' ' << m.d << ' ' << m.e << ' ' << m.f;
    events.push_back(os.str());
  }
};

TEST(Style, NewStyleDefaults) {
  Style s;
  EXPECT_EQ(s.refCount(), 1);
  const Style::Metrics& m = s.metrics;
  EXPECT_EQ(m.unitsPerEm, 1000);
  EXPECT_EQ(m.ascender, 750);
  EXPECT_EQ(m.descender, -250);
  EXPECT_EQ(m.lineGap, 0);
  EXPECT_EQ(m.safeTop, 750);
  EXPECT_EQ(m.safeBottom, 250);
  EXPECT_EQ(m.capHeight, 750);
  EXPECT_EQ(m.xHeight, 500);
  EXPECT_EQ(m.widthClass, 5);
  EXPECT_EQ(m.weightClass, 400);
  EXPECT_EQ(m.underlinePosition, -100);
  EXPECT_EQ(m.underlineThickness, 50);
  EXPECT_TRUE(m.matrix.isIdentity());
  EXPECT_EQ(s.names.version, "1.0");
  for (const std::string* n : {&s.names.family, &s.names.style, &s.names.legacyFamily, &s.names.legacyStyle,
                               &s.names.fullName, &s.names.postScriptName, &s.names.slope, &s.names.weight,
                               &s.names.width, &s.names.other}) {
    EXPECT_TRUE(n->empty());
  }
  EXPECT_EQ(s.coding.unicodeRanges.size(), 128u);
  EXPECT_EQ(s.coding.codePages.size(), 64u);
  EXPECT_EQ(s.flags.embedding, 0);
  EXPECT_EQ(s.copy(), nullptr);
}

TEST(Style, MetricDefaultsFollowUnitsPerEm) {
  Style::Metrics m;
  m.matrix = ku::Matrix(2, 0, 0, 2, 0, 0);
  m.values["hhea_ascender"] = 900;
  m.init(2048);
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_EQ(m.ascender, 1536);
  EXPECT_EQ(m.descender, -512);
  EXPECT_EQ(m.safeBottom, 512);
  EXPECT_EQ(m.xHeight, 1024);
  EXPECT_DOUBLE_EQ(m.underlinePosition, -204.8);
  EXPECT_DOUBLE_EQ(m.underlineThickness, 102.4);
  // init leaves the matrix and the named values alone.
  EXPECT_EQ(m.matrix.a, 2);
  EXPECT_EQ(m.values["hhea_ascender"], 900);
}

TEST(Style, SetUnitsPerEmScalesLengthsOnly) {
  Style::Metrics m;
  m.italicAngle = -12;
  m.values["strikeout_size"] = 50;
  m.setUnitsPerEm(2048);
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_DOUBLE_EQ(m.ascender, 1536);
  EXPECT_DOUBLE_EQ(m.descender, -512);
  EXPECT_DOUBLE_EQ(m.capHeight, 1536);
  EXPECT_DOUBLE_EQ(m.underlineThickness, 102.4);
  EXPECT_DOUBLE_EQ(m.values["strikeout_size"], 102.4);
  EXPECT_DOUBLE_EQ(m.matrix.a, 2.048);
  EXPECT_DOUBLE_EQ(m.matrix.d, 2.048);
  EXPECT_EQ(m.matrix.e, 0);
  EXPECT_EQ(m.weightClass, 400);
  EXPECT_EQ(m.widthClass, 5);
  EXPECT_EQ(m.italicAngle, -12);

  Style::Metrics before = m;
  m.setUnitsPerEm(2048);
  EXPECT_EQ(m.ascender, before.ascender);
  EXPECT_EQ(m.matrix, before.matrix);
}

TEST(Style, MetricsReplayOrder) {
  Style::Metrics m;
  m.values["b_value"] = 2;
  m.values["a_value"] = 1;
  MetricsRecorder rec;
  m.transfer(&rec);
  EXPECT_EQ(rec.events, (std::vector<std::string>{
                            "0=1000", "1=750", "2=-250", "3=0", "4=750", "5=250", "7=750", "6=500", "10=5",
                            "9=400", "8=0", "11=-100", "12=50", "a_value=1", "b_value=2",
                            // The identity goes out too: the style matrix is always sent.
                            "matrix 1 0 0 1 0 0"}));
}

TEST(Style, FullName) {
  struct Case {
    const char* full;
    const char* family;
    const char* style;
    const char* expected;
  } cases[] = {
      {"", "Sans", "Regular", "Sans"},
      {"", "Sans", "Bold", "Sans Bold"},
      {"", "", "Bold", ""},
      {"", "Sans", "", "Sans"},
      {"Given Name", "Sans", "Bold", "Given Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + "/" + c.style);
    Style s;
    s.names.fullName = c.full;
    s.names.family = c.family;
    s.names.style = c.style;
    EXPECT_EQ(s.fullName(), c.expected);
  }
}

TEST(Style, CopiesAreIndependentAndAssignmentKeepsTheCount) {
  Style a;
  a.names.family = "Sans";
  a.values["year"] = 2001;
  a.clone();
  Style b(a);
  EXPECT_EQ(b.refCount(), 1);
  EXPECT_EQ(b.names.family, "Sans");
  Style c;
  c = a;
  EXPECT_EQ(c.refCount(), 1);
  int year = 0;
  EXPECT_TRUE(c.getValue("year", year));
  EXPECT_EQ(year, 2001);
  EXPECT_FALSE(c.getValue("month", year));
  a.remove();
}

TEST(Style, CompleteNamesFillsEmptyNames) {
  Style s;
  s.names.family = "Sans";
  s.metrics.weightClass = 700;
  s.metrics.italicAngle = -12;
  s.flags.bold = true;
  s.flags.italic = true;
  s.names.version.clear();
  s.completeNames();
  EXPECT_EQ(s.names.legacyFamily, "Sans");
  EXPECT_EQ(s.names.slope, "Italic");
  EXPECT_EQ(s.names.weight, "Bold");
  EXPECT_EQ(s.names.width, "Normal");
  EXPECT_EQ(s.names.style, "Bold Italic");
  EXPECT_EQ(s.names.fullName, "Sans Bold Italic");
  EXPECT_EQ(s.names.postScriptName, "Sans-BoldItalic");
  EXPECT_EQ(s.names.version, "1.0");
}

TEST(Style, CompleteNamesKeepsGivenNamesAndHonoursLimits) {
  Style s;
  s.names.family = "An Exceedingly Long Family Name Here";  // 36 characters
  s.names.style = "Condensed";
  s.names.width = "Condensed";
  s.metrics.widthClass = 3;
  s.metrics.weightClass = 300;
  s.completeNames();
  EXPECT_EQ(s.names.style, "Condensed");
  EXPECT_EQ(s.names.weight, "Light");
  // Legacy family: family + weight (not 400/700) + width, not cut.
  EXPECT_EQ(s.names.legacyFamily, "An Exceedingly Long Family Name Here Lt Cn");
  // Too long even with the style abbreviated: the family gives way.
  EXPECT_EQ(s.names.fullName.size(), 31u);
  EXPECT_EQ(s.names.fullName, "An Exceedingly Long Family N Cn");
  EXPECT_EQ(s.names.postScriptName.size(), 29u);
  EXPECT_EQ(s.names.postScriptName, "AnExceedinglyLongFamilyNam-Cn");
}

// A font without a family (an SVG font's empty font-family) is "Untitled"
// in every name built from it, never a name that starts with "-".
TEST(Style, CompleteNamesCallsAFontWithoutAFamilyUntitled) {
  for (const char* family : {"", " \t"}) {
    SCOPED_TRACE(family);
    Style s;
    s.names.family = family;
    s.completeNames();
    EXPECT_EQ(s.names.family, "Untitled");
    EXPECT_EQ(s.names.legacyFamily, "Untitled");
    EXPECT_EQ(s.names.style, "Regular");
    EXPECT_EQ(s.names.fullName, "Untitled Regular");
    EXPECT_EQ(s.names.postScriptName, "Untitled-Regular");
  }
}

TEST(Style, CompleteNamesSlopeFromItalicAngle) {
  struct Case {
    double angle;
    const char* slope;
  } cases[] = {{-0.0, "Plain"}, {0.0, "Plain"}, {-12, "Italic"}, {std::nan(""), "Italic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Style s;
    s.metrics.italicAngle = c.angle;
    s.completeNames();
    EXPECT_EQ(s.names.slope, c.slope);
  }
}

TEST(Style, CompleteNamesSurvivesOddClasses) {
  Style s;
  s.metrics.weightClass = std::numeric_limits<double>::quiet_NaN();
  s.metrics.widthClass = 1e300;
  s.completeNames();
  // NaN counts as class 0 and an out-of-range width has no width name, so
  // the style name falls back to the widest canonical width.
  EXPECT_EQ(s.names.weight, "Thin");
  EXPECT_EQ(s.names.width, "");
  EXPECT_EQ(s.names.style, "Thin UltraExpanded");
}

TEST(Style, ParseWeightWidthAndOther) {
  Style::Names n;
  EXPECT_EQ(n.parseWeight("Sans Italic"), 0);
  EXPECT_EQ(n.weight, "Regular");
  EXPECT_EQ(n.parseWeight("Sans Semibold"), 600);
  EXPECT_EQ(n.weight, "SemiBold");

  EXPECT_EQ(n.parseWidth("Sans", false), 0);
  EXPECT_EQ(n.width, "Normal");
  EXPECT_EQ(n.parseWidth("Sans Ultra Condensed", false), 1);
  EXPECT_EQ(n.width, "UltraCondensed");
  EXPECT_EQ(n.parseWidth("Sans Condensed", true), 3);
  EXPECT_EQ(n.width, "Mono Cond");

  n.other = "Swash";
  n.parseOther("");
  EXPECT_EQ(n.other, "Swash");
  n.parseOther("Bold Display-2 Italic");
  EXPECT_EQ(n.other, "Display");
}

TEST(Style, NamesByKeywordAndId) {
  Style::Names n;
  n.byKeyword["copyright"] = "(c) Someone";
  n.byKeyword["pref_family"] = "Sans Pro";
  EXPECT_EQ(n.getName(0), "(c) Someone");
  EXPECT_EQ(n.getName(16), "Sans Pro");
  EXPECT_EQ(n.getName(7), "");
  EXPECT_EQ(n.getName(23), "");
  EXPECT_EQ(n.getName(-1), "");
  EXPECT_EQ(n.getName(std::string()), "");
  EXPECT_EQ(n.getName("pref_family"), "Sans Pro");
}

TEST(Style, ResetRangesSizesTheBitVectors) {
  Style::Coding c;
  c.unicodeRanges.assign(160, true);
  c.codePages.assign(3, true);
  c.encodingKind = 2;
  c.encoding[65] = "A";
  c.resetRanges();
  EXPECT_EQ(c.unicodeRanges, std::vector<bool>(128, false));
  EXPECT_EQ(c.codePages, std::vector<bool>(64, false));
  EXPECT_EQ(c.encodingKind, 0);
  EXPECT_EQ(c.encoding.size(), 1u);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
