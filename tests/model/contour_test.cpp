#include "model/bboxengine.h"
#include "model/contour.h"
#include "model/contourflags.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace { namespace KESTREL_UNITY_ID {

using ku::Contour;
using ku::Node;
using ku::Point;
using ku::Rect;

namespace {

std::string replay(const Contour& c, bool accept = true) {
  Recorder r;
  r.acceptContours = accept;
  c.transfer(&r);
  return r.text;
}

std::vector<Point> points(const Contour& c) {
  std::vector<Point> out;
  for (const Node& n : c.nodes) out.push_back(n.point);
  return out;
}

std::string kinds(const Contour& c) {
  std::string s;
  for (const Node& n : c.nodes) s += "mlocx"[n.kind];
  return s;
}

const Contour square = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 100)});

// Each contour's exact box against the one the engine finds by flattening
// its replay, to the last bit (writers floor and ceil it).
void expectFlattenedBoxes(const std::vector<Contour>& cases, bool allDrawSomething) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    BboxEngine engine;
    cases[i].transfer(&engine);
    const Rect box = cases[i].boundingBox(true);
    if (allDrawSomething) {
      ASSERT_TRUE(engine.box.isValid());
    }
    EXPECT_EQ(box.empty, engine.box.empty);
    EXPECT_EQ(std::bit_cast<uint64_t>(box.x0), std::bit_cast<uint64_t>(engine.box.x0));
    EXPECT_EQ(std::bit_cast<uint64_t>(box.y0), std::bit_cast<uint64_t>(engine.box.y0));
    EXPECT_EQ(std::bit_cast<uint64_t>(box.x1), std::bit_cast<uint64_t>(engine.box.x1));
    EXPECT_EQ(std::bit_cast<uint64_t>(box.y1), std::bit_cast<uint64_t>(engine.box.y1));
  }
}

}  // namespace

TEST(ContourReplay, Sequences) {
  const struct {
    const char* what;
    Contour contour;
    std::string events;
  } cases[] = {
      {"cubic ending on a line", makeContour({mv(0, 0), cu(0, 100), cu(100, 100), ln(100, 0)}),
       "contour_begin closed 4\nmove (0,0)\ncurve (0,100) (100,100) (100,0)\ncontour_end\n"},
      {"cubic closing on two controls", makeContour({mv(0, 0), ln(100, 0), cu(100, 50), cu(50, 100)}),
       "contour_begin closed 4\nmove (0,0)\nline (100,0)\nclosepath\ncurve (100,50) (50,100) (0,0)\ncontour_end\n"},
      {"on-curve point then two controls", makeContour({ln(5, 5), cu(1, 2), cu(3, 4)}),
       "contour_begin closed 3\nmove (5,5)\nclosepath\ncurve (1,2) (3,4) (5,5)\ncontour_end\n"},
      {"first node a control", makeContour({cu(7, 7), ln(10, 0), ln(0, 10)}),
       "contour_begin closed 3\nmove (7,7)\nline (10,0)\nline (0,10)\ncontour_end\n"},
      {"single trailing control dropped", makeContour({mv(0, 0), ln(10, 0), cu(10, 10)}),
       "contour_begin closed 3\nmove (0,0)\nline (10,0)\ncontour_end\n"},
      {"third control replaces the second", makeContour({mv(0, 0), cu(1, 1), cu(2, 2), cu(3, 3), ln(4, 0)}),
       "contour_begin closed 5\nmove (0,0)\ncurve (1,1) (3,3) (4,0)\ncontour_end\n"},
      {"quadratic with open flag", makeContour({mv(0, 0), of(5, 10), ln(10, 0)}, true),
       "contour_begin open 3\nmove (0,0)\noff (5,10)\nline (10,0)\ncontour_end\n"},
      {"sub-paths close their own cubic", makeContour({mv(0, 0), cu(0, 5), cu(5, 5), mv(20, 0), ln(30, 0)}),
       "contour_begin closed 5\nmove (0,0)\nclosepath\ncurve (0,5) (5,5) (0,0)\nmove (20,0)\nline (30,0)\ncontour_end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(replay(c.contour), c.events);
  }
}

TEST(ContourReplay, NodeNamesFollowTheirNode) {
  Contour c = makeContour({mv(0, 0), cu(0, 10), cu(10, 10), ln(10, 0)});
  c.nodes[0].name = "start";
  c.nodes[2].name = "ctl";
  EXPECT_EQ(replay(c),
            "contour_begin closed 4\nmove (0,0)\nnode_name start\nnode_name ctl\n"
            "curve (0,10) (10,10) (10,0)\ncontour_end\n");
}

TEST(ContourReplay, RefusedBeginSuppressesContentAndEnd) {
  EXPECT_EQ(replay(square, false), "contour_begin closed 4\n");
}

TEST(ContourBox, ExactBoxFollowsTheFlattenedCurve) {
  const Contour quad = makeContour({mv(0, 0), of(50, 100), ln(100, 0), of(50, -100)});
  const Rect exact = quad.boundingBox(true);
  ASSERT_TRUE(exact.isValid());
  EXPECT_EQ(exact.x0, 0);
  EXPECT_EQ(exact.x1, 100);
  EXPECT_NEAR(exact.y1, 50, 1.0);
  EXPECT_NEAR(exact.y0, -50, 1.0);  // the closing bulge counts too
  EXPECT_LE(exact.y1, 50);
  const Rect loose = quad.boundingBox(false);
  EXPECT_EQ(loose, Rect(0, -100, 100, 100));

  // Consecutive off-curve points: the implied midpoint is on the curve, the
  // off-curve points themselves never enter the box.
  const Contour tt = makeContour({mv(0, 0), of(0, 100), of(100, 100), ln(100, 0)});
  const Rect box = tt.boundingBox(true);
  EXPECT_NEAR(box.y1, 100, 1e-9);  // (50, 100) is on the outline
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.x1, 100);

  const Contour cubic = makeContour({mv(0, 0), cu(0, 100), cu(100, 100), ln(100, 0)});
  EXPECT_NEAR(cubic.boundingBox(true).y1, 75, 1e-9);
  EXPECT_EQ(cubic.boundingBox(false).y1, 100);
}

