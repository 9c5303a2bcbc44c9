#include "model/curves/tocurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "curvecheck.h"
#include "model/curves/approxaccurate.h"
#include "model/curves/curveparts.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Curve;
using ku::Point;

// Collects the segments as cubics; a straight segment becomes a cubic with
// its controls on its end points.
struct Recorder : ku::ToCurve {
  Point current;
  std::vector<Curve> curves;
  std::vector<bool> straight;
  void start(const Point& p) override {
    ToCurve::start(p);
    current = p;
  }
  void yield(const Curve& c) override {
    EXPECT_EQ(c.p0, current);
    curves.push_back(c);
    straight.push_back(false);
    current = c.p3;
  }
  void yield(const Point& p) override {
    curves.push_back(Curve(current, current, p, p));
    straight.push_back(true);
    current = p;
  }
};

Recorder convert(const std::vector<std::pair<Point, bool>>& contour, ku::FitMemo* memo = nullptr,
                 double tolerance = ku::ToCurve::kDefaultTolerance, bool skipHopelessFits = true) {
  Recorder r;
  r.reset();
  r.memo = memo;
  r.tolerance = tolerance;
  r.skipHopelessFits = skipHopelessFits;
  r.start(contour[0].first);
  for (std::size_t i = 1; i < contour.size(); ++i) r.push(contour[i].first, contour[i].second);
  r.finish();
  return r;
}

// The fit test bounds the distance at equal parameters by 5/3 of the
// tolerance's root; a little extra covers the measuring.
const double kBound = 5.0 / 3.0 * std::sqrt(ku::ToCurve::kDefaultTolerance) + 0.01;

// Checks a contour (starting on-curve) against its cubics: every explicit
// on-curve point is reached exactly, in order, and between two of them the
// cubics follow the quadratic run.
void expectFaithful(const std::vector<std::pair<Point, bool>>& contour, const Recorder& r) {
  // finish closes a pending run back to the start; a contour ending on-curve
  // is closed by its caller's straight closing segment.
  std::vector<std::pair<Point, bool>> closed = contour;
  if (!contour.back().second) closed.push_back({contour[0].first, true});
  std::size_t next = 0;  // first cubic not yet matched to a run
  std::size_t runStart = 0;
  for (std::size_t i = 1; i < closed.size(); ++i) {
    if (!closed[i].second) continue;
    const std::vector<std::pair<Point, bool>> run(closed.begin() + runStart,
                                                  closed.begin() + i + 1);
    runStart = i;
    const Point end = closed[i].first;
    if (run.size() == 2 && end == run.front().first) continue;  // a repeated point adds nothing
    std::vector<Curve> cubics;
    while (next < r.curves.size()) {
      cubics.push_back(r.curves[next++]);
      if (cubics.back().p3 == end) break;
    }
    ASSERT_FALSE(cubics.empty()) << "run ending at point " << i;
    ASSERT_EQ(cubics.back().p3, end) << "run ending at point " << i;
    // Every piece of the run lies near the cubics and every cubic near the run.
    const std::vector<Curve> pieces = curvecheck::quadraticPieces(run);
    EXPECT_LE(curvecheck::deviation(pieces, cubics), kBound) << "run ending at point " << i;
  }
  EXPECT_EQ(next, r.curves.size());
}

