#include "postscript/psoutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/drawnnodes.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/hint.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/numbers.h"
#include "model/shape.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Node;

ku::Contour contour(std::initializer_list<Node> nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes = nodes;
  return c;
}

ku::Shape shapeOf(std::initializer_list<ku::Contour> contours) {
  ku::Shape s;
  s.contours = contours;
  return s;
}

struct Step {
  bool isMove, isCurve;
  std::vector<double> d;
};

void expectItems(const ps::PsOutline& outline, const std::vector<Step>& steps) {
  ASSERT_EQ(outline.items.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const ps::Item& item = outline.items[i];
    EXPECT_EQ(item.isMove, steps[i].isMove);
    EXPECT_EQ(item.isCurve, steps[i].isCurve);
    std::vector<double> d = {item.dx1, item.dy1};
    if (item.isCurve)
      d.insert(d.end(), {item.dx2, item.dy2, item.dx3, item.dy3});
    EXPECT_EQ(d, steps[i].d);
  }
}

ps::Item curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  ps::Item item;
  item.isCurve = true;
  item.dx1 = dx1, item.dy1 = dy1, item.dx2 = dx2, item.dy2 = dy2, item.dx3 = dx3, item.dy3 = dy3;
  return item;
}

}  // namespace

TEST(Item, ClassifyAndOperands) {
  struct Case {
    ps::Item item;
    int kind;
    std::vector<double> operands;
  };
  ps::Item move, line;
  move.isMove = true;
  std::vector<Case> cases;
  move.dx1 = 0, move.dy1 = 0;
  cases.push_back({move, 0, {0}});
  move.dx1 = 5, move.dy1 = 0;
  cases.push_back({move, 1, {5}});
  move.dy1 = 6;
  cases.push_back({move, 2, {5, 6}});
  line.dx1 = 0, line.dy1 = 0;
  cases.push_back({line, 4, {0}});
  line.dx1 = 7;
  cases.push_back({line, 3, {7}});
  line.dy1 = 8;
  cases.push_back({line, 5, {7, 8}});
  cases.push_back({curve(1, 0, 2, 3, 4, 0), 6, {1, 2, 3, 4}});
  cases.push_back({curve(0, 1, 2, 3, 0, 4), 7, {1, 2, 3, 4}});
  cases.push_back({curve(1, 0, 2, 3, 0, 4), 8, {1, 2, 3, 4}});
  cases.push_back({curve(0, 1, 2, 3, 4, 0), 9, {1, 2, 3, 4}});
  cases.push_back({curve(1, 0, 2, 3, 4, 5), 10, {1, 2, 3, 5, 4}});
  cases.push_back({curve(0, 1, 2, 3, 4, 5), 11, {1, 2, 3, 4, 5}});
  cases.push_back({curve(1, 2, 3, 4, 0, 5), 12, {1, 2, 3, 4, 5}});
  cases.push_back({curve(1, 2, 3, 4, 5, 0), 13, {2, 1, 3, 4, 5}});
  cases.push_back({curve(1, 2, 3, 4, 5, 6), 14, {1, 2, 3, 4, 5, 6}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.item.classify(), c.kind);
    EXPECT_EQ(c.item.kind, c.kind);
    ps::Operator op;
    op.id = 99;
    op.putItem(c.item);
    EXPECT_EQ(op.operands, c.operands);
  }
  // rrcurveto always takes all six displacements.
  ps::Item h = curve(1, 0, 2, 3, 4, 0);
  h.classify();
  ps::Operator rr;
  rr.id = 8;
  rr.putItem(h);
  EXPECT_EQ(rr.operands, (std::vector<double>{1, 0, 2, 3, 4, 0}));
}

// The outline's rounding against the one it stands for, bit for bit (the
// sign of a zero too), at halves, at the last fractions below them, and
// where doubles stop holding fractions or are not numbers.
TEST(PsOutline, FastRoundingIsRoundHalfAway) {
  const double below = std::nextafter(0.5, 0.0);
  const double values[] = {0.0, -0.0, 0.5, -0.5, below, -below, 1.5, -1.5, 2.5, -2.5, 0.25, -0.25, 0.75, -0.75,
                           -0.9999999, 1e-300, -1e-300, 1131.49999, -1131.5, 4503599627370495.5,
                           -4503599627370495.5, 0x1p52, -0x1p52, 0x1p52 + 1, -0x1p52 - 1, 0x1p53 + 2, -0x1p53 - 2,
                           1e300, -1e300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()};
  for (const double v : values) {
    const double expected = ku::roundHalfAway(v);
    const double got = ps::roundHalfAwayFast(v);
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << v;
  }
  EXPECT_TRUE(std::isnan(ps::roundHalfAwayFast(std::numeric_limits<double>::quiet_NaN())));
  // A point's two coordinates rounded at once: every pair of the values
  // above, of values where the sum leaves 32 bits, and of a value not a
  // number (which leaves the other one rounded alone).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> pairs(std::begin(values), std::end(values));
  for (const double edge : {0x1p31 - 0.5, 0x1p31 - 1.0, 2147483647.4, 2147483647.6, 0x1p31, 0x1p31 + 0.5})
    for (const double w : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 0x1p40)}) {
      pairs.push_back(w);
      pairs.push_back(-w);
    }
  pairs.push_back(nan);
  auto bitsOf = [](double v) { return std::isnan(v) ? std::uint64_t{1} : std::bit_cast<uint64_t>(v); };
  auto expectPair = [&](double x, double y) {
    const ku::Point got = ps::roundPointHalfAway(ku::Point(x, y));
    ASSERT_EQ(bitsOf(got.x), bitsOf(ku::roundHalfAway(x))) << x << ", " << y;
    ASSERT_EQ(bitsOf(got.y), bitsOf(ku::roundHalfAway(y))) << x << ", " << y;
  };
  for (const double x : pairs)
    for (const double y : pairs) expectPair(x, y);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> wide(-40000.0, 40000.0);
  for (int i = 0; i < 20000; ++i) {
    // Random values and the halves, with the doubles next to them.
    const double v = i % 2 ? wide(rng) : std::floor(wide(rng)) + 0.5;
    for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, v * 2)}) {
      ASSERT_EQ(std::bit_cast<uint64_t>(ps::roundHalfAwayFast(w)), std::bit_cast<uint64_t>(ku::roundHalfAway(w))) << w;
      expectPair(w, -w);
      expectPair(v, w);
    }
  }
}