TEST(ContourBox, OpenAndEmptyContours) {
  const Contour open = makeContour({mv(0, 0), ln(10, 0), ln(10, 10)}, true);
  EXPECT_FALSE(open.boundingBox(true).isValid());
  EXPECT_EQ(open.boundingBox(false), Rect(0, 0, 10, 10));
  EXPECT_FALSE(Contour().boundingBox(false).isValid());
  EXPECT_FALSE(Contour().boundingBox(true).isValid());
}

TEST(ContourBox, ExactBoxIsTheReplayedOutlinesBoxBitForBit) {
  // The box is worked out without a replay; it must stay the box the
  // engine finds in the replay, to the last bit (writers floor and ceil it).
  Contour named = makeContour({mv(0.3, 0.1), cu(10.7, 40.2), cu(33.3, 41.9), ln(50.05, 0.2)});
  named.nodes[1].name = "17";
  named.nodes[3].name = "top";
  const Contour cases[] = {
      square,
      makeContour({mv(0, 0), of(50, 100), ln(100, 0), of(50, -100)}),
      makeContour({mv(0, 0), of(0, 100), of(100, 100), of(100, 0)}),
      makeContour({of(10, 10), of(90, 10), ln(90, 90)}),
      makeContour({mv(0, 0), cu(0, 100), cu(100, 100), ln(100, 0), cu(60, -33.3), cu(40, -33.3)}),
      makeContour({mv(0, 0), cu(-7, 20)}),
      makeContour({mv(0, 0), ln(10, 0), mv(-5, -5), cu(-5, 30), cu(20, 30), ln(20, -5), of(7, -20)}),
      named,
      makeContour({mv(0, 0), ln(10, 0), cu(20, 50), cu(-20, 50)}, true),
      Contour(),
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    BboxEngine engine;
    cases[i].transfer(&engine);
    const Rect box = cases[i].boundingBox(true);
    EXPECT_EQ(box.empty, engine.box.empty);
    if (!engine.box.isValid()) continue;
    EXPECT_EQ(box.x0, engine.box.x0);
    EXPECT_EQ(box.y0, engine.box.y0);
    EXPECT_EQ(box.x1, engine.box.x1);
    EXPECT_EQ(box.y1, engine.box.y1);
  }
}

