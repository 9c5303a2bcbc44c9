#include "model/bboxengine.h"
#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

using ku::Contour;
using ku::Curve;
using ku::Node;
using ku::Point;
using ku::Rect;

// The box the straightforward way: the replay's moves and lines as they
// are, and every curve flattened whole (step cap 8), quadratics made cubic
// as the engine makes them. No point is ever left out.
class PlainBox : public ku::Transfer {
public:
  Rect box;

  bool contour_begin(bool open, int) override { return !open; }
  void move(const Point& p, bool) override {
    box.add(p);
    current_ = start_ = p;
    pending_ = false;
  }
  void line(const Point& p, bool) override {
    if (pending_) quad(quadStart_, current_, p);
    pending_ = false;
    box.add(p);
    current_ = p;
  }
  void off(const Point& p, bool) override {
    if (pending_) {
      const Point mid = (current_ + p) * 0.5;
      quad(quadStart_, current_, mid);
      quadStart_ = mid;
    } else {
      quadStart_ = current_;
      pending_ = true;
    }
    current_ = p;
  }
  void curve(const Point& c1, const Point& c2, const Point& p, bool) override {
    flatten(Curve(current_, c1, c2, p));
    pending_ = false;
    current_ = p;
  }
  void contour_end() override {
    if (pending_) quad(quadStart_, current_, start_);
    pending_ = false;
  }

private:
  void quad(const Point& a, const Point& c, const Point& b) {
    flatten(Curve(a, (a + 2.0 * c) / 3.0, (b + 2.0 * c) / 3.0, b));
  }
  void flatten(const Curve& c) {
    Point points[Curve::kMaxSteps];
    const int n = c.flatten(points, 8);
    for (int i = 0; i < n; ++i) box.add(points[i]);
  }

  Point current_, start_, quadStart_;
  bool pending_ = false;
};

Rect plainBox(const Contour& contour) {
  PlainBox plain;
  contour.transfer(&plain);
  return plain.box;
}

bool sameBits(const Rect& a, const Rect& b) {
  return a.empty == b.empty && std::bit_cast<std::uint64_t>(a.x0) == std::bit_cast<std::uint64_t>(b.x0) &&
         std::bit_cast<std::uint64_t>(a.y0) == std::bit_cast<std::uint64_t>(b.y0) &&
         std::bit_cast<std::uint64_t>(a.x1) == std::bit_cast<std::uint64_t>(b.x1) &&
         std::bit_cast<std::uint64_t>(a.y1) == std::bit_cast<std::uint64_t>(b.y1);
}

std::string text(const Rect& r) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%s(%.17g, %.17g, %.17g, %.17g)", r.empty ? "empty " : "", r.x0, r.y0, r.x1,
                r.y1);
  return buffer;
}

Contour scaled(const Contour& c, double k) {
  Contour out = c;
  for (Node& n : out.nodes) n.point = n.point * k;
  return out;
}

// A quadratic round whose extremes are on-curve points and whose controls
// sit at the corners, so the curves touch the on-curve box at their ends
// only and the flattening's rounding there decides the box's last bit.
Contour quadRound(double x0, double y0, double x1, double y1) {
  const double xm = x0 + (x1 - x0) / 3, ym = y0 + (y1 - y0) / 7;
  return makeContour({mv(x0, ym), of(x0, y1), ln(xm, y1), of(x1, y1), ln(x1, ym), of(x1, y0), ln(xm, y0),
                      of(x0, y0)});
}

// A random frame for a glyph's rounds at `scale`: a corner anywhere, and
// a width and height of at least one unit of the scale.
struct Frame {
  double x0, y0, w, h, x1, y1;
};

Frame randomFrame(std::mt19937& random, double scale) {
  auto fraction = [&random] { return double(int(random() % 20001) - 10000) / double(1 + random() % 97); };
  const double x0 = fraction() * scale, y0 = fraction() * scale;
  const double w = (1 + std::fabs(fraction())) * scale, h = (1 + std::fabs(fraction())) * scale;
  return {x0, y0, w, h, x0 + w, y0 + h};
}

