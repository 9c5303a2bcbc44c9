#include "opentype/export/ttoutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"
#include "model/curvecheck.h"
#include "model/bitmap.h"
#include "model/contour.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/options.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "otcore/exception.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::LogCapture;

using ku::Contour;
using ku::Curve;
using ku::Node;
using ku::Point;

// Copied glyphs of an export, released at the end of the test.
struct Glyphs {
  std::vector<ku::Ref<ku::Glyph>> refs;
  std::vector<ku::Glyph*> list;

  ku::Glyph& add(const std::string& name, double advance = 500) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->advance = Point(advance, 0);
    refs.push_back(ku::Ref<ku::Glyph>::adopt(g));
    list.push_back(g);
    return *g;
  }
};

ku::Options::OpenType ttOptions(bool fixDirection = true) {
  ku::Options::OpenType o;
  o.fixDirection = fixDirection;
  o.quiet = true;
  return o;
}

// Square of line nodes, counter-clockwise (y up) unless `clockwise`.
Contour square(double x0, double y0, double x1, double y1, bool clockwise = false) {
  Contour c;
  c.nodes.emplace_back(Node::Move, x0, y0);
  if (clockwise) {
    c.nodes.emplace_back(Node::Line, x0, y1);
    c.nodes.emplace_back(Node::Line, x1, y1);
    c.nodes.emplace_back(Node::Line, x1, y0);
  } else {
    c.nodes.emplace_back(Node::Line, x1, y0);
    c.nodes.emplace_back(Node::Line, x1, y1);
    c.nodes.emplace_back(Node::Line, x0, y1);
  }
  return c;
}

// A circle of four cubic arcs; the last arc closes to the start through its
// two pending controls (no closing node).
Contour circle(Point centre, double r, bool clockwise, std::vector<Curve>& cubics) {
  const double k = 0.5522847498 * r;
  const double s = clockwise ? -1 : 1;
  Point on[4] = {centre + Point(r, 0), centre + Point(0, s * r), centre + Point(-r, 0), centre + Point(0, -s * r)};
  Point tangent[4] = {Point(0, s * k), Point(-k, 0), Point(0, -s * k), Point(k, 0)};
  Contour c;
  c.nodes.emplace_back(Node::Move, on[0]);
  for (int i = 0; i < 4; ++i) {
    const Point& a = on[i];
    const Point& b = on[(i + 1) % 4];
    const Curve cubic(a, a + tangent[i], b - tangent[(i + 1) % 4], b);
    cubics.push_back(cubic);
    c.nodes.emplace_back(Node::Cubic, cubic.p1);
    c.nodes.emplace_back(Node::Cubic, cubic.p2);
    if (i < 3) c.nodes.emplace_back(Node::Line, b);
  }
  return c;
}

// The points of contour `index` of the data.
std::vector<ku::TrueTypePoint> contourPoints(const ku::TrueTypeData& d, std::size_t index) {
  const std::size_t first = index == 0 ? 0 : d.endPtsOfContours[index - 1] + 1;
  return std::vector<ku::TrueTypePoint>(d.points.begin() + first, d.points.begin() + d.endPtsOfContours[index] + 1);
}

// Twice the signed area of the point polygon: negative for clockwise.
double area(const std::vector<ku::TrueTypePoint>& pts) {
  double sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % pts.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum;
}

// The closed quadratic contour as cubic pieces.
std::vector<Curve> pieces(const std::vector<ku::TrueTypePoint>& pts) {
  std::vector<std::pair<Point, bool>> seq;
  for (const auto& p : pts) seq.emplace_back(Point(p.x, p.y), p.onCurve());
  seq.push_back(seq.front());
  return curvecheck::quadraticPieces(seq);
}

std::vector<std::pair<int, int>> xy(const std::vector<ku::TrueTypePoint>& pts) {
  std::vector<std::pair<int, int>> out;
  for (const auto& p : pts) out.emplace_back(p.x, p.y);
  return out;
}