TEST(ContourBox, CurvesLeftUnflattenedNeverChangeTheExactBox) {
  // Curves well inside the box of the on-curve points are not flattened;
  // the box must still be the one the replay finds with every curve
  // flattened, to the last bit, near its edges, at any scale, and with
  // points that are not finite.
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Contour> cases = {
      // A control point exactly on the edge, and one a hair inside it.
      makeContour({mv(0, 0), of(50, 100), ln(100, 100), of(100.0000001, 50), ln(100, 0)}),
      makeContour({mv(0.1, 0.1), of(0.2, 0.3), ln(0.3, 0.1), of(0.2, 0.0), ln(0.1, 0.1)}),
      makeContour({mv(0, 0), ln(100, 0), of(nan, 50), ln(100, 100), of(50, 50), ln(0, 100)}),
      makeContour({mv(0, 0), ln(inf, 0), of(50, 50), ln(100, 100), of(20, 80), ln(0, 100)}),
      makeContour({mv(nan, 0), ln(100, 0), of(50, 50), ln(100, 100), of(20, 80), ln(0, 100)}),
  };
  std::mt19937 random(61);
  const Node::Kind kinds[] = {Node::Line, Node::Off, Node::Off, Node::Cubic};
  for (const double scale : {1.0, 1e-3, 1e6}) {
    for (int k = 0; k < 200; ++k) {
      std::vector<Node> nodes;
      const int count = 4 + int(random() % 16);
      for (int i = 0; i < count; ++i) {
        Node node;
        node.kind = i == 0 ? Node::Move : kinds[random() % 4];
        // Whole units mostly, as in fonts, and some fractions.
        const double x = double(int(random() % 2001) - 1000), y = double(int(random() % 2001) - 1000);
        node.point = random() % 4 ? Point(x, y) * scale : Point(x / 7, y / 3) * scale;
        nodes.push_back(node);
      }
      Contour contour;
      contour.nodes = nodes;
      cases.push_back(contour);
    }
  }
  expectFlattenedBoxes(cases, false);
}

