#include "model/curvesfilter.h"
#include "model/filter.h"
#include "model/layer.h"
#include "recorder.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

using ku::Matrix;
using ku::Point;

TEST(Transfer, BaseRefusesEveryBeginEvent) {
  ku::Transfer t;
  EXPECT_FALSE(t.contour_begin(false, 3));
  EXPECT_FALSE(t.shape_begin("", 1, false));
  EXPECT_FALSE(t.layer_begin("Body", true, false, 1));
  EXPECT_FALSE(t.glyph_begin("a", 0));
  EXPECT_FALSE(t.font_begin("font", -1));
  EXPECT_FALSE(t.style_begin("Regular"));
  EXPECT_FALSE(t.brush_begin(ku::Brush::Solid));

  // A layer replayed into the plain interface goes no further than its begin.
  ku::Layer layer("Body");
  layer.addContour(makeContour({mv(0, 0), ln(10, 0), ln(0, 10)}));
  layer.transfer(&t);
}

TEST(Filter, ForwardsMostEventsAndSwallowsAFew) {
  Recorder out;
  ku::Filter filter(&out);
  filter.matrix(Matrix(2, 0, 0, 2, 0, 0));
  EXPECT_TRUE(filter.layer_begin("Body", true, false, 1));
  filter.hint(10, 20, true);
  filter.hintCommand(1, 0);
  filter.closepath();
  EXPECT_FALSE(filter.style_begin("Bold"));
  filter.style_end();
  EXPECT_TRUE(filter.contour_begin(false, 2));
  filter.move(Point(1, 2), false);
  filter.contour_end();
  filter.layer_end();
  EXPECT_EQ(out.text,
            "matrix 2 0 0 2 0 0\n"
            "layer_begin 'Body' 10 1\n"
            "hint 10 20 h\n"
            "contour_begin closed 2\n"
            "move (1,2)\n"
            "contour_end\n"
            "layer_end\n");

  out.acceptLayers = false;
  EXPECT_FALSE(filter.layer_begin("Mask", true, false, 0));  // the next one's answer is returned

  ku::Filter dangling(nullptr);
  EXPECT_FALSE(dangling.glyph_begin("a", 1));
  dangling.move(Point(), false);
}

namespace {

std::string throughCurvesFilter(const ku::Shape& shape, double tolerance = 3.0) {
  Recorder out;
  CurvesFilter filter(&out, tolerance);
  shape.transfer(&filter);
  return out.text;
}

}  // namespace

TEST(CurvesFilter, QuadraticBecomesTheExactCubic) {
  ku::Shape shape;
  shape.addContour(makeContour({mv(0, 0), of(30, 60), ln(90, 0)}));
  // A quadratic run that closes back to the start on an off-curve point.
  shape.addContour(makeContour({mv(0, 0), ln(90, 0), of(45, -90)}));
  EXPECT_EQ(throughCurvesFilter(shape),
            "shape_begin '' 2\n"
            "shape_pen 0\n"
            "shape_body 1\n"
            "move (0,0)\n"
            "curve (20,40) (50,40) (90,0)\n"  // (p0 + 2p1)/3, (2p1 + p2)/3, p2
            "contour_end\n"
            "move (0,0)\n"
            "line (90,0)\n"
            "curve (60,-60) (30,-60) (0,0)\n"
            "contour_end\n"
            "shape_end\n");
}

TEST(CurvesFilter, RefusesOpenContoursAndPassesCubicsUnchanged) {
  ku::Shape shape;
  shape.addContour(makeContour({mv(0, 0), of(5, 5), ln(10, 0)}, true));
  ku::Contour cubic = makeContour({mv(0, 0), cu(0, 10), cu(10, 10), ln(10, 0), ln(5, -5)});
  cubic.nodes[1].name = "c";
  shape.addContour(cubic);
  EXPECT_EQ(throughCurvesFilter(shape),
            "shape_begin '' 2\n"
            "shape_pen 0\n"
            "shape_body 1\n"
            "move (0,0)\n"
            "node_name c\n"
            "curve (0,10) (10,10) (10,0)\n"
            "line (5,-5)\n"
            "contour_end\n"
            "shape_end\n");

  Recorder out;
  CurvesFilter filter(&out, 5.0);
  EXPECT_EQ(filter.converter.tolerance, 5.0);
  filter.hintCommand(3, 7);
  filter.closepath();
  EXPECT_EQ(out.text, "");
}

TEST(CurvesFilter, LongQuadraticRunsEndOnTheirPoints) {
  // Two off-curve points in a row imply the on-curve midpoint (50, 100).
  ku::Shape shape;
  shape.addContour(makeContour({mv(0, 0), of(0, 100), of(100, 100), ln(100, 0)}));
  const std::string text = throughCurvesFilter(shape);
  EXPECT_EQ(text.find("off"), std::string::npos);
  EXPECT_EQ(text.find("contour_begin"), std::string::npos);
  EXPECT_NE(text.find("(100,0)\ncontour_end"), std::string::npos) << text;
}

}}  // namespace KESTREL_UNITY_ID
