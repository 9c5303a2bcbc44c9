/*
 * Checks the conversion between ku::Shape contours and QPainterPath in both directions. Each side
 * is flattened to text by a describe overload, so a whole outline is compared as one string and a
 * failure prints both outlines. Shape to path runs from a table of node lists and expected texts;
 * path to shape builds Qt paths by hand and also looks at the return value and at what happens to
 * contours already in the target. The last test chains both conversions and compares path with
 * path.
 */
#include "workspace2/shapepath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using K = ku::Node::Kind;

ku::Contour contour(std::vector<ku::Node> nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes = std::move(nodes);
  return c;
}

// The path's elements as text: "M x y", "L x y", "C x y x y x y".
std::string describe(const QPainterPath& path) {
  // The stream keeps its default six significant digits, which the expected strings depend on:
  // 20/3 must print as 6.66667.
  std::ostringstream out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        // Only element 0 goes without a leading space, so an empty path gives an empty string.
        out << (i ? " " : "") << "M " << e.x << ' ' << e.y;
        break;
      case QPainterPath::LineToElement:
        out << " L " << e.x << ' ' << e.y;
        break;
      case QPainterPath::CurveToElement:
        out << " C " << e.x << ' ' << e.y;
        break;
      // Qt stores a cubic as one CurveToElement followed by two of these, so the three together
      // print as "C" and six numbers.
      case QPainterPath::CurveToDataElement:
        out << ' ' << e.x << ' ' << e.y;
        break;
    }
  }
  return out.str();
}

// Kinds print as their integer values, so renumbering Node::Kind changes the expected strings. The
// open and smooth flags are left out and need checks of their own.
std::string describe(const ku::Shape& shape) {
  std::ostringstream out;
  for (const ku::Contour& c : shape.contours) {
    out << '[';
    for (const ku::Node& n : c.nodes) out << ' ' << int(n.kind) << ':' << n.point.x << ',' << n.point.y;
    out << " ]";
  }
  return out.str();
}

}  // namespace

TEST(ShapeToPath, SegmentsByNodeKind) {
  struct Case {
    const char* name;
    ku::Contour contour;
    const char* path;  // quadratic segments appear as Qt's cubic equivalents
  };
  const Case cases[] = {
      {"closed lines", contour({{K::Move, 0, 0}, {K::Line, 10, 0}, {K::Line, 10, 10}}),
       "M 0 0 L 10 0 L 10 10 L 0 0"},
      {"open contour keeps its end", contour({{K::Move, 0, 0}, {K::Line, 10, 0}, {K::Line, 10, 10}}, true),
       "M 0 0 L 10 0 L 10 10"},
      {"single node skipped", contour({{K::Move, 5, 5}}), ""},
      // Two quadratic controls meet at their midpoint (15, 15): the cubic
      // equivalents of (0,0)-(10,0)-(15,15) and (15,15)-(20,30)-(30,30).
      {"two quadratic controls", contour({{K::Move, 0, 0}, {K::Off, 10, 0}, {K::Off, 20, 30}, {K::Line, 30, 30}}, true),
       "M 0 0 C 6.66667 0 11.6667 5 15 15 C 18.3333 25 23.3333 30 30 30"},
      {"two cubic controls", contour({{K::Move, 0, 0}, {K::Cubic, 1, 2}, {K::Cubic, 3, 4}, {K::Line, 5, 6}}, true),
       "M 0 0 C 1 2 3 4 5 6"},
      {"a lone cubic control ends on its point twice",
       contour({{K::Move, 0, 0}, {K::Cubic, 1, 2}, {K::Line, 5, 6}}, true), "M 0 0 C 1 2 5 6 5 6"},
      {"closing through a quadratic control", contour({{K::Move, 0, 0}, {K::Line, 30, 0}, {K::Off, 30, 30}}),
       "M 0 0 L 30 0 C 30 20 20 20 0 0"},
      {"a move flushes to the contour's start; the close goes to the last subpath's",
       contour({{K::Move, 0, 0}, {K::Line, 10, 0}, {K::Cubic, 10, 10}, {K::Move, 50, 50}, {K::Line, 60, 50}}),
       "M 0 0 L 10 0 C 10 10 0 0 0 0 M 50 50 L 60 50 L 50 50"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the same EXPECT line.
    SCOPED_TRACE(c.name);
    ku::Shape shape;
    shape.contours.push_back(c.contour);
    QPainterPath path;
    shapeToPath(path, shape);
    EXPECT_EQ(describe(path), c.path);
  }
}

TEST(PathToShape, ElementsBecomeNodes) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  // One cubic becomes three nodes: two controls of kind 3, then the end point as kind 1.
  path.cubicTo(1, 2, 3, 4, 5, 6);
  path.moveTo(20, 20);
  path.lineTo(30, 20);
  ku::Shape shape;
  // An old contour that must be gone after the call with append false.
  shape.contours.push_back(contour({{K::Move, 9, 9}, {K::Line, 8, 8}}));
  ASSERT_TRUE(pathToShape(shape, path, false));
  EXPECT_EQ(describe(shape), "[ 0:0,0 1:10,0 3:1,2 3:3,4 1:5,6 ][ 0:20,20 1:30,20 ]");
  for (const ku::Contour& c : shape.contours) {
    EXPECT_FALSE(c.open);
    for (const ku::Node& n : c.nodes) EXPECT_FALSE(n.smooth);
  }
  // With append the old contours stay.
  ASSERT_TRUE(pathToShape(shape, path, true));
  // Two contours from the first call plus two appended.
  EXPECT_EQ(shape.contours.size(), 4u);
}

TEST(PathToShape, AnEmptyPathOrALoneMoveKeepsTheOldContours) {
  ku::Shape shape;
  shape.contours.push_back(contour({{K::Move, 9, 9}, {K::Line, 8, 8}}));
  // This path has one element but no segment, unlike the default-constructed one.
  QPainterPath lone;
  lone.moveTo(3, 3);
  for (const QPainterPath& path : {QPainterPath(), lone}) {
    EXPECT_FALSE(pathToShape(shape, path, false));
    EXPECT_EQ(describe(shape), "[ 0:9,9 1:8,8 ]");
  }
}

TEST(PathToShape, RoundTripThroughShapeToPath) {
  ku::Shape shape;
  // Being closed, this contour yields a path ending in a line from 0,100 back to 0,0, which the
  // second conversion must reproduce exactly once.
  shape.contours.push_back(
      contour({{K::Move, 0, 0}, {K::Line, 100, 0}, {K::Cubic, 100, 50}, {K::Cubic, 50, 100}, {K::Line, 0, 100}}));
  QPainterPath path;
  shapeToPath(path, shape);
  ku::Shape back;
  ASSERT_TRUE(pathToShape(back, path, false));
  QPainterPath again;
  shapeToPath(again, back);
  EXPECT_EQ(describe(again), describe(path));
}

}}  // namespace KESTREL_UNITY_ID
