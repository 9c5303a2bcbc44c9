#include "model/compactoutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"

namespace {

ku::Contour contour(std::vector<ku::Node> nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes = std::move(nodes);
  return c;
}

// A layer as a charstring reader leaves it: one default shape, hints and
// hint-replacement commands.
ku::Layer charstringLayer() {
  ku::Layer layer("Body");
  ku::Node smooth(ku::Node::Line, 300, -40);
  smooth.smooth = true;
  smooth.extremes = ku::Node::kHorizontalExtreme | ku::Node::kVerticalExtreme;
  layer.addContour(contour({ku::Node(ku::Node::Move, 10, 20), ku::Node(ku::Node::Cubic, 100, 20),
                            ku::Node(ku::Node::Cubic, 200, -40), smooth, ku::Node(ku::Node::Off, -32768, 70000)}));
  layer.addContour(contour({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 5, 5)}, true));
  layer.hints = {ku::Hint(20, 50, true), ku::Hint(700, ku::Hint::kGhostBottom, true), ku::Hint(-15, 30, false)};
  layer.hintCommands = {ku::HintCommand(3, 4), ku::HintCommand(1, 0), ku::HintCommand(2, 2, 7)};
  return layer;
}

void expectSameLayer(const ku::Layer& expected, const ku::Layer& actual) {
  ASSERT_EQ(expected.shapes.size(), actual.shapes.size());
  if (!expected.shapes.empty()) {
    const std::vector<ku::Contour>& a = expected.shapes.front().contours;
    const std::vector<ku::Contour>& b = actual.shapes.front().contours;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i], b[i]) << "contour " << i;
      // The same doubles, the sign of a zero included.
      for (std::size_t k = 0; k < a[i].nodes.size() && k < b[i].nodes.size(); ++k)
        EXPECT_EQ(std::signbit(a[i].nodes[k].point.x), std::signbit(b[i].nodes[k].point.x));
    }
  }
  EXPECT_EQ(expected.hints, actual.hints);
  EXPECT_EQ(expected.hintCommands, actual.hintCommands);
  EXPECT_EQ(expected.name, actual.name);
}