TEST(ContourBox, CurvesEndingOnTheBoxEdgeGiveTheFlattenedBoxBitForBit) {
  // Glyph-like rounds: extremes on the curve (given, or implied between two
  // off-curve points) and controls at the corners, so most curves touch
  // the box only at an end and the flattening's rounding there decides the
  // box's last bit. Fractional sizes make that rounding show.
  std::mt19937 random(7);
  auto fraction = [&random] { return double(int(random() % 20001) - 10000) / double(1 + random() % 97); };
  std::vector<Contour> cases = {
      // A curve from the point implied between two off-curve points back to
      // that very point: its last step lands on its start, which flattening
      // leaves out, while the curve before it only comes within a bit of it.
      makeContour({mv(61.851851851851855, 210.45454545454547), of(-66.430555555555557, -77.163265306122454),
                   of(-67.224999999999994, -77.297619047619051), of(-66.430555555555557, -77.163265306122454),
                   of(-67.224999999999994, -77.297619047619051)}),
  };
  for (const double scale : {1.0, 1e-4, 3e5}) {
    for (int k = 0; k < 300; ++k) {
      const double x0 = fraction() * scale, y0 = fraction() * scale;
      const double w = (1 + std::fabs(fraction())) * scale, h = (1 + std::fabs(fraction())) * scale;
      const double x1 = x0 + w, y1 = y0 + h, xm = x0 + w / (2 + k % 3), ym = y0 + h / (2 + k % 5);
      const int style = k % 4;
      std::vector<Node> nodes;
      auto add = [&nodes](Node::Kind kind, double x, double y) {
        Node node;
        node.kind = kind;
        node.point = Point(x, y);
        nodes.push_back(node);
      };
      if (style == 0) {  // quadratic round, extremes on the curve
        add(Node::Move, x0, ym), add(Node::Off, x0, y1), add(Node::Line, xm, y1), add(Node::Off, x1, y1);
        add(Node::Line, x1, ym), add(Node::Off, x1, y0), add(Node::Line, xm, y0), add(Node::Off, x0, y0);
      } else if (style == 1) {  // extremes implied between two off-curve points
        add(Node::Move, x0, y0 + h / 3), add(Node::Off, x0, y1), add(Node::Off, x1, y1);
        add(Node::Off, x1, y0), add(Node::Off, x0 + w / 7, y0);
      } else if (style == 2) {  // cubic round, tangents along the edges
        add(Node::Move, x0, ym), add(Node::Cubic, x0, ym + h / 3), add(Node::Cubic, xm - w / 4, y1);
        add(Node::Line, xm, y1), add(Node::Cubic, x1, y1), add(Node::Cubic, x1, y1), add(Node::Line, x1, ym);
        add(Node::Cubic, x1, y0), add(Node::Cubic, xm, y0), add(Node::Line, xm, y0);
      } else {  // two subpaths, the second inside the first with rounds of its own
        add(Node::Move, x0, y0), add(Node::Line, x1, y0), add(Node::Off, x1, y1), add(Node::Line, x0, y1);
        add(Node::Move, xm, ym), add(Node::Off, xm + w / 9, ym + h / 5), add(Node::Off, xm + w / 5, ym);
        add(Node::Line, xm + w / 11, ym - h / 6);
      }
      Contour contour;
      contour.nodes = nodes;
      cases.push_back(contour);
    }
  }
  expectFlattenedBoxes(cases, true);
}

TEST(ContourBox, EngineAcceptsOnlyClosedContours) {
  BboxEngine engine;
  EXPECT_TRUE(engine.contour_begin(false, -1));
  EXPECT_FALSE(engine.contour_begin(true, -1));
  engine.move(Point(3, 4), false);
  engine.off(Point(100, 100), false);
  EXPECT_EQ(engine.box, Rect(3, 4, 3, 4));  // pending off-curve point not added
}

TEST(Contour, AreaAndAverage) {
  EXPECT_EQ(square.area(), 20000);
  Contour clockwise = makeContour({mv(0, 0), ln(0, 100), ln(100, 100), ln(100, 0)});
  EXPECT_EQ(clockwise.area(), -20000);
  Contour open = square;
  open.open = true;
  EXPECT_EQ(open.area(), 0);
  EXPECT_EQ(Contour().area(), 0);
  // Two sub-paths: an outer square and a clockwise inner one.
  Contour holed = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 100), mv(25, 25), ln(25, 75),
                               ln(75, 75), ln(75, 25)});
  EXPECT_EQ(holed.area(), 20000 - 5000);
  EXPECT_EQ(square.averagePoint(), Point(50, 50));
  EXPECT_EQ(Contour().averagePoint(), Point(0, 0));
}

TEST(Contour, ContainsByWindingOrParity) {
  EXPECT_TRUE(square.contains(Point(50, 50), true));
  EXPECT_TRUE(square.contains(Point(50, 50), false));
  EXPECT_FALSE(square.contains(Point(150, 50), true));
  EXPECT_FALSE(square.contains(Point(-1, 50), false));
  // A spiral that runs around its centre twice before closing.
  Contour twice = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 100), ln(0, 10), ln(90, 10),
                               ln(90, 90), ln(10, 90), ln(10, 0)});
  EXPECT_TRUE(twice.contains(Point(50, 50), true));
  EXPECT_FALSE(twice.contains(Point(50, 50), false));
  EXPECT_TRUE(twice.contains(Point(95, 50), false));
  // Curves are flattened: the bulge of the arch contains (50, 70).
  const Contour arch = makeContour({mv(0, 0), cu(0, 100), cu(100, 100), ln(100, 0)});
  EXPECT_TRUE(arch.contains(Point(50, 70), true));
  EXPECT_FALSE(arch.contains(Point(50, 80), true));
  const Contour bump = makeContour({mv(0, 0), ln(100, 0), of(50, 100)});
  EXPECT_TRUE(bump.contains(Point(50, 40), false));
  EXPECT_FALSE(bump.contains(Point(50, 60), false));
  EXPECT_FALSE(Contour().contains(Point(), true));
}