TEST(PsOutline, CollectsCubicAndLineNodes) {
  ps::PsOutline outline;
  outline.collectShape(shapeOf({contour({Node(Node::Move, 10, 20), Node(Node::Line, 110, 20),
                                         Node(Node::Cubic, 120, 40), Node(Node::Cubic, 120, 60),
                                         Node(Node::Line, 100, 80)}),
                                contour({Node(Node::Line, 0, 0), Node(Node::Line, 5, 5)}, true),
                                contour({Node(Node::Line, 0, 0), Node(Node::Line, 50, 0)})}),
                       ku::Matrix());
  expectItems(outline, {{true, false, {10, 20}},
                        {false, false, {100, 0}},
                        {false, true, {10, 20, 0, 20, -20, 20}},
                        // the open contour gives nothing; the next contour
                        // starts with a move whatever its first node's kind
                        {true, false, {-100, -80}},
                        {false, false, {50, 0}}});
  EXPECT_EQ(outline.nodeItems, (std::vector<int32_t>{0, 1, 2, 2, 2, 3, 4}));
  EXPECT_EQ(outline.current, ku::Point(50, 0));
}

TEST(PsOutline, PrecisionDecidesRounding) {
  for (int precision : {0, 1}) {
    SCOPED_TRACE(precision);
    ps::PsOutline outline;
    outline.precision = precision;
    outline.collectShape(shapeOf({contour({Node(Node::Move, 10.5, -10.5), Node(Node::Line, 20.25, -10.5)})}),
                         ku::Matrix());
    if (precision == 0)
      expectItems(outline, {{true, false, {11, -11}}, {false, false, {9, 0}}});
    else
      expectItems(outline, {{true, false, {10.5, -10.5}}, {false, false, {9.75, 0}}});
  }
}

TEST(PsOutline, LoneCubicControlIsDropped) {
  ps::PsOutline outline;
  outline.collectShape(shapeOf({contour({Node(Node::Move, 0, 0), Node(Node::Cubic, 50, 50), Node(Node::Line, 100, 0)})}),
                       ku::Matrix());
  expectItems(outline, {{true, false, {0, 0}}, {false, false, {100, 0}}});
}

TEST(PsOutline, ClosingCurveOfCubicContourIsKept) {
  // The last two nodes are the controls of the curve back to the start.
  ps::PsOutline outline;
  outline.collectShape(shapeOf({contour({Node(Node::Move, 0, 0), Node(Node::Line, 100, 0),
                                         Node(Node::Cubic, 100, 50), Node(Node::Cubic, 0, 50)})}),
                       ku::Matrix());
  expectItems(outline,
              {{true, false, {0, 0}}, {false, false, {100, 0}}, {false, true, {0, 50, -100, 0, 0, -50}}});
}

TEST(PsOutline, SegmentsAfterCurveStartAtItsEnd) {
  // A line back to a point the contour visited before the curve is still a
  // line, and a quadratic run after a cubic starts at the cubic's end.
  ps::PsOutline outline;
  outline.collectShape(shapeOf({contour({Node(Node::Move, 0, 0), Node(Node::Line, 100, 0),
                                         Node(Node::Cubic, 150, 0), Node(Node::Cubic, 150, 100),
                                         Node(Node::Line, 100, 100), Node(Node::Line, 100, 0),
                                         Node(Node::Cubic, 90, -10), Node(Node::Cubic, 60, -10),
                                         Node(Node::Line, 60, 0), Node(Node::Off, 30, 30),
                                         Node(Node::Line, 0, 0)})}),
                       ku::Matrix());
  ASSERT_EQ(outline.items.size(), 6u);
  EXPECT_FALSE(outline.items[3].isCurve);
  EXPECT_EQ(outline.items[3].dy1, -100);
  // Quadratic (60,0) (30,30) (0,0) as a cubic: controls at (40,20) and (20,20).
  const ps::Item& q = outline.items[5];
  EXPECT_TRUE(q.isCurve);
  EXPECT_EQ(q.dx1, -20);
  EXPECT_EQ(q.dy1, 20);
  EXPECT_EQ(outline.current, ku::Point(0, 0));
}

TEST(PsOutline, FixDirectionReversesNegativeShapes) {
  // Clockwise square in y-up coordinates: negative area.
  ku::Shape square = shapeOf({contour({Node(Node::Move, 0, 0), Node(Node::Line, 0, 100), Node(Node::Line, 100, 100),
                                       Node(Node::Line, 100, 0)})});
  ASSERT_LT(square.area(), 0);
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix);
    ps::PsOutline outline;
    outline.fixDirection = fix;
    outline.collectShape(square, ku::Matrix());
    ASSERT_EQ(outline.items.size(), 4u);
    EXPECT_TRUE(outline.items[0].isMove);
    // Reversed, the square runs (100,0) (100,100) (0,100) (0,0).
    EXPECT_EQ(outline.items[0].dx1, fix ? 100 : 0);
    EXPECT_EQ(outline.items[2].dx1, fix ? -100 : 100);
  }
}

