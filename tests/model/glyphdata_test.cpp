#include "model/glyphdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/glyph.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/transfer.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::LogCapture;

ku::Contour square(double x, double y, double size) {
  ku::Contour c;
  c.nodes = {ku::Node(ku::Node::Move, x, y), ku::Node(ku::Node::Line, x + size, y),
             ku::Node(ku::Node::Line, x + size, y + size), ku::Node(ku::Node::Line, x, y + size)};
  return c;
}

ku::TrueTypePoint on(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 1}; }
ku::TrueTypePoint off(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0}; }

// Records every event as one line of text.
class Recorder : public ku::Transfer {
public:
  bool acceptLayer = true;
  int refuseContour = -1;  // index of the contour to refuse, -1 for none
  int contours = 0;
  std::vector<std::string> events;

  bool glyph_begin(const std::string& name, int n) override {
    events.push_back("glyph_begin " + name + " " + std::to_string(n));
    return true;
  }
  void glyph_metrics(const ku::Point& p) override { events.push_back("metrics " + pt(p)); }
  bool layer_begin(const std::string& name, bool a, bool b, int n) override {
    events.push_back("layer_begin " + name + " " + std::to_string(a) + std::to_string(b) + " " +
                     std::to_string(n));
    return acceptLayer;
  }
  bool shape_begin(const std::string& name, int n, bool pic) override {
    events.push_back("shape_begin '" + name + "' " + std::to_string(n) + " " + std::to_string(pic));
    return true;
  }
  bool contour_begin(bool open, int n) override {
    events.push_back("contour_begin " + std::to_string(open) + " " + std::to_string(n));
    return contours++ != refuseContour;
  }
  void move(const ku::Point& p, bool) override { events.push_back("move " + pt(p)); }
  void line(const ku::Point& p, bool) override { events.push_back("line " + pt(p)); }
  void off(const ku::Point& p, bool) override { events.push_back("off " + pt(p)); }
  void contour_end() override { events.push_back("contour_end"); }
  void shape_end() override { events.push_back("shape_end"); }
  void hint(double pos, double width, bool horizontal) override {
    events.push_back("hint " + std::to_string(int(pos)) + " " + std::to_string(int(width)) + " " +
                     std::to_string(horizontal));
  }
  void layer_end() override { events.push_back("layer_end"); }
  void glyph_end() override { events.push_back("glyph_end"); }

private:
  static std::string pt(const ku::Point& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
};

std::vector<std::string> layerNames(const ku::KumoData& data) {
  std::vector<std::string> names;
  for (const ku::Layer& l : data.layers()) names.push_back(l.name);
  return names;
}

}  // namespace

TEST(KumoData, NewDataHasNoBodyAndAnEmptyBox) {
  ku::KumoData data;
  EXPECT_EQ(data.getType(), ku::kKumoGlyphData);
  EXPECT_FALSE(data.hasBody(true));
  EXPECT_FALSE(data.hasBody(false));
  EXPECT_FALSE(data.boundingBox(ku::Matrix(), true).isValid());
  EXPECT_FALSE(data.boundingBox(ku::Matrix(), false).isValid());
}

TEST(KumoData, BodyAndMaskLayersAreMadeOnceInTheirPlaces) {
  ku::KumoData data;
  ku::Layer* body = &data.bodyLayer();
  EXPECT_EQ(&data.bodyLayer(), body);
  data.editLayers().emplace_back("Color");
  EXPECT_EQ(data.maskLayer(false), nullptr);
  ku::Layer* mask = data.maskLayer(true);
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(mask->thirdFlag);
  EXPECT_EQ(data.maskLayer(true), mask);
  EXPECT_EQ(layerNames(data), (std::vector<std::string>{"Mask", "Body", "Color"}));
  // An empty name finds the first layer, whatever it is called.
  EXPECT_EQ(data.findLayer(""), mask);
}