// A stored command stream, as a source's reader keeps it: one alignment on
// node 0.
std::vector<char> storedCommands() {
  ku::ttInterpreter commands;
  commands.commands.push_back(std::make_unique<ku::ttCommandAlignH>(0, 0));
  std::vector<char> stream;
  commands.writeCommands(stream);
  return stream;
}

}  // namespace

TEST(TrueTypeOutlines, CubicOutlinesBecomeClockwiseQuadraticsWithinTolerance) {
  Glyphs glyphs;
  ku::Glyph& o = glyphs.add("o", 600.5);
  std::vector<Curve> outer, inner;
  // PostScript direction: outer counter-clockwise, counter clockwise.
  o.kumoData()->addContour(circle(Point(350, 350), 300, false, outer));
  o.kumoData()->addContour(circle(Point(350, 350), 150.3, true, inner));
  o.trueTypeData()->hintCommands = {1, 2, 3};

  ot::TrueTypeOutlines prep(ttOptions());
  prep.prepareGlyphs(glyphs.list);

  const ku::TrueTypeData& d = *o.findTrueTypeData();
  EXPECT_EQ(d.kind, ku::TrueTypeData::kOutline);
  ASSERT_EQ(d.endPtsOfContours.size(), 2u);
  EXPECT_TRUE(d.hintCommands.empty());  // point numbers changed
  // Rounding to integers adds at most half a unit's diagonal.
  const double bound = 5.0 / 3.0 * std::sqrt(ku::ToSpline::kTolerance) + std::sqrt(0.5) + 0.01;
  const std::vector<Curve>* cubics[2] = {&outer, &inner};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto pts = contourPoints(d, i);
    EXPECT_TRUE(pts.front().onCurve());
    EXPECT_LE(curvecheck::deviation(*cubics[i], pieces(pts)), bound);
    // Outer contour clockwise (negative area), counter the other way.
    if (i == 0)
      EXPECT_LT(area(pts), 0);
    else
      EXPECT_GT(area(pts), 0);
  }
  EXPECT_EQ(d.xMin, 50);
  EXPECT_EQ(d.yMin, 50);
  EXPECT_EQ(d.xMax, 650);
  EXPECT_EQ(d.yMax, 650);
  EXPECT_EQ(d.leftSideBearing, 50);
  EXPECT_EQ(d.advanceWidth, 601);
  EXPECT_TRUE(prep.needsAutohinting());
}