// Reversed contours are read backwards in place: items and node items are
// those of the contours Contour::reverse makes, collected as they stand, in
// every case it tells apart (closing line or not, an off-curve node after
// the start, the closing line back on the start, two nodes), plain and
// under a matrix.
TEST(PsOutline, ReversedInPlaceAsContourReverseGives) {
  const std::vector<std::vector<Node>> cases = {
      {Node(Node::Move, 0, 0), Node(Node::Off, 100, 0), Node(Node::Line, 100, 100), Node(Node::Off, 0, 100),
       Node(Node::Line, 0, 0)},
      {Node(Node::Move, 0, 0), Node(Node::Off, 100, 0), Node(Node::Line, 100, 100), Node(Node::Off, 0, 100),
       Node(Node::Line, 10, 10)},
      {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Off, 100, 100), Node(Node::Line, 0, 100)},
      {Node(Node::Move, 0, 0), Node(Node::Off, 100, 0), Node(Node::Off, 100, 100), Node(Node::Off, 0, 100)},
      {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Off, 100, 100), Node(Node::Off, 0, 100)},
      {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Cubic, 100, 50), Node(Node::Cubic, 0, 50)},
      {Node(Node::Move, 0, 0), Node(Node::Cubic, 50, -10), Node(Node::Cubic, 90, 40), Node(Node::Line, 100, 100),
       Node(Node::Line, 0, 0)},
      {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0)},
      {Node(Node::Move, 0, 0), Node(Node::Off, 100, 0)},
      {Node(Node::Move, 5, 5)},
  };
  ku::Matrix scaled;
  scaled.a = 0.5;
  scaled.d = -0.75;
  scaled.e = 3.25;
  for (const ku::Matrix& m : {ku::Matrix(), scaled}) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "case " << k << (m.isIdentity() ? "" : ", scaled"));
      ku::Contour stored(false);
      stored.nodes = cases[k];
      ku::Contour turned = stored;
      turned.reverse();
      ku::Shape storedShape, turnedShape;
      storedShape.contours = {stored, stored};
      turnedShape.contours = {turned, turned};
      ps::PsOutline inPlace, fromCopy;
      inPlace.fixDirection = true;
      inPlace.reverseGlyph = 1;
      inPlace.precision = 1;
      fromCopy.precision = 1;
      inPlace.collectShape(storedShape, m);
      fromCopy.collectShape(turnedShape, m);
      EXPECT_EQ(inPlace.nodeItems, fromCopy.nodeItems);
      ASSERT_EQ(inPlace.items.size(), fromCopy.items.size());
      for (std::size_t i = 0; i < inPlace.items.size(); ++i) {
        const ps::Item& a = inPlace.items[i];
        const ps::Item& b = fromCopy.items[i];
        EXPECT_EQ(std::vector<double>({a.dx1, a.dy1, a.dx2, a.dy2, a.dx3, a.dy3, double(a.isMove), double(a.isCurve)}),
                  std::vector<double>({b.dx1, b.dy1, b.dx2, b.dy2, b.dx3, b.dy3, double(b.isMove), double(b.isCurve)}))
            << "item " << i;
      }
    }
  }
}

TEST(PsOutline, DirectionIsDecidedForTheWholeGlyph) {
  // A clockwise square (area -10000) and a smaller counter-clockwise one
  // overlapping it (area +3600): under the non-zero rule the overlap is
  // empty. Turning shape by shape would fill it; the glyph's total is
  // negative, so both are reversed and stay opposite. A mirroring
  // component turns the sign of its shapes before they count.
  auto square = [](double x, double y, double side, bool clockwise) {
    if (clockwise)
      return shapeOf({contour({Node(Node::Move, x, y), Node(Node::Line, x, y + side),
                               Node(Node::Line, x + side, y + side), Node(Node::Line, x + side, y)})});
    return shapeOf({contour({Node(Node::Move, x, y), Node(Node::Line, x + side, y),
                             Node(Node::Line, x + side, y + side), Node(Node::Line, x, y + side)})});
  };
  // The steps of a contour's first two lines after its move.
  auto steps = [](const ps::PsOutline& outline, std::size_t move) {
    const ps::Item& a = outline.items[move + 1];
    const ps::Item& b = outline.items[move + 2];
    return std::vector<double>{a.dx1, a.dy1, b.dx1, b.dy1};
  };
  ku::Glyph glyph;
  glyph.name = "g";
  glyph.kumoData()->bodyLayer().shapes = {square(0, 0, 100, true), square(50, 50, 60, false)};
  EXPECT_LT(ps::PsOutline::glyphArea(&glyph, nullptr, ku::Matrix()), 0);
  ps::PsOutline outline;
  outline.fixDirection = true;
  outline.collectGlyph(&glyph, nullptr, ku::Matrix(), true, false);
  ASSERT_EQ(outline.items.size(), 8u);
  // Both reversed (run from their last node back): the big square goes up
  // its right side, then left; the small one along its top, then down:
  // still opposite ways round.
  EXPECT_EQ(steps(outline, 0), (std::vector<double>{0, 100, -100, 0}));
  EXPECT_EQ(steps(outline, 4), (std::vector<double>{60, 0, 0, -60}));

  // The same squares as components, the second mirrored: now both are
  // clockwise when drawn and the glyph's area is all negative.
  std::vector<ku::Glyph*> glyphs;
  for (const char* name : {"big", "small"}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->kumoData()->bodyLayer().shapes = {name[0] == 'b' ? square(0, 0, 100, true) : square(50, 50, 60, false)};
    glyphs.push_back(g);
  }
  const ku::GlyphSet set(&glyphs);
  ku::Glyph composite;
  composite.components.emplace_back("big", ku::Matrix());
  composite.components.emplace_back("small", ku::Matrix(-1, 0, 0, 1, 200, 0));
  // (Areas are counted twice over, as Contour::area gives them.)
  EXPECT_DOUBLE_EQ(ps::PsOutline::glyphArea(&composite, &set, ku::Matrix()), 2 * -13600.0);
  for (ku::Glyph* g : glyphs)
    g->remove();
}