TEST(KumoData, HasBodyAndBoxSkipHiddenAndMaskLayers) {
  ku::KumoData data;
  ku::Layer hidden("Color");
  hidden.firstFlag = false;
  hidden.addContour(square(0, 0, 100));
  ku::Layer mask("Mask");
  mask.addContour(square(500, 500, 100));
  data.editLayers() = {hidden, mask};
  EXPECT_FALSE(data.hasBody(false));
  EXPECT_FALSE(data.boundingBox(ku::Matrix(), false).isValid());

  data.editLayers().front().firstFlag = true;
  data.updated();
  EXPECT_TRUE(data.hasBody(false));
  EXPECT_FALSE(data.hasBody(true));  // only "Body" counts when exact
  EXPECT_EQ(data.boundingBox(ku::Matrix(), false), ku::Rect(0, 0, 100, 100));
}

TEST(KumoData, PictureOnlyBodyIsContentButNotOutline) {
  ku::KumoData data;
  ku::Shape picture;
  picture.picture.create(4, 4, 32);
  data.addShape(picture);
  EXPECT_FALSE(data.hasBody(true));
  EXPECT_TRUE(data.hasBody(false));
  EXPECT_TRUE(data.hasPictures());
  EXPECT_EQ(data.countPictures(), 1u);
}

TEST(KumoData, BoxIsCachedPerExactFlagUntilUpdated) {
  ku::KumoData data;
  data.addContour(square(0, 0, 100));
  data.bodyLayer().matrix = ku::Matrix::translation(10, 0);  // the layer matrix counts
  EXPECT_EQ(data.boundingBox(ku::Matrix(), true), ku::Rect(10, 0, 110, 100));
  // The cache holds glyph coordinates; the query's matrix is applied after.
  EXPECT_EQ(data.boundingBox(ku::Matrix::scaling(2, 2), true), ku::Rect(20, 0, 220, 200));

  // An edit without updated() is not seen by the same flag...
  data.bodyLayer().shapes[0].contours[0].nodes[2].point = ku::Point(300, 300);
  EXPECT_EQ(data.boundingBox(ku::Matrix(), true), ku::Rect(10, 0, 110, 100));
  // ...but the other flag recomputes, and so does the first one afterwards.
  EXPECT_EQ(data.boundingBox(ku::Matrix(), false), ku::Rect(10, 0, 310, 300));
  EXPECT_EQ(data.boundingBox(ku::Matrix(), true), ku::Rect(10, 0, 310, 300));

  data.bodyLayer().shapes[0].contours[0].nodes[2].point = ku::Point(100, 100);
  data.updated();
  EXPECT_EQ(data.boundingBox(ku::Matrix(), true), ku::Rect(10, 0, 110, 100));
}

TEST(KumoData, GlyphBoxTakesTheBoxOnlyOfABody) {
  // uniteBodyBox answers as hasBody and boundingBox together would, before
  // and after the box is kept: a picture alone has a box but is no body.
  ku::Shape picture;
  picture.picture.create(4, 4, 32);
  struct Case {
    const char* what;
    std::vector<ku::Shape> shapes;
    bool body;
  };
  ku::Shape square20;
  square20.contours.push_back(square(20, 30, 10));
  ku::Shape both = picture;
  both.contours.push_back(square(20, 30, 10));
  const std::vector<Case> cases = {
      {"an outline", {square20}, true},
      {"a picture alone", {picture}, false},
      {"a picture and an outline", {picture, square20}, true},
      {"a picture with an outline in its shape", {both}, true},
  };
  const ku::Rect start(-5, -5, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::KumoData data;
    for (const ku::Shape& shape : c.shapes) data.addShape(shape);
    ASSERT_EQ(data.hasBody(true), c.body);
    ku::Rect expected = start;
    if (c.body) expected.unite(data.boundingBox(ku::Matrix::translation(1, 2), true));
    for (int asked = 0; asked < 3; ++asked) {  // worked out, then kept
      ku::Rect box = start;
      data.uniteBodyBox(box, ku::Matrix::translation(1, 2), true);
      EXPECT_EQ(box, expected) << "asked " << asked;
      data.boundingBox(ku::Matrix(), true);
    }
    // An outline added and announced is seen.
    data.addContour(square(100, 100, 5));
    data.updated();
    ku::Rect box = start;
    data.uniteBodyBox(box, ku::Matrix(), true);
    EXPECT_EQ(box.x1, 105);
    EXPECT_EQ(box.y1, 105);
  }
}

