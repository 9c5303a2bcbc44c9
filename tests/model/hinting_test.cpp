#include "model/hinting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::FontHinting;
using ku::Stem;
using ku::Zone;

Zone zone(double position, double width, bool top, const std::string& name = "") {
  Zone z;
  z.name = name;
  z.position = position;
  z.width = width;
  z.top = top;
  return z;
}

Stem stem(double width, const std::string& name = "") {
  Stem s;
  s.name = name;
  s.width = width;
  return s;
}

// Records stem and zone events as text lines.
class HintRecorder : public ku::Transfer {
 public:
  std::vector<std::string> events;

  void stem(double width, bool horizontal, bool postScript, const std::string& name,
            const ku::DeltaMap& deltas) override {
    std::ostringstream os;
    os << "stem " << width << ' ' << horizontal << postScript << ' ' << name << ' ' << deltas.size();
    events.push_back(os.str());
  }
  void zone(double position, double width, bool top, bool postScript, bool family, const std::string& name,
            const ku::DeltaMap& deltas) override {
    std::ostringstream os;
    os << "zone " << position << ' ' << width << ' ' << top << postScript << family << ' ' << name << ' '
       << deltas.size();
    events.push_back(os.str());
  }
};

TEST(Hinting, DefaultsOfANewRecord) {
  FontHinting h;
  EXPECT_FALSE(h.forceBold);
  EXPECT_EQ(h.blueFuzz, 1);
  EXPECT_EQ(h.blueShift, 7);
  EXPECT_DOUBLE_EQ(h.blueScale, 0.039625);
  EXPECT_EQ(h.zonePpm, 48);
  EXPECT_EQ(h.stemSnapLimit, 68);
  EXPECT_EQ(h.codePpm, 0);
  EXPECT_EQ(h.ttSetting, 255);
  EXPECT_EQ(h.maxp.maxStackElements, 0);
  EXPECT_TRUE(h.blueZones.empty());
  EXPECT_TRUE(h.cvt.empty());
}

TEST(Hinting, BlueValuesDefaultBaselineAndCapAtFourteen) {
  FontHinting h;
  std::vector<double> out{99};
  EXPECT_EQ(h.blueValues(out), 2);
  EXPECT_EQ(out, (std::vector<double>{-20, 0}));

  // Eight top zones: the baseline pair and the six lowest top pairs fit,
  // in ascending order.
  for (int i = 0; i < 8; ++i) h.blueZones.push_back(zone(700 - i * 10, 5, true));
  h.blueZones.push_back(zone(-200, 15, false));  // not at 0: an other blue
  EXPECT_EQ(h.blueValues(out), 14);
  EXPECT_EQ(out, (std::vector<double>{-20, 0, 630, 635, 640, 645, 650, 655, 660, 665, 670, 675, 680, 685}));

  // A real baseline zone replaces the default pair.
  h.blueZones.push_back(zone(0, 12, false));
  EXPECT_EQ(h.blueValues(out), 14);
  EXPECT_EQ(out[0], -12);
  EXPECT_EQ(out[1], 0);
}

// The zones of a CID-keyed font's font DICTs, one list after another (as
// Noto Sans CJK's Latin, digit, kana and ideograph dictionaries give them):
// the repeats and overlaps become single zones, so the top zones are not
// crowded out by copies of the baseline zone.
TEST(Hinting, ZonesOfSeveralDictionariesAreJoined) {
  FontHinting h;
  const struct {
    double bottom, top;
  } pairs[] = {{-13, 0}, {544, 557}, {735, 747}, {-14, 0}, {714, 727}, {735, 747}, {0, 0},     {542, 542},
               {732, 732}, {-12, 0}, {714, 727}, {-13, 0}, {543, 557}, {733, 747}, {1100, 1100}, {-13, 0}};
  for (const auto& p : pairs)
    h.blueZones.push_back(p.top <= 0 ? zone(p.top, p.top - p.bottom, false) : zone(p.bottom, p.top - p.bottom, true));
  for (double bottom : {-250.0, -250.0, -223.0, -1100.0}) h.blueZones.push_back(zone(bottom + 21, 21, false));
  std::vector<double> out;
  EXPECT_EQ(h.blueValues(out), 10);
  EXPECT_EQ(out, (std::vector<double>{-14, 0, 542, 557, 714, 727, 732, 747, 1100, 1100}));
  EXPECT_EQ(h.otherBlues(out), 6);
  EXPECT_EQ(out, (std::vector<double>{-1100, -1079, -250, -229, -223, -202}));
  h.familyZones = h.blueZones;
  EXPECT_EQ(h.familyBlues(out), 10);
  EXPECT_EQ(out, (std::vector<double>{-14, 0, 542, 557, 714, 727, 732, 747, 1100, 1100}));
}

