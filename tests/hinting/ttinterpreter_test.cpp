#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "hinting/truetype/ttinterpreter.h"
#include "model/hint.h"
#include "ttfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(TtInterpreter, Events) {
  ku::ttInterpreter in;
  in.font_begin("font", -1);
  in.font_value(3, 5);
  EXPECT_EQ(in.upm, 0);
  in.font_value(0, 999.5);
  EXPECT_EQ(in.upmInt, 1000);
  EXPECT_EQ(in.upm, 999.5);
  in.stem(80, true, true, "skipped", {});
  in.zone(0, 10, false, true, false, "skipped", {});
  EXPECT_TRUE(in.horizontalStems.empty());
  EXPECT_TRUE(in.bottomZones.empty());
  in.stem(80, false, false, "v", {});
  in.zone(500, 10, true, false, true, "t", {});
  EXPECT_EQ(in.verticalStems.size(), 1u);
  EXPECT_EQ(in.topZones.size(), 1u);
  EXPECT_TRUE(in.glyph_begin("ttdata", 1));
  EXPECT_TRUE(in.boxEmpty);
  in.move(ku::Point(10.5, 20), false);
  in.curve(ku::Point(-5, 30), ku::Point(40, 50), ku::Point(60, 0), false);
  ASSERT_EQ(in.fontPoints.size(), 4u);
  EXPECT_TRUE(in.fontPoints[0].contourStart && in.fontPoints[0].onCurve);
  EXPECT_FALSE(in.fontPoints[1].onCurve || in.fontPoints[2].onCurve);
  EXPECT_TRUE(in.fontPoints[3].onCurve && !in.fontPoints[3].contourStart);
  EXPECT_EQ(in.xMin, -5);
  EXPECT_EQ(in.xMax, 60);
  EXPECT_EQ(in.yMin, 0);
  EXPECT_EQ(in.yMax, 50);
  EXPECT_FALSE(in.boxEmpty);
  // A new glyph starts empty; font values stay.
  in.glyph_begin("ttdata", 1);
  EXPECT_TRUE(in.fontPoints.empty());
  EXPECT_EQ(in.verticalStems.size(), 1u);
}

TEST(TtInterpreter, LinksFromStemHints) {
  struct Case {
    const char* what;
    double position, width;
    std::vector<ku::Link> expected;
  } cases[] = {
      {"both edges", 100, 80, {{0, 2}}},
      {"no point near the top", 100, 60, {{0, ku::kLinkLowerOnly}}},
      {"only the top matched", 150, 31, {{2, ku::kLinkUpperOnly}}},
      {"negative width", 180, -80, {{0, 2}}},
      {"top ghost", 181, -20, {{2, ku::kLinkUpperOnly}}},
      {"bottom ghost", 121, -21, {{0, ku::kLinkLowerOnly}}},
      {"ghost without point", 300, -20, {}},
      {"nothing near", 400, 50, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::ttInterpreter in;
    // Points at y 100, 140 (off-curve) and 181.
    loadGlyph(in, {{{0, 100}, {50, 181}}});
    in.glyph_begin("ttdata", 1);
    in.move(ku::Point(0, 100), false);
    in.off(ku::Point(20, 140), false);
    in.line(ku::Point(50, 181), false);
    in.hint(c.position, c.width, true);
    in.hint(c.position, c.width, true);  // the same hint twice: one link
    EXPECT_EQ(in.horizontalLinks, c.expected);
    EXPECT_TRUE(in.verticalLinks.empty());
  }
}

TEST(TtInterpreter, LinkPrefersTheNearestPartner) {
  ku::ttInterpreter in;
  loadGlyph(in, {{{0, 0}, {300, 0}, {300, 80}, {0, 80}}});
  in.hint(0, 80, true);
  ASSERT_EQ(in.horizontalLinks.size(), 1u);
  // Point 3 is above point 0, nearer than point 2.
  EXPECT_EQ(in.horizontalLinks[0], (ku::Link{0, 3}));
  in.hint(0, 300, false);
  ASSERT_EQ(in.verticalLinks.size(), 1u);
  EXPECT_EQ(in.verticalLinks[0], (ku::Link{0, 1}));
}

// Links as a search of every point for every question finds them: the
// nearest on-curve point to each edge (the first of equal distances), then
// each end refined among the on-curve points within one unit of its edge,
// nearest first, ties by the distance to the other end.
std::vector<ku::Link> plainLinks(const std::vector<ku::ttPoint>& points, double position, double width, bool yHint) {
  std::vector<ku::Link> links;
  ku::Hint h(position, width, yHint);
  double e1 = 0, e2 = 0;
  const bool single = h.edges(e1, e2);
  auto c = [&](std::size_t i) { return (yHint ? points[i].y : points[i].x) / 64.0; };
  auto nearest = [&](double v) {
    int best = -1;
    double bestDistance = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!points[i].onCurve) continue;
      const double d = std::fabs(c(i) - v);
      if (best < 0 || d < bestDistance) {
        best = int(i);
        bestDistance = d;
      }
    }
    return best >= 0 && bestDistance <= 1 ? best : -1;
  };
  auto refine = [&](double v, int other) {
    int best = -1;
    double bestScore = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!points[i].onCurve || int(i) == other) continue;
      const double d = std::fabs(c(i) - v);
      if (d > 1) continue;
      const double dx = (points[i].x - points[other].x) / 64.0, dy = (points[i].y - points[other].y) / 64.0;
      const double score = d * 10000 + std::sqrt(dx * dx + dy * dy);
      if (best < 0 || score < bestScore) {
        best = int(i);
        bestScore = score;
      }
    }
    return best;
  };
  int a = nearest(e1);
  if (a < 0) {
    if (single) return links;
    std::swap(e1, e2);
    a = nearest(e1);
    if (a < 0) return links;
  }
  if (single) return {{a, width == ku::Hint::kGhostTop ? ku::kLinkUpperOnly : ku::kLinkLowerOnly}};
  int b = nearest(e2);
  if (b < 0) return {{a, e1 <= e2 ? ku::kLinkLowerOnly : ku::kLinkUpperOnly}};
  if (const int nb = refine(e2, a); nb >= 0) b = nb;
  if (const int na = refine(e1, b); na >= 0) a = na;
  return {{a, b}};
}