TEST(PsOutline, EqualStemsAreMerged) {
  ps::PsOutline outline;
  ku::Hint a(100, 20, true), b(100, 20, true), c(100, 20, true), v(30, 40, false);
  c.name = "other";
  for (const ku::Hint* h : {&a, &b, &c, &v})
    outline.addHint(*h, ku::Matrix::scaling(2, 3));
  ASSERT_EQ(outline.hstems.size(), 2u);
  EXPECT_EQ(outline.hstems[0].position, 300);
  EXPECT_EQ(outline.hstems[0].width, 60);
  ASSERT_EQ(outline.vstems.size(), 1u);
  EXPECT_EQ(outline.vstems[0].position, 60);
}

TEST(PsOutline, PackedOperatorsRoundTrip) {
  ps::PsOutline outline;
  outline.operators.resize(3);
  outline.operators[0].id = 0;
  outline.operators[0].operands = {-80};
  outline.operators[1].id = 1002;
  outline.operators[1].operands = {1.5, -2.25, 3, 4, 5, 6};
  outline.operators[2].id = 14;
  std::vector<uint8_t> packed;
  outline.getOperators(packed);
  EXPECT_EQ(packed.size(), 3 * 4 + 7 * sizeof(double));
  ps::PsOutline other;
  other.setOperators(packed);
  ASSERT_EQ(other.operators.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(other.operators[i].id, outline.operators[i].id);
    EXPECT_EQ(other.operators[i].operands, outline.operators[i].operands);
  }
  // A cut-off buffer keeps the whole operators only.
  packed.resize(packed.size() - 2);
  other.setOperators(packed);
  EXPECT_EQ(other.operators.size(), 2u);
}

TEST(PsOutline, HintSubroutineProgram) {
  ku::Layer layer("Body");
  layer.hints = {ku::Hint(500, 20, true), ku::Hint(100, 20, true), ku::Hint(300, 20, true),
                 ku::Hint(50, 80, false), ku::Hint(400, 80, false)};
  layer.addContour(contour({Node(Node::Move, 30, 0), Node(Node::Line, 200, 0), Node(Node::Line, 200, 100)}));
  ps::PsOutline outline;
  outline.generateHints(&layer, {0, 1, 2, 7}, {3}, true);
  // Three evenly spaced equal stems make an hstem3 in ascending order; the
  // vstem is relative to the side bearing 30; index 7 names no hint.
  ASSERT_EQ(outline.operators.size(), 3u);
  EXPECT_EQ(outline.operators[0].id, 1002);
  EXPECT_EQ(outline.operators[0].operands, (std::vector<double>{100, 20, 300, 20, 500, 20}));
  EXPECT_EQ(outline.operators[1].id, 3);
  EXPECT_EQ(outline.operators[1].operands, (std::vector<double>{20, 80}));
  EXPECT_EQ(outline.operators[2].id, 11);

  layer.hints[0].width = 21;
  outline.generateHints(&layer, {0, 1, 2}, {3, 4}, false);
  ASSERT_EQ(outline.operators.size(), 6u);
  EXPECT_EQ(outline.operators[0].id, 1);
  EXPECT_EQ(outline.operators[3].operands, (std::vector<double>{50, 80}));
  EXPECT_EQ(outline.operators[5].id, 11);
}