TEST(Hinting, BlueValuesNeverExceedFourteenWithManyBaselineZones) {
  FontHinting h;
  for (int i = 0; i < 9; ++i) h.blueZones.push_back(zone(0, 10 + i, false));
  h.blueZones.push_back(zone(500, 10, true));
  std::vector<double> out;
  // Baseline zones all hold 0: they are one zone, the widest.
  EXPECT_EQ(h.blueValues(out), 4);
  EXPECT_EQ(out, (std::vector<double>{-18, 0, 500, 510}));
  h.familyZones = h.blueZones;
  EXPECT_EQ(h.familyBlues(out), 4);
}

TEST(Hinting, OtherBluesSkipTopAndBaselineAndKeepTheFiveNearestTheBaseline) {
  FontHinting h;
  h.blueZones.push_back(zone(0, 10, false));
  h.blueZones.push_back(zone(500, 10, true));
  for (int i = 0; i < 7; ++i) h.blueZones.push_back(zone(-100 - i * 50, 10, false));
  std::vector<double> out;
  EXPECT_EQ(h.otherBlues(out), 10);
  EXPECT_EQ(out, (std::vector<double>{-310, -300, -260, -250, -210, -200, -160, -150, -110, -100}));
}

TEST(Hinting, FamilyBluesAreSortedAndHaveNoDefaultPair) {
  FontHinting h;
  std::vector<double> out;
  EXPECT_EQ(h.familyBlues(out), 0);
  h.familyZones = {zone(700, 10, true), zone(0, 15, false), zone(500, 8, true), zone(-250, 12, false)};
  EXPECT_EQ(h.familyBlues(out), 6);
  EXPECT_EQ(out, (std::vector<double>{-15, 0, 500, 508, 700, 710}));
  EXPECT_EQ(h.familyOtherBlues(out), 2);
  EXPECT_EQ(out, (std::vector<double>{-262, -250}));
}

TEST(Hinting, StemSnapSortsDropsZerosAndDuplicates) {
  std::vector<double> out;
  EXPECT_EQ(FontHinting::stemSnap(out, {stem(80), stem(0), stem(80), stem(75)}), 2);
  EXPECT_EQ(out, (std::vector<double>{75, 80}));

  // Only the first twelve widths are considered.
  std::vector<Stem> many;
  for (int i = 0; i < 12; ++i) many.push_back(stem(50));
  many.push_back(stem(90));
  EXPECT_EQ(FontHinting::stemSnap(out, many), 1);
  EXPECT_EQ(out, (std::vector<double>{50}));
}

TEST(Hinting, StemPixelSizes) {
  int out[6];
  stem(100).pixelPpms(out, 1000);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 15, 25, 35, 45, 55}));
  EXPECT_EQ(stem(100).pixelPpm(3, 1000), 35);

  stem(0).pixelPpms(out, 1000);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));

  Stem s = stem(0);
  s.ppms[2] = 9;
  s.ppms[1] = 3;
  s.pixelPpms(out, 1000);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{3, 9, 0, 0, 0, 0}));

  // Thin and negative widths: sizes saturate rather than wrap below zero.
  stem(0.01).pixelPpms(out, 1000);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 32767, 32767, 32767, 32767, 32767}));
  stem(-100).pixelPpms(out, 1000);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 15, 25, 35, 45, 55}));

  EXPECT_EQ(stem(-12.5).roundedWidth(), 13);
  EXPECT_EQ(stem(12.4).roundedWidth(), 12);
}