TEST(ToCurve, ExactCases) {
  using Contour = std::vector<std::pair<Point, bool>>;
  const Point a(0, 0), b(100, 0), c(100, 100);
  struct Case {
    const char* name;
    Contour contour;  // pushed after start(contour[0]); no finish
    std::vector<Curve> expected;
  };
  const Case cases[] = {
      {"line", {{a, true}, {b, true}}, {Curve(a, a, b, b)}},
      {"repeated on-curve point", {{a, true}, {b, true}, {b, true}}, {Curve(a, a, b, b)}},
      {"one off-curve point",
       {{a, true}, {b, false}, {c, true}},
       {Curve(a, (a + 2.0 * b) / 3.0, (2.0 * b + c) / 3.0, c)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorder r;
    r.reset();
    r.start(k.contour[0].first);
    for (std::size_t i = 1; i < k.contour.size(); ++i) r.push(k.contour[i].first, k.contour[i].second);
    EXPECT_EQ(r.curves, k.expected);
  }
}

TEST(ToCurve, FinishClosesOnlyPendingRuns) {
  Recorder r;
  r.reset();
  r.start(Point(0, 0));
  r.push(Point(100, 0), true);
  r.finish();  // ends on-curve: nothing to close
  EXPECT_EQ(r.curves.size(), 1u);

  r.start(Point(0, 0));
  r.push(Point(100, 0), true);
  r.push(Point(100, 100), false);
  r.finish();  // the pending off-curve point curves back to the start
  ASSERT_EQ(r.curves.size(), 3u);
  EXPECT_EQ(r.curves[2], Curve(Point(100, 0), Point(100, 200.0 / 3), Point(200.0 / 3, 200.0 / 3),
                               Point(0, 0)));
}

// A single quadratic cut into m pieces of equal parameter span is one cubic:
// the join (m = 2) and the least-squares fit (m >= 3) find it again.
TEST(ToCurve, SubdividedQuadraticBecomesOneCubic) {
  const Point q0(0, 0), q1(400, 900), q2(1000, 100);
  auto control = [&](double t0, double t1) {
    // Control point of the quadratic's part between t0 and t1.
    return (1 - t0) * ((1 - t1) * q0 + t1 * q1) + t0 * ((1 - t1) * q1 + t1 * q2);
  };
  for (int m = 2; m <= 9; ++m) {
    SCOPED_TRACE(m);
    Recorder r;
    r.reset();
    r.start(q0);
    for (int i = 1; i <= m; ++i) r.push(control(double(i - 1) / m, double(i) / m), false);
    r.push(q2, true);
    ASSERT_EQ(r.curves.size(), 1u);
    const Curve expected = curvecheck::raise(q0, q1, q2);
    EXPECT_EQ(r.curves[0].p0, q0);
    EXPECT_EQ(r.curves[0].p3, q2);
    EXPECT_LT((r.curves[0].p1 - expected.p1).length(), 1e-6);
    EXPECT_LT((r.curves[0].p2 - expected.p2).length(), 1e-6);
  }
}

TEST(ToCurve, SharpTwoPointRunSplitsAtItsImpliedPoint) {
  // A zigzag that no single cubic follows: two exact cubics meeting at the
  // implied on-curve point.
  const Point p0(0, 0), c1(0, 500), c2(500, 500), p3(500, 0);
  Recorder r;
  r.reset();
  r.start(p0);
  r.push(c1, false);
  r.push(c2, false);
  r.push(p3, true);
  const Point mid(250, 500);
  ASSERT_EQ(r.curves.size(), 2u);
  EXPECT_EQ(r.curves[0], curvecheck::raise(p0, c1, mid));
  EXPECT_EQ(r.curves[1], curvecheck::raise(mid, c2, p3));
}

TEST(ToCurve, RandomRunsStayWithinTolerance) {
  // Quadratic runs that trace random cubics of glyph size, as TrueType
  // outlines do, with their off-curve points moved by growing noise: the
  // clean ones are taken whole by the least-squares fits, the noisy ones
  // need the accurate approximation or splitting.
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  std::uniform_int_distribution<int> pieces(2, 12);
  auto point = [&] { return Point(coordinate(rng), coordinate(rng)); };
  for (const double noise : {0.0, 3.0, 10.0}) {
    for (int i = 0; i < 60; ++i) {
      const Curve c(point(), point(), point(), point());
      const int m = pieces(rng);
      std::vector<std::pair<Point, bool>> contour{{c.p0, true}};
      for (int k = 1; k <= m; ++k) {
        const Curve s = ku::curveSegment(c, double(k - 1) / m, double(k) / m);
        const Point control = (3.0 * (s.p1 + s.p2) - s.p0 - s.p3) / 4.0;
        contour.push_back({control + noise * Point(jitter(rng), jitter(rng)), false});
      }
      contour.push_back({c.p3, true});
      SCOPED_TRACE(testing::Message() << "noise " << noise << ", run " << i);
      expectFaithful(contour, convert(contour));
    }
  }
}

TEST(ToCurve, LongRunOverTheBufferBlock) {
  // 300 off-curve points on a circle: longer than one buffer block of 256.
  std::vector<std::pair<Point, bool>> contour;
  contour.push_back({Point(1000, 0), true});
  const int n = 300;
  const double step = 2 * std::numbers::pi / (n + 1);
  for (int i = 1; i <= n; ++i)
    contour.push_back({Point(1000 * std::cos(i * step), 1000 * std::sin(i * step)) / std::cos(step / 2),
                       false});
  const Recorder r = convert(contour);
  EXPECT_GT(r.curves.size(), 3u);
  expectFaithful(contour, r);
}

TEST(ToCurve, GlyphContoursStayWithinTolerance) {
  const auto lines = curvecheck::readFixture("liberationsans_contours.txt");
  ASSERT_GT(lines.size(), 30u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line.glyph);
    ASSERT_EQ(line.numbers.size() % 3, 0u);
    std::vector<std::pair<Point, bool>> contour;
    for (std::size_t i = 0; i < line.numbers.size(); i += 3)
      contour.push_back({Point(line.numbers[i], line.numbers[i + 1]), line.numbers[i + 2] != 0});
    // Start on an on-curve point, as the outline filters do.
    std::size_t first = 0;
    while (first < contour.size() && !contour[first].second) ++first;
    ASSERT_LT(first, contour.size());
    std::rotate(contour.begin(), contour.begin() + first, contour.end());
    expectFaithful(contour, convert(contour));
  }
}

TEST(ToCurve, PointBeforeAnyStartStartsTheContour) {
  // An on-curve point with no run to end would otherwise be fitted as a
  // run of minus one off-curve points.
  Recorder r;
  r.reset();
  r.push(Point(10, 10), true);
  EXPECT_TRUE(r.curves.empty());
  r.current = Point(10, 10);
  r.push(Point(20, 10), true);
  ASSERT_EQ(r.curves.size(), 1u);
  EXPECT_EQ(r.curves[0], Curve(Point(10, 10), Point(10, 10), Point(20, 10), Point(20, 10)));
}

TEST(ToCurve, ResetRestoresTheDefaultTolerance) {
  Recorder r;
  r.tolerance = 5.0;
  r.reset();
  EXPECT_EQ(r.tolerance, 3.0);
}

// With a memo every run of two or more off-curve points is fitted relative
// to its first point: the same run met again anywhere, from the memo, gives
// bit for bit what fitting it there gives, and stays faithful.
using Contour = std::vector<std::pair<Point, bool>>;

// The contours of the Liberation Sans fixture, each starting on-curve, by
// glyph name.
std::vector<std::pair<std::string, Contour>> fixtureContours() {
  std::vector<std::pair<std::string, Contour>> contours;
  for (const auto& line : curvecheck::readFixture("liberationsans_contours.txt")) {
    Contour contour;
    for (std::size_t i = 0; i + 2 < line.numbers.size(); i += 3)
      contour.push_back({Point(line.numbers[i], line.numbers[i + 1]), line.numbers[i + 2] != 0});
    const auto first = std::find_if(contour.begin(), contour.end(), [](const auto& p) { return p.second; });
    if (first == contour.end()) continue;
    std::rotate(contour.begin(), first, contour.end());
    contours.emplace_back(line.glyph, std::move(contour));
  }
  return contours;
}

TEST(ToCurve, MemoGivesWhatFittingGives) {
  const std::vector<std::pair<std::string, Contour>> contours = fixtureContours();
  ASSERT_GT(contours.size(), 30u);
  auto moved = [](Contour contour, const Point& by) {
    for (auto& p : contour) p.first += by;
    return contour;
  };
  // Whole-unit moves keep the points' differences exact: the moved runs are
  // found in the memo. A move by tenths changes the differences in their
  // last bits, which the memo must then fit anew.
  const Point moves[] = {Point(0, 0), Point(250, -700), Point(-3, 40000), Point(1e9, -1e9), Point(0.1, 0.3)};
  ku::FitMemo shared;
  for (const auto& [name, contour] : contours) {
    SCOPED_TRACE(name);
    for (const Point& by : moves) {
      const Contour here = moved(contour, by);
      ku::FitMemo fresh;
      const Recorder fitted = convert(here, &fresh);
      const Recorder remembered = convert(here, &shared);
      EXPECT_EQ(remembered.curves, fitted.curves) << by.x << ", " << by.y;
      EXPECT_EQ(remembered.straight, fitted.straight);
      expectFaithful(here, remembered);
    }
  }
  // Another tolerance must not take the fits made under the first.
  for (const auto& [name, contour] : contours) {
    ku::FitMemo fresh;
    EXPECT_EQ(convert(contour, &shared, 0.05).curves, convert(contour, &fresh, 0.05).curves) << name;
  }
}

// Converters on several threads share one memo: each gets what fitting
// alone gives, also while another thread, fitting under another tolerance,
// makes the memo forget and start again.
TEST(ToCurve, ThreadsSharingOneMemoGetWhatFittingGives) {
  const std::vector<std::pair<std::string, Contour>> contours = fixtureContours();
  ASSERT_GT(contours.size(), 30u);
  const double tolerances[] = {ku::ToCurve::kDefaultTolerance, ku::ToCurve::kDefaultTolerance, 0.05};
  std::vector<std::vector<std::vector<Curve>>> expected(std::size(tolerances));
  for (std::size_t t = 0; t < std::size(tolerances); ++t)
    for (const auto& named : contours) {
      ku::FitMemo fresh;
      expected[t].push_back(convert(named.second, &fresh, tolerances[t]).curves);
    }
  ku::FitMemo shared;
  std::vector<std::vector<std::vector<Curve>>> got(std::size(tolerances));
  {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(tolerances); ++t)
      threads.emplace_back([&, t] {
        // Each thread walks the contours from another end, so that the
        // threads meet the same runs at different times.
        for (int pass = 0; pass < 2; ++pass) {
          got[t].clear();
          for (std::size_t k = 0; k < contours.size(); ++k) {
            const std::size_t i = t == 1 ? contours.size() - 1 - k : k;
            got[t].push_back(convert(contours[i].second, &shared, tolerances[t]).curves);
          }
          if (t == 1) std::reverse(got[t].begin(), got[t].end());
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
  for (std::size_t t = 0; t < std::size(tolerances); ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(got[t].size(), contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) EXPECT_EQ(got[t][i], expected[t][i]) << contours[i].first;
  }
}

// Noisy quadratic runs tracing random cubics: `count` for each length and
// noise, from the seed.
std::vector<Contour> noisyRuns(unsigned seed, std::initializer_list<int> lengths,
                               std::initializer_list<double> noises, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  std::vector<Contour> runs;
  for (const int m : lengths)
    for (const double noise : noises)
      for (int i = 0; i < count; ++i) {
        const Curve c(Point(coordinate(rng), coordinate(rng)), Point(coordinate(rng), coordinate(rng)),
                      Point(coordinate(rng), coordinate(rng)), Point(coordinate(rng), coordinate(rng)));
        Contour run{{c.p0, true}};
        for (int k = 1; k <= m; ++k) {
          const Curve s = ku::curveSegment(c, double(k - 1) / m, double(k) / m);
          run.push_back({(3.0 * (s.p1 + s.p2) - s.p0 - s.p3) / 4.0 + noise * Point(jitter(rng), jitter(rng)), false});
        }
        run.push_back({c.p3, true});
        runs.push_back(std::move(run));
      }
  return runs;
}

// A converter keeps its working room (the run buffer, the accurate fit, the
// runs being split) from contour to contour: one converter reused, reset
// between contours, gives for each what a fresh converter gives. The runs
// are noisy enough that many need the accurate fit or its splits; long
// ones grow the room first.
TEST(ToCurve, ReusedConverterGivesWhatAFreshOneGives) {
  const std::vector<Contour> runs =
      noisyRuns(31, {300, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 30, 40, 60}, {0.5, 1.0, 2.0, 4.0, 8.0}, 4);
  for (const bool withMemo : {false, true}) {
    ku::FitMemo reusedMemo;
    Recorder reused;
    reused.memo = withMemo ? &reusedMemo : nullptr;
    std::size_t accurateFits = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE(testing::Message() << "run " << r << (withMemo ? ", memo" : ""));
      const Contour& run = runs[r];
      reused.reset();
      reused.curves.clear();
      reused.straight.clear();
      reused.current = run[0].first;
      reused.start(run[0].first);
      for (std::size_t i = 1; i < run.size(); ++i) reused.push(run[i].first, run[i].second);
      reused.finish();
      ku::FitMemo freshMemo;
      std::ostringstream trace;
      ku::curveTrace = &trace;
      const Recorder fresh = convert(run, withMemo ? &freshMemo : nullptr);
      ku::curveTrace = nullptr;
      for (std::size_t at = trace.str().find("APPROX"); at != std::string::npos; at = trace.str().find("APPROX", at + 1))
        ++accurateFits;
      EXPECT_EQ(reused.curves, fresh.curves);
      EXPECT_EQ(reused.straight, fresh.straight);
    }
    // The accurate fit rarely beats the least-squares ones and splitting,
    // but here it does several times, each after runs that left the room
    // full of other points.
    EXPECT_GE(accurateFits, 5u);
  }
}

// A memo that fills up starts again empty; what it gives stays right.
TEST(ToCurve, FullMemoStartsAgain) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coordinate(0, 1000);
  ku::FitMemo memo;
  std::vector<std::vector<std::pair<Point, bool>>> contours;
  // 40 000 points of runs, past the memo's bound: quadratics cut into nine
  // pieces, which fit at once.
  for (int i = 0; i < 4000; ++i) {
    const Point q0(coordinate(rng), coordinate(rng)), q1(coordinate(rng), coordinate(rng)),
        q2(coordinate(rng), coordinate(rng));
    std::vector<std::pair<Point, bool>> contour{{q0, true}};
    for (int k = 1; k <= 9; ++k) {
      const double t0 = (k - 1) / 9.0, t1 = k / 9.0;
      contour.push_back({(1 - t0) * ((1 - t1) * q0 + t1 * q1) + t0 * ((1 - t1) * q1 + t1 * q2), false});
    }
    contour.push_back({q2, true});
    contours.push_back(std::move(contour));
  }
  // And one run longer than the whole memo, which it does not keep: a
  // quadratic cut into 33 000 pieces, one cubic again.
  const Point q0(0, 0), q1(20000, 30000), q2(40000, 0);
  const int m = 33000;
  std::vector<std::pair<Point, bool>> longRun{{q0, true}};
  for (int k = 1; k <= m; ++k) {
    const double t0 = double(k - 1) / m, t1 = double(k) / m;
    longRun.push_back({(1 - t0) * ((1 - t1) * q0 + t1 * q1) + t0 * ((1 - t1) * q1 + t1 * q2), false});
  }
  longRun.push_back({q2, true});
  contours.push_back(longRun);
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < contours.size(); i += pass == 0 ? 1 : 97) {
      ku::FitMemo fresh;
      ASSERT_EQ(convert(contours[i], &memo).curves, convert(contours[i], &fresh).curves) << i;
    }
  const Recorder again = convert(longRun, &memo);
  ASSERT_EQ(again.curves.size(), 1u);
  EXPECT_EQ(again.curves.back().p3, q2);
}

// A run that tangentFitFails names is split without the accurate fit: the
// pieces must be bit for bit those fitting first gives, for glyph contours
// and noisy runs, at glyph scale and far from it, under tight and loose
// tolerances, with and without a memo; runs longer than the proof keeps
// weights for included.
TEST(ToCurve, SkippedFitsGiveWhatFittingGives) {
  std::vector<Contour> contours;
  for (auto& named : fixtureContours()) contours.push_back(std::move(named.second));
  for (Contour& run : noisyRuns(12, {3, 4, 5, 7, 10, 16, 40, 65, 90}, {0.0, 1.0, 3.0, 10.0, 40.0}, 6))
    contours.push_back(std::move(run));
  ASSERT_GT(contours.size(), 200u);
  struct Case {
    double scale;
    Point offset;
    double tolerance;
  };
  const Case cases[] = {
      {1.0, Point(), ku::ToCurve::kDefaultTolerance},
      {1.0, Point(0.1, -0.3), 0.05},
      {1.0, Point(), 40.0},
      {0.01, Point(), ku::ToCurve::kDefaultTolerance},
      {64.0, Point(1e6, -1e6), ku::ToCurve::kDefaultTolerance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", tolerance " << c.tolerance);
    for (std::size_t i = 0; i < contours.size(); ++i) {
      Contour here = contours[i];
      for (auto& p : here) p.first = c.scale * p.first + c.offset;
      for (const bool withMemo : {false, true}) {
        ku::FitMemo skipMemo, fitMemo;
        const Recorder skipped = convert(here, withMemo ? &skipMemo : nullptr, c.tolerance, true);
        const Recorder fitted = convert(here, withMemo ? &fitMemo : nullptr, c.tolerance, false);
        ASSERT_EQ(skipped.curves, fitted.curves) << "contour " << i << (withMemo ? ", memo" : "");
        ASSERT_EQ(skipped.straight, fitted.straight) << "contour " << i;
      }
    }
  }
}

// The proof against the fit it stands for: on runs of every length and
// noise, each run it names is one whose accurate fit fails the fit test
// (checked here as the converter checks it), and it names most of those.
TEST(TangentFitFails, NamesOnlyRunsWhoseFitFails) {
  ku::TangentRoom room;
  std::size_t failing = 0, named = 0;
  const double tolerance = ku::ToCurve::kDefaultTolerance;
  for (const Contour& contour : noisyRuns(4, {2, 3, 4, 6, 9, 14, 25}, {0.0, 2.0, 6.0, 20.0, 60.0}, 20)) {
    std::vector<Point> run;
    for (const auto& p : contour) run.push_back(p.first);
    const int n = int(run.size()) - 1;
    const int m = n - 1;
    const Point p0 = run[0], p3 = run[n];
    ku::ApproxAccurate approx;
    approx.start(6.0 * p0);
    for (int i = 1; i <= m; ++i) {
      const Point prev = i == 1 ? 2.0 * p0 - run[1] : run[i - 1];
      const Point next = i == m ? 2.0 * p3 - run[m] : run[i + 1];
      approx.addCurve(Curve(3.0 * (prev + run[i]), prev + 5.0 * run[i], 5.0 * run[i] + next, 3.0 * (run[i] + next)));
    }
    Curve r;
    approx.fit(r, run[1] - p0, run[m] - p3, 7, 0.06);
    const Curve c(r.p0 / 6.0, r.p1 / 6.0, r.p2 / 6.0, r.p3 / 6.0);
    bool fits = true;
    for (int i = 1; i <= m && fits; ++i) {
      const Point q0 = i == 1 ? c.p0 : (run[i - 1] + run[i]) / 2.0;
      const Point q2 = i == m ? c.p3 : (run[i] + run[i + 1]) / 2.0;
      fits = ku::quadraticFits(c, double(i - 1) / m, double(i) / m, q0, run[i], q2, tolerance);
    }
    const bool proved = ku::tangentFitFails(run.data(), n, tolerance, room);
    ASSERT_FALSE(proved && fits) << "a run of " << m << " off-curve points";
    failing += fits ? 0 : 1;
    named += proved ? 1 : 0;
  }
  EXPECT_GT(failing, 200u);
  EXPECT_GT(named * 10, failing * 7);
}

TEST(TangentFitFails, LeavesRunsItCannotJudge) {
  ku::TangentRoom room;
  // Far off any cubic, but each lacks what the proof needs: two off-curve
  // points at least, a start tangent, an end tangent.
  const std::vector<std::vector<Point>> runs = {
      {Point(0, 0), Point(500, 900), Point(1000, 0)},
      {Point(0, 0), Point(0, 0), Point(900, -700), Point(-800, 600), Point(1000, 0)},
      {Point(0, 0), Point(900, -700), Point(-800, 600), Point(1000, 0), Point(1000, 0)},
  };
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_FALSE(ku::tangentFitFails(runs[i].data(), int(runs[i].size()) - 1, 3.0, room)) << i;
  // The same zigzag with both tangents is named.
  const std::vector<Point> zigzag = {Point(0, 0), Point(100, 50), Point(900, -700), Point(-800, 600),
                                     Point(900, 50), Point(1000, 0)};
  EXPECT_TRUE(ku::tangentFitFails(zigzag.data(), int(zigzag.size()) - 1, 3.0, room));
}


// The bits of the curves' points, so that -0 and +0 count as different.
std::vector<std::uint64_t> bitsOf(const std::vector<Curve>& curves) {
  std::vector<std::uint64_t> bits;
  for (const Curve& c : curves)
    for (const Point& p : {c.p0, c.p1, c.p2, c.p3})
      bits.insert(bits.end(), {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y)});
  return bits;
}