TEST(CompactOutline, UnpacksToTheSameLayer) {
  struct Case {
    const char* what;
    std::function<void(ku::Layer&)> change;
  };
  const Case cases[] = {
      {"whole coordinates", [](ku::Layer&) {}},
      {"fractions", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].point.x = 100.25; }},
      {"halves beside wholes", [](ku::Layer& l) {
         l.shapes[0].contours[0].nodes[1].point.x = 100.5;
         l.shapes[0].contours[1].nodes[1].point.y = -7.5;
       }},
      {"finest multiple", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].point.y = 3 + 1.0 / 65536; }},
      {"finer still", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].point.y = 3 + 1.0 / 131072; }},
      {"thirds", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].point.x = 1.0 / 3; }},
      {"a half beside a large whole", [](ku::Layer& l) {
         l.shapes[0].contours[0].nodes[1].point.x = 0.5;
         l.shapes[0].contours[0].nodes[2].point.x = 1e14;
       }},
      {"infinity", [](ku::Layer& l) {
         l.shapes[0].contours[0].nodes[2].point.x = -std::numeric_limits<double>::infinity();
       }},
      {"negative zero", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[0].point.x = -0.0; }},
      {"beyond 32 bits", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[2].point.y = 1e12; }},
      {"not a number", [](ku::Layer& l) {
         l.shapes[0].contours[0].nodes[2].point.y = std::numeric_limits<double>::quiet_NaN();
       }},
      {"fractional hint", [](ku::Layer& l) { l.hints[2].width = 30.5; }},
      {"no hints", [](ku::Layer& l) {
         l.hints.clear();
         l.hintCommands.clear();
       }},
      {"point names", [](ku::Layer& l) {
         // As outlines made from TrueType points name their nodes: counting
         // up, with gaps, backwards, unnamed start nodes and the largest.
         std::vector<ku::Node>& nodes = l.shapes[0].contours[0].nodes;
         nodes[0].name = ku::NameHandle::number(5);
         nodes[1].name = ku::NameHandle::number(6);
         nodes[3].name = ku::NameHandle::number(2);
         nodes[4].name = ku::NameHandle::number(ku::NameHandle::kMaxNumber);
         l.shapes[0].contours[1].nodes[1].name = ku::NameHandle::number(0);
       }},
      // Long contours are read without a check of the bytes left at every
      // node, but for their last few.
      {"long named contour", [](ku::Layer& l) {
         std::vector<ku::Node> nodes;
         for (int i = 0; i < 300; ++i) {
           ku::Node n(i % 3 == 0 ? ku::Node::Line : ku::Node::Off, i * 37 % 2000 - 1000, -i * 1000);
           if (i % 7 != 0) n.name = ku::NameHandle::number(static_cast<std::uint32_t>(i * 3 % 500));
           nodes.push_back(n);
         }
         l.shapes[0].contours.insert(l.shapes[0].contours.begin(), contour(std::move(nodes)));
       }},
      {"long contour of raw doubles", [](ku::Layer& l) {
         std::vector<ku::Node> nodes;
         for (int i = 0; i < 300; ++i) nodes.emplace_back(ku::Node::Line, i / 3.0, -i * 0.1);
         l.shapes[0].contours.push_back(contour(std::move(nodes), true));
       }},
      {"shape without contours", [](ku::Layer& l) { l.shapes[0].contours.clear(); }},
      {"no shape", [](ku::Layer& l) { l.shapes.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Layer layer = charstringLayer();
    c.change(layer);
    std::shared_ptr<const ku::CompactOutline> packed = ku::CompactOutline::pack(layer);
    ASSERT_TRUE(packed);
    ku::Layer unpacked("Body");
    packed->unpack(unpacked);
    if (std::string(c.what) == "not a number") {
      // NaN never equals itself: compare its bits' meaning instead.
      EXPECT_TRUE(std::isnan(unpacked.shapes[0].contours[0].nodes[2].point.y));
      unpacked.shapes[0].contours[0].nodes[2].point.y = layer.shapes[0].contours[0].nodes[2].point.y = 0;
    }
    expectSameLayer(layer, unpacked);
    EXPECT_EQ(packed->nodes(), layer.nodesCount());
    EXPECT_EQ(packed->closedContours(), layer.closedContoursCount());
    EXPECT_EQ(packed->hasHints(), !layer.hints.empty());
  }
  // Whole coordinates take a few bytes a node, and so do halves and
  // quarters (SVG and UFO outlines are full of them): less than half of
  // what the doubles of an outline with a third in it take.
  EXPECT_LT(ku::CompactOutline::pack(charstringLayer())->byteSize(), 64u);
  ku::Layer halves = charstringLayer();
  for (ku::Node& n : halves.shapes[0].contours[0].nodes) n.point.x += 0.5;
  halves.hints[0].position = 20.25;
  ku::Layer thirds = charstringLayer();
  thirds.shapes[0].contours[0].nodes[0].point.x = 1.0 / 3;
  EXPECT_LT(ku::CompactOutline::pack(halves)->byteSize() * 2, ku::CompactOutline::pack(thirds)->byteSize());
}

TEST(CompactOutline, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    std::function<void(ku::Layer&)> change;
  };
  const Case cases[] = {
      {"another layer", [](ku::Layer& l) { l.name = "Mask"; }},
      {"hidden layer", [](ku::Layer& l) { l.thirdFlag = true; }},
      {"layer matrix", [](ku::Layer& l) { l.matrix = ku::Matrix::translation(1, 0); }},
      {"layer opacity", [](ku::Layer& l) { l.opacity = 0.5; }},
      {"guide", [](ku::Layer& l) { l.guides.emplace_back(); }},
      {"anchor", [](ku::Layer& l) { l.anchors.emplace_back(); }},
      {"second shape", [](ku::Layer& l) { l.shapes.emplace_back(); }},
      {"shape name", [](ku::Layer& l) { l.shapes[0].name = "stroke"; }},
      {"shape matrix", [](ku::Layer& l) { l.shapes[0].matrix = ku::Matrix::scaling(2, 2); }},
      {"pen", [](ku::Layer& l) { l.shapes[0].pen.kind = ku::Brush::Solid; }},
      {"colour", [](ku::Layer& l) { l.shapes[0].body.color = ku::Color(1, 0, 0, 1); }},
      {"picture", [](ku::Layer& l) { l.shapes[0].picture.create(2, 2, 8); }},
      {"contour name", [](ku::Layer& l) { l.shapes[0].contours[0].name = "c"; }},
      {"node name", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].name = "n1"; }},
      {"node name with a leading zero", [](ku::Layer& l) { l.shapes[0].contours[0].nodes[1].name = "07"; }},
      {"linked hint", [](ku::Layer& l) { l.hints.emplace_back("n1", "n2", true); }},
      {"named command", [](ku::Layer& l) { l.hintCommands[0].name = "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Layer layer = charstringLayer();
    c.change(layer);
    EXPECT_FALSE(ku::CompactOutline::pack(layer));
  }
}

