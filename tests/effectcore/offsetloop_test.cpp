#include "effectcore/offsetloop.h"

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

// A counter-clockwise rounded rectangle from (x0, y0) to (x1, y1): each
// corner two quadratics (as TrueType fonts draw them) through the corner's
// midpoint, `r` along each side.
SegmentList roundedRectangle(double x0, double y0, double x1, double y1, double r) {
  const double k = 0.36 * r;  // the controls, from the corner
  auto corner = [&](SegmentList& l, Point from, Point at, Point to) {
    const Point a = from + (at - from) * (1 - k / r), b = at + (to - at) * (k / r);
    l.emplace_back(from, a, (a + b) * 0.5);
    l.emplace_back((a + b) * 0.5, b, to);
  };
  SegmentList l;
  l.emplace_back(Point(x0 + r, y0), Point(x1 - r, y0));
  corner(l, {x1 - r, y0}, {x1, y0}, {x1, y0 + r});
  l.emplace_back(Point(x1, y0 + r), Point(x1, y1 - r));
  corner(l, {x1, y1 - r}, {x1, y1}, {x1 - r, y1});
  l.emplace_back(Point(x1 - r, y1), Point(x0 + r, y1));
  corner(l, {x0 + r, y1}, {x0, y1}, {x0, y1 - r});
  l.emplace_back(Point(x0, y1 - r), Point(x0, y0 + r));
  corner(l, {x0, y0 + r}, {x0, y0}, {x0 + r, y0});
  return l;
}

TEST(OffsetLoop, BendsTighterThanTheDistanceLeaveNoSwallowtail) {
  // Shrunk by more than their corners' radius, the corners' offsets run
  // backwards between two cusps and cross themselves: the small loop left
  // turns against the rest, and the overlap removal traced such slivers
  // wrongly (Inter's rounded squares at Weight 50). The loop goes straight
  // through the crossing instead: no piece crosses another, and every
  // point keeps the distance from the contour.
  const struct {
    const char* what;
    SegmentList contour;
    double distance;
  } cases[] = {
      {"a rounded square", roundedRectangle(0, 0, 400, 400, 30), 50},
      // Inter's 25A2, its counter: 1 408 units square, corners of 100, at
      // Weight 50 on 2 816 units.
      {"Inter's rounded square", roundedRectangle(484, 220, 2092, 1828, 100), 70.4},
      {"a rounded rectangle, distance far beyond the radius", roundedRectangle(0, 0, 300, 160, 12), 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OffsetSettings settings;
    settings.distance = c.distance;
    settings.tolerance = 0.5;
    SegmentList loop;
    ASSERT_TRUE(effects::offsetLoop(c.contour, settings, loop));
    expectClosed(loop);
    // Flattened, no two pieces cross (neighbours meet at their ends).
    constexpr int kSteps = 16;
    std::vector<std::vector<Point>> flat;
    for (const smoothSegment& s : loop) {
      std::vector<Point>& f = flat.emplace_back();
      for (int k = 0; k <= kSteps; ++k) f.push_back(s.point(static_cast<double>(k) / kSteps));
    }
    int crossings = 0;
    for (std::size_t i = 0; i < flat.size(); ++i)
      for (std::size_t j = i + 1; j < flat.size(); ++j)
        for (std::size_t a = 0; a + 1 < flat[i].size(); ++a)
          for (std::size_t b = 0; b + 1 < flat[j].size(); ++b) {
            const bool next = j == i + 1 && a + 2 == flat[i].size() && b == 0;
            const bool wrap = i == 0 && j + 1 == flat.size() && a == 0 && b + 2 == flat[j].size();
            if (next || wrap) continue;
            const Point p = flat[i][a], r = flat[i][a + 1] - p, q = flat[j][b], t = flat[j][b + 1] - q;
            const double den = ku::cross(r, t);
            if (den == 0) continue;
            const double u = ku::cross(q - p, t) / den, v = ku::cross(q - p, r) / den;
            if (u > 1e-9 && u < 1 - 1e-9 && v > 1e-9 && v < 1 - 1e-9) ++crossings;
          }
    EXPECT_EQ(crossings, 0);
    // The contour as a fine polyline; each loop point's distance from it.
    std::vector<Point> outline;
    for (const smoothSegment& piece : c.contour)
      for (int k = 0; k < 64; ++k) outline.push_back(piece.point(k / 64.0));
    double nearest = 1e9;
    for (const std::vector<Point>& f : flat)
      for (const Point& p : f)
        for (std::size_t k = 0; k < outline.size(); ++k) {
          const Point a = outline[k], d = outline[(k + 1) % outline.size()] - a;
          const double along = std::clamp(ku::dot(p - a, d) / ku::dot(d, d), 0.0, 1.0);
          nearest = std::min(nearest, (a + d * along - p).length());
        }
    EXPECT_GE(nearest, c.distance - 1);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
