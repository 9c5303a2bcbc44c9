#include "model/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "model/programlog.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Numbers, RoundHalfAwayAsFloorAndCeilOfHalfSteps) {
  struct Case {
    double v, expected;
  } cases[] = {
      {0.5, 1},   {-0.5, -1}, {1.5, 2},   {2.5, 3},   {-2.5, -3}, {0.4, 0}, {-0.4, -0.0},
      // floor(v + 0.5) rounds up the largest double below 0.5: kept, so that
      // written values do not move (std::round would give 0).
      {0.49999999999999994, 1},
      {1e300, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ku::roundHalfAway(c.v), c.expected);
  }
  EXPECT_TRUE(std::isnan(ku::roundHalfAway(kNaN)));
  EXPECT_EQ(ku::roundHalfAway(-kInf), -kInf);
}

TEST(Numbers, Int32NarrowingSaturatesAndTakesNaNAsZero) {
  struct Case {
    double v;
    int32_t saturated, rounded;
  } cases[] = {
      {2.5, 2, 3},
      {-2.5, -2, -3},
      {2147483647.4, 2147483647, 2147483647},
      {2147483647.6, 2147483647, 2147483647},  // rounds past the top: held there
      {-2147483648.6, -2147483647 - 1, -2147483647 - 1},
      {1e38, 2147483647, 2147483647},
      {-kInf, -2147483647 - 1, -2147483647 - 1},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ku::saturateInt32(c.v), c.saturated);
    EXPECT_EQ(ku::roundToInt32(c.v), c.rounded);
  }
}

TEST(Numbers, SixteenBitPolicies) {
  struct Case {
    double v;
    uint16_t low;
    int16_t clampedShort;
    uint16_t clampedUnsigned;
    bool shortClamped;
  } cases[] = {
      {1000, 1000, 1000, 1000, false},
      {-1, 0xFFFF, -1, 0, false},
      {70000, 70000 - 65536, 32767, 65535, true},
      {-40000, uint16_t(-40000 + 65536), -32768, 0, true},
      {1e19, 0, 32767, 65535, true},  // beyond 64 bits: no low bits to keep
      {kNaN, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ku::low16(c.v), c.low);
    bool clamped = false;
    EXPECT_EQ(ku::clampTo<int16_t>(c.v, clamped), c.clampedShort);
    EXPECT_EQ(clamped, c.shortClamped);
    EXPECT_EQ(ku::clampTo<int16_t>(c.v), c.clampedShort);
    EXPECT_EQ(ku::clampTo<uint16_t>(c.v), c.clampedUnsigned);
  }
}

// 64-bit ends: the largest value rounds up to 2^63 as a double, which is
// held, not cast; each held value is counted.
TEST(Numbers, ClampingCountsAndHoldsSixtyFourBitEnds) {
  std::size_t count = 0;
  EXPECT_EQ(ku::clampTo<std::int64_t>(9223372036854775808.0, count), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ku::clampTo<std::int64_t>(-9223372036854775808.0, count), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ku::clampTo<std::int64_t>(-1e300, count), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ku::clampTo<std::uint64_t>(18446744073709551616.0, count), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ku::clampTo<std::int32_t>(kNaN, count), 0);
  EXPECT_EQ(ku::clampTo<std::int32_t>(-2147483648.5, count), -2147483647 - 1);
  EXPECT_EQ(count, 5u);
}

TEST(Numbers, ClampLoggedSaysWhatWasHeld) {
  testsupport::LogCapture log;
  int built = 0;
  auto what = [&] {
    ++built;
    return std::string("glyf: glyph 7: xMin");
  };
  EXPECT_EQ(ku::clampLogged<int16_t>(12, what), 12);
  EXPECT_EQ(built, 0);  // the text is built only for a line
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(ku::clampLogged<int16_t>(-40000, what), -32768);
  EXPECT_EQ(log.text(), "glyf: glyph 7: xMin -40000.000000 does not fit 16 bits; clamped\n");
}

TEST(Numbers, NumberTextIsTheStreamsText) {
  for (double v : {0.0, -0.0, 0.5, -12.25, 1.0 / 3.0, 1e6, 123456789.0, 1e-7, 40000.5, kInf, -kInf, kNaN}) {
    std::ostringstream stream;
    stream << v;
    EXPECT_EQ(ku::numberText(v), stream.str());
  }
  EXPECT_EQ(ku::numberText(123456789.0), "1.23457e+08");
  EXPECT_EQ(ku::numberText(0.5), "0.5");
}

}}  // namespace KESTREL_UNITY_ID