TEST(PsOutline, Type2StemsSplitOverOperatorsStartAgainFromZero) {
  struct Case {
    const char* what;
    int stems;
    int widthFlag;
    std::vector<std::size_t> operandCounts;
  };
  const Case cases[] = {
      {"one operator", 24, 0, {48}},
      {"a second operator after 24 pairs", 25, 0, {48, 2}},
      {"the width's operand counts in the first", 24, 1, {46, 2}},
      {"three operators", 50, 0, {48, 48, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps::PsOutline outline;
    for (int k = 0; k < c.stems; ++k)
      outline.hstems.push_back({10.0 * k, 5, {}});
    outline.writeType2Stems(c.widthFlag);
    ASSERT_EQ(outline.operators.size(), c.operandCounts.size());
    // Read back the way rasterizers do: each operator's first pair is
    // relative to 0.
    std::vector<double> positions;
    for (std::size_t k = 0; k < outline.operators.size(); ++k) {
      const ps::Operator& op = outline.operators[k];
      EXPECT_EQ(op.id, 1);
      EXPECT_EQ(op.operands.size(), c.operandCounts[k]);
      double edge = 0;
      for (std::size_t i = 0; i + 1 < op.operands.size(); i += 2) {
        positions.push_back(edge + op.operands[i]);
        edge += op.operands[i] + op.operands[i + 1];
      }
    }
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(c.stems));
    for (int k = 0; k < c.stems; ++k)
      EXPECT_EQ(positions[static_cast<std::size_t>(k)], 10.0 * k);
  }
}

TEST(PsOutline, Type2PathBytesAreThoseOfItsOperators) {
  auto line = [](double dx, double dy) {
    ps::Item item;
    item.dx1 = dx, item.dy1 = dy;
    return item;
  };
  auto move = [&](double dx, double dy) {
    ps::Item item = line(dx, dy);
    item.isMove = true;
    return item;
  };
  // Every kind of item, operands of one, two, three and five bytes.
  const std::vector<ps::Item> kinds = {
      move(0, 5),           move(7, 0),           move(3, 4),           line(10, 0),
      line(0, 10),          line(300, -2000),     curve(5, 0, 1, 2, 3, 0),
      curve(0, 5, 1, 2, 0, 3), curve(5, 0, 1, 2, 0, 3), curve(0, 5, 1, 2, 3, 0),
      curve(5, 0, 1, 2, 3, 4), curve(0, 5, 1, 2, 3, 4), curve(5, 6, 1, 2, 0, 3),
      curve(5, 6, 1, 2, 3, 0), curve(5, 6, 1.5, 2, 3, 4000)};
  struct Case {
    const char* what;
    std::vector<ps::Item> items;
    std::vector<std::pair<int32_t, ps::Operands>> masks;
    std::vector<uint8_t> expected;  // empty: compared with the operators only
  };
  std::vector<Case> cases = {
      {"a curve then a line: rcurveline", {move(1, 1), curve(5, 6, 1, 2, 3, 4), line(5, 6)}, {},
       {140, 140, 21, 144, 145, 140, 141, 142, 143, 144, 145, 24}},
      {"a line then a curve: rlinecurve", {move(1, 1), line(5, 6), curve(5, 6, 1, 2, 3, 4)}, {},
       {140, 140, 21, 144, 145, 144, 145, 140, 141, 142, 143, 25}},
      {"alternating lines", {move(0, 1), line(2, 0), line(0, 3), line(4, 0)}, {},
       {140, 4, 141, 142, 143, 6}},
      {"a mask stops a merge", {move(0, 1), line(2, 0), line(0, 3)}, {{2, {0x80}}},
       {140, 4, 141, 6, 19, 0x80, 142, 7}},
      {"every kind", kinds, {}, {}},
      // The ends of the one-, two- and three-byte forms, and a zero below
      // zero.
      {"the ends of each form",
       {move(107, -107), line(108, -108), line(1131, -1131), line(1132, -1132), line(32767, -32767),
        curve(-0.0, 5, 1, 2, 3, -0.0), line(-0.0, 9)},
       {},
       {}},
      {"moves in a row, and apart by a mask", {move(1, 2), move(3, 4), line(5, 0), move(6, 7), move(8, 0)},
       {{4, {0x80}}}, {}},
  };
  // Long runs of each kind reach the operand limits; random sequences mix
  // them with masks.
  for (const ps::Item& item : kinds) cases.push_back({"a run of one kind", std::vector<ps::Item>(40, item), {}, {}});
  std::mt19937 random(7);
  for (int k = 0; k < 20; ++k) {
    Case c{"random items", {move(1, 2)}, {}, {}};
    for (int i = 0; i < 200; ++i) c.items.push_back(kinds[3 + random() % (kinds.size() - 3)]);
    if (k % 2)
      for (int32_t at = 5; at < 200; at += 37) c.masks.emplace_back(at, ps::Operands{double(at % 256), 3});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps::PsOutline listed, straight;
    listed.items = straight.items = c.items;
    listed.hintMasks = straight.hintMasks = c.masks;
    listed.writeType2Path();
    ps::Charstring expected, written;
    expected.type2 = written.type2 = true;
    expected.precision = written.precision = 1;
    written.bytes = expected.bytes = {42};
    expected.putOperators(listed.operators.data(), listed.operators.size(), true);
    straight.writeType2Path(written);
    EXPECT_EQ(written.bytes, expected.bytes);
    EXPECT_TRUE(straight.operators.empty());
    if (!c.expected.empty()) {
      std::vector<uint8_t> bytes = {42};
      bytes.insert(bytes.end(), c.expected.begin(), c.expected.end());
      EXPECT_EQ(written.bytes, bytes);
    }
    // Items of whole numbers within 16 bits give the same bytes by the
    // road that encodes them as such.
    const bool whole = std::all_of(c.items.begin(), c.items.end(), [](const ps::Item& item) {
      for (double v : {item.dx1, item.dy1, item.dx2, item.dy2, item.dx3, item.dy3})
        if (std::fabs(v) > 32767 || v != std::trunc(v)) return false;
      return true;
    });
    if (whole) {
      ps::PsOutline wholeItems;
      wholeItems.items = c.items;
      wholeItems.hintMasks = c.masks;
      ps::Charstring wholeBytes;
      wholeBytes.type2 = true;
      wholeBytes.precision = 1;
      wholeBytes.bytes = {42};
      bool movesInRow = false;
      for (std::size_t i = 1; i < c.items.size(); ++i)
        movesInRow = movesInRow || (c.items[i].isMove && c.items[i - 1].isMove &&
                                    std::none_of(c.masks.begin(), c.masks.end(),
                                                 [&](const auto& mask) { return mask.first == int32_t(i); }));
      EXPECT_EQ(wholeItems.writeWholeType2Path(wholeBytes, wholeItems.items.data(), wholeItems.items.size()),
                !movesInRow);
      EXPECT_EQ(wholeBytes.bytes, written.bytes);
    }
  }
}

TEST(PsOutline, GhostVstemsStillMakeStem3) {
  ku::Layer layer("Body");
  layer.hints = {ku::Hint(100, -21, false), ku::Hint(200, -21, false), ku::Hint(300, -21, false)};
  ps::PsOutline outline;
  outline.generateHints(&layer, {}, {0, 1, 2}, false);
  ASSERT_EQ(outline.operators.size(), 2u);
  EXPECT_EQ(outline.operators[0].id, 1001);
}

TEST(PsOutline, ComponentTreesStopAtTheirDepthAndPastTheBudgetAreLeftOut) {
  // Glyph Gi holds four components naming G(i+1): followed without a budget,
  // 20 levels would be 4^20 visits.
  std::vector<ku::Glyph*> glyphs;
  for (int i = 0; i <= 20; ++i) {
    auto* g = new ku::Glyph;
    g->name = "G" + std::to_string(i);
    g->kumoData()->bodyLayer().shapes.push_back(
        shapeOf({contour({Node(Node::Move, 0, 0), Node(Node::Line, 10, 0), Node(Node::Line, 10, 10)})}));
    if (i < 20)
      for (int k = 0; k < 4; ++k)
        g->components.emplace_back("G" + std::to_string(i + 1), ku::Matrix());
    glyphs.push_back(g);
  }
  const ku::GlyphSet set(&glyphs);
  ps::PsOutline leaf;
  leaf.collectGlyph(glyphs.back(), &set, ku::Matrix(), true, false);
  const size_t perGlyph = leaf.items.size();
  ASSERT_GT(perGlyph, 0u);
  // Past the visit budget nothing of the tree is drawn (a part of it would
  // be another glyph), and the glyph is named.
  {
    testsupport::LogCapture log;
    ps::PsOutline outline;
    outline.collectGlyph(glyphs.front(), &set, ku::Matrix(), true, false);
    EXPECT_TRUE(outline.items.empty());
    EXPECT_EQ(log.text(), "Glyph \"G0\": its components draw more than 4096 glyphs; its outline is left out\n");
  }

  // A chain only deep: 17 glyphs (the root and 16 levels) are collected.
  for (ku::Glyph* g : glyphs)
    g->components.resize(g->components.empty() ? 0 : 1);
  ps::PsOutline chain;
  chain.collectGlyph(glyphs.front(), &set, ku::Matrix(), true, false);
  EXPECT_EQ(chain.items.size(), perGlyph * 17);
  for (ku::Glyph* g : glyphs)
    g->remove();
}


// The items of quadratic contours as a converter gives them with every point
// pushed and every segment handed out through yield: the reference for the
// outline, which takes lines and single quadratics by a shorter way.
struct PushedItems : ku::ToCurve {
  std::vector<ps::Item> items;
  std::vector<int32_t> nodeItems;
  ku::Point current;
  int precision = 0;
  ku::Point rounded(const ku::Point& p) const {
    return precision != 0 ? p : ku::Point(ps::roundHalfAwayFast(p.x), ps::roundHalfAwayFast(p.y));
  }
  void add(const ps::Item& item) {
    items.push_back(item);
    current.x += item.dx1 + item.dx2 + item.dx3;
    current.y += item.dy1 + item.dy2 + item.dy3;
  }
  void yield(const ku::Curve& c) override {
    const ku::Point c1 = rounded(c.p1), c2 = rounded(c.p2), end = rounded(c.p3);
    add(curve(c1.x - current.x, c1.y - current.y, c2.x - c1.x, c2.y - c1.y, end.x - c2.x, end.y - c2.y));
  }
  void yield(const ku::Point& p) override {
    const ku::Point q = rounded(p);
    ps::Item item;
    item.dx1 = q.x - current.x;
    item.dy1 = q.y - current.y;
    add(item);
  }
  // Every point the outline draws is pushed; the nodes of segments that go
  // nowhere are left out as the outline leaves them out.
  void collect(const ku::Shape& shape, const ku::Matrix& m) {
    reset();
    struct Sink {
      PushedItems& to;
      bool drew = false;
      void kept(const ku::Point& p, Node::Kind kind, bool first) {
        drew = true;
        to.nodeItems.push_back(static_cast<int32_t>(to.items.size()));
        if (first) {
          to.start(p);
          ps::Item move;
          move.isMove = true;
          const ku::Point q = to.rounded(p);
          move.dx1 = q.x - to.current.x;
          move.dy1 = q.y - to.current.y;
          to.add(move);
        } else {
          to.push(p, kind != Node::Off);
        }
      }
      void dropped() { to.nodeItems.push_back(static_cast<int32_t>(to.items.size())); }
    };
    for (const ku::Contour& contour : shape.contours) {
      Sink sink{*this};
      ku::DrawnNodes drawn(true);
      for (std::size_t i = 0; i < contour.nodes.size(); ++i)
        drawn.node(m.isIdentity() ? contour.nodes[i].point : m.map(contour.nodes[i].point), contour.nodes[i].kind,
                   i == 0, sink);
      drawn.end(sink);
      if (sink.drew) finish();
    }
  }
};

std::vector<std::uint64_t> itemBits(const std::vector<ps::Item>& items) {
  std::vector<std::uint64_t> bits;
  for (const ps::Item& i : items)
    for (const double v : {i.dx1, i.dy1, i.dx2, i.dy2, i.dx3, i.dy3, double(i.isMove), double(i.isCurve)})
      bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// A composite of glyphs without components is drawn part by part, without
// a walk of its tree: the items, node items, stems and direction are those
// the walk gives when it draws the same composite one level further down
// (as the part of another). Among the parts one scaled and mirrored, one
// with stems, one without outline data and one missing.
TEST(PsOutline, PartsOfACompositeAreDrawnAsTheWalkDrawsThem) {
  std::vector<ku::Glyph*> glyphs;
  auto add = [&](const char* name) {
    auto* g = new ku::Glyph;
    g->name = name;
    glyphs.push_back(g);
    return g;
  };
  ku::Glyph* square = add("square");
  square->kumoData()->bodyLayer().shapes = {shapeOf({contour(
      {Node(Node::Move, 0, 0), Node(Node::Line, 0, 100), Node(Node::Line, 100, 100), Node(Node::Line, 100, 0)})})};
  square->kumoData()->bodyLayer().hints = {ku::Hint(0, 20, true), ku::Hint(10, 30, false)};
  ku::Glyph* round = add("round");
  round->kumoData()->bodyLayer().shapes = {shapeOf({contour(
      {Node(Node::Move, 0, 0), Node(Node::Off, 100, -40), Node(Node::Off, 210, 30), Node(Node::Off, 230, 170),
       Node(Node::Line, 120, 260), Node(Node::Off, 10, 250), Node(Node::Off, -30, 120)})})};
  add("blank");
  ku::Glyph* composite = add("composite");
  composite->kumoData()->bodyLayer().shapes = {shapeOf({contour(
      {Node(Node::Move, 0, 500), Node(Node::Line, 50, 500), Node(Node::Line, 50, 550)})})};
  composite->components = {ku::Component("square", ku::Matrix::translation(300, 0)),
                           ku::Component("round", ku::Matrix(-1.5, 0, 0, 0.5, 10.25, 3)),
                           ku::Component("blank", ku::Matrix()), ku::Component("missing", ku::Matrix()),
                           ku::Component("square", ku::Matrix())};
  add("outer")->components = {ku::Component("composite", ku::Matrix())};
  const ku::GlyphSet set(&glyphs);
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix);
    ps::PsOutline parts, walked;
    parts.fixDirection = walked.fixDirection = fix;
    parts.collectGlyph(composite, &set, ku::Matrix(), true, true);
    walked.collectGlyph(set.find("outer"), &set, ku::Matrix(), true, true);
    ASSERT_FALSE(parts.items.empty());
    EXPECT_EQ(itemBits(parts.items), itemBits(walked.items));
    EXPECT_EQ(parts.nodeItems, walked.nodeItems);
    EXPECT_EQ(parts.hstems, walked.hstems);
    EXPECT_EQ(parts.vstems, walked.vstems);
    EXPECT_EQ(parts.hstems.size(), 1u);
  }
  for (ku::Glyph* g : glyphs)
    g->remove();
}