TEST(TrueTypeOutlines, ContoursAreReversedOnlyForPositiveShapeArea) {
  struct Case {
    const char* name;
    bool fixDirection;
    bool clockwise;
    bool reversed;
  };
  const Case cases[] = {
      {"ccw, flag on", true, false, true},
      {"ccw, flag off", false, false, false},
      {"cw, flag on", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyphs glyphs;
    ku::Glyph& g = glyphs.add("a");
    g.kumoData()->addContour(square(0, 0, 100, 100, c.clockwise));
    g.trueTypeData()->hintCommands = storedCommands();
    ot::TrueTypeOutlines prep(ttOptions(c.fixDirection));
    prep.prepareGlyphs(glyphs.list);
    const ku::TrueTypeData& d = *g.findTrueTypeData();
    ASSERT_EQ(d.points.size(), 4u);
    EXPECT_EQ(area(d.points) < 0, c.clockwise != c.reversed);
    // Stored hint commands survive only when the points keep their order.
    EXPECT_EQ(d.hintCommands.empty(), c.reversed);
  }
}

TEST(TrueTypeOutlines, PointsAreRoundedAndRepeatedStartDropped) {
  Glyphs glyphs;
  ku::Glyph& g = glyphs.add("a");
  Contour c;
  c.nodes.emplace_back(Node::Move, -10.5, 10.5);
  c.nodes.emplace_back(Node::Line, -10.5, 100);
  c.nodes.emplace_back(Node::Off, 50, 150);
  c.nodes.emplace_back(Node::Line, 100.4, 100);
  c.nodes.emplace_back(Node::Line, 100, 10.5);
  c.nodes.emplace_back(Node::Line, -10.5, 10.5);  // repeats the start
  c.nodes.back().name = "close";
  c.nodes[2].name = "top";
  ku::Layer& body = g.kumoData()->bodyLayer();
  body.addContour(c);
  Contour open = square(500, 500, 600, 600);
  open.open = true;
  body.addContour(open);
  body.addContour(Contour());  // closed, without nodes
  body.addContour(square(0, 0, 10, 10, true));

  ot::TrueTypeOutlines prep(ttOptions(false));
  prep.prepareGlyphs(glyphs.list);
  const ku::TrueTypeData& d = *g.findTrueTypeData();
  EXPECT_EQ(xy(d.points), (std::vector<std::pair<int, int>>{
                              {-11, 11}, {-11, 100}, {50, 150}, {100, 100}, {100, 11}, {0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  EXPECT_FALSE(d.points[2].onCurve());
  // The open and the empty contour add no end points.
  EXPECT_EQ(d.endPtsOfContours, (std::vector<std::uint16_t>{4, 8}));
  EXPECT_EQ(d.values.at("top"), 2);
  EXPECT_EQ(d.values.at("close"), 0);  // the start stands for the dropped point
  EXPECT_EQ(d.xMin, -11);
  EXPECT_EQ(d.yMax, 150);
}

TEST(TrueTypeOutlines, ComponentsAreKeptOrDecomposed) {
  Glyphs glyphs;
  glyphs.add("base").kumoData()->addContour(square(0, 0, 100, 100, true));
  ku::Glyph& plain = glyphs.add("plain");
  plain.components.emplace_back("base", ku::Matrix::translation(200, 0));
  ku::Glyph& mixed = glyphs.add("mixed");
  mixed.components.emplace_back("base", ku::Matrix::translation(300, 0));
  mixed.kumoData()->addContour(square(0, 0, 50, 50, true));
  ku::Glyph& flat = glyphs.add("flat");
  flat.components.emplace_back("base", ku::Matrix(1, 0, 0, 0, 0, 20));  // no height
  ku::Glyph& nested = glyphs.add("nested");
  nested.components.emplace_back("flat", ku::Matrix::translation(0, 100));
  ku::Glyph& missing = glyphs.add("missing");
  missing.components.emplace_back("nowhere", ku::Matrix());

  ot::TrueTypeOutlines prep(ttOptions());
  prep.fillGlyphMap(glyphs.list);
  EXPECT_FALSE(prep.needsDecomposition(&plain));
  EXPECT_TRUE(prep.needsDecomposition(&mixed));
  EXPECT_TRUE(prep.needsDecomposition(&flat));
  EXPECT_TRUE(prep.needsDecomposition(&nested));
  EXPECT_FALSE(prep.needsDecomposition(&missing));
  prep.prepareGlyphs(glyphs.list);

  // Kept composite: box and side bearing only; the glyf table writes the
  // component record.
  const ku::TrueTypeData& p = *plain.findTrueTypeData();
  EXPECT_EQ(p.kind, ku::TrueTypeData::kNoOutline);
  EXPECT_TRUE(p.points.empty());
  EXPECT_EQ(std::vector<int>({p.xMin, p.yMin, p.xMax, p.yMax}), std::vector<int>({200, 0, 300, 100}));
  EXPECT_EQ(p.leftSideBearing, 200);

  const ku::TrueTypeData& m = *mixed.findTrueTypeData();
  EXPECT_EQ(m.kind, ku::TrueTypeData::kDecomposed);
  EXPECT_EQ(m.endPtsOfContours, (std::vector<std::uint16_t>{3, 7}));
  EXPECT_EQ(std::vector<int>({m.xMin, m.yMin, m.xMax, m.yMax}), std::vector<int>({0, 0, 400, 100}));

  const ku::TrueTypeData& n = *nested.findTrueTypeData();
  EXPECT_EQ(n.kind, ku::TrueTypeData::kDecomposed);
  ASSERT_FALSE(n.points.empty());
  for (const auto& pt : n.points) EXPECT_EQ(pt.y, 120);

  const ku::TrueTypeData& x = *missing.findTrueTypeData();
  EXPECT_EQ(std::vector<int>({x.kind, x.xMin, x.yMin, x.xMax, x.yMax}), std::vector<int>({0, 0, 0, 0, 0}));
}

// A ring of `points` line nodes.
Contour ring(int points) {
  Contour c;
  for (int i = 0; i < points; ++i)
    c.nodes.emplace_back(i == 0 ? Node::Move : Node::Line, 100 * std::cos(-6.283 * i / points),
                         100 * std::sin(-6.283 * i / points));
  return c;
}

// A contour of `points` nodes, each one unit on from the one before: a byte
// each in any source, so a font that holds it may draw about eight times
// as many points in its component trees.
Contour staircase(int points) {
  Contour c;
  for (int i = 0; i < points; ++i) c.nodes.emplace_back(i == 0 ? Node::Move : Node::Line, (i + 1) / 2, i / 2);
  return c;
}

// Glyphs "l0" (a ring of `points` nodes) and "l1" … "l<depth>", each
// `wide` copies of the level below; `mixed` gives the top level a contour of
// its own, so that it must be decomposed.
void fanOut(Glyphs& glyphs, int wide, int depth, int points, bool mixed) {
  glyphs.add("l0").kumoData()->addContour(ring(points));
  for (int level = 1; level <= depth; ++level) {
    ku::Glyph& g = glyphs.add("l" + std::to_string(level));
    for (int i = 0; i < wide; ++i)
      g.components.emplace_back("l" + std::to_string(level - 1), ku::Matrix::translation(i, 0));
    if (mixed && level == depth) g.kumoData()->addContour(square(0, 0, 10, 10, true));
  }
}

TEST(TrueTypeOutlines, BigTreesAreKeptOrLeftOutAndCyclesCutOnlyTheirGlyphs) {
  struct Case {
    const char* what;
    int wide, depth, points;
    bool mixed;
    bool decomposed;        // the top glyph
    std::size_t contours;   // of the top glyph once prepared
    const char* log;        // a line naming the top glyph, or none
  } cases[] = {
      // 1 111 glyphs drawn as records: kept, as .otf keeps it.
      {"plain tree", 10, 3, 4, false, false, 0, ""},
      // 4 161 glyphs, more than a reader should visit: decomposed, and its
      // 16 384 points are within the budget.
      {"wide plain tree", 64, 2, 3, false, true, 4096, ""},
      // A mixed glyph of 21 components decomposes (it once failed the font).
      {"21 components", 21, 1, 4, true, true, 22, ""},
      // 10 000 copies of a 100-point ring: past the point budget.
      {"fan-out", 10, 4, 100, true, true, 0, "Glyph \"l4\": its components make an outline of more than 65536 points"},
      // 1 000 copies as records would count 100 000 points, more than a
      // composite may: decomposed, and past the budget.
      {"many points", 10, 3, 100, false, true, 0, "Glyph \"l3\": its components make an outline of more than 65536"},
      // Deeper than 16 levels: one outline, then past the walk's depth.
      {"deep chain", 1, 20, 4, false, true, 0, "Glyph \"l20\": its components nest deeper than 16 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Glyphs glyphs;
    fanOut(glyphs, c.wide, c.depth, c.points, c.mixed);
    ku::Glyph* top = glyphs.list.back();
    LogCapture log;
    ot::TrueTypeOutlines prep(ttOptions());
    // Read from 40 000 bytes, the font's trees may draw 213 333 points:
    // each tree stops at its own walk's bounds first.
    prep.input = ku::InputBudget(40000);
    ASSERT_NO_THROW(prep.prepareGlyphs(glyphs.list));
    EXPECT_EQ(top->findTrueTypeData()->kind == ku::TrueTypeData::kDecomposed, c.decomposed);
    EXPECT_EQ(top->findTrueTypeData()->endPtsOfContours.size(), c.contours);
    if (*c.log) {
      EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    } else {
      EXPECT_EQ(log.text().find("\"" + top->name + "\""), std::string::npos) << log.text();
    }
  }
  // A cycle leaves out the glyphs on it and the glyph that uses them; the
  // rest of the font is prepared.
  Glyphs glyphs;
  glyphs.add("dot").kumoData()->addContour(square(0, 0, 10, 10, true));
  glyphs.add("loop").components.emplace_back("loop", ku::Matrix());
  glyphs.add("a").components = {{"dot", ku::Matrix()}, {"b", ku::Matrix()}};
  glyphs.add("b").components.emplace_back("a", ku::Matrix::translation(5, 0));
  ku::Glyph& user = glyphs.add("user");
  user.components.emplace_back("a", ku::Matrix());
  ku::Glyph& fine = glyphs.add("fine");
  fine.components.emplace_back("dot", ku::Matrix::translation(20, 0));
  LogCapture log;
  ot::TrueTypeOutlines prep(ttOptions());
  ASSERT_NO_THROW(prep.prepareGlyphs(glyphs.list));
  for (const char* name : {"loop", "a", "b", "user"}) {
    SCOPED_TRACE(name);
    const ku::Glyph& g = *std::find_if(glyphs.list.begin(), glyphs.list.end(), [&](auto* x) { return x->name == name; })[0];
    EXPECT_EQ(g.findTrueTypeData()->kind, ku::TrueTypeData::kDecomposed);
    EXPECT_TRUE(g.findTrueTypeData()->points.empty());
    EXPECT_NE(log.text().find("Glyph \"" + std::string(name) + "\": its components lead back"), std::string::npos)
        << log.text();
  }
  EXPECT_EQ(fine.findTrueTypeData()->kind, ku::TrueTypeData::kNoOutline);  // kept as a record
  EXPECT_EQ(log.text().find("\"fine\""), std::string::npos);
}

// Deciding what to decompose reads the outline of a glyph without
// components only for a composite that uses it: a big font's packed
// outlines stay packed (unpacking them all once doubled the memory of a
// CJK face's conversion).
TEST(TrueTypeOutlines, PlainGlyphsAreDecidedWithoutUnpackingTheirOutlines) {
  Glyphs glyphs;
  ku::Glyph& plain = glyphs.add("plain");
  plain.kumoData()->addContour(square(0, 0, 10, 10, true));
  ku::Glyph& used = glyphs.add("used");
  used.kumoData()->addContour(square(0, 0, 10, 10, true));
  glyphs.add("composite").components.emplace_back("used", ku::Matrix());
  ASSERT_TRUE(plain.packOutline());
  ASSERT_TRUE(used.packOutline());
  ot::TrueTypeOutlines prep(ttOptions());
  prep.fillGlyphMap(glyphs.list);
  for (const ku::Glyph* g : glyphs.list) EXPECT_FALSE(prep.needsDecomposition(g)) << g->name;
  EXPECT_TRUE(plain.nativeOutlinePacked());
  EXPECT_FALSE(used.nativeOutlinePacked());  // its points counted for the composite
}

// Glyphs that records cannot draw (a contour beside components, more
// points than a composite may count) share what the output may spend on
// the points they draw, which follows the input's bytes: the first ones
// are decomposed, those past it are written without outline and named in
// one line.
TEST(TrueTypeOutlines, GlyphsPastTheFontsComponentBudgetAreLeftOutAndNamed) {
  Glyphs glyphs;
  glyphs.add("ring").kumoData()->addContour(staircase(15000));
  // 45 003 points: within its own walk, past what records may count.
  ku::Glyph& mid = glyphs.add("mid");
  for (int i = 0; i < 3; ++i) mid.components.emplace_back("ring", ku::Matrix::translation(i, 0));
  for (int k = 0; k < 5; ++k) {
    ku::Glyph& top = glyphs.add("top" + std::to_string(k));
    top.kumoData()->addContour(square(0, 0, 10, 10, true));
    top.components.emplace_back("mid", ku::Matrix());
  }
  LogCapture log;
  ot::TrueTypeOutlines prep(ttOptions());
  // 20 000 bytes of input may draw 106 666 points: "mid" and "top0".
  prep.input = ku::InputBudget(20000);
  ASSERT_NO_THROW(prep.prepareGlyphs(glyphs.list));
  for (const ku::Glyph* g : glyphs.list) {
    if (g->components.empty()) continue;
    SCOPED_TRACE(g->name);
    const ku::TrueTypeData& data = *g->findTrueTypeData();
    EXPECT_EQ(data.kind, ku::TrueTypeData::kDecomposed);
    const bool drawn = g->name == "mid" || g->name == "top0";
    EXPECT_EQ(data.points.empty(), !drawn);
  }
  EXPECT_NE(log.text().find("TrueType output: 4 glyph(s) whose components would make more points than the font's "
                            "component trees are allowed (106666) are written without outline: \"top1\", \"top2\", "
                            "\"top3\", \"top4\"\n"),
            std::string::npos)
      << log.text();
}

TEST(TrueTypeOutlines, PictureShapesGiveABoxTracedOutlinesOrNothing) {
  struct Case {
    const char* name;
    bool sbix;
    bool trace;
    bool tracer;
    std::vector<int> box;  // xMin yMin xMax yMax
    std::size_t points;
    bool outlined = false;  // the layer also has an outline of its own
  };
  const Case cases[] = {
      {"sbix", true, true, true, {10, 20, 90, 80}, 2},
      {"traced", false, true, true, {10, 20, 20, 30}, 4},
      {"trace without tracer", false, true, false, {0, 0, 0, 0}, 0},
      {"neither", false, false, true, {0, 0, 0, 0}, 0},
      // Read back from a font written with traced pictures: the outline
      // already draws the picture, which is not traced a second time.
      {"outline beside the picture", false, true, true, {100, 0, 200, 50}, 4, true},
      {"sbix beside an outline", true, true, true, {10, 0, 200, 80}, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyphs glyphs;
    ku::Glyph& g = glyphs.add("pic");
    ku::Shape shape;
    shape.picture.create(40, 30, 32);
    shape.matrix = ku::Matrix(2, 0, 0, 2, 10, 20);
    g.kumoData()->addShape(shape);
    if (c.outlined) {
      ku::Shape outline;
      outline.contours.push_back(square(100, 0, 200, 50, true));
      g.kumoData()->addShape(outline);
    }
    ku::Options::OpenType o = ttOptions();
    o.sbix = c.sbix;
    o.tracePictures = c.trace;
    ot::TrueTypeOutlines prep(o);
    if (c.tracer)
      prep.tracePicture = [](const ku::Shape& picture, ku::Shape& out) {
        EXPECT_EQ(picture.picture.width(), 40);
        out.contours.push_back(square(0, 0, 5, 5, true));
        return true;
      };
    prep.prepareGlyph(&g, false);
    const ku::TrueTypeData& d = *g.findTrueTypeData();
    EXPECT_EQ(std::vector<int>({d.xMin, d.yMin, d.xMax, d.yMax}), c.box);
    EXPECT_EQ(d.points.size(), c.points);
    EXPECT_EQ(d.kind, c.points ? ku::TrueTypeData::kOutline : ku::TrueTypeData::kNoOutline);
  }
}

TEST(TrueTypeOutlines, MetricsOfEmptyVerticalAndOversizedGlyphs) {
  LogCapture log;
  Glyphs glyphs;
  ku::Glyph& empty = glyphs.add("space", 250.5);
  ku::Glyph& tall = glyphs.add("tall");
  tall.advance.y = 1000;
  tall.verticalOffset = 100.4;
  tall.kumoData()->addContour(square(0, 0, 100, 700, true));
  tall.trueTypeData()->deviceWidths = {{12, 6}, {40, 20}};
  ku::Glyph& huge = glyphs.add("huge");
  huge.kumoData()->addContour(square(0, 0, 40000, 100, true));

  ot::TrueTypeOutlines prep(ttOptions());
  prep.prepareGlyphs(glyphs.list);

  const ku::TrueTypeData& e = *empty.findTrueTypeData();
  EXPECT_EQ(std::vector<int>({e.kind, e.xMin, e.yMin, e.xMax, e.yMax, e.leftSideBearing, e.advanceWidth}),
            std::vector<int>({0, 0, 0, 0, 0, 0, 251}));
  const ku::TrueTypeData& t = *tall.findTrueTypeData();
  EXPECT_EQ(t.topSideBearing, 300);
  EXPECT_EQ(t.advanceHeight, 900);
  EXPECT_EQ(t.linearThreshold, 41);  // largest device size + 1
  // Coordinates beyond int16 are clamped, never wrapped, and the glyph is named.
  EXPECT_EQ(huge.findTrueTypeData()->xMax, 32767);
  EXPECT_EQ(log.text(), "Glyph \"huge\": values beyond the TrueType range were clamped\n");
}

TEST(TrueTypeOutlines, TrueTypeGlyphsKeepPointsAndInstructions) {
  Glyphs glyphs;
  ku::Glyph& source = glyphs.add("a");
  ku::TrueTypeData& tt = *source.trueTypeData();
  tt.kind = ku::TrueTypeData::kOutline;
  tt.points = {{0, 0, 1}, {5, 90, 0}, {100, 3, 1}};
  tt.endPtsOfContours = {2};
  tt.instructions = {0xB0, 0x00, 0xFF};
  tt.xMax = 100;
  // The importer also gives such glyphs a native outline.
  source.kumoData()->addContour(square(0, 0, 100, 100));
  const ku::TrueTypeData before = tt;

  ot::TrueTypeOutlines prep(ttOptions());
  prep.prepareGlyphs(glyphs.list);
  EXPECT_EQ(tt.points, before.points);
  EXPECT_EQ(tt.instructions, before.instructions);
  EXPECT_EQ(tt.xMax, 100);
  EXPECT_FALSE(prep.needsAutohinting());

  // A converted glyph needs autohinting, unless it says otherwise.
  ku::Glyph& drawn = glyphs.add("b");
  drawn.kumoData()->addContour(square(0, 0, 100, 100));
  prep.prepareGlyphs(glyphs.list);
  EXPECT_TRUE(prep.needsAutohinting());
  drawn.flags["no_autohinting"] = true;
  prep.prepareGlyphs(glyphs.list);
  EXPECT_FALSE(prep.needsAutohinting());
}

TEST(TrueTypeOutlines, ProgressEveryHundredGlyphsCanCancel) {
  Glyphs glyphs;
  for (int i = 0; i < 250; ++i) glyphs.list.push_back(nullptr);
  glyphs.add("x");
  std::vector<std::pair<int, int>> calls;
  int collected = 0;
  ot::TrueTypeOutlines prep(ttOptions());
  prep.progress = [&](int stage, int percent) {
    calls.emplace_back(stage, percent);
    return false;
  };
  prep.prepareGlyphs(glyphs.list, [&](ku::Glyph&) { ++collected; });
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {0, 39}, {0, 79}}));
  EXPECT_EQ(collected, 1);

  prep.progress = [](int, int percent) { return percent > 0; };
  try {
    prep.prepareGlyphs(glyphs.list);
    ADD_FAILURE() << "not cancelled";
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kCancelled);
  }
}

}}  // namespace KESTREL_UNITY_ID