TEST(Hinting, ZoneRoundedRange) {
  int64_t low = 0, high = 0;
  zone(-12.5, 10, false).roundedRange(low, high);
  EXPECT_EQ(low, -23);
  EXPECT_EQ(high, -13);
  zone(500, 12.5, true).roundedRange(low, high);
  EXPECT_EQ(low, 500);
  EXPECT_EQ(high, 513);
  // A negative width would invert the edges; they come back ordered.
  zone(500, -10, true).roundedRange(low, high);
  EXPECT_EQ(low, 490);
  EXPECT_EQ(high, 500);
}

TEST(Hinting, GroupStemPpmsJoinsCloseWidths) {
  std::vector<Stem> a{stem(100)};
  std::vector<Stem> b{stem(102), stem(300)};
  ku::groupStemPpms(a, b, false, 1000);
  // 100 and 102 switch together: 15/15 for 2 px, 25/25, 35/35 (34.3 -> 35), 45/45.
  EXPECT_EQ(a[0].ppms, (ku::DeltaMap{{2, 15}, {3, 25}, {4, 35}, {5, 45}}));
  EXPECT_EQ(b[0].ppms[2], 15);
  EXPECT_EQ(b[0].ppms[5], 45);
  // 300 stands alone: ceil(1.5 * 1000 / 300) = 5.
  EXPECT_EQ(b[1].ppms[2], 5);
}

TEST(Hinting, GroupStemPpmsAveragesAGroupAndHonoursKeep) {
  // Sizes 20 and 22 for 2 pixels: 22 - 20 <= 20 / 2, so both get
  // round(sqrt((400 + 484) / 2)) = 21.
  std::vector<Stem> a{stem(0), stem(0)};
  a[0].ppms[2] = 20;
  a[1].ppms[2] = 22;
  std::vector<Stem> none;
  ku::groupStemPpms(a, none, false, 1000);
  EXPECT_EQ(a[0].ppms[2], 21);
  EXPECT_EQ(a[1].ppms[2], 21);

  std::vector<Stem> kept{stem(0), stem(0)};
  kept[0].ppms[2] = 20;
  kept[1].ppms[2] = 22;
  ku::groupStemPpms(kept, none, true, 1000);
  EXPECT_EQ(kept[0].ppms[2], 20);
  EXPECT_EQ(kept[1].ppms[2], 22);

  std::vector<Stem> empty1, empty2;
  ku::groupStemPpms(empty1, empty2, false, 1000);  // nothing to do, no crash
}

TEST(Hinting, TransferReplaysStemsThenZonesListByList) {
  FontHinting h;
  h.psVerticalStems = {stem(90, "psv")};
  h.psHorizontalStems = {stem(80, "psh")};
  h.ttVerticalStems = {stem(70, "ttv")};
  h.ttHorizontalStems = {stem(60, "tth")};
  h.ttHorizontalStems[0].ppms[2] = 12;
  h.familyZones = {zone(0, 10, false, "fam")};
  h.blueZones = {zone(700, 12, true, "blue")};
  h.ttZones = {zone(500, 9, true, "tt")};
  h.ttZones[0].deltas[12] = -1;

  HintRecorder rec;
  h.transfer(&rec);
  EXPECT_EQ(rec.events, (std::vector<std::string>{
                            "stem 60 10 tth 1",
                            "stem 70 00 ttv 0",
                            "stem 80 11 psh 0",
                            "stem 90 01 psv 0",
                            "zone 500 9 100 tt 1",
                            "zone 700 12 110 blue 0",
                            "zone 0 10 011 fam 0",
                        }));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