TEST(TtInterpreter, LinksMatchAPlainSearchOfEveryPoint) {
  // Points on a coarse grid, so that equal distances on both sides of an
  // edge and equal scores are common; off-curve points between; edges on
  // and between grid lines, ghosts, and positions that are not numbers.
  // One interpreter for every glyph, hints between the points of a glyph,
  // and copies, so that a stale order of the points would show.
  std::mt19937 random(61);
  ku::ttInterpreter in;
  in.font_value(0, 1000);
  auto addPoints = [&](int contours) {
    for (int k = 0; k < contours; ++k) {
      const int count = 1 + int(random() % 12);
      for (int p = 0; p < count; ++p) {
        const ku::Point at(double(random() % 8) * 0.5 * 3, double(random() % 8) * 0.5 * 3);
        if (p == 0)
          in.move(at, false);
        else if (random() % 4 == 0)
          in.off(at, false);
        else
          in.line(at, false);
      }
    }
  };
  auto check = [&](ku::ttInterpreter& hinted, int hint) {
    const bool yHint = random() % 2 == 0;
    double position = double(random() % 26) * 0.5 - 1;
    double width = double(int(random() % 16) - 8) * 0.75;
    if (hint == 17) width = ku::Hint::kGhostTop;
    if (hint == 18) width = ku::Hint::kGhostBottom;
    if (hint == 19) position = random() % 2 ? std::nan("") : std::numeric_limits<double>::infinity();
    if (hint == 20) position = 1e12;
    SCOPED_TRACE(testing::Message() << position << " " << width << " " << yHint);
    const std::vector<ku::Link> expected = plainLinks(hinted.fontPoints, position, width, yHint);
    hinted.horizontalLinks.clear();
    hinted.verticalLinks.clear();
    hinted.hint(position, width, yHint);
    EXPECT_EQ(yHint ? hinted.horizontalLinks : hinted.verticalLinks, expected);
  };
  ku::ttInterpreter assigned;
  for (int glyph = 0; glyph < 300; ++glyph) {
    SCOPED_TRACE(glyph);
    in.glyph_begin("ttdata", 1);
    addPoints(1 + int(random() % 2));
    for (int hint = 0; hint < 10; ++hint) check(in, hint);
    addPoints(1);
    for (int hint = 10; hint < 21; ++hint) check(in, hint);
    if (glyph % 50 == 0) {
      ku::ttInterpreter copied = in;
      for (int hint = 0; hint < 5; ++hint) check(copied, hint);
      assigned = in;
      for (int hint = 0; hint < 5; ++hint) check(assigned, hint);
    }
  }
}