// A converter that takes on-curve points through pushPlain, handing the
// plain steps out itself as a subclass on the output's hot path does.
struct PlainRecorder : Recorder {
  int plainSteps = 0;
  void pushOn(const Point& p) {
    Curve c;
    switch (pushPlain(p, c)) {
      case Plain::kNone: ++plainSteps; return;
      case Plain::kLine: ++plainSteps; yield(p); return;
      case Plain::kCurve: ++plainSteps; yield(c); return;
      case Plain::kOther: push(p, true); return;
    }
  }
  void finishPlain() {
    if (runPending()) pushOn(contourStart());
  }
};

// pushPlain gives bit for bit what push gives, for lines, repeated points,
// single quadratics and longer runs (left to push), contours closing on a
// pending run of one or more off-curve points, at whole and fractional
// coordinates, with and without a memo; under a trace it takes nothing.
TEST(ToCurve, PlainStepsGiveWhatPushGives) {
  const Contour cases[] = {
      {{Point(0, 0), true}, {Point(100, 0), true}, {Point(100, 0), true}, {Point(100, 100), true}},
      {{Point(0, 0), true}, {Point(50, 80), false}, {Point(100, 0), true}, {Point(100, 0), true}},
      {{Point(0, 0), true}, {Point(50, 80), false}, {Point(100, 0), false}, {Point(140, -30), false},
       {Point(200, 10), true}, {Point(210, 10), true}, {Point(260, 90), false}, {Point(300, 0), true}},
      // Closing on one off-curve point, then on three.
      {{Point(0, 0), true}, {Point(100, 0), true}, {Point(100, 100), false}},
      {{Point(0, 0), true}, {Point(100, 0), true}, {Point(130, 40), false}, {Point(90, 120), false},
       {Point(-20, 60), false}},
      // Fractional points, as a scaled component gives them, and signed zeros.
      {{Point(0.1, -0.0), true}, {Point(33.3, 17.7), false}, {Point(66.7, -0.0), true}, {Point(-0.0, 0.0), true},
       {Point(-0.0, 12.25), false}, {Point(1.0 / 3.0, 2.0 / 3.0), true}},
      // A point repeated after an off-curve one, and an off-curve point on the start.
      {{Point(10, 10), true}, {Point(10, 10), false}, {Point(10, 10), true}, {Point(10, 10), true}},
  };
  for (const bool withMemo : {false, true})
    for (const bool traced : {false, true})
      for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k << (withMemo ? ", memo" : "") << (traced ? ", traced" : ""));
        const Contour& contour = cases[k];
        ku::FitMemo pushMemo, plainMemo;
        std::ostringstream trace;
        ku::curveTrace = traced ? &trace : nullptr;
        const Recorder pushed = convert(contour, withMemo ? &pushMemo : nullptr);
        PlainRecorder plain;
        plain.reset();
        plain.memo = withMemo ? &plainMemo : nullptr;
        plain.current = contour[0].first;
        plain.start(contour[0].first);
        for (std::size_t i = 1; i < contour.size(); ++i) {
          if (contour[i].second)
            plain.pushOn(contour[i].first);
          else
            plain.push(contour[i].first, false);
        }
        plain.finishPlain();
        ku::curveTrace = nullptr;
        EXPECT_EQ(bitsOf(plain.curves), bitsOf(pushed.curves));
        EXPECT_EQ(plain.straight, pushed.straight);
        if (traced)
          EXPECT_EQ(plain.plainSteps, 0);
        else
          EXPECT_GT(plain.plainSteps, 0);
      }
}

