// Contour matching: sampling, the correspondence search, pairing and the
// blended outlines, plus the inputs that used to blow up memory or costs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/node.h"
#include "model/outlineservices.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "outline/blendpathfinder.h"
#include "outline/blendshapes.h"
#include "contourfixtures.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using contourfixtures::circle;
using contourfixtures::polygon;
using contourfixtures::square;

namespace {

ku::Shape shapeOf(std::vector<ku::Contour> contours) {
  ku::Shape s;
  s.contours = std::move(contours);
  return s;
}

// The outline flattened finely, for areas and distances.
std::vector<ku::Point> flattened(const ku::Contour& c) {
  std::vector<ku::Curve> curves;
  BlendPathFinder::init_curves(curves, c);
  std::vector<ku::Point> pts;
  for (const ku::Curve& curve : curves)
    for (int i = 0; i < 32; ++i) pts.push_back(curve.point(i / 32.0));
  return pts;
}

double exactArea(const ku::Contour& c) {
  const std::vector<ku::Point> pts = flattened(c);
  double a = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) a += ku::cross(pts[i], pts[(i + 1) % pts.size()]);
  return a / 2;
}

// Largest distance from a node of `c` to the flattened outline of `reference`.
double farthestNode(const ku::Contour& c, const ku::Contour& reference) {
  const std::vector<ku::Point> pts = flattened(reference);
  double worst = 0;
  for (const ku::Node& n : c.nodes) {
    if (n.kind == ku::Node::Cubic) continue;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const ku::Point a = pts[i], b = pts[(i + 1) % pts.size()];
      const ku::Point d = b - a;
      const double len2 = ku::dot(d, d);
      const double t = len2 > 0 ? std::clamp(ku::dot(n.point - a, d) / len2, 0.0, 1.0) : 0.0;
      nearest = std::min(nearest, (a + d * t - n.point).length());
    }
    worst = std::max(worst, nearest);
  }
  return worst;
}


}  // namespace

