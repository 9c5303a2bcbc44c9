#include <gtest/gtest.h>

#include "hinting/truetype/ttpoint.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::ttPoint;

TEST(TtPoint, BuildsFromFontUnitsByTruncation) {
  ttPoint p(ku::Point(-0.7, 3.9), true);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 192);
  EXPECT_TRUE(p.onCurve);
  EXPECT_FALSE(p.contourStart);
  EXPECT_FALSE(p.touchedX || p.touchedY);
  EXPECT_TRUE(ttPoint(ku::Point(1, 2), false, true).contourStart);
  EXPECT_EQ(ttPoint(ku::Point(1.5, -2.5), true).toPoint().x, 1.0);
  EXPECT_EQ(ttPoint(ku::Point(1.5, -2.5), true).toPoint().y, -2.0);
}

TEST(TtPoint, ScalesHalfAwayFromZero) {
  ttPoint p;
  p.x = 64000;
  p.y = -32;
  p.scale(1000, 12);
  EXPECT_EQ(p.x, 768);
  EXPECT_EQ(p.y, 0);
  p.x = -2667;  // -32.004 at 12/1000
  p.scale(1000, 12);
  EXPECT_EQ(p.x, -32);
}

TEST(TtPoint, RoundingKinds) {
  struct Case {
    int value;
    int kind;
    int expected;
  } cases[] = {
      {100, ku::kAlignDouble, 96}, {112, ku::kAlignDouble, 128}, {-16, ku::kAlignDouble, -32},
      {0, ku::kAlignCenter, 32},   {95, ku::kAlignLeft, 64},     {95, ku::kAlignRight, 128},
      {-32, ku::kAlignRound, -64}, {-64, ku::kAlignCenter, -96}, {-10, ku::kAlignCenter, -32},
      {31, ku::kAlignRound, 0},    {32, ku::kAlignRound, 64},    {-95, ku::kAlignLeft, -64},
      {-65, ku::kAlignRight, -128}, {100, 7, 128},               {100, ku::kAlignNone, 100},
      {INT32_MAX, ku::kAlignRight, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " kind " << c.kind);
    EXPECT_EQ(ku::roundByKind(c.value, c.kind), c.expected);
    ttPoint p;
    p.x = p.y = c.value;
    p.roundX(c.kind);
    EXPECT_EQ(p.x, c.expected);
    p.roundY(c.kind);
    EXPECT_EQ(p.y, c.expected);
  }
  int v = -32;
  ku::roundToPixel(v);
  EXPECT_EQ(v, -64);
}

TEST(TtPoint, Places) {
  ttPoint from, p;
  from.x = 100;
  from.y = -50;
  p.placeX(from, 64);
  p.placeY(from, -64);
  EXPECT_EQ(p.x, 164);
  EXPECT_EQ(p.y, -114);
  EXPECT_FALSE(p.touchedX || p.touchedY);
}

ttPoint at(int x, int y = 0) {
  ttPoint p;
  p.x = x;
  p.y = y;
  return p;
}

TEST(TtPoint, CommandInterpolation) {
  // Unmoved references leave even a moved point where it is.
  ttPoint p = at(500);
  p.interpolateX(at(0), at(1000), ku::Point(0, 0), ku::Point(1000, 0));
  EXPECT_EQ(p.x, 500);
  // Proportional, and extrapolated outside the references.
  p = at(500);
  p.interpolateX(at(64), at(1064), ku::Point(0, 0), ku::Point(1000, 0));
  EXPECT_EQ(p.x, 564);
  p = at(0, 1500);
  p.interpolateY(at(0, 0), at(0, 2000), ku::Point(0, 0), ku::Point(0, 1000));
  EXPECT_EQ(p.y, 3000);
  // References at one unhinted place: below them the first one's shift,
  // otherwise the second one's.
  p = at(10);
  p.interpolateX(at(110), at(140), ku::Point(100, 0), ku::Point(100, 0));
  EXPECT_EQ(p.x, 20);
  p = at(200);
  p.interpolateX(at(110), at(140), ku::Point(100, 0), ku::Point(100, 0));
  EXPECT_EQ(p.x, 240);
}

TEST(TtPoint, UntouchedInterpolation) {
  // Between the references: proportional from the unhinted position.
  ttPoint p = at(999);
  p.interpolateUntouchedX(at(500), at(0), at(1200), ku::Point(0, 0), ku::Point(1000, 0));
  EXPECT_EQ(p.x, 600);
  // Beyond the lower reference: rigidly with it, in either order.
  p = at(-100);
  p.interpolateUntouchedX(at(-100), at(30), at(1200), ku::Point(0, 0), ku::Point(1000, 0));
  EXPECT_EQ(p.x, -70);
  p = at(-100);
  p.interpolateUntouchedX(at(-100), at(1200), at(30), ku::Point(1000, 0), ku::Point(0, 0));
  EXPECT_EQ(p.x, -70);
  p = at(0, 1100);
  p.interpolateUntouchedY(at(0, 1100), at(0, 30), at(0, 1064), ku::Point(0, 0), ku::Point(0, 1000));
  EXPECT_EQ(p.y, 1164);
  // Coincident references: by the current side.
  p = at(50);
  p.interpolateUntouchedX(at(60), at(110), at(150), ku::Point(100, 0), ku::Point(100, 0));
  EXPECT_EQ(p.x, 70);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
