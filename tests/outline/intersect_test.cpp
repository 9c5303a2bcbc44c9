#include <gtest/gtest.h>

#include "outline/geometry.h"

using namespace outline;

namespace {

Bez line(Pt a, Pt b) { return {a, b, b, b}; }

}  // namespace

TEST(IntersectSegments, LinesCrossingAtTheirMiddles) {
  Engine e;
  Bez sl, sr, tl, tr;
  ASSERT_TRUE(intersectSegments(e, line({-1, 1}, {1, 1}), line({0.12345, 0}, {0.12345, 2}), sl, sr, tl, tr));
  const Pt x{0.123, 1};
  EXPECT_EQ(sl.p3, x);
  EXPECT_EQ(sr.p0, x);
  EXPECT_EQ(tl.p3, x);
  EXPECT_EQ(tr.p0, x);
  EXPECT_EQ(sl.p0, (Pt{-1, 1}));
  EXPECT_EQ(tr.p3, (Pt{0.12345, 2}));
}