// Parts met again under the same matrix are taken from what drawing them
// gave before (rememberParts): each composite's items, node items and
// current point are, bit for bit, those of drawing it afresh. The parts are
// placed again, moved, mirrored and scaled, with the direction fixed or
// not; one has a point too far out for exact sums after it, one a -0 among
// its items, one more items than are remembered together; a composite's
// own outline puts the current point elsewhere before its parts.
TEST(PsOutline, RememberedPartsGiveTheItemsOfDrawnOnes) {
  std::vector<ku::Glyph*> glyphs;
  auto add = [&](const std::string& name, std::vector<ku::Contour> contours) {
    auto* g = new ku::Glyph;
    g->name = name;
    if (!contours.empty())
      g->kumoData()->bodyLayer().shapes = {ku::Shape()};
    if (!contours.empty())
      g->kumoData()->bodyLayer().shapes.front().contours = std::move(contours);
    glyphs.push_back(g);
    return g;
  };
  // A run of three off-curve points (fitted) and single quadratics, whose
  // controls fall on thirds.
  add("bowl", {contour({Node(Node::Move, 0, 0), Node(Node::Off, 37, -91), Node(Node::Off, 151, -88),
                        Node(Node::Off, 203, 13), Node(Node::Line, 240, 170), Node(Node::Off, 120, 310),
                        Node(Node::Line, -20, 180)}),
               contour({Node(Node::Move, 60, 40), Node(Node::Line, 90, 40), Node(Node::Line, 90, 70)})});
  // Its controls round to +0 and then -0: a -0 difference.
  add("dip", {contour({Node(Node::Move, 0, 1), Node(Node::Off, 50, 0), Node(Node::Line, 100, -1),
                       Node(Node::Line, 100, 200), Node(Node::Line, 0, 200)})});
  // Ends too far out for the next move to reach its point exactly.
  add("far", {contour({Node(Node::Move, 0, 0), Node(Node::Line, 0, 10), Node(Node::Line, 1e300, 1e300)})});
  ku::Contour comb(false);
  comb.nodes.push_back(Node(Node::Move, 0, 0));
  for (int k = 1; k < 9000; ++k)
    comb.nodes.push_back(Node(Node::Line, k, k % 2 == 0 ? 0 : 50));
  add("comb", {comb});
  add("blank", {});
  struct Placed {
    const char* base;
    ku::Matrix m;
  };
  const ku::Matrix mirrored(-1, 0, 0, 1, 200, 0), scaled(0.37, 0, 0, -1.13, 10.25, 0.5);
  const std::vector<std::vector<Placed>> composites = {
      {{"bowl", ku::Matrix()}, {"dip", ku::Matrix()}},
      {{"dip", ku::Matrix()}, {"bowl", ku::Matrix()}, {"bowl", ku::Matrix::translation(300, -40)}},
      {{"bowl", ku::Matrix::translation(300, -40)}, {"dip", ku::Matrix::translation(0, 3)}, {"blank", ku::Matrix()}},
      {{"dip", ku::Matrix::translation(0, 3)}, {"bowl", mirrored}, {"dip", scaled}},
      {{"far", ku::Matrix()}, {"bowl", ku::Matrix()}, {"dip", scaled}},
      {{"bowl", mirrored}, {"far", ku::Matrix()}, {"dip", ku::Matrix()}},
      {{"comb", ku::Matrix()}, {"comb", ku::Matrix::translation(0, 7)}, {"bowl", ku::Matrix()}},
      {{"comb", ku::Matrix::translation(0, 7)}, {"comb", ku::Matrix()}, {"bowl", ku::Matrix::translation(1, 1)}},
      {{"bowl", ku::Matrix::translation(1, 1)}, {"dip", ku::Matrix()}},
  };
  for (std::size_t k = 0; k < composites.size(); ++k) {
    ku::Glyph* composite = add("composite" + std::to_string(k), {});
    if (k % 2 == 1)
      composite->kumoData()->bodyLayer().shapes = {shapeOf(
          {contour({Node(Node::Move, 7, 5), Node(Node::Off, 30, 81), Node(Node::Line, 60, 5)})})};
    for (const Placed& part : composites[k])
      composite->components.emplace_back(part.base, part.m);
  }
  const ku::GlyphSet set(&glyphs);
  for (bool fix : {false, true}) {
    ps::PsOutline remembering;
    remembering.rememberParts = true;
    remembering.fixDirection = fix;
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t k = 0; k < composites.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "composite " << k << ", pass " << pass << (fix ? ", fixed" : ""));
        const ku::Glyph* composite = set.find("composite" + std::to_string(k));
        ps::PsOutline drawn;
        drawn.fixDirection = fix;
        drawn.collectGlyph(composite, &set, ku::Matrix(), true, false);
        remembering.reset();
        remembering.collectGlyph(composite, &set, ku::Matrix(), true, false);
        ASSERT_FALSE(drawn.items.empty());
        ASSERT_EQ(itemBits(remembering.items), itemBits(drawn.items));
        ASSERT_EQ(remembering.nodeItems, drawn.nodeItems);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(remembering.current.x), std::bit_cast<std::uint64_t>(drawn.current.x));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(remembering.current.y), std::bit_cast<std::uint64_t>(drawn.current.y));
      }
  }
  // The -0 is there to be kept.
  ps::PsOutline dip;
  dip.collectGlyph(set.find("composite0"), &set, ku::Matrix(), true, false);
  EXPECT_TRUE(std::any_of(dip.items.begin(), dip.items.end(),
                          [](const ps::Item& i) { return i.dy2 == 0 && std::signbit(i.dy2); }));
  for (ku::Glyph* g : glyphs)
    g->remove();
}