TEST(TtInterpreter, ScalingAddsScaledPhantoms) {
  ku::ttInterpreter in;
  loadGlyph(in, {{{0, 0}, {100, 700}}, {{10, 10}}}, 500);
  ASSERT_EQ(in.currentPoints.size(), 5u);
  EXPECT_EQ(in.currentPoints[1].y, 538);  // 700 * 64 * 12 / 1000 = 537.6
  const ku::ttPoint& origin = in.currentPoints[3];
  const ku::ttPoint& advance = in.currentPoints[4];
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_EQ(advance.x, 384);  // 500 units at 12 ppm, in 1/64 pixel
  EXPECT_EQ(advance.y, 0);
  EXPECT_TRUE(origin.contourStart && advance.contourStart);
  EXPECT_EQ(in.unhintedPoints.size(), 5u);
  in.scalePoints(24);
  EXPECT_EQ(in.currentPoints[4].x, 768);
  in.scalePoints(-1);
  EXPECT_EQ(in.ppm, 24);
  EXPECT_EQ(in.currentPoints[4].x, 768);
  // No units per em: the points stay as they were.
  in.upm = 0;
  in.scalePoints(12);
  EXPECT_EQ(in.currentPoints[4].x, 768);
  int start = -1, end = -1;
  in.contourRange(1, start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
  in.contourRange(4, start, end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 4);
  end = 99;
  in.contourRange(5, start, end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 99);
}

TEST(TtInterpreter, ZoneTable) {
  ku::ttInterpreter in;
  in.font_begin("font", -1);
  in.font_value(0, 1000);
  in.zone(-10, 15, false, false, false, "bottom", {});
  in.zone(500, 20, true, false, false, "x", {{12, 4}});
  in.zone(500, 20, true, false, false, "x at 13", {{13, 4}});
  in.zone(720, 100, true, false, false, "cap", {{12, -8}});
  in.buildZoneTables(12);
  ASSERT_EQ(in.bottomZoneTable.size(), 1u);
  EXPECT_EQ(in.bottomZoneTable[0].position, 0);
  EXPECT_EQ(in.bottomZoneTable[0].height, 0);
  ASSERT_EQ(in.topZoneTable.size(), 3u);
  EXPECT_EQ(in.topZoneTable[0].position, 448);  // 6 px, plus 4/8 px rounded away
  EXPECT_EQ(in.topZoneTable[1].position, 384);
  EXPECT_EQ(in.topZoneTable[2].position, 512);  // 9 px, minus one
  EXPECT_EQ(in.topZoneTable[2].height, 1);
  // Units per em of 0: empty tables entries rather than a division by zero.
  in.upmInt = 0;
  in.buildZoneTables(12);
  EXPECT_EQ(in.topZoneTable[0].position, 0);
}

TEST(TtInterpreter, StemTable) {
  ku::ttInterpreter in;
  in.font_begin("font", -1);
  in.font_value(0, 1000);
  in.stem(80, true, false, "80", {});
  in.stem(80, false, false, "80 two from 10", {{2, 10}});
  in.stem(80, true, false, "thin", {});
  in.stem(400, true, false, "wide", {});
  in.buildZoneTables(12);
  ASSERT_EQ(in.horizontalStemTable.size(), 3u);
  EXPECT_EQ(in.horizontalStemTable[0], 1);
  EXPECT_EQ(in.verticalStemTable[0], 2);
  EXPECT_EQ(in.horizontalStemTable[2], 5);
  in.buildZoneTables(40);
  EXPECT_EQ(in.horizontalStemTable[0], 3);
  EXPECT_EQ(in.horizontalStemTable[2], 16);
  EXPECT_EQ(in.ppm, 40);
}

TEST(TtInterpreter, UntouchedPass) {
  ku::ttInterpreter in;
  loadGlyph(in, {{{0, 0}, {100, 0}, {200, 0}, {300, 0}}, {{0, 0}, {100, 0}}});
  // One touched point in the first contour moves the others with it; the
  // second contour stays.
  in.commands.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(1, 8, 12, 12));
  in.execute(false, 12);
  EXPECT_EQ(in.currentPoints[0].x, in.unhintedPoints[0].x + 64);
  EXPECT_EQ(in.currentPoints[3].x, in.unhintedPoints[3].x + 64);
  EXPECT_EQ(in.currentPoints[5].x, in.unhintedPoints[5].x);
  // Two touched points: between them proportional, outside rigid.
  in.commands.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(3, -8, 12, 12));
  in.execute(false, -1);
  EXPECT_EQ(in.currentPoints[0].x, in.unhintedPoints[0].x + 64);
  EXPECT_EQ(in.currentPoints[2].x, in.unhintedPoints[2].x);
  // Final deltas run after the pass and move only their point.
  in.commands.push_back(ku::makeCommand(ku::kCmdFinalDeltaH));
  in.commands.back()->params = {0, 8, 12, 12};
  in.execute(false, 12);
  EXPECT_EQ(in.currentPoints[0].x, in.unhintedPoints[0].x + 128);
  EXPECT_EQ(in.currentPoints[1].x, in.unhintedPoints[1].x + 64);
  EXPECT_EQ(in.ppm, 12);
}

