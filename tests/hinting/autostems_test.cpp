#include <gtest/gtest.h>

#include "hinting/autostems.h"
#include "hintingfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Sends `count` horizontal hints cycling through the widths, each width
// `repeat` times in a row.
void feed(Autostems& stems, std::initializer_list<double> widths, int count, bool horizontal) {
  std::vector<double> all(widths);
  for (int k = 0; k < count; ++k)
    stems.hint(0, all[static_cast<std::size_t>(k) % all.size()], horizontal);
}

}  // namespace

TEST(Autostems, NeedsMoreThanSixteenHints) {
  for (int count : {16, 17}) {
    SCOPED_TRACE(count);
    Autostems stems;
    feed(stems, {80, 81, 120, 30, 55}, count, true);
    stems.findStandardStems(4, 4);
    EXPECT_EQ(stems.standardH.empty(), count == 16);
    EXPECT_TRUE(stems.standardV.empty());
  }
}

TEST(Autostems, GhostsCountOnlyAsVerticalWidths) {
  Autostems stems;
  stems.hint(0, -20, true);
  stems.hint(0, -21, true);
  stems.hint(0, 0, true);
  stems.hint(0, -20, false);
  stems.hint(0, -21, false);
  EXPECT_EQ(stems.countH, 0);
  EXPECT_EQ(stems.countV, 2);
  ASSERT_EQ(stems.widthsV.size(), 2u);
  EXPECT_EQ(stems.widthsV[0].width, 20);
  EXPECT_EQ(stems.widthsV[1].width, 21);
}

TEST(Autostems, CloseWidthsGiveTheMoreFrequentOne) {
  Autostems stems;
  // 90 most often, 93 within 90 / 15 = 6 of it, 40 far off; ten distinct
  // widths allow two picks.
  for (int k = 0; k < 10; ++k)
    stems.hint(0, 90, false);
  for (int k = 0; k < 8; ++k)
    stems.hint(0, 93, false);
  for (int k = 0; k < 6; ++k)
    stems.hint(0, -40, false);
  for (double w : {200, 210, 220, 230, 240, 250, 260})
    stems.hint(0, w, false);
  stems.findStandardStems(4, 4);
  EXPECT_EQ(stems.standardV, (std::vector<unsigned>{90}));
  stems.findStandardStems(4, 3);
  EXPECT_EQ(stems.standardV, (std::vector<unsigned>{90}));
  for (int k = 0; k < 10; ++k)
    stems.hint(0, 300 + k, false);  // 20 distinct widths: four looked at
  stems.findStandardStems(0, 4);
  EXPECT_EQ(stems.standardV, (std::vector<unsigned>{90, 40, 200}));
}

TEST(Autostems, TakesOnlyTheBodyLayer) {
  Autostems stems;
  ku::Layer body = layerOf({box(0, 0, 80, 700)});
  body.hints.emplace_back(0, 80, false);
  ku::Layer mask = body;
  mask.name = "Mask";
  body.transfer(&stems);
  mask.transfer(&stems);
  EXPECT_EQ(stems.countV, 1);
}

}}  // namespace KESTREL_UNITY_ID