TEST(BlendPathFinder, SampleCounts) {
  struct Case {
    double length;
    int step;
    std::vector<double> interior;  // parameters of the interior samples
  } cases[] = {
      {10, 3, {0.25, 0.5, 0.75}},  // (10000 + 2999) / 3000 = 4 intervals
      {4, 3, {0.5}},               // shorter than two steps: still one interior sample
      {9, 3, {1 / 3.0, 2 / 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Two segments: the line and the way back.
    std::vector<ku::Curve> curves;
    BlendPathFinder::init_curves(curves, polygon({{0, 0}, {c.length, 0}}));
    ASSERT_EQ(curves.size(), 2u);
    std::vector<PointSpline> samples;
    std::vector<std::int32_t> nodes;
    BlendPathFinder::render_curves(curves, samples, nodes, c.step);
    ASSERT_EQ(samples.size(), 2 * (c.interior.size() + 1));
    EXPECT_EQ(samples[0].t, 1.0);
    EXPECT_EQ(samples[0].segment, 1);  // the start closes the last segment
    for (std::size_t i = 0; i < c.interior.size(); ++i) {
      EXPECT_NEAR(samples[i + 1].t, c.interior[i], 1e-12);
      EXPECT_NEAR(samples[i + 1].x, c.length * c.interior[i], 1e-9);
    }
    EXPECT_EQ(nodes, (std::vector<std::int32_t>{0, static_cast<std::int32_t>(c.interior.size() + 1)}));
  }
}

TEST(BlendPathFinder, SamplesAreCappedByRaisingTheStep) {
  // 100 segments of 1000 units at step 1 would give 100 000 samples.
  std::vector<ku::Point> pts;
  for (int i = 0; i < 50; ++i) pts.push_back({i * 1000.0, 0});
  for (int i = 49; i >= 0; --i) pts.push_back({i * 1000.0, 1000});
  std::vector<ku::Curve> curves;
  BlendPathFinder::init_curves(curves, polygon(pts));
  std::vector<PointSpline> samples;
  std::vector<std::int32_t> nodes;
  EXPECT_GT(BlendPathFinder::render_curves(curves, samples, nodes, 1), 1);
  EXPECT_LE(samples.size(), static_cast<std::size_t>(kMaxContourSamples));
  EXPECT_EQ(nodes.size(), curves.size());
}

TEST(BlendPathFinder, IdenticalContoursGiveTheDiagonalAtShiftZero) {
  const ku::Contour c = circle(0, 0, 300);
  BlendPathFinder finder;
  ASSERT_TRUE(finder.init_data(c, c, 40, 40));
  ASSERT_EQ(finder.columns, finder.rows);
  double costAtZero = 0;
  for (std::int32_t s : finder.nodes2) {
    finder.shift = s;
    const double cost = finder.find();
    ASSERT_TRUE(std::isfinite(cost));
    if (s == 0) {
      costAtZero = cost;
      ASSERT_EQ(finder.path.size(), static_cast<std::size_t>(finder.columns));
      for (std::size_t i = 0; i < finder.path.size(); ++i) {
        EXPECT_EQ(finder.path[i].column, static_cast<int>(i));
        EXPECT_EQ(finder.path[i].row, static_cast<int>(i));
      }
    } else {
      EXPECT_GT(cost, costAtZero);
    }
  }
  // A node matched with a node costs half; a node with an interior sample more.
  finder.shift = 0;
  const int node = finder.nodes1[1];
  EXPECT_LT(finder.get_cost(node, node), finder.get_cost(node + 1, node + 1) + 1e-9);
  EXPECT_GT(finder.get_cost(node, node + 1), finder.get_cost(node + 1, node + 1));
}

TEST(BlendShapes, Cases) {
  // Identical shapes: the result and the rebuilt second shape keep the geometry.
  {
    const ku::Shape a = shapeOf({circle(500, 500, 300)});
    ku::Shape b = a, result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 0.5, 0.5));
    ASSERT_EQ(result.contours.size(), 1u);
    ASSERT_EQ(b.contours.size(), 1u);
    EXPECT_LT(farthestNode(result.contours[0], a.contours[0]), 0.01);
    EXPECT_LT(farthestNode(b.contours[0], a.contours[0]), 0.01);
    EXPECT_NEAR(exactArea(result.contours[0]), exactArea(a.contours[0]), 1);
  }
  // O shapes with their contours in different orders and start points:
  // outer pairs with outer, counter with counter.
  {
    const ku::Shape a = shapeOf({circle(500, 500, 300), circle(500, 500, 150, true)});
    ku::Contour counter = circle(500, 500, 200, true);
    std::rotate(counter.nodes.begin(), counter.nodes.begin() + 3, counter.nodes.end());
    counter.nodes[0].kind = ku::Node::Move;
    ku::Shape b = shapeOf({counter, circle(500, 500, 350)}), result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 0.5, 0.5));
    ASSERT_EQ(result.contours.size(), 2u);
    EXPECT_LT(farthestNode(result.contours[0], circle(500, 500, 325)), 1.0);
    EXPECT_LT(farthestNode(result.contours[1], circle(500, 500, 175)), 1.0);
    EXPECT_LT(exactArea(result.contours[1]), 0);
  }
  // Weights (1, 0): x from the second outline, y from the first.
  {
    const ku::Shape a = shapeOf({square(0, 0, 100, 100)});
    ku::Shape b = shapeOf({square(0, 0, 300, 500)}), result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 1, 0));
    const ku::Rect box = result.boundingBox(false);
    EXPECT_NEAR(box.x1, 300, 1e-6);
    EXPECT_NEAR(box.y1, 100, 1e-6);
  }
  // Two against three contours: nothing is paired, both shapes are emptied.
  {
    const ku::Shape a = shapeOf({square(0, 0, 10, 10), square(20, 0, 30, 10)});
    ku::Shape b = shapeOf({square(0, 0, 10, 10), square(20, 0, 30, 10), square(40, 0, 50, 10)}), result;
    result.contours.push_back(square(0, 0, 1, 1));
    EXPECT_FALSE(outline::blendShapes(result, a, b, 0.5, 0.5));
    EXPECT_TRUE(result.contours.empty());
    EXPECT_TRUE(b.contours.empty());
  }
  // Open contours take no part and are not put back.
  {
    ku::Contour open = polygon({{0, 0}, {50, 50}});
    open.open = true;
    const ku::Shape a = shapeOf({square(0, 0, 100, 100), open});
    ku::Shape b = shapeOf({square(0, 0, 200, 200)}), result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 0.5, 0.5));
    EXPECT_EQ(result.contours.size(), 1u);
    EXPECT_EQ(b.contours.size(), 1u);
  }
}

