#include "model/curves/approxaccurate.h"

#include <gtest/gtest.h>

#include "curvecheck.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Curve;
using ku::Point;

double controlError(const Curve& a, const Curve& b) {
  return std::max((a.p1 - b.p1).length(), (a.p2 - b.p2).length());
}

TEST(ApproxAccurate, OneCubicTargetIsReturned) {
  const Curve c(Point(0, 0), Point(50, 300), Point(400, 350), Point(500, 100));
  // With its own end tangents the first solve is exact; with free tangents
  // too, and the iterations keep it.
  const Point tangents[][2] = {{c.p1 - c.p0, c.p2 - c.p3}, {Point(), Point()},
                               {c.p1 - c.p0, Point()}, {Point(), c.p2 - c.p3}};
  for (const auto& t : tangents) {
    for (int iterations : {0, 7}) {
      SCOPED_TRACE(testing::Message() << t[0].x << ',' << t[0].y << " / " << t[1].x << ','
                                      << t[1].y << " / " << iterations);
      ku::ApproxAccurate approx;
      approx.start(c.p0);
      approx.addCurve(c);
      Curve out;
      approx.fit(out, t[0], t[1], iterations);
      EXPECT_EQ(out.p0, c.p0);
      EXPECT_EQ(out.p3, c.p3);
      EXPECT_LT(controlError(out, c), 1e-6);
    }
  }
}

TEST(ApproxAccurate, StraightTargetGivesControlsOnTheLine) {
  ku::ApproxAccurate approx;
  approx.start(Point(0, 0));
  approx.addPoint(Point(30, 40));
  approx.addPoint(Point(90, 120));
  Curve out;
  approx.fit(out, Point(), Point(), 7);
  EXPECT_EQ(out.p3, Point(90, 120));
  EXPECT_NEAR(ku::cross(out.p1, Point(3, 4)), 0.0, 1e-6);
  EXPECT_NEAR(ku::cross(out.p2, Point(3, 4)), 0.0, 1e-6);
}

TEST(ApproxAccurate, ZeroLengthTargetIsAPoint) {
  ku::ApproxAccurate approx;
  approx.start(Point(7, 8));
  approx.addPoint(Point(7, 8));
  Curve out(Point(1, 1), Point(2, 2), Point(3, 3), Point(4, 4));
  approx.fit(out, Point(1, 0), Point(0, 1), 7);
  EXPECT_EQ(out, Curve(Point(7, 8), Point(7, 8), Point(7, 8), Point(7, 8)));
}

TEST(ApproxAccurate, IterationsMendAnUnevenParameterisation) {
  // One cubic handed over as two parts of very different lengths: the path
  // parameter (arc length) differs from the cubic's own, which the first
  // solve misses and re-projecting corrects.
  const Curve c(Point(0, 0), Point(0, 600), Point(200, 700), Point(900, 700));
  const Curve parts[] = {ku::curveSegment(c, 0.0, 0.2),
                         ku::curveSegment(c, 0.2, 1.0)};
  double error[2];
  for (int iterations : {0, 7}) {
    ku::ApproxAccurate approx;
    approx.start(c.p0);
    for (const Curve& part : parts) approx.addCurve(part);
    Curve out;
    approx.fit(out, c.p1 - c.p0, c.p2 - c.p3, iterations);
    error[iterations ? 1 : 0] = curvecheck::deviation({c}, {out});
  }
  EXPECT_GT(error[0], 1.0);
  EXPECT_LT(error[1], error[0] / 4);
}