// Quadratic contours give, bit for bit, the items, node items and current
// point of the reference: lines, repeated points, single quadratics, runs
// of two or more off-curve points (remembered and met again), a contour of
// one point repeated (nothing drawn), contours
// closing on one off-curve point or several, whole and fractional points
// (a scaling matrix, no rounding), a long run past the converter's first
// buffer.
TEST(PsOutline, QuadraticContoursGiveTheItemsOfPushedPoints) {
  ku::Contour longRun(false);
  longRun.nodes.push_back(Node(Node::Move, 0, 0));
  for (int k = 1; k <= 300; ++k)
    longRun.nodes.push_back(Node(Node::Off, 10.0 * k, 200.0 * std::sin(k / 30.0)));
  longRun.nodes.push_back(Node(Node::Line, 3010, 0));
  const std::vector<std::vector<ku::Contour>> shapes = {
      {contour({Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Line, 100, 0), Node(Node::Line, 100, 80)})},
      {contour({Node(Node::Move, 0, 0), Node(Node::Off, 50, 80), Node(Node::Line, 100, 0), Node(Node::Off, 150, -80),
                Node(Node::Off, 250, -60), Node(Node::Line, 300, 0), Node(Node::Off, 300, 100)}),
       contour({Node(Node::Move, 400, 0), Node(Node::Line, 500, 0), Node(Node::Off, 530, 40), Node(Node::Off, 490, 120),
                Node(Node::Off, 380, 60)})},
      // The same run twice, at another place: the memo's hit.
      {contour({Node(Node::Move, 0, 0), Node(Node::Off, 40, 90), Node(Node::Off, 120, 110), Node(Node::Off, 200, 60),
                Node(Node::Line, 250, 0)}),
       contour({Node(Node::Move, 700, -300), Node(Node::Off, 740, -210), Node(Node::Off, 820, -190),
                Node(Node::Off, 900, -240), Node(Node::Line, 950, -300)})},
      {contour({Node(Node::Move, 10, 10), Node(Node::Off, 10, 10), Node(Node::Line, 10, 10), Node(Node::Line, 10, 10),
                Node(Node::Off, 10, 10), Node(Node::Off, 10, 10)})},
      {longRun, longRun},
  };
  ku::Matrix scaled;
  scaled.a = 0.37;
  scaled.d = -1.13;
  scaled.f = 0.5;
  for (const int precision : {0, 1})
    for (const ku::Matrix& m : {ku::Matrix(), scaled}) {
      ps::PsOutline outline;
      outline.precision = precision;
      PushedItems expected;
      expected.precision = precision;
      expected.memo = outline.fitMemo.get();
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 0; k < shapes.size(); ++k) {
          SCOPED_TRACE(testing::Message() << "shape " << k << ", pass " << pass << ", precision " << precision
                                          << (m.isIdentity() ? "" : ", scaled"));
          ku::Shape shape;
          shape.contours = shapes[k];
          outline.collectShape(shape, m);
          expected.collect(shape, m);
          ASSERT_EQ(itemBits(outline.items), itemBits(expected.items));
          ASSERT_EQ(outline.nodeItems, expected.nodeItems);
          ASSERT_EQ(outline.current, expected.current);
        }
    }
}