TEST(BlendShapes, ModelConstructorUsesTheRegisteredMatching) {
  registerBlendShapes();
  const ku::Shape a = shapeOf({square(0, 0, 100, 100)});
  const ku::Shape b = shapeOf({polygon({{0, 300}, {0, 0}, {300, 0}, {300, 300}})});
  const ku::Shape mid(a, b, 0.5, 0.5);
  ASSERT_EQ(mid.contours.size(), 1u);
  EXPECT_NEAR(exactArea(mid.contours[0]), 200.0 * 200.0, 1);
  EXPECT_EQ(b.contours[0].nodes.size(), 4u);  // untouched
}

TEST(BlendShapes, HostileOutlines) {
  // A flat contour (zero height) and a NaN coordinate: no NaN cost, no lost
  // pieces; a non-finite outline is refused.
  {
    const ku::Shape a = shapeOf({polygon({{0, 0}, {100, 0}, {200, 0}})});
    ku::Shape b = shapeOf({polygon({{0, 0}, {300, 0}})}), result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 0.5, 0.5));
    ASSERT_EQ(result.contours.size(), 1u);
    for (const ku::Node& n : result.contours[0].nodes) {
      EXPECT_TRUE(std::isfinite(n.point.x));
      EXPECT_EQ(n.point.y, 0);
    }
    EXPECT_NEAR(result.boundingBox(false).x1, 250, 1e-6);
  }
  {
    testsupport::LogCapture log;
    ku::Shape a = shapeOf({square(0, 0, 100, 100)});
    a.contours[0].nodes[2].point.x = std::numeric_limits<double>::quiet_NaN();
    ku::Shape b = shapeOf({square(0, 0, 100, 100)}), result;
    EXPECT_FALSE(outline::blendShapes(result, a, b, 0.5, 0.5));
    EXPECT_TRUE(b.contours.empty());
    EXPECT_NE(log.text().find("not finite"), std::string::npos);
  }
  // Two 5 000-node contours: capped, logged, and quick.
  {
    testsupport::LogCapture log;
    auto wavy = [](double r, double phase) {
      std::vector<ku::Point> pts;
      for (int k = 0; k < 5000; ++k) {
        const double t = 2 * std::numbers::pi * k / 5000;
        const double rr = r + 20 * std::sin(40 * t + phase);
        pts.push_back({rr * std::cos(t), rr * std::sin(t)});
      }
      return polygon(pts);
    };
    const ku::Shape a = shapeOf({wavy(1000, 0)});
    ku::Shape b = shapeOf({wavy(1100, 0.3)}), result;
    ASSERT_TRUE(outline::blendShapes(result, a, b, 0.5, 0.5));
    ASSERT_EQ(result.contours.size(), 1u);
    EXPECT_NEAR(exactArea(result.contours[0]), std::numbers::pi * 1050 * 1050, 0.02 * std::numbers::pi * 1050 * 1050);
    EXPECT_NE(log.text().find("start points searched"), std::string::npos) << log.text();
  }
}

}}  // namespace KESTREL_UNITY_ID