TEST(KumoData, CopyIsDeepAndIndependent) {
  auto* data = new ku::KumoData;
  data->addContour(square(0, 0, 100));
  data->boundingBox(ku::Matrix(), true);
  auto* copy = dynamic_cast<ku::KumoData*>(data->copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->refCount(), 1);
  copy->bodyLayer().shapes[0].contours[0].nodes[0].point = ku::Point(-50, -50);
  EXPECT_EQ(data->bodyLayer().shapes[0].contours[0].nodes[0].point, ku::Point(0, 0));
  EXPECT_EQ(copy->boundingBox(ku::Matrix(), true), ku::Rect(-50, -50, 100, 100));
  copy->remove();
  data->remove();
}

TEST(TrueTypeData, BodyAndBoxDependOnKind) {
  ku::TrueTypeData data;
  EXPECT_EQ(data.getType(), ku::kTrueTypeGlyphData);
  EXPECT_EQ(data.linearThreshold, 1);
  data.points = {on(0, 0), on(10, 0), on(10, 10)};
  data.endPtsOfContours = {2};
  data.xMax = 10;
  data.yMax = 10;
  EXPECT_FALSE(data.hasBody(false));
  EXPECT_FALSE(data.boundingBox(ku::Matrix(), true).isValid());

  data.kind = ku::TrueTypeData::kOutline;
  EXPECT_TRUE(data.hasBody(true));
  EXPECT_EQ(data.boundingBox(ku::Matrix::translation(5, 0), true), ku::Rect(5, 0, 15, 10));
  // Mirrored corners are not re-ordered: the box is inverted.
  ku::Rect mirrored = data.boundingBox(ku::Matrix(-1, 0, 0, 1, 0, 0), true);
  EXPECT_GT(mirrored.x0, mirrored.x1);
  EXPECT_FALSE(mirrored.isValid());

  data.points.clear();
  data.endPtsOfContours.clear();
  EXPECT_FALSE(data.hasBody(true));
  EXPECT_TRUE(data.boundingBox(ku::Matrix(), true).isValid());
}

TEST(TrueTypeData, ClearKeepsHintCommandsAndFullClearResetsTheRest) {
  ku::TrueTypeData data;
  data.kind = 1;
  data.advanceWidth = 500;
  data.points = {on(1, 1)};
  data.instructions = {0xB0, 0x01};
  data.hintCommands = {'x'};
  data.deviceWidths[12] = 6;
  data.linearThreshold = 20;
  data.xMax = 40;

  ku::TrueTypeData partial = data;
  partial.clear(false);
  EXPECT_EQ(partial.kind, 0);
  EXPECT_EQ(partial.advanceWidth, 0);
  EXPECT_TRUE(partial.points.empty());
  EXPECT_TRUE(partial.instructions.empty());
  EXPECT_EQ(partial.deviceWidths.size(), 1u);
  EXPECT_EQ(partial.linearThreshold, 20);
  EXPECT_EQ(partial.xMax, 40);
  EXPECT_EQ(partial.hintCommands.size(), 1u);

  data.clear(true);
  EXPECT_TRUE(data.deviceWidths.empty());
  EXPECT_EQ(data.linearThreshold, 1);
  EXPECT_EQ(data.xMax, 0);
  EXPECT_EQ(data.hintCommands.size(), 1u);
}

TEST(TrueTypeData, CopyIsIndependent) {
  auto* data = new ku::TrueTypeData;
  data->points = {on(1, 2)};
  data->values["x"] = 3;
  auto* copy = dynamic_cast<ku::TrueTypeData*>(data->copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->refCount(), 1);
  EXPECT_EQ(copy->points, data->points);
  EXPECT_EQ(copy->values, data->values);
  copy->points[0].x = 99;
  EXPECT_EQ(data->points[0].x, 1);
  copy->remove();
  data->remove();
}