const double kNan = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  Contour contour;
  bool answered;  // whether exactContourBox answers, or leaves it to the engine
};

std::vector<Case> trickyCases() {
  return {
      {"quadratic round, extremes on the curve, fractional", quadRound(0.1, -0.7, 300.3, 611.9), true},
      {"quadratic round at 1e5 scale", scaled(quadRound(1.0 / 3, 2.0 / 7, 5.0 / 9, 11.0 / 13), 1e5), true},
      {"extremes implied between off-curve points",
       makeContour({mv(10.5, 3.25), of(10.5, 97.75), of(89.3, 97.75), of(89.3, 3.25), of(20.1, 3.25)}), true},
      {"extreme inside the curve, past every on-curve point",
       makeContour({mv(0, 0), of(50.3, 133.7), ln(100.1, 0), of(49.9, -71.3)}), true},
      {"control on the edge: tangent at an extreme",
       makeContour({mv(0, 0), ln(0, 50.5), of(0, 100.25), ln(50.5, 100.25), ln(100.75, 0)}), true},
      {"control a hair past the edge",
       makeContour({mv(0, 0), of(50, 100), ln(100, 100), of(100.0000001, 50), ln(100, 0)}), true},
      {"control a hair inside the edge",
       makeContour({mv(0, 0), of(50, 100), ln(100, 100), of(99.9999999, 50), ln(100, 0)}), true},
      {"cubic arch, controls past its ends", makeContour({mv(0.5, 0), cu(0.5, 100.3), cu(99.7, 100.3), ln(99.7, 0)}),
       true},
      {"cubic round, tangents along the edges",
       makeContour({mv(0, 50.1), cu(0, 77.7), cu(22.2, 100.3), ln(50.1, 100.3), cu(77.7, 100.3), cu(100.3, 77.7),
                    ln(100.3, 50.1), cu(100.3, 0), cu(0, 0), ln(0, 50.1)}),
       true},
      {"cubic closing on two controls", makeContour({mv(0, 0), ln(100, 0), cu(100, 50), cu(50, 100)}), true},
      {"short curve at the edge, too short to step",
       makeContour({mv(0, 0), ln(100, 0), of(100.3, 0.4), ln(100.5, 0.5), ln(0, 100)}), true},
      {"curve of no length at the edge",
       makeContour({mv(0, 0), ln(100, 0), of(100, 0), ln(100, 0), ln(0, 100)}), false},
      {"curve looping back to its start at the edge",
       makeContour({mv(61.851851851851855, 210.45454545454547), of(-66.430555555555557, -77.163265306122454),
                    of(-67.224999999999994, -77.297619047619051), of(-66.430555555555557, -77.163265306122454),
                    of(-67.224999999999994, -77.297619047619051)}),
       false},
      {"every point on one vertical line", makeContour({mv(7.3, 0), of(7.3, 40.1), ln(7.3, 80.7), of(7.3, 20)}),
       true},
      {"a contour thinner than the margin",
       makeContour({mv(7.3, 0), of(7.3 + 1e-12, 40.1), ln(7.3, 80.7), of(7.3 - 1e-12, 20)}), true},
      {"two subpaths, an off-curve point left pending at the move",
       makeContour({mv(0, 0), ln(10, 0), of(30, 30), mv(-5, -5), of(-5, 30.5), ln(20.5, 30.5), of(20.5, -5)}), true},
      {"a lone cubic control is dropped", makeContour({mv(0, 0), ln(10, 0), cu(400, 400), ln(10, 10)}), true},
      {"a third cubic control replaces the second",
       makeContour({mv(0, 0), cu(1, 1), cu(200, 2), cu(3, 3), ln(4, 0)}), true},
      {"off-curve point after cubic controls",
       makeContour({mv(0, 0), cu(50, 90), cu(60, 90), of(100, 80), ln(100, 0)}), true},
      {"cubic controls after an off-curve point",
       makeContour({mv(0, 0), of(30, 90), cu(60, 90), cu(100, 80), ln(100, 0)}), true},
      {"flat quadratic along the top edge", makeContour({mv(0.1, 0.3), of(33.7, 0.3), ln(100.9, 0.3), ln(50.3, -70.1)}),
       true},
      {"flat quadratics along the left and bottom edges",
       makeContour({mv(-3.3, 0.7), of(-3.3, 33.1), ln(-3.3, 100.3), ln(70.7, 50.9), of(40.1, 0.7)}), true},
      {"flat quadratics along all edges, a third of a unit",
       makeContour({mv(1.0 / 3, 1.0 / 3), of(17.0 / 3, 1.0 / 3), ln(101.0 / 3, 1.0 / 3), of(101.0 / 3, 47.0 / 3),
                    ln(101.0 / 3, 301.0 / 3), of(50.0 / 3, 301.0 / 3), ln(1.0 / 3, 301.0 / 3), of(1.0 / 3, 100.0 / 3)}),
       true},
      // The flattening keeps the turn, a bit above the edge.
      {"flat quadratic along the top edge turning back on itself",
       makeContour({mv(86.649446494464939, -215.88624338624339), of(81.490367775831871, -215.88624338624339),
                    ln(87.948830409356731, -215.88624338624339), ln(81.490367775831871, -300)}),
       true},
      {"flat cubic along the left edge",
       makeContour({mv(-3.3, 0.7), cu(-3.3, 33.1), cu(-3.3, 66.9), ln(-3.3, 100.3), ln(70.7, 50.9)}), true},
      // Off-curve point, two cubic controls and a line back on that point: the
      // quadratic is never drawn and the cubic ends where it starts, so nothing
      // reaches x = 150 and the bulge to x = 115 decides the box.
      {"short cubic back at its start, at the edge",
       makeContour({mv(0, -10), ln(100, 0), of(130, 20), ln(100, 40), of(150, 50), cu(149.8, 50.1), cu(149.9, 49.9),
                    ln(150, 50), ln(0, 100)}),
       false},
      {"cubic looping back to its start, at the edge",
       makeContour({mv(0, -10), ln(100, 0), of(130, 20), ln(100, 40), of(150, 50), cu(140, 70), cu(130, 30),
                    ln(150, 50), ln(0, 100)}),
       false},
      {"off-curve points far past the on-curve ones",
       makeContour({mv(0, 0), of(300, 10), ln(100, 20), of(50.5, 60.5), ln(0, 50)}), true},
      {"first node off the curve", makeContour({of(10, 10), of(90, 10), ln(90, 90)}), true},
      {"single point", makeContour({mv(3.5, -2.5)}), true},
      {"tiny glyph near zero", scaled(quadRound(0.1, -0.7, 300.3, 611.9), 1e-200), true},
      {"huge glyph within range", scaled(quadRound(0.1, -0.7, 300.3, 611.9), 1e146), true},
      {"a control beyond 1e150", makeContour({mv(0, 0), of(50, 1e151), ln(100, 0)}), false},
      {"a NaN control", makeContour({mv(0, 0), ln(100, 0), of(kNan, 50), ln(100, 100), ln(0, 100)}), false},
      {"an infinite line point", makeContour({mv(0, 0), ln(kInf, 0), of(50, 50), ln(0, 100)}), false},
  };
}