// The items' box is the one Rect::add makes from their points: points that
// are not numbers start it again until one is, then change nothing; a
// curve's controls count; a box never made of numbers is the last point's.
TEST(PsOutline, ItemsBoxIsWhatAddingEachPointGives) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto step = [](bool isMove, double dx, double dy) {
    ps::Item i;
    i.isMove = isMove;
    i.dx1 = dx, i.dy1 = dy;
    return i;
  };
  auto moveBy = [&](double dx, double dy) { return step(true, dx, dy); };
  auto lineBy = [&](double dx, double dy) { return step(false, dx, dy); };
  const std::vector<std::vector<ps::Item>> cases = {
      {},
      {moveBy(5, -7)},
      {moveBy(5, -7), lineBy(-10, 3), curve(1, 50, 20, -100, 3, 4), lineBy(0, -0.0)},
      {curve(10, 10, 30, -40, -90, 5), lineBy(3, 3)},
      {curve(nan, 0, 30, 40, -20, 5), lineBy(3, 3), curve(1, 2, 3, 4, 5, 6)},
      {curve(0, nan, -30, 40, 100, 5), lineBy(3, 3)},
      {curve(1, 1, nan, 40, 100, 5), lineBy(-3, 3)},
      {moveBy(nan, 1), lineBy(4, 4), moveBy(-100, 2), curve(-1, 2, nan, 3, 7, 7)},
      {moveBy(nan, nan), lineBy(nan, 0)},
      {moveBy(-0.0, 0.0), lineBy(0.0, -0.0)},
      {moveBy(0.0, -0.0), curve(-0.0, 5, 0.0, -5, -0.0, 0.0)},
  };
  auto bits = [](const ku::Rect& r) {
    return std::vector<std::uint64_t>({std::bit_cast<std::uint64_t>(r.x0), std::bit_cast<std::uint64_t>(r.y0),
                                       std::bit_cast<std::uint64_t>(r.x1), std::bit_cast<std::uint64_t>(r.y1),
                                       std::uint64_t(r.empty)});
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    ps::PsOutline outline;
    outline.items = cases[k];
    ku::Rect expected;
    ku::Point at;
    for (const ps::Item& item : cases[k]) {
      at = ku::Point(at.x + item.dx1, at.y + item.dy1);
      expected.add(at);
      if (item.isCurve) {
        at = ku::Point(at.x + item.dx2, at.y + item.dy2);
        expected.add(at);
        at = ku::Point(at.x + item.dx3, at.y + item.dy3);
        expected.add(at);
      }
    }
    EXPECT_EQ(bits(outline.itemsBox()), bits(expected));
  }
}

}}  // namespace KESTREL_UNITY_ID