TEST(Contour, Reverse) {
  const Point A(0, 0), B(100, 0), C(100, 100);
  Contour lines = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 0)});
  lines.reverse();
  EXPECT_EQ(kinds(lines), "mlll");
  EXPECT_EQ(points(lines), (std::vector<Point>{A, C, B, A}));

  Contour quad = makeContour({mv(0, 0), of(100, 0), ln(100, 100), ln(0, 0)});
  quad.nodes[0].name = "first";
  quad.reverse();
  EXPECT_EQ(kinds(quad), "mlo");
  EXPECT_EQ(points(quad), (std::vector<Point>{A, C, B}));
  EXPECT_EQ(quad.nodes[0].name, "first");

  // Ending on an off-curve node: a new closing node on the start point
  // begins the reversed contour; before an off-curve node it replaces the
  // start and takes its name, otherwise the start stays as a line node.
  const Point D(0, 100);
  Contour offEnd = makeContour({mv(0, 0), of(100, 0), ln(100, 100), of(0, 100)});
  offEnd.nodes[0].name = "start";
  offEnd.nodes[0].smooth = true;
  offEnd.reverse();
  EXPECT_EQ(kinds(offEnd), "molo");
  EXPECT_EQ(points(offEnd), (std::vector<Point>{A, D, C, B}));
  EXPECT_EQ(offEnd.nodes[0].name, "start");
  EXPECT_FALSE(offEnd.nodes[0].smooth);
  Contour lineStart = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), of(0, 100)});
  lineStart.nodes[0].name = "7";
  lineStart.reverse();
  EXPECT_EQ(kinds(lineStart), "molll");
  EXPECT_EQ(points(lineStart), (std::vector<Point>{A, D, C, B, A}));
  EXPECT_TRUE(lineStart.nodes[0].name.empty());
  EXPECT_EQ(lineStart.nodes[4].name, "7");

  // A cubic contour keeps its segments, traversed the other way.
  Contour cubic = makeContour({mv(0, 0), cu(0, 50), cu(50, 100), ln(100, 100), ln(100, 0)});
  const double areaBefore = cubic.area();
  cubic.reverse();
  EXPECT_EQ(replay(cubic),
            "contour_begin closed 5\nmove (100,0)\nline (100,100)\n"
            "curve (50,100) (0,50) (0,0)\ncontour_end\n");
  EXPECT_EQ(cubic.area(), -areaBefore);
}

TEST(Contour, ReversedNodesChangeMatchesReverse) {
  // Every branch of reverse(), the short contours where the second node is
  // the last among them.
  const std::vector<std::vector<Node>> cases = {
      {},
      {mv(0, 0)},
      {mv(0, 0), ln(100, 0)},
      {mv(0, 0), of(100, 0)},
      {mv(0, 0), cu(100, 0)},
      {mv(0, 0), ln(0, 0)},
      {mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 0)},
      {mv(0, 0), of(100, 0), ln(100, 100), ln(0, 0)},
      {mv(0, 0), of(100, 0), ln(100, 100), ln(0, 1)},
      {mv(0, 0), of(100, 0), ln(100, 100), of(0, 100)},
      {mv(0, 0), ln(100, 0), ln(100, 100), of(0, 100)},
      {mv(0, 0), cu(0, 50), cu(50, 100), ln(100, 100), ln(100, 0)},
      {mv(0, 0), cu(0, 50), cu(50, 100), ln(0, 0)},
      {mv(0, 0), ln(100, 0), cu(100, 100), cu(0, 100)},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    Contour c;
    c.nodes = cases[k];
    const int change = c.reversedNodesChange();
    const long before = static_cast<long>(c.nodes.size());
    c.reverse();
    EXPECT_EQ(change, static_cast<long>(c.nodes.size()) - before);
  }
}

