#include "model/curves/tospline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "curvecheck.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Curve;
using ku::Point;

struct Recorder : ku::ToSpline {
  std::vector<std::pair<Point, bool>> points;
  void yield(const Point& p, bool onCurve) override { points.emplace_back(p, onCurve); }
  void finish() override {}
};

// A passed fit test keeps every control of the raised quadratic within
// 5/3 of the tolerance's root of the cubic's, so the curves themselves stay
// that close; the small extra covers the measuring.
const double kBound = 5.0 / 3.0 * std::sqrt(ku::ToSpline::kTolerance) + 0.01;

struct Conversion {
  std::vector<std::pair<Point, bool>> points;  // the start point first
  double deviation = 0.0;
  int maxOffCurve = 0;  // longest run of off-curve points
};

Conversion convert(const Curve& c) {
  Recorder r;
  r.start(c.p0);
  r.curveTo(c);
  Conversion out;
  out.points = r.points;
  out.deviation = curvecheck::deviation({c}, curvecheck::quadraticPieces(r.points));
  int run = 0;
  for (const auto& [p, on] : r.points) {
    run = on ? 0 : run + 1;
    out.maxOffCurve = std::max(out.maxOffCurve, run);
  }
  EXPECT_EQ(r.last, c.p3);
  return out;
}

void expectFaithful(const Curve& c, const Conversion& s) {
  SCOPED_TRACE(testing::Message() << "cubic " << c.p0.x << ',' << c.p0.y << ' ' << c.p1.x << ','
                                  << c.p1.y << ' ' << c.p2.x << ',' << c.p2.y << ' ' << c.p3.x
                                  << ',' << c.p3.y);
  ASSERT_GE(s.points.size(), 2u);
  // Exactly the cubic's end, on-curve, closes the spline.
  EXPECT_EQ(s.points.back().first, c.p3);
  EXPECT_TRUE(s.points.back().second);
  EXPECT_LE(s.deviation, kBound);
  EXPECT_LE(s.maxOffCurve, 10);
}

TEST(ToSpline, RandomCubicsStayWithinTolerance) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  auto point = [&] { return Point(coordinate(rng), coordinate(rng)); };
  // Any cubic of glyph size, loops, cusps and inflections included.
  for (int i = 0; i < 600; ++i) {
    const Curve c(point(), point(), point(), point());
    expectFaithful(c, convert(c));
  }
}

TEST(ToSpline, RandomArcsWithOneRetractedHandleStayWithinTolerance) {
  // A cubic with one control on its end point is split in halves, and the
  // half at that end becomes one quadratic without a fit test: fine for the
  // arcs of up to a quarter turn that typefaces draw this way (a hooked or
  // cusped cubic of this form can stray further).
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 600; ++i) {
    const double angle = 2 * std::numbers::pi * unit(rng);
    const double co = std::cos(angle), si = std::sin(angle);
    auto place = [&](double x, double y) {
      return Point(500 + x * co - y * si, 500 + x * si + y * co);
    };
    const double w = 20 + 780 * unit(rng), h = 20 + 780 * unit(rng);
    const Point p0 = place(0, 0), p3 = place(w, h), corner = place(0, h);
    const double k = unit(rng);
    const Curve c = i % 2 ? Curve(p0, p0, p3 + k * (corner - p3), p3)
                          : Curve(p0, p0 + k * (corner - p0), p3, p3);
    expectFaithful(c, convert(c));
  }
}

TEST(ToSpline, GlyphCubicsStayWithinTolerance) {
  const auto lines = curvecheck::readFixture("nimbussans_cubics.txt");
  ASSERT_GT(lines.size(), 200u);
  int singleQuadratics = 0;
  for (const auto& line : lines) {
    ASSERT_EQ(line.numbers.size(), 8u) << line.glyph;
    const auto& v = line.numbers;
    const Curve c(Point(v[0], v[1]), Point(v[2], v[3]), Point(v[4], v[5]), Point(v[6], v[7]));
    SCOPED_TRACE(line.glyph);
    const Conversion s = convert(c);
    expectFaithful(c, s);
    if (s.maxOffCurve == 1) ++singleQuadratics;
  }
  // Typeface curves are gentle: most need no more than two quadratics.
  EXPECT_GT(singleQuadratics, 0);
}

TEST(ToSpline, SpecialCubics) {
  struct Case {
    const char* name;
    Curve cubic;
    std::vector<std::pair<Point, bool>> expected;  // after the start point
  };
  const Point o(0, 0);
  const Case cases[] = {
      {"controls on the end points", Curve(o, o, Point(100, 50), Point(100, 50)),
       {{Point(100, 50), true}}},
      {"collinear controls", Curve(o, Point(10, 10), Point(20, 20), Point(90, 90)),
       {{Point(90, 90), true}}},
      {"collinear and closed", Curve(o, Point(10, 0), Point(20, 0), o), {}},
      {"tiny, first control on the start", Curve(o, o, Point(1, 0.5), Point(0.5, 1)),
       {{Point(1, 0.5), false}, {Point(0.5, 1), true}}},
      {"tiny, second control on the end", Curve(o, Point(0.5, 1), Point(1, 0.5), Point(1, 0.5)),
       {{Point(0.5, 1), false}, {Point(1, 0.5), true}}},
      // A symmetric arc close to a parabola: one off-curve point, where the
      // end tangents meet.
      {"shallow arc", Curve(o, Point(0, 66), Point(34, 100), Point(100, 100)),
       {{Point(0, 100), false}, {Point(100, 100), true}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorder r;
    r.start(k.cubic.p0);
    r.curveTo(k.cubic);
    ASSERT_EQ(r.points.size(), k.expected.size() + 1);
    for (std::size_t i = 0; i < k.expected.size(); ++i) {
      EXPECT_EQ(r.points[i + 1].first, k.expected[i].first) << i;
      EXPECT_EQ(r.points[i + 1].second, k.expected[i].second) << i;
    }
  }
}

TEST(ToSpline, InflectionTakesSeveralQuadratics) {
  const Curve s(Point(0, 0), Point(300, 0), Point(0, 300), Point(300, 300));
  const Conversion c = convert(s);
  expectFaithful(s, c);
  EXPECT_GE(c.maxOffCurve, 2);
}

TEST(ToSpline, StraightCubicAfterPointsYieldedDirectly) {
  // Writers hand out line points through yield on their own; a straight
  // cubic that returns to the last point the converter recorded must still
  // reach its end.
  Recorder r;
  r.start(Point(0, 0));
  r.curveTo(Curve(Point(0, 0), Point(0, 100), Point(100, 100), Point(100, 0)));
  r.yield(Point(200, 0), true);
  r.curveTo(Curve(Point(200, 0), Point(170, 0), Point(130, 0), Point(100, 0)));
  EXPECT_EQ(r.points.back().first, Point(100, 0));
  EXPECT_TRUE(r.points.back().second);
  EXPECT_EQ(r.points[r.points.size() - 2].first, Point(200, 0));
}

TEST(ToSpline, LineToSkipsTheCurrentPoint) {
  Recorder r;
  r.start(Point(5, 5));
  r.lineTo(Point(5, 5));
  r.lineTo(Point(9, 5));
  ASSERT_EQ(r.points.size(), 2u);
  EXPECT_EQ(r.points[1].first, Point(9, 5));
  EXPECT_EQ(r.last, Point(9, 5));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
