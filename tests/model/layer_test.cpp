#include "model/layer.h"
#include "recorder.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

using ku::Hint;
using ku::Layer;
using ku::Matrix;
using ku::Rect;
using ku::Shape;

namespace {

const ku::Contour square = makeContour({mv(0, 0), ln(100, 0), ln(100, 100), ln(0, 100)});

}  // namespace

TEST(Layer, DefaultsReplayOnlyBeginAndEnd) {
  const Layer layer("Body");
  EXPECT_TRUE(layer.firstFlag);
  EXPECT_FALSE(layer.secondFlag);
  EXPECT_FALSE(layer.thirdFlag);
  EXPECT_EQ(layer.opacity, 1.0);
  EXPECT_TRUE(layer.matrix.isIdentity());
  Recorder r;
  layer.transfer(&r);
  EXPECT_EQ(r.text, "layer_begin 'Body' 10 0\nlayer_end\n");
}

TEST(Layer, ReplayOrder) {
  Layer layer("Body");
  layer.matrix = Matrix(2, 0, 0, 2, 0, 0);
  layer.opacity = 0.5;
  layer.addContour(makeContour({mv(0, 0), ln(1, 0), ln(0, 1)}));
  layer.guides.push_back({ku::Point(0, 0), ku::Point(1, 0), "base", ku::Color()});
  layer.hints.push_back(Hint(10, 20, true));
  layer.hintCommands.push_back(ku::HintCommand(1, 0));
  ku::Anchor top(ku::OtValue(250), ku::OtValue(700), "top");
  top.color = 0xFF0000;
  layer.anchors.push_back(top);

  Recorder r;
  r.acceptContours = false;
  layer.transfer(&r);
  EXPECT_EQ(r.text,
            "layer_begin 'Body' 10 1\n"
            "matrix 2 0 0 2 0 0\n"
            "opacity 0.5\n"
            "shape_begin '' 1\nshape_pen 0\nshape_body 1\ncontour_begin closed 3\nshape_end\n"
            "guide (0,0) (1,0) base\n"
            "hint 10 20 h\n"
            "anchor 250 700 top 1.67117e+07\n"
            "layer_end\n");  // hint commands are never replayed

  Recorder refuse;
  refuse.acceptLayers = false;
  layer.transfer(&refuse);
  EXPECT_EQ(refuse.text, "layer_begin 'Body' 10 1\n");
}

TEST(Layer, AddContourUsesTheFirstShape) {
  Layer layer;
  layer.addContour(square);
  ASSERT_EQ(layer.shapes.size(), 1u);
  layer.shapes.emplace_back();
  layer.addContour(square);
  EXPECT_EQ(layer.shapes[0].contours.size(), 2u);
  EXPECT_TRUE(layer.shapes[1].contours.empty());
}

TEST(Layer, BoundingBoxMapsShapesButNotTheLayer) {
  Layer layer;
  layer.addContour(square);
  layer.shapes[0].matrix = Matrix(1, 0, 0, 1, 100, 0);
  layer.matrix = Matrix(3, 0, 0, 3, 7, 7);
  EXPECT_EQ(layer.boundingBox(true), Rect(100, 0, 200, 100));
  layer.shapes.emplace_back();  // an empty shape is skipped
  EXPECT_EQ(layer.boundingBox(true), Rect(100, 0, 200, 100));

  layer.transform(Matrix(1, 0, 0, 1, 0, 50));
  EXPECT_EQ(layer.boundingBox(false), Rect(100, 50, 200, 150));
  EXPECT_EQ(layer.matrix, Matrix(3, 0, 0, 3, 7, 7));
}

TEST(Layer, Counts) {
  Layer layer;
  layer.addContour(square);
  layer.addContour(makeContour({mv(0, 0), ln(1, 1)}, true));
  Shape pic;
  pic.picture.create(2, 2, 32);
  layer.shapes.push_back(pic);
  EXPECT_EQ(layer.nodesCount(), 6u);
  EXPECT_EQ(layer.closedContoursCount(), 1);
  EXPECT_EQ(layer.countPictures(), 1u);
  EXPECT_TRUE(layer.hasPictures());
}

TEST(Layer, HasColorsIgnoresPenColourAndSizes) {
  Layer layer;
  layer.shapes.emplace_back();
  EXPECT_FALSE(layer.hasColors());
  layer.shapes[0].pen.color = ku::Color(1, 0, 0, 1);
  layer.shapes[0].body.size = ku::Point(9, 9);
  EXPECT_FALSE(layer.hasColors());
  layer.shapes[0].pen.kind = ku::Brush::Solid;
  EXPECT_TRUE(layer.hasColors());
  layer.shapes[0].pen.kind = ku::Brush::None;
  layer.shapes[0].opacity = 0.99;
  EXPECT_TRUE(layer.hasColors());
}

TEST(Layer, HintsCountRemoveAndFind) {
  Layer layer;
  layer.hints = {Hint(1, 10, true), Hint(2, 10, false), Hint(3, 10, true), Hint(4, 10, false)};
  EXPECT_EQ(layer.countHints(false), 2);
  layer.removeHints(true);
  ASSERT_EQ(layer.hints.size(), 2u);
  EXPECT_EQ(layer.hints[0].position, 2);
  EXPECT_EQ(layer.hints[1].position, 4);

  Hint linked("a", "b", true);
  linked.position = 50;
  linked.width = 5;
  layer.hints.push_back(linked);
  Hint probe("a", "b", false);
  probe.position = 999;
  EXPECT_EQ(layer.findHint(probe), 2);            // by node names, positions differ
  EXPECT_EQ(layer.findHint(Hint(50, 5, true)), -1);  // unlinked probe never matches a linked hint
  EXPECT_EQ(layer.findHint(Hint(4, 10, true)), 1);   // unlinked: position and width only
  EXPECT_EQ(layer.findHint(Hint(4, 11, false)), -1);
}

TEST(Layer, FindNodeIndexCountsAcrossContours) {
  Layer layer;
  layer.addContour(square);
  ku::Contour second = makeContour({mv(0, 0), ln(1, 0), ln(1, 1), ln(0, 1), ln(0, 0.5)});
  second.nodes[0].name = "n";
  layer.addContour(second);
  EXPECT_EQ(layer.findNodeIndex("n"), 4);
  EXPECT_EQ(layer.findNodeIndex("missing"), -1);
}

}}  // namespace KESTREL_UNITY_ID
