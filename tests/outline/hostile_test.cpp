// Outlines that would make a boolean engine hang, blow up or lose area.
// Each case ends within seconds; a refused shape stays as it was with a
// reason for the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"
#include "outline/overlaps.h"
#include "contourfixtures.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using contourfixtures::circle;
using contourfixtures::polygon;
using contourfixtures::square;

namespace {

std::vector<ku::Point> regularStar(int n, int step, double r) {
  std::vector<ku::Point> pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k * step / n;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

// Equal contours, NaN coordinates counting as equal to NaN.
bool sameContours(const ku::Shape& a, const ku::Shape& b) {
  if (a.contours.size() != b.contours.size()) return false;
  for (std::size_t i = 0; i < a.contours.size(); ++i) {
    const auto& na = a.contours[i].nodes;
    const auto& nb = b.contours[i].nodes;
    if (na.size() != nb.size()) return false;
    for (std::size_t j = 0; j < na.size(); ++j) {
      auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
      if (na[j].kind != nb[j].kind || !eq(na[j].point.x, nb[j].point.x) || !eq(na[j].point.y, nb[j].point.y))
        return false;
    }
  }
  return true;
}

double twiceArea(const ku::Shape& s) {
  Engine e;
  return pathtest::area(buildPathFromShape(e, s, false, false));
}

}  // namespace

TEST(RemoveOverlapsHostile, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ku::Contour longA, longB;
  // Two long curved bands whose curved sides lie 1e-4 apart.
  longA.nodes = {{ku::Node::Move, 0, 0},       {ku::Node::Cubic, 3000, 800}, {ku::Node::Cubic, 7000, 800},
                 {ku::Node::Line, 10000, 0},   {ku::Node::Line, 10000, -50}, {ku::Node::Line, 0, -50}};
  longB.nodes = {{ku::Node::Move, 0, 0.0001},     {ku::Node::Cubic, 3000, 800.0001}, {ku::Node::Cubic, 7000, 800.0001},
                 {ku::Node::Line, 10000, 0.0001}, {ku::Node::Line, 10000, 60},       {ku::Node::Line, 0, 60}};
  std::vector<ku::Contour> identical(100, square(0, 0, 100, 100));
  std::vector<ku::Point> ring;
  for (int k = 0; k < 20000; ++k) {
    const double a = 2 * std::numbers::pi * k / 20000;
    ring.push_back({5000 * std::cos(a), 5000 * std::sin(a)});
  }
  struct Case {
    const char* name;
    std::vector<ku::Contour> contours;
    int status;        // expected engine result
    bool changed;      // the shape was rewritten
    double areaAfter;  // twice the area's magnitude after, or < 0 to skip
  };
  const Case cases[] = {
      {"a NaN coordinate", {square(0, 0, 10, 10), polygon({{0, 0}, {nan, 5}, {5, 5}})}, kPathBadCoordinate, false, -1},
      {"an infinite coordinate", {polygon({{0, 0}, {inf, 5}, {5, 5}})}, kPathBadCoordinate, false, -1},
      {"a coordinate of 1e12", {square(0, 0, 10, 10), square(5, 5, 1e12, 1e12)}, kPathBadCoordinate, false, -1},
      {"a zero-area contour and a single point",
       {polygon({{0, 0}, {5, 5}, {10, 10}}), polygon({{3, 3}}), square(20, 0, 30, 10)}, kPathOk, true, 200},
      {"a figure eight", {polygon({{0, 0}, {200, 200}, {200, 0}, {0, 200}})}, kPathOk, true, 2 * 20000},
      {"100 identical squares", identical, kPathOk, true, 20000},
      {"a 1000-point star {1000/3}", {polygon(regularStar(1000, 3, 1000))}, kPathOk, true, -1},
      {"two circles tangent inside each other", {circle(0, 0, 100), circle(50, 0, 50)}, kPathOk, true, -1},
      {"two long cubics 1e-4 apart", {longA, longB}, kPathOk, true, -1},
      {"a contour of 20 000 segments without crossings", {polygon(ring)}, kPathOk, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::Shape shape;
    shape.contours = c.contours;
    const ku::Shape before = shape;
    // Hangs are caught by the suite's time-out; speed is the benchmark's
    // (bench.py --overlap), not an assertion that fails under load.
    OverlapReport report;
    removeOverlaps(shape, &report);
    EXPECT_EQ(report.status, c.status) << report.reason;
    EXPECT_EQ(report.changed, c.changed);
    if (c.status != kPathOk) {
      EXPECT_FALSE(report.reason.empty());
      EXPECT_TRUE(sameContours(shape, before));
    }
    if (c.areaAfter >= 0) {
      EXPECT_NEAR(std::fabs(twiceArea(shape)), c.areaAfter, 1e-6);
    }
  }
}

TEST(RemoveOverlapsHostile, TangentCirclesKeepTheLargeOne) {
  ku::Shape shape;
  shape.contours = {circle(0, 0, 100), circle(50, 0, 50)};
  const double big = std::fabs(twiceArea(ku::Shape([] {
    ku::Shape s;
    s.contours = {circle(0, 0, 100)};
    return s;
  }())));
  OverlapReport report;
  removeOverlaps(shape, &report);
  ASSERT_EQ(report.status, kPathOk) << report.reason;
  EXPECT_EQ(shape.contours.size(), 1u);
  EXPECT_NEAR(std::fabs(twiceArea(shape)), big, big * 1e-3);
}

namespace {

double segmentDistance(ku::Point p, ku::Point a, ku::Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
  const double t = l ? std::fmax(0, std::fmin(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l)) : 0;
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Non-zero winding of a shape of polygons (cubic controls of straight
// pieces lie on them, so the node polygon is the outline).
int polygonWinding(const ku::Shape& s, ku::Point p) {
  int w = 0;
  for (const ku::Contour& c : s.contours) {
    const std::size_t n = c.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const ku::Point a = c.nodes[i].point, b = c.nodes[(i + 1) % n].point;
      const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && side > 0) ++w;
      if (b.y <= p.y && a.y > p.y && side < 0) --w;
    }
  }
  return w;
}

}  // namespace

TEST(RemoveOverlapsHostile, RandomPolygonsFillAsTheirSource) {
  // Seeded random polygons on a grid: shared vertices, collinear and
  // coinciding edges, repeated points, spikes. Each result fills what its
  // source fills (non-zero) with no region covered twice, or the shape is
  // refused and stays as it was.
  std::mt19937 rng(20261214);
  for (int k = 0; k < 300; ++k) {
    SCOPED_TRACE(k);
    ku::Shape shape;
    const int contours = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < contours; ++c) {
      std::vector<ku::Point> pts;
      const int n = 3 + static_cast<int>(rng() % 6);
      for (int v = 0; v < n; ++v) pts.push_back({5.0 * (rng() % 21), 5.0 * (rng() % 21)});
      shape.contours.push_back(polygon(pts));
    }
    const ku::Shape before = shape;
    OverlapReport report;
    removeOverlaps(shape, &report);
    if (report.status != kPathOk) {
      EXPECT_TRUE(sameContours(shape, before));
      continue;
    }
    for (int q = 0; q < 200; ++q) {
      const ku::Point p{(rng() % 100000) / 1000.0, (rng() % 100000) / 1000.0};
      bool nearEdge = false;
      for (const ku::Contour& c : before.contours)
        for (std::size_t i = 0; i < c.nodes.size() && !nearEdge; ++i)
          nearEdge = segmentDistance(p, c.nodes[i].point, c.nodes[(i + 1) % c.nodes.size()].point) < 0.01;
      if (nearEdge) continue;
      const int w = polygonWinding(shape, p);
      EXPECT_LE(std::abs(w), 1) << p.x << "," << p.y;
      EXPECT_EQ(w != 0, polygonWinding(before, p) != 0) << p.x << "," << p.y;
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