TEST(ExactContourBox, TrickySegmentsGiveThePlainFlatteningsBoxBitForBit) {
  for (const Case& c : trickyCases()) {
    SCOPED_TRACE(c.what);
    const Rect expected = plainBox(c.contour);
    Rect box;
    const bool answered = exactContourBox(c.contour.nodes.data(), c.contour.nodes.size(), box);
    EXPECT_EQ(answered, c.answered);
    if (answered) {
      EXPECT_TRUE(sameBits(box, expected)) << text(box) << " against " << text(expected);
    }
    // Answered or replayed, the contour's exact box is the same.
    const Rect exact = c.contour.boundingBox(true);
    EXPECT_TRUE(sameBits(exact, expected)) << text(exact) << " against " << text(expected);
  }
}

TEST(ExactContourBox, GlyphLikeOutlinesAtAnyScale) {
  // Random rounds of every kind, as fonts draw them, at sizes where the
  // flattening's rounding lands on different bits.
  std::mt19937 random(2024);
  for (const double scale : {1.0, 1e-4, 3e5, 1e12}) {
    for (int k = 0; k < 400; ++k) {
      const auto [x0, y0, w, h, x1, y1] = randomFrame(random, scale);
      const double xm = x0 + w / (2 + k % 3), ym = y0 + h / (2 + k % 5);
      Contour contour;
      switch (k % 4) {
        case 0:
          contour = quadRound(x0, y0, x1, y1);
          break;
        case 1:  // extremes implied between two off-curve points, one bulging past them
          contour = makeContour({mv(x0, y0 + h / 3), of(x0, y1), of(x1, y1), of(x1 + w / 5, y0), of(x0 + w / 7, y0)});
          break;
        case 2:  // cubic round, tangents along the edges
          contour = makeContour({mv(x0, ym), cu(x0, ym + h / 3), cu(xm - w / 4, y1), ln(xm, y1), cu(x1, y1),
                                 cu(x1, y1), ln(x1, ym), cu(x1, y0), cu(xm, y0), ln(xm, y0)});
          break;
        default:  // a counter inside a box, the box's corner cut by a curve
          contour = makeContour({mv(x0, y0), ln(x1, y0), of(x1, y1), ln(x0, y1), mv(xm, ym),
                                 of(xm + w / 9, ym + h / 5), of(xm + w / 5, ym), ln(xm + w / 11, ym - h / 6)});
          break;
      }
      SCOPED_TRACE(testing::Message() << "scale " << scale << " case " << k);
      const Rect expected = plainBox(contour);
      Rect box;
      ASSERT_TRUE(exactContourBox(contour.nodes.data(), contour.nodes.size(), box));
      EXPECT_TRUE(sameBits(box, expected)) << text(box) << " against " << text(expected);
    }
  }
}