// What a memo gives for a run is the run fitted relative to its first point
// and moved back, ending exactly on its last point: worked out here with no
// memo at all, for runs met first (misses), met again elsewhere (hits),
// differing from a remembered one in a last bit or a zero's sign, for many
// runs of one length at once (sharing the memo's buckets, and with its
// hashes cut short, sharing hashes), for long runs
// (past the converter's buffer block and past what a memo keeps) and
// degenerate ones (all points equal, zero end tangents, straight).
TEST(ToCurve, RememberedRunsAreTheRunFittedRelativeToItsStart) {
  auto reference = [](const Contour& run) {
    const Point origin = run.front().first;
    const Point last = run.back().first;
    Contour relative;
    for (const auto& p : run) relative.push_back({p.first - origin, p.second});
    const Recorder fitted = convert(relative);
    std::vector<Curve> curves;
    Point at = origin;
    for (std::size_t k = 0; k < fitted.curves.size(); ++k) {
      const Curve& c = fitted.curves[k];
      const Point end = k + 1 == fitted.curves.size() ? last : c.p3 + origin;
      curves.push_back(fitted.straight[k] ? Curve(at, at, end, end) : Curve(at, c.p1 + origin, c.p2 + origin, end));
      at = end;
    }
    return curves;
  };
  auto run = [](const Point& origin, std::initializer_list<Point> offs, const Point& end) {
    Contour r{{origin, true}};
    for (const Point& p : offs) r.push_back({origin + p, false});
    r.push_back({origin + end, true});
    return r;
  };
  std::vector<Contour> runs;
  const Point wave[] = {Point(40, 90), Point(120, 110), Point(200, 60)};
  for (const Point& at : {Point(0, 0), Point(700, -300), Point(0.5, 0.25), Point(1e9, 3)}) {
    runs.push_back(run(at, {wave[0], wave[1]}, Point(250, 0)));
    runs.push_back(run(at, {wave[0], wave[1], wave[2]}, Point(250, 0)));
    runs.push_back(run(at, {Point(0, 300), Point(300, 300), Point(300, 0), Point(150, -200)}, Point(0, 0.5)));
  }
  // One bit off, and a zero of the other sign, after the run was remembered.
  runs.push_back(run(Point(0, 0), {wave[0], Point(std::nextafter(120.0, 200.0), 110)}, Point(250, 0)));
  runs.push_back(run(Point(0, 0), {Point(-0.0, 90), wave[1]}, Point(250, -0.0)));
  runs.push_back(run(Point(0, 0), {Point(0.0, 90), wave[1]}, Point(250, 0.0)));
  // Degenerate runs.
  runs.push_back(run(Point(5, 5), {Point(0, 0), Point(0, 0), Point(0, 0)}, Point(0, 0)));
  runs.push_back(run(Point(5, 5), {Point(0, 0), Point(100, 200), Point(300, 0)}, Point(300, 0)));
  runs.push_back(run(Point(5, 5), {Point(10, 0), Point(20, 0), Point(30, 0)}, Point(40, 0)));
  // Many runs of one length.
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> coordinate(-400, 400);
  for (int i = 0; i < 1500; ++i) {
    const Point a(coordinate(rng), coordinate(rng)), b(coordinate(rng), coordinate(rng));
    runs.push_back(run(Point(coordinate(rng), coordinate(rng)), {a, b}, Point(coordinate(rng), coordinate(rng))));
  }
  // Long runs: a wavy quadratic cut into many pieces.
  for (const int m : {300, 2500}) {
    Contour r{{Point(0, 0), true}};
    for (int k = 1; k <= m; ++k) r.push_back({Point(10.0 * k, 300.0 * std::sin(k / 40.0)), false});
    r.push_back({Point(10.0 * (m + 1), 0), true});
    runs.push_back(std::move(r));
  }
  // Whole hashes, and hashes cut to a few bits or none, so that runs of one
  // length share them and only their points tell them apart.
  for (const unsigned hashBits : {64u, 3u, 0u}) {
    ku::FitMemo memo(hashBits);
    for (int pass = 0; pass < 3; ++pass)
      for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "hash bits " << hashBits << ", pass " << pass << ", run " << i);
        // The longest run is more than the memo keeps, and makes it forget
        // the runs of its share: it comes last, on the last pass.
        const bool longest = runs[i].size() > 1000;
        if (longest != (pass == 2)) continue;
        // A run found in the memo is handed out without a fit, which the
        // trace would show: on the second pass every run is found (with
        // whole hashes: cut ones put every run in one share of the memo,
        // which fills).
        std::ostringstream trace;
        ku::curveTrace = pass == 1 && hashBits == 64 ? &trace : nullptr;
        const Recorder remembered = convert(runs[i], &memo);
        ku::curveTrace = nullptr;
        EXPECT_EQ(trace.str().find("YIELD"), std::string::npos);
        const std::vector<Curve> expected = reference(runs[i]);
        ASSERT_EQ(bitsOf(remembered.curves), bitsOf(expected));
      }
  }
}

