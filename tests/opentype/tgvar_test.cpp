#include "opentype/tables/tgvar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "opentype/import/parser.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Gvar, PackedPointNumbers) {
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<uint16_t> points;
  } cases[] = {
      {"all points", {0x00}, {}},
      {"two byte runs", {0x04, 0x01, 2, 1, 0x01, 3, 1}, {2, 3, 6, 7}},
      {"word run", {0x02, 0x81, 0x01, 0x00, 0x00, 0x05}, {256, 261}},
      {"two-byte count", {0x80, 0x02, 0x01, 0, 1}, {0, 1}},
      {"numbers carry across runs", {0x03, 0x00, 5, 0x81, 0x00, 0x01, 0x00, 0x02}, {5, 6, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ot::Reader in(c.bytes);
    std::vector<uint16_t> points{99};
    EXPECT_TRUE(ot::readPackedPoints(in, points));
    EXPECT_EQ(points, c.points);
    EXPECT_TRUE(in.atEnd());
  }
  // A count beyond the bytes, or runs that end early, are damage.
  for (Bytes bad : {Bytes{0x7F, 0x00, 1}, Bytes{0x03, 0x02, 1, 1}, Bytes{0x80}}) {
    ot::Reader in(bad);
    std::vector<uint16_t> points;
    EXPECT_EQ(testsupport::codeOf([&] { ot::readPackedPoints(in, points); }), ot::Exception::kReadFailed);
  }
}

TEST(Gvar, PackedDeltas) {
  const Bytes bytes{0x81, 0x41, 0xFF, 0x38, 0x01, 0x00, 0x01, 0x05, 0xFB};
  ot::Reader in(bytes);
  std::vector<int16_t> deltas;
  ot::readPackedDeltas(in, 6, deltas);
  EXPECT_EQ(deltas, (std::vector<int16_t>{0, 0, -200, 256, 5, -5}));
  // The data ends before the count: the rest are 0.
  const Bytes shortBytes{0x00, 7};
  ot::Reader shortIn(shortBytes);
  ot::readPackedDeltas(shortIn, 4, deltas);
  EXPECT_EQ(deltas, (std::vector<int16_t>{7, 0, 0, 0}));
}

ku::TrueTypeData outline(const std::vector<std::pair<int, int>>& points, std::vector<uint16_t> ends) {
  ku::TrueTypeData data;
  data.kind = ku::TrueTypeData::kOutline;
  for (auto [x, y] : points) data.points.push_back({int16_t(x), int16_t(y), 1});
  data.endPtsOfContours = std::move(ends);
  return data;
}

std::vector<int> xs(const ku::TrueTypeData& data) {
  std::vector<int> out;
  for (const auto& p : data.points) out.push_back(p.x);
  return out;
}

TEST(Gvar, InfersUnreferencedPointsPerContour) {
  // Referenced points 0 (x 0, +10) and 4 (x 100, +30): points between them
  // are interpolated.
  ku::TrueTypeData line = outline({{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}}, {4});
  ot::applyTupleDeltas(line, {0, 4}, {10, 30}, {0, 0});
  EXPECT_EQ(xs(line), (std::vector<int>{10, 40, 70, 100, 130}));

  // Outside the referenced coordinates a point takes the nearer delta; the
  // run after the last reference wraps around to the first.
  ku::TrueTypeData wrap = outline({{10, 0}, {20, 0}, {0, 0}, {30, 0}}, {3});
  ot::applyTupleDeltas(wrap, {0, 1}, {5, 15}, {0, 0});
  EXPECT_EQ(xs(wrap), (std::vector<int>{15, 35, 5, 45}));

  // One referenced point moves its whole contour; a contour without one
  // stays; numbers beyond the outline (phantom points) move nothing.
  ku::TrueTypeData two = outline({{0, 0}, {10, 10}, {20, 0}, {100, 100}, {110, 110}}, {2, 4});
  ot::applyTupleDeltas(two, {1, 5, 6}, {3, 50, 50}, {-2, 50, 50});
  EXPECT_EQ(xs(two), (std::vector<int>{3, 13, 23, 100, 110}));
  EXPECT_EQ(two.points[0].y, -2);
  EXPECT_EQ(two.points[4].y, 110);

  // Every point, given in order (an empty number list).
  ku::TrueTypeData all = outline({{0, 0}, {10, 0}}, {1});
  ot::applyTupleDeltas(all, {}, {1, 2, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(xs(all), (std::vector<int>{1, 12}));

  // Two references at one coordinate move the points between them by their
  // common delta, and not at all when their deltas differ.
  ku::TrueTypeData same = outline({{50, 0}, {50, 10}, {60, 20}}, {2});
  ot::applyTupleDeltas(same, {0, 1}, {4, 8}, {0, 0});
  EXPECT_EQ(xs(same), (std::vector<int>{54, 58, 60}));
  same = outline({{50, 0}, {50, 10}, {60, 20}}, {2});
  ot::applyTupleDeltas(same, {0, 1}, {4, 4}, {0, 0});
  EXPECT_EQ(xs(same), (std::vector<int>{54, 54, 64}));
}

// An fvar of two axes, wght 100-900 and wdth 75-100, and one instance.
Bytes twoAxisFvar() {
  Bytes b{0, 1, 0, 0, 0, 16, 0, 2, 0, 2, 0, 20, 0, 1, 0, 12};
  auto fixed = [&](int v) {
    uint32_t f = uint32_t(v) << 16;
    for (int s : {24, 16, 8, 0}) b.push_back(uint8_t(f >> s));
  };
  auto axis = [&](const char* tag, int lo, int def, int hi) {
    b.insert(b.end(), tag, tag + 4);
    fixed(lo);
    fixed(def);
    fixed(hi);
    b.insert(b.end(), {0, 0, 1, 0});
  };
  axis("wght", 100, 400, 900);
  axis("wdth", 75, 100, 100);
  b.insert(b.end(), {0x01, 0x02, 0, 0});
  fixed(700);
  fixed(90);
  return b;
}

TEST(Gvar, FvarGivesAxesCornerMastersAndInstances) {
  ku::DesignSpace space;
  std::vector<ku::Instance> instances;
  ot::readFvar(ot::Reader(twoAxisFvar()), nullptr, space, instances);
  ASSERT_EQ(space.axes.size(), 2u);
  EXPECT_EQ(space.axes[0].name, "wght");
  EXPECT_EQ(space.axes[0].tag, "wg");
  EXPECT_EQ(space.axes[0].mapping, (std::vector<ku::Point>{{100000, 0}, {900000, 1}}));
  EXPECT_EQ(space.axes[1].mapping, (std::vector<ku::Point>{{75000, 0}, {100000, 1}}));
  ASSERT_EQ(space.masters.size(), 5u);
  EXPECT_EQ(space.masters[0].name, "Untitled");
  EXPECT_EQ(space.masters[1].name, "wg0 wd0");
  EXPECT_EQ(space.masters[4].name, "wg1 wd1");
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].coordinates, (std::vector<double>{700000, 90000}));

  // Too many axes: refused before any master is made.
  Bytes many = twoAxisFvar();
  many[9] = 40;
  ku::DesignSpace other;
  testsupport::LogCapture log;
  EXPECT_EQ(testsupport::codeOf([&] { ot::readFvar(ot::Reader(many), nullptr, other, instances); }),
            ot::Exception::kAxisCountMismatch);
  EXPECT_EQ(other.masters.size(), 1u);
  EXPECT_NE(log.text().find("40 axes"), std::string::npos);
}

// Every variation layer of real variable fonts against fontTools: the
// tuple's deltas with the inferred ones, and one instance of the instancer.
TEST(Gvar, VariationLayersAgreeWithFontTools) {
  for (const char* path : {testsupport::fonts::kInterVariable,
                           testsupport::fonts::kKarlaVariableItalic}) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good());
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
    ku::Package package(style.get(), font.get());
    testsupport::LogCapture log;
    ot::Parser parser(package, &in);
    ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
    ASSERT_FALSE(parser.designSpace().axes.empty());
    EXPECT_FALSE(parser.instances().empty());

    char layersPath[] = "/tmp/kestrel-gvar-XXXXXX";
    int fd = mkstemp(layersPath);
    ASSERT_GE(fd, 0);
    close(fd);
    {
      std::ofstream layers(layersPath);
      for (const ku::Glyph* glyph : font->glyphs) {
        const ku::KumoData* data = glyph->findKumoData();
        if (!data) continue;
        int k = 0;
        for (const ku::Layer& layer : data->layers()) {
          if (!layer.thirdFlag) continue;
          for (const ku::Shape& shape : layer.shapes)
            for (const ku::Contour& contour : shape.contours)
              for (const ku::Node& node : contour.nodes)
                layers << glyph->index << ' ' << k << ' ' << node.name << ' ' << node.point.x << ' ' << node.point.y
                       << '\n';
          ++k;
        }
      }
    }
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "gvar_reference.py").string();
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " + layersPath + " 2>&1";
    const auto [status, output] = testsupport::run(command);
    unlink(layersPath);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("checked "), std::string::npos) << output;
    EXPECT_EQ(output.find(" 0 instance glyphs"), std::string::npos) << output;
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