TEST(ExactContourBox, RandomNodeSequences) {
  // Any mix of node kinds, including the ones the replay drops or joins in
  // odd ways: answered or not, never a different box.
  std::mt19937 random(99);
  const Node::Kind kinds[] = {Node::Line, Node::Off, Node::Off, Node::Cubic, Node::Move};
  for (const double scale : {1.0, 1e-3, 1e7}) {
    for (int k = 0; k < 500; ++k) {
      Contour contour;
      const int count = 1 + int(random() % 20);
      for (int i = 0; i < count; ++i) {
        const double x = double(int(random() % 2001) - 1000), y = double(int(random() % 2001) - 1000);
        const Point p = random() % 4 ? Point(x, y) * scale : Point(x / 7, y / 3) * scale;
        contour.nodes.emplace_back(i == 0 ? Node::Move : kinds[random() % 5], p);
      }
      SCOPED_TRACE(testing::Message() << "scale " << scale << " case " << k);
      const Rect expected = plainBox(contour);
      Rect box;
      if (exactContourBox(contour.nodes.data(), contour.nodes.size(), box)) {
        EXPECT_TRUE(sameBits(box, expected)) << text(box) << " against " << text(expected);
      }
      EXPECT_TRUE(sameBits(contour.boundingBox(true), expected));
    }
  }
}

// The union of the contours' own boxes, worked out the plain way.
Rect plainUnion(const std::vector<Contour>& contours) {
  Rect box;
  for (const Contour& c : contours) box.unite(plainBox(c));
  return box;
}

