#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"
#include "ttfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(TtCommand, NameTables) {
  EXPECT_EQ(ku::commandCodes.find("singleh"), 3);
  EXPECT_EQ(ku::commandNames[3], "singleh");
  EXPECT_EQ(ku::commandAbbreviations[20], "mh");
  EXPECT_EQ(ku::commandCodes.find("sh"), -1);
  EXPECT_EQ(ku::commandCodes.find(""), -1);
  for (int code = 0; code < ku::kCommandCodeLimit; ++code) {
    SCOPED_TRACE(code);
    auto c = ku::makeCommand(code);
    EXPECT_EQ(c != nullptr, !ku::commandNames[code].empty());
    if (!c) continue;
    EXPECT_EQ(c->code, code);
    EXPECT_EQ(static_cast<int>(c->params.size()), ku::commandParamCount(code));
    EXPECT_TRUE(c->names.empty());
    EXPECT_EQ(ku::commandCodes.find(ku::commandNames[code]), code);
    EXPECT_NE(c->isHorizontal(), c->isVertical());
    EXPECT_EQ(c->isDelta(), code >= 20);
    EXPECT_EQ(c->isFinalDelta(), code >= 22);
    EXPECT_EQ(c->isLink(), code >= 3 && code <= 6);
    EXPECT_EQ(c->isAlign(), code <= 2 || code == 7 || code == 8);
    EXPECT_EQ(c->stemIndex(), c->isLink() ? 2 : -1);
    EXPECT_EQ(c->zoneIndex(), code <= 2 ? 1 : -1);
    EXPECT_EQ(c->nodesCount(), c->isLink() ? 2 : (code == 13 || code == 14) ? 3 : 1);
  }
}

TEST(TtCommand, TextConversions) {
  EXPECT_EQ(ku::alignKindFromName("center"), 3);
  EXPECT_EQ(ku::alignKindFromName(""), -1);
  EXPECT_EQ(ku::alignKindFromName("Round"), -1);
  EXPECT_EQ(ku::alignKindName(7), "round");
  EXPECT_EQ(ku::alignKindName(0), "round");
  EXPECT_EQ(ku::alignKindName(-1), "");
  EXPECT_EQ(ku::alignKindName(4), "double");
  EXPECT_EQ(ku::stemFromRoundAttribute("true"), -2);
  EXPECT_EQ(ku::stemFromRoundAttribute("yes"), -1);
}

TEST(TtCommand, QueriesAndNodeShift) {
  ku::ttCommandSingleLinkH link(1, 2, 0, 3);
  EXPECT_TRUE(link.isBasePoint(1));
  EXPECT_TRUE(link.isTouchedPoint(2));
  EXPECT_FALSE(link.isTouchedPoint(1));
  link.nodeShift(3);
  EXPECT_EQ(link.params, (ku::CommandParams{4, 5, 0, 3}));
  ku::ttCommandMiddleDeltaV delta(5, 2, 10, 12);
  EXPECT_FALSE(delta.isTouchedPoint(5));
  EXPECT_FALSE(delta.isBasePoint(5));
  delta.nodeShift(3);
  EXPECT_EQ(delta.params, (ku::CommandParams{8, 2, 10, 12}));
  ku::ttCommandInterpolateV ip(1, 2, 3, -1);
  EXPECT_TRUE(ip.isBasePoint(2) && ip.isBasePoint(3) && ip.isTouchedPoint(1));
  ku::ttCommandDoubleLinkH dl(1, 2, -1);
  EXPECT_TRUE(dl.isTouchedPoint(1) && dl.isTouchedPoint(2) && !dl.isBasePoint(1));
  auto copy = dl.clone();
  EXPECT_EQ(copy->code, ku::kCmdDoubleLinkH);
  EXPECT_EQ(copy->params, dl.params);
}

// Points on one vertical line at the given y values (font units); UPM 1000,
// 12 ppm, so 1 unit = 0.768/64 pixel.
class TtCommandRun : public testing::Test {
 protected:
  void SetUp() override {}
  void glyph(std::initializer_list<std::pair<double, double>> points, double ppm = 12) {
    loadGlyph(in, {points}, 500, 1000, ppm);
  }
  ku::ttInterpreter in;
};

TEST_F(TtCommandRun, AlignToZone) {
  in.font_begin("font", -1);
  in.zone(500, 15, true, false, false, "xheight", {});  // 12 * 15 / 1000 rounds to 0 pixels
  in.zone(700, 100, true, false, false, "cap", {});
  glyph({{0, 505}, {0, 703}});
  // zone tables are built at 12 ppm by the fixture
  ASSERT_EQ(in.topZoneTable.size(), 2u);
  EXPECT_EQ(in.topZoneTable[0].height, 0);
  ku::ttCommandAlignTop flat(0, 0), high(1, 1);
  flat.execute(in);
  high.execute(in);
  EXPECT_EQ(in.currentPoints[0].y, in.topZoneTable[0].position);
  EXPECT_EQ(in.currentPoints[1].y, ku::roundByKind(in.unhintedPoints[1].y, 0));
  EXPECT_TRUE(in.currentPoints[0].touchedY && !in.currentPoints[0].touchedX);
}

