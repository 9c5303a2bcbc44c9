// Outlines that would make a boolean engine hang, blow up or lose area.
// Each case ends within seconds; a refused shape stays as it was with a
// reason for the log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"
#include "outline/overlaps.h"
#include "pathtest.h"

using namespace outline;

namespace {

ku::Contour polygon(const std::vector<ku::Point>& pts) {
  ku::Contour c;
  for (std::size_t i = 0; i < pts.size(); ++i) c.nodes.emplace_back(i ? ku::Node::Line : ku::Node::Move, pts[i]);
  return c;
}

ku::Contour square(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A circle of four cubics, counter-clockwise.
ku::Contour circle(double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  ku::Contour c;
  c.nodes = {{ku::Node::Move, cx + r, cy},      {ku::Node::Cubic, cx + r, cy + k}, {ku::Node::Cubic, cx + k, cy + r},
             {ku::Node::Line, cx, cy + r},      {ku::Node::Cubic, cx - k, cy + r}, {ku::Node::Cubic, cx - r, cy + k},
             {ku::Node::Line, cx - r, cy},      {ku::Node::Cubic, cx - r, cy - k}, {ku::Node::Cubic, cx - k, cy - r},
             {ku::Node::Line, cx, cy - r},      {ku::Node::Cubic, cx + k, cy - r}, {ku::Node::Cubic, cx + r, cy - k}};
  return c;
}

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
    const auto start = std::chrono::steady_clock::now();
    OverlapReport report;
    removeOverlaps(shape, &report);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20);
    std::printf("%s: %.3f s\n", c.name, seconds);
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