TEST(Contour, SmoothDetection) {
  // Line node between an incoming curve control and a collinear outgoing line.
  Contour c = makeContour({mv(0, 0), cu(0, 50), cu(40, 100), ln(100, 100), ln(200, 100), ln(200, 0)});
  EXPECT_TRUE(c.detectSmooth());
  EXPECT_TRUE(c.nodes[3].smooth);
  EXPECT_FALSE(c.nodes[4].smooth);  // between two lines: never smooth
  EXPECT_FALSE(c.detectSmooth());   // nothing changes the second time

  Contour close = makeContour({mv(0, 0), of(0.5, 0), ln(1, 0), ln(1.5, 0)});
  close.detectSmooth();
  EXPECT_FALSE(close.nodes[2].smooth);  // neighbours too close

  // A last node on the start point looks past the start, and its result is
  // stored on the start node too.
  Contour dup = makeContour({mv(0, 0), of(100, 0), ln(100, 100), of(-100, 100), of(-100, 0), ln(0, 0)});
  EXPECT_TRUE(dup.detectSmooth());
  EXPECT_TRUE(dup.nodes[5].smooth);
  EXPECT_TRUE(dup.nodes[0].smooth);
  EXPECT_FALSE(dup.nodes[2].smooth);
}

TEST(Contour, ExtremeDetectionOnlyAddsBits) {
  Contour c = makeContour({mv(50, 0), of(100, 0), ln(100, 50), of(100, 100), ln(50, 100), of(0, 100),
                           ln(0, 50), of(0, 0)});
  c.nodes[0].kind = Node::Line;
  EXPECT_TRUE(c.detectExtremes());
  EXPECT_EQ(c.nodes[2].extremes, Node::kVerticalExtreme);
  EXPECT_EQ(c.nodes[4].extremes, Node::kHorizontalExtreme);
  EXPECT_EQ(c.nodes[6].extremes, Node::kVerticalExtreme);
  EXPECT_EQ(c.nodes[0].extremes, 0);  // the first node is its own previous node
  c.nodes[2].extremes |= Node::kHorizontalExtreme;
  c.nodes[2].point.x = 90;  // no longer extreme: bits stay
  c.detectExtremes();
  EXPECT_EQ(c.nodes[2].extremes, Node::kVerticalExtreme | Node::kHorizontalExtreme);
  Contour lines = square;
  EXPECT_FALSE(lines.detectExtremes());
}

TEST(Contour, OneWalkMarksAsSmoothThenExtremeDetection) {
  // Contours of every shape the walks tell apart: points on a coarse grid
  // (equal coordinates, parallel and too-short neighbours, ends on the
  // start point), subpaths after the first, open and closed, flags set
  // beforehand, and a first node that is no move.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int smoothSeen = 0, extremeSeen = 0;
  for (int round = 0; round < 3000; ++round) {
    Contour c;
    c.open = pick(3) == 0;
    const int count = pick(12);
    for (int i = 0; i < count; ++i) {
      Node node(static_cast<Node::Kind>(i == 0 ? (pick(8) == 0 ? Node::Line : Node::Move) : pick(9) == 0 ? 0 : 1 + pick(3)),
                Point(pick(4) * 50 + (pick(10) == 0 ? 0.5 : 0), pick(4) * 50));
      if (i > 2 && pick(5) == 0) node.point = c.nodes[0].point;
      node.smooth = pick(4) == 0;
      node.extremes = static_cast<std::uint8_t>(pick(4));
      c.nodes.push_back(node);
    }
    Contour twice = c;
    twice.detectSmooth();
    twice.detectExtremes();
    ku::detectSmoothAndExtremes(c);
    ASSERT_EQ(c, twice) << "round " << round;
    for (const Node& n : c.nodes) {
      smoothSeen += n.smooth;
      extremeSeen += n.extremes != 0;
    }
  }
  EXPECT_GT(smoothSeen, 100);
  EXPECT_GT(extremeSeen, 100);
}

