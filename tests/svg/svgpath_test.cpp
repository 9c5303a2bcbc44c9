// SVG path data and transform lists: the number grammar of minified data,
// every command family, arcs as cubics, reflected control points, open and
// closed subpaths, out-of-range values and the number budget.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "oracles.h"
#include "svg/pathdata.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// "M0,0 L10,0 Z" style text of contours: M move, L on-curve, Q quadratic
// off-curve, C cubic control; "Z" ends a closed contour, "|" an open one.
std::string text(const std::vector<ku::Contour>& contours) {
  std::string s;
  for (const ku::Contour& c : contours) {
    for (const ku::Node& n : c.nodes) {
      static const char kKinds[] = "MLQC";
      char buf[64];
      auto r = [](double v) { return std::round(v * 1000) / 1000 + 0.0; };
      std::snprintf(buf, sizeof buf, "%c%g,%g ", kKinds[n.kind], r(n.point.x), r(n.point.y));
      s += buf;
    }
    s += c.open ? "| " : "Z ";
  }
  if (!s.empty()) s.pop_back();
  return s;
}

std::string parse(const char* d, bool closeAll = false) {
  std::vector<ku::Contour> out;
  svg::NumberBudget budget;
  EXPECT_EQ(svg::parsePathData(d, closeAll, budget, out), svg::PathStatus::Ok) << d;
  return text(out);
}

TEST(SvgPath, CommandsAndNumberGrammar) {
  struct Case {
    const char* d;
    const char* nodes;
  } cases[] = {
      // Pairs after a move are lines, relative after "m".
      {"M10 10 20 20 30 10", "M10,10 L20,20 L30,10 |"},
      {"m10 10 20 20", "M10,10 L30,30 |"},
      // Ends that meet close the subpath; the repeated last node stays.
      {"M0 0 L10 0 L10 10 L0 0", "M0,0 L10,0 L10,10 L0,0 Z"},
      {"M0 0 H10 V10 h-5 v5 z", "M0,0 L10,0 L10,10 L5,10 L5,15 Z"},
      // Compact numbers: "1.5.5" is 1.5 then .5; signs and exponents split.
      {"M1.5.5L1-2l1e1-1E1", "M1.5,0.5 L1,-2 L11,-12 |"},
      {"M0,0L+.5,-.5e+1", "M0,0 L0.5,-5 |"},
      // An "e" without exponent digits is no part of the number (and not a
      // command either): the data ends there.
      {"M0 0 L1e", ""},
      {"M0 0 C10 10 20 10 30 0 S50 -10 60 0", "M0,0 C10,10 C20,10 L30,0 C40,-10 C50,-10 L60,0 |"},
      {"M0 0 c10 10 20 10 30 0 s20 -10 30 0", "M0,0 C10,10 C20,10 L30,0 C40,-10 C50,-10 L60,0 |"},
      // "S" after a line reflects nothing: its first control is the current point.
      {"M0 0 L10 0 S20 10 30 0", "M0,0 L10,0 C10,0 C20,10 L30,0 |"},
      {"M0 0 Q10 10 20 0 T40 0", "M0,0 Q10,10 L20,0 Q30,-10 L40,0 |"},
      {"M0 0 q10 10 20 0 t20 0 t20 0", "M0,0 Q10,10 L20,0 Q30,-10 L40,0 Q50,10 L60,0 |"},
      // "T" after a cubic, a line or a move is a straight segment whose
      // control point is its start; a chain of "T" reflects it onwards.
      {"M0 0 C10 10 20 10 30 0 T60 0", "M0,0 C10,10 C20,10 L30,0 L60,0 |"},
      {"M0 0 C10 10 20 10 30 0 T60 0 T90 10", "M0,0 C10,10 C20,10 L30,0 L60,0 Q90,0 L90,10 |"},
      {"M0 0 L10 0 t10 10 t10 0", "M0,0 L10,0 L20,10 Q30,20 L30,10 |"},
      {"M0 0 t10 10 t10 0 t10 0", "M0,0 L10,10 Q20,20 L20,10 Q20,0 L30,10 |"},
      {"M0 0 H10 T20 10 20 20", "M0,0 L10,0 L20,10 Q30,20 L20,20 |"},
      // A drawing command after "Z" starts at the closed subpath's start.
      {"M5 5 L10 5 L10 10 Z l5 0 l0 5", "M5,5 L10,5 L10,10 Z M5,5 L10,5 L10,10 |"},
      {"M0 0 L10 0 M20 20 L30 20 Z", "M0,0 L10,0 | M20,20 L30,20 Z"},
      // Errors end the data, keeping what came before.
      {"M0 0 L10 0 L20", "M0,0 L10,0 |"},
      {"M0 0 L10 0 X L20 0", "M0,0 L10,0 |"},
      {"L10 0 M0 0", ""},
      {"M0 0", ""},
      {"", ""},
      // Arc flags need no separator; a zero radius is a line.
      {"M0 0 A0 5 0 0 1 10 0", "M0,0 L10,0 |"},
      {"M0 0 a.5.5 0 0 1.8.5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    if (c.nodes) {
      EXPECT_EQ(parse(c.d), c.nodes);
    }
  }
  // a.5.5 0 0 1.8.5: radii .5 .5, rotation 0, flags 0 and 1, end (.8, .5).
  std::vector<ku::Contour> out;
  svg::NumberBudget budget;
  ASSERT_EQ(svg::parsePathData("M0 0 a.5.5 0 0 1.8.5", false, budget, out), svg::PathStatus::Ok);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].nodes.back().point, ku::Point(0.8, 0.5));
  EXPECT_EQ(out[0].nodes[1].kind, ku::Node::Cubic);
}