TEST(TrueTypeData, BoxThatDisagreesWithTheSideBearingMovesTheDrawnGlyph) {
  // Renderers put the stored box's left edge at the side bearing: stored
  // points 0..10 with xMin 0 and a side bearing of 3 are drawn at 3..13.
  // The points stay; the native outline and the box carry the move.
  ku::TrueTypeData data;
  data.kind = ku::TrueTypeData::kOutline;
  data.points = {on(0, 0), on(10, 0), on(10, 10)};
  data.endPtsOfContours = {2};
  data.xMax = data.yMax = 10;
  data.leftSideBearing = 3;
  EXPECT_EQ(data.inkShift(), 3);
  EXPECT_EQ(data.boundingBox(ku::Matrix(), true), ku::Rect(3, 0, 13, 10));
  // Under a rotation the box is that of the mapped points.
  EXPECT_EQ(data.boundingBox(ku::Matrix(0, 1, -1, 0, 0, 0), true), ku::Rect(-10, 3, 0, 13));
  ku::Layer layer;
  layer.loadTrueTypeOutline(&data);
  ASSERT_EQ(layer.shapes.size(), 1u);
  EXPECT_EQ(layer.shapes[0].boundingBox(true), ku::Rect(3, 0, 13, 10));
  EXPECT_EQ(data.points[0].x, 0);
  // Data the export made starts at its side bearing: no move.
  data.kind = ku::TrueTypeData::kDecomposed;
  EXPECT_EQ(data.inkShift(), 0);
}