TEST(Contour, CloseIfEndsMeetAndTransform) {
  Contour open = makeContour({mv(0, 0), ln(10, 0), ln(0, 0)}, true);
  EXPECT_TRUE(open.closeIfEndsMeet());
  EXPECT_FALSE(open.open);
  EXPECT_EQ(open.nodes.size(), 3u);
  EXPECT_FALSE(open.closeIfEndsMeet());
  Contour gap = makeContour({mv(0, 0), ln(10, 0)}, true);
  EXPECT_FALSE(gap.closeIfEndsMeet());

  Contour moved = square.transformed(ku::Matrix(1, 0, 0, 1, 5, 0));
  EXPECT_EQ(moved.nodes[1].point, Point(105, 0));
  EXPECT_EQ(square.nodes[1].point, Point(100, 0));
  EXPECT_FALSE(square.hasCubic());
  EXPECT_TRUE(makeContour({mv(0, 0), cu(1, 1), cu(2, 2), ln(3, 0)}).hasCubic());
}

TEST(ContourBlend, SeparateWeightsInModeZero) {
  const Contour big = makeContour({mv(0, 0), ln(200, 0), ln(200, 200), ln(0, 200)});
  const Contour blended(square, big, 0, 0.5, 0.0);
  EXPECT_FALSE(blended.open);
  EXPECT_EQ(points(blended), (std::vector<Point>{{0, 0}, {150, 0}, {150, 100}, {0, 100}}));
  EXPECT_EQ(kinds(blended), "mlll");

  const Contour five = makeContour({mv(0, 0), ln(1, 0), ln(1, 1), ln(0, 1), ln(0, 0.5)});
  const Contour mismatch(square, five, 0, 0.5, 0.5);
  EXPECT_TRUE(mismatch.nodes.empty());
  EXPECT_FALSE(mismatch.open);
}

TEST(ContourBlend, IdentityInBothModes) {
  const Contour shape = makeContour({mv(0, 0), ln(100, 0), cu(150, 50), cu(150, 100), ln(100, 150),
                                     of(50, 200), ln(0, 150), ln(0, 0)});
  for (int mode : {0, 1})
    for (double t : {0.0, 0.3, 1.0}) {
      SCOPED_TRACE(mode * 10 + t);
      const Contour same(shape, shape, mode, t, t);
      ASSERT_EQ(same.nodes.size(), shape.nodes.size());
      for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        EXPECT_NEAR(same.nodes[i].point.x, shape.nodes[i].point.x, 1e-9);
        EXPECT_NEAR(same.nodes[i].point.y, shape.nodes[i].point.y, 1e-9);
      }
    }
}

TEST(ContourBlend, AngleKeepingModeIntersectsBlendedDirections) {
  // Nearly equal directions get the linear blend.
  using ku::Vector;
  const Point linear = ku::blendNodePoint(Vector({0, 0}, {10, 0}), Vector({10, 0}, {20, 0.1}),
                                          Vector({0, 10}, {10, 10}), Vector({10, 10}, {20, 10.1}), 1, 0.5, 0.5);
  EXPECT_NEAR(linear.x, 10, 1e-9);
  EXPECT_NEAR(linear.y, 5, 1e-9);
  // A right-angle corner blended with a moved copy keeps its corner.
  const Point corner = ku::blendNodePoint(Vector({0, 0}, {10, 0}), Vector({10, 0}, {10, 10}),
                                          Vector({0, 2}, {20, 2}), Vector({20, 2}, {20, 12}), 1, 0.5, 0.5);
  EXPECT_NEAR(corner.x, 15, 1e-9);
  EXPECT_NEAR(corner.y, 1, 1e-9);
  // Reversing directions make the blended lines parallel: linear fallback.
  const Point back = ku::blendNodePoint(Vector({0, 0}, {10, 0}), Vector({10, 0}, {0, 0}),
                                        Vector({0, 0}, {10, 0}), Vector({10, 0}, {0, 0}), 1, 0.5, 0.5);
  EXPECT_EQ(back, Point(10, 0));
}

}}  // namespace KESTREL_UNITY_ID