TEST(SvgPath, ArcsBecomeQuarterTurnCubics) {
  // A half circle of radius 10 from (0,0) to (20,0), sweeping through
  // y = -10 (sweep flag 1 turns towards positive angles in SVG's y-down
  // frame, from angle 180 through 270): two cubics, each midpoint on the
  // circle.
  std::vector<ku::Contour> out;
  svg::NumberBudget budget;
  ASSERT_EQ(svg::parsePathData("M0 0 A10 10 0 0 1 20 0", false, budget, out), svg::PathStatus::Ok);
  ASSERT_EQ(out.size(), 1u);
  const auto& n = out[0].nodes;
  ASSERT_EQ(n.size(), 7u);
  EXPECT_NEAR(n[3].point.x, 10, 1e-9);
  EXPECT_NEAR(n[3].point.y, -10, 1e-9);
  EXPECT_EQ(n[6].point, ku::Point(20, 0));
  // Midpoint of the first cubic: B(0.5) lies on the circle.
  auto mid = [](ku::Point a, ku::Point b, ku::Point c, ku::Point d) {
    return ku::Point((a.x + 3 * b.x + 3 * c.x + d.x) / 8, (a.y + 3 * b.y + 3 * c.y + d.y) / 8);
  };
  const ku::Point m = mid(n[0].point, n[1].point, n[2].point, n[3].point);
  EXPECT_NEAR(std::hypot(m.x - 10, m.y), 10, 0.01);

  // Radii too small to reach the end point are scaled up: a half circle
  // again; a large full sweep needs four quarter turns at most.
  out.clear();
  ASSERT_EQ(svg::parsePathData("M0 0 A1 1 0 0 0 20 0", false, budget, out), svg::PathStatus::Ok);
  EXPECT_EQ(out[0].nodes.size(), 7u);
  EXPECT_NEAR(out[0].nodes[3].point.y, 10, 1e-9);
  out.clear();
  ASSERT_EQ(svg::parsePathData("M0 0 A10 10 0 1 0 0.01 0", false, budget, out), svg::PathStatus::Ok);
  EXPECT_EQ(out[0].nodes.size(), 13u);
  // A rotated ellipse ends exactly at its end point.
  out.clear();
  ASSERT_EQ(svg::parsePathData("M3 4 a30 10 33 1 1 50 -20", false, budget, out), svg::PathStatus::Ok);
  EXPECT_EQ(out[0].nodes.back().point, ku::Point(53, -16));
}

TEST(SvgPath, CloseAllClosesFilledSubpaths) {
  EXPECT_EQ(parse("M0 0 L10 0 L10 10 M20 0 L30 0 L30 10", true), "M0,0 L10,0 L10,10 Z M20,0 L30,0 L30,10 Z");
}

TEST(SvgPath, OutOfRangeAndBudget) {
  for (const char* d : {"M0 0 L1e308 0", "M0 0 L20000000 0", "M0 0 L1e400 0", "M0 0 l9e6 0 l9e6 0",
                        "M0 0 A1e300 1e300 0 0 1 10 0"}) {
    SCOPED_TRACE(d);
    std::vector<ku::Contour> out;
    svg::NumberBudget budget;
    const svg::PathStatus s = svg::parsePathData(d, false, budget, out);
    // A huge arc radius still ends within range when the end point is.
    if (std::string(d).find('A') != std::string::npos) {
      EXPECT_TRUE(s == svg::PathStatus::Ok || s == svg::PathStatus::OutOfRange);
    } else {
      EXPECT_EQ(s, svg::PathStatus::OutOfRange);
    }
    if (s != svg::PathStatus::Ok) {
      EXPECT_TRUE(out.empty());
    }
  }
  // The budget is shared: the second path finds it spent.
  svg::NumberBudget budget(6);
  std::vector<ku::Contour> out;
  EXPECT_EQ(svg::parsePathData("M0 0 L1 1 L2 2", false, budget, out), svg::PathStatus::Ok);
  EXPECT_EQ(svg::parsePathData("M0 0", false, budget, out), svg::PathStatus::TooManyNumbers);
  ku::Contour c;
  EXPECT_EQ(svg::parsePoints("1 2", true, budget, c), svg::PathStatus::TooManyNumbers);
  // Ten million numbers end within the default budget, quickly.
  std::string many = "M0 0";
  many.reserve(40'000'000);
  for (int i = 0; i < 5'000'000; ++i) many += " 1 2";
  svg::NumberBudget big;
  out.clear();
  EXPECT_EQ(svg::parsePathData(many, true, big, out), svg::PathStatus::TooManyNumbers);
  EXPECT_TRUE(out.empty());
}

