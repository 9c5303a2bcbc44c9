#include "model/outlineservices.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace { namespace KESTREL_UNITY_ID {

using ku::Matrix;
using ku::Point;
using ku::Rect;
using ku::Shape;

namespace {

const ku::Contour square = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 100)});

}  // namespace

TEST(Shape, DefaultsAndReplay) {
  Shape s;
  EXPECT_EQ(s.pen.kind, ku::Brush::None);
  EXPECT_EQ(s.pen.size, Point(1, 1));
  EXPECT_EQ(s.body.kind, ku::Brush::Solid);
  EXPECT_EQ(s.body.color, ku::Color(0, 0, 0, 1));
  EXPECT_EQ(s.opacity, 1.0);

  s.name = "s";
  s.addContour(makeContour({mv(0, 0), ln(1, 0), ln(0, 1)}));
  Recorder r;
  s.transfer(&r);
  EXPECT_EQ(r.text,
            "shape_begin 's' 1\nshape_pen 0\nshape_body 1\n"
            "contour_begin closed 3\nmove (0,0)\nline (1,0)\nline (0,1)\ncontour_end\nshape_end\n");

  s.matrix = Matrix(2, 0, 0, 2, 0, 0);
  s.opacity = 0.5;
  s.picture.create(3, 4, 32);
  Recorder full;
  full.acceptContours = false;
  s.transfer(&full);
  EXPECT_EQ(full.text,
            "shape_begin 's' 1 picture\nshape_pen 0\nshape_body 1\nmatrix 2 0 0 2 0 0\nopacity 0.5\n"
            "picture 3x4\ncontour_begin closed 3\nshape_end\n");

  Recorder refuse;
  refuse.acceptShapes = false;
  s.transfer(&refuse);
  EXPECT_EQ(refuse.text, "shape_begin 's' 1 picture\n");
}

TEST(Shape, BoundingBoxRules) {
  Shape s;
  s.addContour(square);
  s.addContour(makeContour({mv(-50, 0), ln(-50, 500)}, true));
  EXPECT_EQ(s.boundingBox(true), Rect(0, 0, 100, 100));  // open contour excluded
  EXPECT_EQ(s.boundingBox(false), Rect(-50, 0, 100, 500));

  s.pen.size = Point(6, 8);
  EXPECT_EQ(s.boundingBox(true), Rect(0, 0, 100, 100));  // no pen: size has no effect
  s.pen.kind = ku::Brush::Solid;
  EXPECT_EQ(s.boundingBox(true), Rect(-5, -5, 105, 105));

  Shape pictureOnly;
  pictureOnly.picture.create(10, 20, 32);
  EXPECT_EQ(pictureOnly.boundingBox(true), Rect(0, 0, 10, 20));
  pictureOnly.addContour(makeContour({mv(5, 5), ln(30, 5), ln(30, 8)}));
  EXPECT_EQ(pictureOnly.boundingBox(true), Rect(0, 0, 30, 20));

  // The shape box is in the shape's own coordinates.
  s.transform(Matrix(1, 0, 0, 1, 1000, 0));
  EXPECT_EQ(s.boundingBox(true).x0, -5);
  EXPECT_FALSE(Shape().boundingBox(true).isValid());
}

TEST(Shape, TransformComposesTheMatrix) {
  Shape s;
  s.addContour(square);
  s.transform(Matrix(1, 0, 0, 1, 10, 0));
  s.transform(Matrix(2, 0, 0, 2, 0, 0));
  EXPECT_EQ(s.matrix, Matrix(2, 0, 0, 2, 20, 0));
  EXPECT_EQ(s.contours[0].nodes[1].point, Point(100, 0));
  const Shape t = s.transformed(Matrix(1, 0, 0, 1, 0, 5));
  EXPECT_EQ(t.matrix, Matrix(2, 0, 0, 2, 20, 5));
  EXPECT_EQ(s.matrix, Matrix(2, 0, 0, 2, 20, 0));
}

TEST(Shape, CountsAreaAndEdits) {
  Shape s;
  s.addContour(square);
  s.addContour(makeContour({mv(0, 0), ln(5, 5)}, true));
  EXPECT_EQ(s.nodesCount(), 6u);
  EXPECT_EQ(s.closedContoursCount(), 1u);
  EXPECT_EQ(s.area(), 20000);
  s.reverse();
  EXPECT_EQ(s.area(), -20000);
}

TEST(Shape, BlendingPairsContoursInOrder) {
  Shape a, b;
  a.addContour(square);
  b.addContour(square.transformed(Matrix(1, 0, 0, 1, 100, 0)));
  b.pen.kind = ku::Brush::Solid;
  const Shape half(a, b, 0, 0.5, 0.5);
  ASSERT_EQ(half.contours.size(), 1u);
  EXPECT_EQ(half.contours[0].nodes[1].point, Point(150, 0));
  EXPECT_EQ(half.pen.kind, ku::Brush::None);  // nothing but contours is taken

  b.addContour(square);
  EXPECT_TRUE(Shape(a, b, 0, 0.5, 0.5).contours.empty());
}

TEST(Shape, MatchingBlendReportsMissingServiceAndLeavesSourceAlone) {
  Shape a, b;
  a.addContour(square);
  b.addContour(square);
  std::ostringstream log;
  std::ostream* saved = programLog;
  programLog = &log;
  const Shape blended(a, b, 0.5, 0.5);
  programLog = saved;
  EXPECT_TRUE(blended.contours.empty());
  EXPECT_EQ(b.contours.size(), 1u);
  EXPECT_NE(log.str().find("not available"), std::string::npos);

  // Once the outline library plugs in its implementation, it is used.
  blendShapesImplementation = [](Shape& result, const Shape& x, Shape&, double, double) {
    result.contours = x.contours;
    return true;
  };
  const Shape matched(a, b, 0.5, 0.5);
  blendShapesImplementation = nullptr;
  EXPECT_EQ(matched.contours.size(), 1u);
}

}}  // namespace KESTREL_UNITY_ID