// Checks the boxes of several contours at once against the union of their
// plain boxes: answered or left to the contours, never a different bit.
void expectUnion(const std::vector<Contour>& contours, bool mustAnswer) {
  const Rect expected = plainUnion(contours);
  Rect box;
  const bool answered = exactContoursBox(contours.data(), contours.size(), box);
  if (mustAnswer) {
    EXPECT_TRUE(answered);
  }
  if (answered) {
    EXPECT_TRUE(sameBits(box, expected)) << text(box) << " against " << text(expected);
  }
  ku::Shape shape;
  shape.contours = contours;
  const Rect exact = shape.boundingBox(true);
  EXPECT_TRUE(sameBits(exact, expected)) << text(exact) << " against " << text(expected);
}

TEST(ExactContoursBox, TrickyContoursBesideOthersGiveTheUnionOfTheirBoxes) {
  const std::vector<Case> cases = trickyCases();
  // Every tricky contour inside a larger round, around a small counter, and
  // beside an open contour reaching far past it (which adds nothing); and
  // all of them in one shape, more than fit without a heap block.
  std::vector<Contour> all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    all.push_back(c.contour);
    expectUnion({quadRound(-1000.3, -900.7, 1000.9, 1100.1), c.contour}, false);
    expectUnion({c.contour, quadRound(40.1, 40.3, 41.7, 42.9)}, false);
    expectUnion({c.contour, makeContour({mv(-5000, -5000), of(9000, 9000), ln(5000, -5000)}, true)}, false);
  }
  ASSERT_GT(all.size(), 32u);
  expectUnion(all, false);
}

TEST(ExactContoursBox, GlyphsWithCountersAtAnyScale) {
  // An outer round and counters inside it: deep inside, touching an edge
  // of the outer round's on-curve points, a hair inside one, and with their
  // on-curve points inside but a control far past an edge. Only the
  // contours that reach the edges are walked, and the box must not notice.
  std::mt19937 random(7);
  for (const double scale : {1.0, 1e-4, 3e5, 1e12}) {
    for (int k = 0; k < 300; ++k) {
      const auto [x0, y0, w, h, x1, y1] = randomFrame(random, scale);
      std::vector<Contour> contours{quadRound(x0, y0, x1, y1)};
      // A counter deep inside.
      contours.push_back(quadRound(x0 + w / 4, y0 + h / 5, x1 - w / 3, y1 - h / 4));
      switch (k % 4) {
        case 0:  // a counter whose on-curve points reach the top edge
          contours.push_back(quadRound(x0 + w / 3, y0 + h / 2, x1 - w / 3, y1));
          break;
        case 1: {  // a counter a hair inside the right edge
          const double hair = (std::fabs(x1) + 1) * 1e-13;
          contours.push_back(quadRound(x0 + w / 2, y0 + h / 3, x1 - hair, y1 - h / 3));
          break;
        }
        case 2:  // a cubic counter bulging past the outer round's bottom
          contours.push_back(makeContour({mv(x0 + w / 3, y0 + h / 9), cu(x0 + w / 3, y0 - h / 2),
                                          cu(x1 - w / 3, y0 - h / 2), ln(x1 - w / 3, y0 + h / 9)}));
          break;
        default:  // a quadratic counter, its ends inside, bulging past the top
          contours.push_back(makeContour({mv(x0 + w / 3, y1 - h / 5), of(x0 + w / 2, y1 + h / 2),
                                          ln(x1 - w / 3, y1 - h / 5)}));
          break;
      }
      SCOPED_TRACE(testing::Message() << "scale " << scale << " case " << k);
      expectUnion(contours, true);
    }
  }
}

TEST(ExactContoursBox, OnlyOpenOrEmptyContoursGiveAnEmptyBox) {
  std::vector<Contour> contours{makeContour({mv(0, 0), of(50, 90), ln(100, 0)}, true), Contour()};
  Rect box(1, 2, 3, 4);
  ASSERT_TRUE(exactContoursBox(contours.data(), contours.size(), box));
  EXPECT_FALSE(box.isValid());
  expectUnion(contours, true);
}

}}  // namespace