// Traced, the converter pushes every run it splits through the general
// split; untraced, a run of two off-curve points goes straight to its two
// quadratics. Both must give the same bits, with and without a memo, at
// glyph scale and off the integer grid, under tight and loose tolerances.
TEST(ToCurve, TracedAndUntracedSplitsGiveTheSameBits) {
  std::vector<Contour> contours;
  for (auto& named : fixtureContours()) contours.push_back(std::move(named.second));
  for (Contour& run : noisyRuns(21, {3, 4, 5, 9, 30}, {1.0, 10.0, 40.0, 120.0}, 6)) contours.push_back(std::move(run));
  std::size_t splitTwos = 0;
  for (const double tolerance : {0.05, ku::ToCurve::kDefaultTolerance, 40.0})
    for (const Point offset : {Point(), Point(0.3, -1.0 / 3.0)})
      for (const bool withMemo : {false, true})
        for (std::size_t i = 0; i < contours.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "contour " << i << ", tolerance " << tolerance << (withMemo ? ", memo" : ""));
          Contour here = contours[i];
          for (auto& p : here) p.first += offset;
          ku::FitMemo tracedMemo, plainMemo;
          std::ostringstream trace;
          ku::curveTrace = &trace;
          const Recorder traced = convert(here, withMemo ? &tracedMemo : nullptr, tolerance);
          ku::curveTrace = nullptr;
          const Recorder plain = convert(here, withMemo ? &plainMemo : nullptr, tolerance);
          ASSERT_EQ(bitsOf(plain.curves), bitsOf(traced.curves));
          ASSERT_EQ(plain.straight, traced.straight);
          // A run of two refused whole shows in the trace as its closing
          // point, then the split's pushes: an off-curve point, the middle
          // with its quadratic, the other off-curve point, and the closing
          // point again with its quadratic.
          if (withMemo) continue;
          std::vector<std::string> lines;
          std::istringstream in(trace.str());
          for (std::string line; std::getline(in, line);) lines.push_back(line);
          auto is = [&](std::size_t k, const char* start) { return lines[k].rfind(start, 0) == 0; };
          for (std::size_t k = 0; k + 6 < lines.size(); ++k)
            if (is(k, "GO: 1") && is(k + 1, "GO: 0") && is(k + 2, "GO: 1") && is(k + 3, "YIELD: 2") && is(k + 4, "GO: 0") &&
                lines[k + 5] == lines[k] && is(k + 6, "YIELD: 2"))
              ++splitTwos;
        }
  EXPECT_GT(splitTwos, 50u);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