// Whether a glyph has a hint replacement point is answered by its packed
// outline without unpacking it, as the outline itself answers.
TEST(CompactOutline, HintReplacementAnsweredWithoutUnpacking) {
  const struct {
    const char* what;
    std::vector<ku::HintCommand> commands;
    bool replacement;
  } cases[] = {
      {"replacement point", {ku::HintCommand(3, 4), ku::HintCommand(1, 0)}, true},
      {"stems only", {ku::HintCommand(1, 0), ku::HintCommand(2, 2)}, false},
      {"no commands", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Glyph glyph;
    ku::KumoData* data = glyph.kumoData();
    data->bodyLayer() = charstringLayer();
    data->bodyLayer().hintCommands = c.commands;
    EXPECT_EQ(data->hasHintReplacement(), c.replacement);
    ASSERT_TRUE(glyph.packOutline());
    EXPECT_EQ(glyph.nativeHasHintReplacement(), c.replacement);
    EXPECT_EQ(data->hasHintReplacement(), c.replacement);
    EXPECT_TRUE(data->outlinePacked());
  }
  ku::Glyph empty;
  EXPECT_FALSE(empty.nativeHasHintReplacement());
}

TEST(CompactOutline, PackedDataAnswersWithoutUnpackingAndCopiesShareIt) {
  ku::Glyph glyph;
  ku::KumoData* data = glyph.kumoData();
  data->bodyLayer() = charstringLayer();
  const ku::Rect box = data->boundingBox(ku::Matrix(), false);
  ASSERT_TRUE(data->compact());
  EXPECT_TRUE(data->outlinePending());
  EXPECT_TRUE(data->outlinePacked());

  int closed = 0;
  EXPECT_EQ(data->bodyCounts(closed), 7u);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(data->hasBody(true));
  EXPECT_TRUE(data->hasHints());
  EXPECT_FALSE(data->hasPictures());
  // The box was kept: asking for it again unpacks nothing.
  EXPECT_EQ(data->boundingBox(ku::Matrix(), false), box);
  EXPECT_TRUE(data->outlinePacked());

  // A writer's copy reads its own outline; the glyph's stays packed.
  ku::Glyph copy(glyph, ku::Glyph::ShareData());
  const ku::KumoData* seen = std::as_const(copy).findKumoData();
  ASSERT_NE(seen, data);
  ASSERT_EQ(seen->layers().size(), 1u);
  expectSameLayer(charstringLayer(), seen->layers().front());
  EXPECT_TRUE(data->outlinePacked());

  // Edited after unpacking, the outline is packed as it is then.
  ku::Layer* body = glyph.bodyLayer();
  ASSERT_NE(body, nullptr);
  expectSameLayer(charstringLayer(), *body);
  body->hints.clear();
  data->updated();
  ASSERT_TRUE(data->compact());
  EXPECT_FALSE(data->hasHints());
  EXPECT_TRUE(glyph.bodyLayer()->hints.empty());

  // Packed again unedited it gives the same outline; an edit as small as
  // the sign of a zero is kept.
  ASSERT_NE(glyph.bodyLayer(), nullptr);
  ASSERT_TRUE(data->compact());
  ku::Layer expected = *glyph.bodyLayer();
  ASSERT_TRUE(data->compact());
  expectSameLayer(expected, *glyph.bodyLayer());
  glyph.bodyLayer()->shapes[0].contours[1].nodes[0].point.x = -0.0;
  ASSERT_TRUE(data->compact());
  EXPECT_TRUE(std::signbit(glyph.bodyLayer()->shapes[0].contours[1].nodes[0].point.x));

  // A layer it cannot pack stays.
  glyph.bodyLayer()->shapes[0].name = "named";
  EXPECT_FALSE(data->compact());
  EXPECT_EQ(data->layers().size(), 1u);
}

// An outline unpacked only to be read keeps its bytes without packing them
// again; anything that could have edited it must be packed as it now is. A
// missed edit would silently undo it, so every way to reach the layers to
// edit them is tried on an outline unpacked by a reader.
TEST(CompactOutline, EditsThroughEveryAccessSurvivePackingAgain) {
  struct Case {
    const char* what;
    std::function<void(ku::Glyph&)> edit;
  };
  auto firstNode = [](ku::Layer& l) -> ku::Node& { return l.shapes[0].contours[0].nodes[0]; };
  auto kumo = [](ku::Glyph& g) { return g.findKumoData(); };
  ku::TrueTypeData points;
  points.kind = ku::TrueTypeData::kOutline;
  points.points = {{0, 0, 1}, {0, 100, 1}, {100, 0, 1}};
  points.endPtsOfContours = {2};
  const Case cases[] = {
      {"findLayer", [&](ku::Glyph& g) { kumo(g)->findLayer("Body")->hints.clear(); }},
      {"findLayer, any name", [&](ku::Glyph& g) { firstNode(*kumo(g)->findLayer("")).point.x = 11; }},
      {"bodyLayer", [&](ku::Glyph& g) { kumo(g)->bodyLayer().hintCommands.clear(); }},
      {"editLayers", [&](ku::Glyph& g) { firstNode(kumo(g)->editLayers().front()).point.y = -0.0; }},
      {"maskLayer", [&](ku::Glyph& g) { kumo(g)->maskLayer(true); }},
      {"addShape", [&](ku::Glyph& g) { kumo(g)->addShape(ku::Shape()); }},
      {"addContour", [&](ku::Glyph& g) { kumo(g)->addContour(contour({ku::Node(ku::Node::Move, 1, 2)})); }},
      {"loadTrueTypeOutline", [&](ku::Glyph& g) { kumo(g)->loadTrueTypeOutline(&points); }},
      {"transform", [&](ku::Glyph& g) { kumo(g)->transform(ku::Matrix::translation(3, 0)); }},
      {"the glyph's transform", [](ku::Glyph& g) { g.transform(ku::Matrix::scaling(2, 1)); }},
      {"the glyph's bodyLayer", [&](ku::Glyph& g) { firstNode(*g.bodyLayer()).smooth = true; }},
      {"the glyph's kumoData", [&](ku::Glyph& g) { g.kumoData()->bodyLayer().hints.pop_back(); }},
      {"findData on a const glyph",
       [&](ku::Glyph& g) {
         auto* data = static_cast<ku::KumoData*>(std::as_const(g).findData(ku::kKumoGlyphData));
         data->findLayer("Body")->shapes[0].contours.pop_back();
       }},
      {"a layer pointer kept over a read", [&](ku::Glyph& g) {
         ku::Layer* body = g.bodyLayer();
         ASSERT_NE(std::as_const(g).findKumoData()->findLayer("Body"), nullptr);
         firstNode(*body).point.x = 77;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Glyph glyph;
    glyph.kumoData()->bodyLayer() = charstringLayer();
    ASSERT_TRUE(glyph.packOutline());
    // A reader unpacks it first, as a writer's pass does.
    const ku::KumoData* data = std::as_const(glyph).findKumoData();
    ASSERT_EQ(data->layers().size(), 1u);
    ASSERT_FALSE(glyph.nativeOutlinePending());
    c.edit(glyph);
    const std::list<ku::Layer> edited = data->layers();
    glyph.packOutline();
    const std::list<ku::Layer>& after = data->layers();
    ASSERT_EQ(after.size(), edited.size());
    for (auto a = after.begin(), e = edited.begin(); a != after.end(); ++a, ++e) {
      expectSameLayer(*e, *a);
      if (!a->shapes.empty()) {
        ASSERT_EQ(a->shapes[0].contours.size(), e->shapes[0].contours.size());
        for (std::size_t i = 0; i < a->shapes[0].contours.size(); ++i)
          for (std::size_t k = 0; k < a->shapes[0].contours[i].nodes.size(); ++k)
            EXPECT_EQ(std::signbit(a->shapes[0].contours[i].nodes[k].point.y),
                      std::signbit(e->shapes[0].contours[i].nodes[k].point.y));
      }
    }
  }

  // The first edit of a writer's copy that shares an unpacked outline gives
  // the copy its own, which is packed as edited; the glyph keeps its own.
  ku::Glyph glyph;
  glyph.kumoData()->bodyLayer() = charstringLayer();
  ASSERT_TRUE(glyph.packOutline());
  ASSERT_NE(glyph.bodyLayer(), nullptr);
  ku::Glyph copy(glyph, ku::Glyph::ShareData());
  ASSERT_EQ(std::as_const(copy).findKumoData(), std::as_const(glyph).findKumoData());
  firstNode(*copy.bodyLayer()).point.x = 500;
  ASSERT_TRUE(copy.packOutline());
  EXPECT_EQ(firstNode(*copy.bodyLayer()).point.x, 500);
  EXPECT_EQ(firstNode(*glyph.bodyLayer()).point.x, 10);
}

}  // namespace