TEST(TrueTypeOutline, ConvertsContoursToNativeNodes) {
  struct NodeText {
    ku::Node::Kind kind;
    double x, y;
    std::string name;
  };
  struct Case {
    const char* what;
    std::vector<ku::TrueTypePoint> points;
    std::vector<uint16_t> ends;
    std::vector<std::vector<NodeText>> contours;
  };
  using K = ku::Node::Kind;
  const std::vector<Case> cases = {
      {"both ends off-curve: a move at their midpoint",
       {off(0, 100), on(100, 0), off(200, 100)},
       {2},
       {{{K::Move, 100, 100, ""}, {K::Off, 0, 100, "0"}, {K::Line, 100, 0, "1"}, {K::Off, 200, 100, "2"}}}},
      {"first off, last on: the last point becomes the move",
       {off(0, 100), on(100, 0), on(200, 100)},
       {2},
       {{{K::Move, 200, 100, ""}, {K::Off, 0, 100, "0"}, {K::Line, 100, 0, "1"}}}},
      {"first on-curve: it becomes the move",
       {on(0, 0), on(100, 0), off(100, 100)},
       {2},
       {{{K::Move, 0, 0, "0"}, {K::Line, 100, 0, "1"}, {K::Off, 100, 100, "2"}}}},
      {"one- and two-point contours are dropped, the next keeps its indices",
       {on(5, 5), on(6, 6), on(7, 7), on(0, 0), on(10, 0), on(10, 10)},
       {0, 2, 5},
       {{{K::Move, 0, 0, "3"}, {K::Line, 10, 0, "4"}, {K::Line, 10, 10, "5"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::TrueTypeData tt;
    tt.kind = 1;
    tt.points = c.points;
    tt.endPtsOfContours = c.ends;
    ku::KumoData data;
    data.bodyLayer().addContour(square(0, 0, 1));  // replaced by the conversion
    data.loadTrueTypeOutline(&tt);
    const ku::Layer& body = data.bodyLayer();
    ASSERT_EQ(body.shapes.size(), 1u);
    const auto& contours = body.shapes[0].contours;
    ASSERT_EQ(contours.size(), c.contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) {
      ASSERT_EQ(contours[i].nodes.size(), c.contours[i].size());
      EXPECT_FALSE(contours[i].open);
      for (std::size_t j = 0; j < contours[i].nodes.size(); ++j) {
        const ku::Node& n = contours[i].nodes[j];
        const NodeText& want = c.contours[i][j];
        EXPECT_EQ(n.kind, want.kind) << "node " << j;
        EXPECT_EQ(n.point, ku::Point(want.x, want.y)) << "node " << j;
        EXPECT_EQ(n.name, want.name) << "node " << j;
        EXPECT_FALSE(n.smooth) << "node " << j;
      }
    }
  }
}

TEST(TrueTypeOutline, MalformedEndPointsAreRejectedWithALogLine) {
  struct Case {
    const char* what;
    std::vector<uint16_t> ends;
  };
  const std::vector<Case> cases = {
      {"end points go backwards", {3, 1, 5}},
      {"end points repeat", {2, 2, 5}},
      {"end point past the last point", {2, 9}},
      {"end point far past the point list", {0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::TrueTypeData tt;
    tt.kind = 1;
    tt.points = {on(0, 0), on(10, 0), on(10, 10), on(0, 10), on(5, 5), off(6, 6)};
    tt.endPtsOfContours = c.ends;
    EXPECT_FALSE(tt.hasValidContours());
    ku::Layer layer("Body");
    layer.addContour(square(0, 0, 1));
    LogCapture log;
    layer.loadTrueTypeOutline(&tt);
    EXPECT_TRUE(layer.shapes.empty());
    const std::string logged = log.text();
    EXPECT_NE(logged.find("TrueType outline ignored"), std::string::npos);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);

    // The replay stays inside the point list as well.
    Recorder r;
    tt.transfer(&r, nullptr);
    EXPECT_EQ(r.events.back(), "glyph_end");
  }
  // A null argument leaves the layer alone.
  ku::Layer layer;
  layer.addContour(square(0, 0, 1));
  layer.loadTrueTypeOutline(nullptr);
  EXPECT_EQ(layer.shapes.size(), 1u);
}

TEST(TrueTypeData, ReplaysAsOneGlyphWithTheNativeBodyHints) {
  ku::Glyph glyph;
  glyph.kumoData()->bodyLayer().hints.push_back(ku::Hint(100, 50, true));
  ku::TrueTypeData* tt = glyph.trueTypeData();
  tt->advanceWidth = 600;
  tt->points = {on(0, 0), off(50, 80), on(100, 0), on(0, 200), on(10, 200), on(10, 210)};
  tt->endPtsOfContours = {2, 5};

  Recorder r;
  tt->transfer(&r, &glyph);
  const std::vector<std::string> expected = {
      "glyph_begin ttdata 1", "metrics 600,0", "layer_begin Body 10 1", "shape_begin '' 2 0",
      "contour_begin 0 -1",   "move 0,0",      "off 50,80",             "line 100,0",
      "contour_end",          "contour_begin 0 -1", "move 0,200",       "line 10,200",
      "line 10,210",          "contour_end",   "shape_end",             "hint 100 50 1",
      "layer_end",            "glyph_end"};
  EXPECT_EQ(r.events, expected);

  // Without a glyph there are no hints; a refused layer still ends the glyph.
  Recorder refusing;
  refusing.acceptLayer = false;
  tt->transfer(&refusing, nullptr);
  EXPECT_EQ(refusing.events, (std::vector<std::string>{"glyph_begin ttdata 1", "metrics 600,0",
                                                       "layer_begin Body 10 1", "glyph_end"}));

  // A refused contour sends neither its points nor its end; the next one
  // starts at its own first point.
  Recorder skipping;
  skipping.refuseContour = 0;
  tt->transfer(&skipping, nullptr);
  const std::vector<std::string> skipped = {
      "glyph_begin ttdata 1", "metrics 600,0", "layer_begin Body 10 1", "shape_begin '' 2 0",
      "contour_begin 0 -1",   "contour_begin 0 -1", "move 0,200",       "line 10,200",
      "line 10,210",          "contour_end",   "shape_end",             "layer_end",
      "glyph_end"};
  EXPECT_EQ(skipping.events, skipped);
  tt->transfer(nullptr, nullptr);  // no consumer: nothing happens
}

}}  // namespace KESTREL_UNITY_ID