TEST(ApproxAccurate, SettledRoundIsTheLast) {
  // Each target with the rounds a fit allowing 7 runs when a round that
  // moves no control coordinate by more than `settle` ends it. Whenever it
  // stops, the curve is bit for bit the one a fit bounded to that many
  // rounds gives: stopping early never changes what the rounds made.
  const Curve one(Point(0, 0), Point(50, 300), Point(400, 350), Point(500, 100));
  const Curve uneven(Point(0, 0), Point(0, 600), Point(200, 700), Point(900, 700));
  struct Case {
    const char* what;
    std::vector<Curve> parts;
    Point t0, t3;
    double settle;
    int rounds;
  };
  const Case cases[] = {
      // Exact from the first solve: the first round moves nothing to speak of.
      {"exact at once", {one}, one.p1 - one.p0, one.p2 - one.p3, 1e-6, 1},
      // Still moving by whole units in the seventh round.
      {"every round", {ku::curveSegment(uneven, 0.0, 0.2), ku::curveSegment(uneven, 0.2, 1.0)},
       uneven.p1 - uneven.p0, uneven.p2 - uneven.p3, 1e-6, 7},
      // The same with a settle larger than any move: one round.
      {"every round, coarse settle", {ku::curveSegment(uneven, 0.0, 0.2), ku::curveSegment(uneven, 0.2, 1.0)},
       uneven.p1 - uneven.p0, uneven.p2 - uneven.p3, 1e6, 1},
      // A curve with coincident ends and controls flattens to nothing: no
      // round runs, whatever the settle.
      {"degenerate", {Curve(Point(5, 5), Point(5, 5), Point(5, 5), Point(5, 5))}, Point(), Point(), 1e-6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fitted = [&](int iterations, double settle, Curve& out) {
      ku::ApproxAccurate approx;
      approx.start(c.parts.front().p0);
      for (const Curve& part : c.parts) approx.addCurve(part);
      return approx.fit(out, c.t0, c.t3, iterations, settle);
    };
    Curve settled;
    const int rounds = fitted(7, c.settle, settled);
    EXPECT_EQ(rounds, c.rounds);
    Curve bounded;
    EXPECT_EQ(fitted(rounds, 0.0, bounded), rounds);
    EXPECT_EQ(settled, bounded);
  }
}

TEST(ApproxAccurate, TightTurnsStillFitClosely) {
  // A cubic handed over in uneven parts, fitted with its own end tangents:
  // the rounds must find it again, which takes each part's end projected
  // onto the right span of the fit, also where the curve turns sharply.
  // Bounds in units of targets some 600 units across.
  struct Case {
    const char* what;
    Curve target;
    std::vector<double> cuts;
    double bound;
  };
  const Case cases[] = {
      {"uneven", Curve(Point(0, 0), Point(0, 600), Point(200, 700), Point(900, 700)), {0.2}, 0.1},
      {"tight turn", Curve(Point(0, 0), Point(600, 400), Point(-200, 400), Point(400, 0)), {0.05, 0.5, 0.6}, 0.1},
      {"tight turn, other cuts", Curve(Point(0, 0), Point(600, 400), Point(-200, 400), Point(400, 0)), {0.3, 0.35, 0.9},
       0.1},
      {"s bend", Curve(Point(0, 0), Point(500, 500), Point(-100, 500), Point(400, 1000)), {0.1, 0.15, 0.7}, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::ApproxAccurate approx;
    approx.start(c.target.p0);
    double from = 0.0;
    for (double to : c.cuts) {
      approx.addCurve(ku::curveSegment(c.target, from, to));
      from = to;
    }
    approx.addCurve(ku::curveSegment(c.target, from, 1.0));
    Curve out;
    approx.fit(out, c.target.p1 - c.target.p0, c.target.p2 - c.target.p3, 7);
    EXPECT_LT(curvecheck::deviation({c.target}, {out}), c.bound);
  }
}

TEST(ApproxAccurate, StartingAgainGivesWhatAFreshOneGives) {
  // One approximator fitting target after target keeps its room: each fit,
  // rounds included, is bit for bit a fresh approximator's, whatever the
  // targets before it left behind (more parts, other tangents, none).
  struct Case {
    const char* what;
    std::vector<Curve> parts;
    Point t0, t3;
  };
  const Curve uneven(Point(0, 0), Point(0, 600), Point(200, 700), Point(900, 700));
  const Curve turn(Point(0, 0), Point(600, 400), Point(-200, 400), Point(400, 0));
  const Case cases[] = {
      {"four parts", {ku::curveSegment(turn, 0, 0.05), ku::curveSegment(turn, 0.05, 0.5),
                      ku::curveSegment(turn, 0.5, 0.6), ku::curveSegment(turn, 0.6, 1)},
       turn.p1 - turn.p0, turn.p2 - turn.p3},
      {"two parts", {ku::curveSegment(uneven, 0, 0.2), ku::curveSegment(uneven, 0.2, 1)},
       uneven.p1 - uneven.p0, uneven.p2 - uneven.p3},
      {"free tangents", {ku::curveSegment(turn, 0, 0.3), ku::curveSegment(turn, 0.3, 1)}, Point(), Point()},
      {"one part", {uneven}, uneven.p1 - uneven.p0, Point()},
      {"a point", {Curve(Point(5, 5), Point(5, 5), Point(5, 5), Point(5, 5))}, Point(), Point()},
      {"far away", {Curve(Point(1e6, -1e6), Point(1e6 + 40, -1e6 + 300), Point(1e6 + 90, -1e6 + 10), Point(1e6 + 500, -1e6))},
       Point(), Point(1, 1)},
  };
  auto fit = [](ku::ApproxAccurate& approx, const Case& c, Curve& out) {
    approx.start(c.parts.front().p0);
    for (const Curve& part : c.parts) approx.addCurve(part);
    return approx.fit(out, c.t0, c.t3, 7, 0.01);
  };
  ku::ApproxAccurate reused;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", pass " << pass);
      ku::ApproxAccurate fresh;
      Curve expected, got;
      const int rounds = fit(fresh, c, expected);
      EXPECT_EQ(fit(reused, c, got), rounds);
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