TEST(TtInterpreter, CommandChecks) {
  ku::ttInterpreter in;
  loadGlyph(in, {{{0, 0}, {100, 0}}});
  in.zone(0, 10, false, false, false, "b", {});
  in.stem(80, false, false, "v", {});
  struct Case {
    std::unique_ptr<ku::ttCommand> command;
    bool valid;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<ku::ttCommandAlignH>(3, 0), true});  // the advance phantom
  cases.push_back({std::make_unique<ku::ttCommandAlignH>(4, 0), false});
  cases.push_back({std::make_unique<ku::ttCommandAlignH>(-1, 0), false});
  cases.push_back({std::make_unique<ku::ttCommandAlignBottom>(0, 0), true});
  cases.push_back({std::make_unique<ku::ttCommandAlignBottom>(0, 1), false});
  cases.push_back({std::make_unique<ku::ttCommandAlignTop>(0, 0), false});
  cases.push_back({std::make_unique<ku::ttCommandSingleLinkH>(0, 1, 0, 0), true});
  cases.push_back({std::make_unique<ku::ttCommandSingleLinkV>(0, 1, 0, 0), false});  // no horizontal stem
  cases.push_back({std::make_unique<ku::ttCommandSingleLinkV>(0, 1, -2, 0), true});
  cases.push_back({std::make_unique<ku::ttCommandDoubleLinkV>(0, 1, -3), false});
  cases.push_back({std::make_unique<ku::ttCommandInterpolateV>(0, 1, 40000, 0), false});
  cases.push_back({std::make_unique<ku::ttCommandMiddleDeltaV>(0, 9, 9, 9), false});
  cases.push_back({std::make_unique<ku::ttCommandMiddleDeltaV>(0, -8, 9, 9), true});
  int valid = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command->code << " " << c.command->params[0]);
    EXPECT_EQ(in.commandIsValid(*c.command), c.valid);
    valid += in.addCommand(std::move(c.command));
  }
  EXPECT_EQ(static_cast<int>(in.commands.size()), valid);
  EXPECT_EQ(in.droppedCommands(), static_cast<int>(cases.size()) - valid);
  // Every kept command runs without leaving the point list.
  in.execute(true, 12);
}

TEST(TtInterpreter, CopiesAreIndependent) {
  ku::ttInterpreter in;
  loadGlyph(in, {{{0, 0}, {100, 0}}});
  in.commands.push_back(std::make_unique<ku::ttCommandAlignH>(1, 0));
  ku::ttInterpreter copy(in);
  ASSERT_EQ(copy.commands.size(), 1u);
  EXPECT_NE(copy.commands[0].get(), in.commands[0].get());
  copy.commands[0]->params[0] = 0;
  EXPECT_EQ(in.commands[0]->params[0], 1);
  EXPECT_EQ(copy.fontPoints.size(), 2u);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