TEST_F(TtCommandRun, SingleLinkSnapsToTheStem) {
  in.font_begin("font", -1);
  in.stem(125, true, false, "hstem", {});  // 2 px from 12 ppm on
  glyph({{0, 0}, {0, 0}});
  int px = in.horizontalStemTable[0];
  const int w = 64 * px;
  ASSERT_EQ(px, 2);
  // Distances in 1/64 pixel: within 68/64 of the stem snap to it, beyond take
  // the rounded distance.
  ASSERT_EQ(w, 128);
  struct Case {
    int distance;
    int expected;
  } cases[] = {{196, 128}, {60, 128}, {197, 192}, {59, 64}, {-148, -128}, {10, 64}, {-300, -320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    in.scalePoints(-1);
    in.unhintedPoints[1].y = in.currentPoints[1].y = c.distance;
    ku::ttCommandSingleLinkV link(0, 1, 0, -1);
    link.execute(in);
    EXPECT_EQ(in.currentPoints[1].y, c.expected);
    EXPECT_TRUE(in.currentPoints[1].touchedY);
    EXPECT_FALSE(in.currentPoints[0].touchedY);
  }
}

TEST_F(TtCommandRun, SingleLinkWithoutStem) {
  glyph({{0, 0}, {0, 0}});
  in.currentPoints[0].y = 10;
  in.unhintedPoints[1].y = -100;
  // Kept distance, then the align rounding of the linked point only.
  ku::ttCommandSingleLinkV keep(0, 1, -1, 0);
  keep.execute(in);
  EXPECT_EQ(in.currentPoints[0].y, 10);
  EXPECT_EQ(in.currentPoints[1].y, -64);  // 10 - 100 = -90 rounds to -64
  ku::ttCommandSingleLinkV none(0, 1, -1, -1);
  none.execute(in);
  EXPECT_EQ(in.currentPoints[1].y, -90);
  // A rounded distance of at least one pixel.
  in.unhintedPoints[1].y = 20;
  ku::ttCommandSingleLinkV rounded(0, 1, -2, -1);
  rounded.execute(in);
  EXPECT_EQ(in.currentPoints[1].y, 74);
}

TEST_F(TtCommandRun, DoubleLink) {
  glyph({{0, 0}, {0, 0}});
  // Both round by the same amount: the lower point stays.
  in.currentPoints[0].x = in.unhintedPoints[0].x = 10;
  in.currentPoints[1].x = in.unhintedPoints[1].x = 150;
  ku::ttCommandDoubleLinkH a(0, 1, -1);
  a.execute(in);
  EXPECT_EQ(in.currentPoints[0].x, 0);
  EXPECT_EQ(in.currentPoints[1].x, 128);
  // Point 2 moves less when rounded: it stays, point 1 follows.
  in.currentPoints[0].x = in.unhintedPoints[0].x = 20;
  in.currentPoints[1].x = in.unhintedPoints[1].x = 130;
  a.execute(in);
  EXPECT_EQ(in.currentPoints[1].x, 128);
  EXPECT_EQ(in.currentPoints[0].x, 0);
  // Coincident points still end one pixel apart.
  in.currentPoints[0].x = in.unhintedPoints[0].x = 64;
  in.currentPoints[1].x = in.unhintedPoints[1].x = 64;
  a.execute(in);
  EXPECT_EQ(in.currentPoints[1].x - in.currentPoints[0].x, 64);
  EXPECT_TRUE(in.currentPoints[0].touchedX && in.currentPoints[1].touchedX);
}

TEST_F(TtCommandRun, Deltas) {
  glyph({{0, 0}});
  for (int size : {11, 12, 13, 14, 15}) {
    SCOPED_TRACE(size);
    in.scalePoints(size);
    ku::ttCommandMiddleDeltaV d(0, -3, 12, 14);
    d.execute(in);
    EXPECT_EQ(in.currentPoints[0].y, size >= 12 && size <= 14 ? -24 : 0);
    EXPECT_EQ(in.currentPoints[0].touchedY, size >= 12 && size <= 14);
  }
  in.scalePoints(12);
  auto final = ku::makeCommand(ku::kCmdFinalDeltaH);
  final->params = {0, 2, 12, 12};
  final->execute(in);
  EXPECT_EQ(in.currentPoints[0].x, 16);
  EXPECT_FALSE(in.currentPoints[0].touchedX);
}

TEST_F(TtCommandRun, Interpolate) {
  glyph({{0, 0}, {500, 0}, {1000, 0}});
  in.currentPoints[2].x += 64;
  ku::ttCommandInterpolateH ip(1, 0, 2, -1);
  ip.execute(in);
  EXPECT_EQ(in.currentPoints[1].x, 384 + 32);
  EXPECT_TRUE(in.currentPoints[1].touchedX);
  ku::ttCommandInterpolateH ipRound(1, 0, 2, 0);
  ipRound.execute(in);
  EXPECT_EQ(in.currentPoints[1].x % 64, 0);
}

TEST_F(TtCommandRun, StemChecks) {
  in.font_begin("font", -1);
  in.stem(100, false, false, "v", {});
  in.stem(100, true, false, "h", {});
  struct Case {
    double distance;
    bool kept;
  } cases[] = {{50, true}, {200, true}, {49, false}, {201, false}, {0, false}, {-100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    glyph({{0, 0}, {c.distance, c.distance}});
    ku::ttCommandSingleLinkH h(0, 1, 0, -1);
    h.testStemH(in);
    EXPECT_EQ(h.params[2], c.kept ? 0 : -1);
    ku::ttCommandDoubleLinkV v(0, 1, 0);
    v.testParams(in);
    EXPECT_EQ(v.params[2], c.kept ? 0 : -1);
  }
  // A rounded link over (almost) no distance keeps its distance instead.
  glyph({{0, 0}, {0, 1}});
  ku::ttCommandSingleLinkV tiny(0, 1, -2, -1);
  tiny.testParams(in);
  EXPECT_EQ(tiny.params[2], -1);
}

TEST_F(TtCommandRun, Render2XML) {
  in.font_begin("font", -1);
  in.zone(500, 15, true, false, false, "x<height>", {});
  glyph({{0, 0}});
  auto render = [&](const ku::ttCommand& c) {
    std::ostringstream out;
    c.render2XML(out, in);
    return out.str();
  };
  ku::ttCommandSingleLinkH link(0, 1, -2, 0);
  link.names = {"a", "b", "", ""};
  EXPECT_EQ(render(link), "point1=\"a\" point2=\"b\" round=\"true\" align=\"round\"/>\n");
  ku::ttCommandAlignTop top(0, 0);
  top.names = {"p&\"q\"", ""};
  EXPECT_EQ(render(top), "point=\"p&amp;&quot;q&quot;\" zone=\"x&lt;height&gt;\"/>\n");
  ku::ttCommandAlignTop noZone(0, 3);
  EXPECT_EQ(render(noZone), "point=\"\"/>\n");
  ku::ttCommandMiddleDeltaV delta(0, -3, 9, 12);
  EXPECT_EQ(render(delta), "point=\"\" delta=\"-3\" ppm1=\"9\" ppm2=\"12\"/>\n");
  ku::ttCommandInterpolateV ip(0, 1, 2, -1);
  ip.names = {"p", "r1", "r2", ""};
  EXPECT_EQ(render(ip), "point=\"p\" point1=\"r1\" point2=\"r2\"/>\n");
}

// The parameters held in the command act as the list they replaced: seeded
// random assignments, resizes and writes, checked against a vector.
TEST(TtCommand, ParamsActAsAList) {
  std::mt19937 random(7);
  ku::CommandParams params, other;
  std::vector<int> list, otherList;
  auto same = [](const ku::CommandParams& p, const std::vector<int>& v) {
    return std::vector<int>(p.begin(), p.end()) == v && p.size() == v.size() && p.empty() == v.empty();
  };
  for (int step = 0; step < 20000; ++step) {
    const int count = static_cast<int>(random() % 5), value = static_cast<int>(random() % 7) - 3;
    switch (random() % 4) {
      case 0:
        params.resize(static_cast<std::size_t>(count), value);
        list.resize(static_cast<std::size_t>(count), value);
        break;
      case 1: {
        const int a = value, b = value + 1, c = value * 2, d = -value;
        const std::vector<int> values{a, b, c, d};
        list.assign(values.begin(), values.begin() + count);
        switch (count) {
          case 0: params = {}; break;
          case 1: params = {a}; break;
          case 2: params = {a, b}; break;
          case 3: params = {a, b, c}; break;
          default: params = {a, b, c, d}; break;
        }
        break;
      }
      case 2:
        if (!list.empty()) {
          const std::size_t k = random() % list.size();
          params[k] = list[k] = value;
        }
        break;
      default:
        other = params;
        otherList = list;
        break;
    }
    ASSERT_TRUE(same(params, list)) << step;
    ASSERT_TRUE(same(other, otherList)) << step;
    ASSERT_EQ(params == other, list == otherList) << step;
  }
  params.resize(9, 1);
  EXPECT_EQ(params.size(), ku::CommandParams::kCapacity);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
