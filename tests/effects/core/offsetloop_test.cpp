#include "effects/core/offsetloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

namespace {

using effects::OffsetSettings;
using effects::SegmentList;
using effects::smoothSegment;
using ku::Point;

// Counter-clockwise (y up) polygon of lines.
SegmentList polygon(const std::vector<Point>& points) {
  SegmentList list;
  for (std::size_t i = 0; i < points.size(); ++i) list.emplace_back(points[i], points[(i + 1) % points.size()]);
  return list;
}

// Counter-clockwise circle of four cubic quarters.
SegmentList circle(double r) {
  const double k = 0.5523 * r;
  return {{{r, 0}, {r, k}, {k, r}, {0, r}},
          {{0, r}, {-k, r}, {-r, k}, {-r, 0}},
          {{-r, 0}, {-r, -k}, {-k, -r}, {0, -r}},
          {{0, -r}, {k, -r}, {r, -k}, {r, 0}}};
}

// Closed and connected: each piece starts where the one before ends.
void expectClosed(const SegmentList& loop) {
  ASSERT_FALSE(loop.empty());
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const smoothSegment& next = loop[(i + 1) % loop.size()];
    EXPECT_EQ(loop[i].end(), next.p0) << "piece " << i;
  }
}

double signedArea(const SegmentList& loop) {
  double sum = 0;
  for (const smoothSegment& s : loop)
    for (int k = 0; k < 16; ++k) {
      const Point a = s.point(k / 16.0), b = s.point((k + 1) / 16.0);
      sum += a.x * b.y - a.y * b.x;
    }
  return sum / 2;
}

TEST(OffsetLoop, PolygonsGrowAndShrinkByWholeLines) {
  // A 100-unit square: outwards (to the right of a counter-clockwise
  // contour) the mitres extend the offset sides, inwards the sides are cut
  // where they cross; either way four lines.
  const SegmentList square = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // A spike of 20 degrees: its mitre would reach 5.8 distances, so it is
  // cut square across 2.5 stroke widths past the sides' ends.
  const double spike = std::tan(10 * M_PI / 180) * 200;
  const SegmentList thin = polygon({{0, -spike}, {200, 0}, {0, spike}});
  const struct {
    const char* what;
    SegmentList contour;
    double distance;
    std::size_t pieces;
    double area;
  } cases[] = {
      {"grown square", square, -10, 4, 120.0 * 120},
      {"shrunk square", square, 10, 4, 80.0 * 80},
      {"square run clockwise, grown to its left", [&] {
         SegmentList l = square;
         effects::reverseSegments(l);
         return l;
       }(), 10, 4, -120.0 * 120},
      {"spike cut square across", thin, -5, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OffsetSettings settings;
    settings.distance = c.distance;
    SegmentList loop;
    ASSERT_TRUE(effects::offsetLoop(c.contour, settings, loop));
    expectClosed(loop);
    EXPECT_EQ(loop.size(), c.pieces);
    for (const smoothSegment& s : loop) EXPECT_EQ(s.count, 2);
    if (c.area != 0) {
      EXPECT_NEAR(signedArea(loop), c.area, 1e-6);
    }
  }
  // The spike's tip: the offset sides run on for 2.5 x 10 units past their
  // ends, then a line across.
  OffsetSettings settings;
  settings.distance = -5;
  SegmentList loop;
  ASSERT_TRUE(effects::offsetLoop(thin, settings, loop));
  double far = 0;
  for (const smoothSegment& s : loop) far = std::max(far, s.p0.x);
  const double sideEnd = 200 + 5 * std::sin(10 * M_PI / 180);
  EXPECT_NEAR(far, sideEnd + 25 * std::cos(10 * M_PI / 180), 1e-6);
}

TEST(OffsetLoop, CurvesStayWithinTheTolerance) {
  // Circles offset by their exact radius change: every point of the loop
  // within the tolerance, in a few cubics per quarter. A circle shrunk by
  // more than its radius turns inside out: still closed and finite.
  const struct {
    const char* what;
    double radius, distance, tolerance;
    std::size_t most;
  } cases[] = {
      {"grown", 100, -20, 0.25, 8},
      {"shrunk", 100, 20, 0.25, 8},
      {"grown a lot, tight tolerance", 30, -60, 0.05, 32},
      {"shrunk past its centre", 15, 20, 0.25, 4 << 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OffsetSettings settings;
    settings.distance = c.distance;
    settings.tolerance = c.tolerance;
    SegmentList loop;
    ASSERT_TRUE(effects::offsetLoop(circle(c.radius), settings, loop));
    expectClosed(loop);
    EXPECT_LE(loop.size(), c.most);
    // The four cubics of the circle are themselves 0.03% off round.
    const double want = std::fabs(c.radius - c.distance);
    for (const smoothSegment& s : loop)
      for (int k = 0; k <= 20; ++k) {
        const Point p = s.point(k / 20.0);
        EXPECT_NEAR(p.length(), want, c.tolerance + c.radius * 3e-4);
      }
  }
}

TEST(OffsetLoop, QuadraticsAndControlsOnTheirEndPoints) {
  // A D shape: a line up, then back down along a quadratic or a cubic
  // whose first control sits on its start; grown by 10 the loop keeps 10
  // units from the contour wherever it follows a piece.
  const SegmentList shapes[] = {
      {{{0, 100}, {0, 0}}, {{0, 0}, {100, 50}, {0, 100}}},
      {{{0, 100}, {0, 0}}, {{0, 0}, {0, 0}, {100, 100}, {0, 100}}},
  };
  for (const SegmentList& contour : shapes) {
    OffsetSettings settings;
    settings.distance = -10;
    settings.tolerance = 0.1;
    SegmentList loop;
    ASSERT_TRUE(effects::offsetLoop(contour, settings, loop));
    expectClosed(loop);
    for (const smoothSegment& s : loop) {
      const Point p = s.point(0.5);
      double nearest = 1e9;
      for (const smoothSegment& piece : contour)
        for (int k = 0; k <= 2000; ++k) nearest = std::min(nearest, (piece.point(k / 2000.0) - p).length());
      // Mitres lie farther out; offset pieces at the distance.
      EXPECT_GE(nearest, 10 - 0.15) << s.count << " " << s.p0.x << "," << s.p0.y << " " << s.end().x << "," << s.end().y;
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