TEST(SvgPath, Points) {
  svg::NumberBudget budget;
  ku::Contour c;
  ASSERT_EQ(svg::parsePoints(" 0,0 10,0 10 10 5", true, budget, c), svg::PathStatus::Ok);
  EXPECT_EQ(text({c}), "M0,0 L10,0 L10,10 Z");
  ASSERT_EQ(svg::parsePoints("0,0 10,0", false, budget, c), svg::PathStatus::Ok);
  EXPECT_EQ(text({c}), "M0,0 L10,0 |");
}

TEST(SvgTransform, Lists) {
  struct Case {
    const char* list;
    ku::Point in, out;
  } cases[] = {
      {"translate(10) scale(2)", {1, 1}, {12, 2}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"rotate(90 10 10)", {10, 0}, {20, 10}},
      {"matrix(1,0,0,-1,0,800)", {5, 100}, {5, 700}},
      {" translate(1,2),scale(3 4) ", {1, 1}, {4, 6}},
      {"skewX(45)", {0, 1}, {1, 1}},
      {"skewY(45)", {1, 0}, {1, 1}},
      {"scale(2,3)", {1, 1}, {2, 3}},
      {"", {7, 8}, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    svg::NumberBudget budget;
    ku::Matrix m;
    ASSERT_TRUE(svg::applyTransformList(c.list, budget, m));
    const ku::Point p = m.map(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-9);
    EXPECT_NEAR(p.y, c.out.y, 1e-9);
  }
  // The list applies first, then what the current transform held.
  svg::NumberBudget budget;
  ku::Matrix m = ku::Matrix::translation(100, 0);
  ASSERT_TRUE(svg::applyTransformList("scale(2)", budget, m));
  EXPECT_EQ(m.map(ku::Point(1, 1)), ku::Point(102, 2));
  // Malformed lists leave the transform unchanged.
  for (const char* bad : {"matrix(1 2 3)", "rotate(1 2)", "scale()", "translate(1", "foo(1)", "scale(1e308)",
                          "translate(NaN)", "scale(2) x"}) {
    SCOPED_TRACE(bad);
    ku::Matrix t;
    EXPECT_FALSE(svg::applyTransformList(bad, budget, t));
    EXPECT_TRUE(t.isIdentity());
  }
}

TEST(SvgNumbers, ListsAndLocale) {
  double v[4];
  int n = 0;
  EXPECT_EQ(svg::parseNumberList("rgb(50%,0,0) x", 3, v, n, 255), 12u);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(v[0], 127.5);
  EXPECT_EQ(svg::parseNumberList("rgb(1,2,3,4)", 3, v, n, 255), 0u);
  EXPECT_EQ(svg::parseNumberList("rgb(1,2", 3, v, n, 255), 0u);
  // A decimal-comma locale does not change how numbers read.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!testsupport::setDecimalCommaLocale(LC_NUMERIC)) KESTREL_MISSING("a locale with a decimal comma");
  double x = 0;
  EXPECT_EQ(svg::readNumber("1.25", x), 4u);
  EXPECT_EQ(x, 1.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Numbers read as from_chars reads them, whatever their length and what
// follows: digits are taken several at a time, which must not change a value
// or read past the text.
TEST(SvgNumbers, AgreeWithFromChars) {
  std::mt19937 random(54);
  // Long tails leave room for reading eight bytes past the number, short
  // ones make the text end within them.
  const std::string tails[] = {"", " ", "M", ",1", ".5", "e", "e3", "-2", "e-13 1 2 3 4", " 1234567 89",
                               ".5.5.5.5.5.5", "E+5, 0, 0, 0", "e 0 0 0 0 0 0"};
  for (int round = 0; round < 20000; ++round) {
    std::string number;
    if (random() % 3 == 0) number += random() % 2 ? '-' : '+';
    const int whole = static_cast<int>(random() % 22), fraction = static_cast<int>(random() % 22);
    for (int k = 0; k < whole; ++k) number += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) number += '.';
    for (int k = 0; k < fraction; ++k) number += static_cast<char>('0' + random() % 10);
    const std::string& tail = tails[random() % std::size(tails)];
    // The text ends where the number and its tail do: nothing after it may be read.
    const std::string text = number + tail;
    const std::vector<char> exact(text.begin(), text.end());
    double value = 0;
    const std::size_t used = svg::readNumber(std::string_view(exact.data(), exact.size()), value);
    SCOPED_TRACE(text);
    // from_chars takes no '+'; its own reading of the same text.
    const std::size_t sign = !text.empty() && text[0] == '+' ? 1 : 0;
    double expected = 0;
    const auto r = std::from_chars(text.data() + sign, text.data() + text.size(), expected);
    if (r.ec != std::errc() || (sign && !text.empty() && text[1] == '-')) {
      EXPECT_EQ(used, 0u);
      continue;
    }
    EXPECT_EQ(used, static_cast<std::size_t>(r.ptr - text.data()));
    EXPECT_EQ(value, expected);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
