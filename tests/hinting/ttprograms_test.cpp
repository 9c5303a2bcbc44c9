// The TrueType programs the hint compiler writes: the instruction writer
// with its tracked state, the function library, the cvt and the prep.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/hintprogram.h"
#include "hinting/truetype/tablefpgm.h"
#include "hinting/hintfixtures.h"
#include "model/hinting.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

namespace {

using hintfixtures::hex;
using hintfixtures::stem;
using hintfixtures::zone;

Bytes code(const ku::HintProgram& p) {
  Bytes b;
  p.getCode(b);
  return b;
}

}  // namespace

TEST(HintProgram, TracksStateAndWritesOnlyChanges) {
  struct Case {
    const char* name;
    void (*run)(ku::HintProgram&);
    const char* bytes;
  };
  const Case cases[] = {
      {"round to grid is the start state", [](ku::HintProgram& p) { p.setRound(1); }, ""},
      {"round down, twice", [](ku::HintProgram& p) { p.setRound(3); p.setRound(3); }, "7D"},
      {"every rounding opcode",
       [](ku::HintProgram& p) { for (int k : {0, 1, 2, 3, 4, 5}) p.setRound(k); },
       "19 18 3D 7D 7C 7A"},
      {"x axis is the start state", [](ku::HintProgram& p) { p.setVectors(1); }, ""},
      {"y axis", [](ku::HintProgram& p) { p.setVectors(0); p.setVectors(0); p.setVectors(1); }, "00 01"},
      {"rp0 0 is the start state", [](ku::HintProgram& p) { p.setRp0(0); }, ""},
      {"forgotten rp0", [](ku::HintProgram& p) { p.setRp0(-1); p.setRp0(0); }, "B8 00 00 10"},
      {"IUP once", [](ku::HintProgram& p) { p.emitIup(); p.emitIup(); }, "30 31"},
      {"word", [](ku::HintProgram& p) { p.emitWord(0x1234); }, "12 34"},
      {"pushes", [](ku::HintProgram& p) { p.pushBytes(7); p.pushBytes(1, 2); p.pushWords({-1, 300}); },
       "B0 07 B1 01 02 B9 FF FF 01 2C"},
      {"MIRP bits", [](ku::HintProgram& p) { p.emitMirp(5, 3, true, true, false); p.emitMirp(5, 4, false, false, true); },
       "B9 00 03 00 05 F4 B9 00 04 00 05 E8"},
      {"MDRP from the tracked rp0 and elsewhere",
       [](ku::HintProgram& p) { p.emitMdrp(0, 3, false); p.emitMdrp(3, 5, true); p.emitMdrp(0, 6, false); },
       "B8 00 03 D0 B8 00 05 DC B8 00 00 10 B8 00 06 D0"},
      {"MDAP and MIAP set rp0",
       [](ku::HintProgram& p) { p.emitMdap(4, true); p.emitMiap(2, 6, false); p.setRp0(6); p.emitMdap(1, false); },
       "B8 00 04 2F B9 00 06 00 02 3E B8 00 01 2E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::HintProgram p;
    c.run(p);
    EXPECT_EQ(hex(code(p)), c.bytes);
    EXPECT_TRUE(p.representable());
  }

  ku::HintProgram p;
  p.pushWords({40000});
  EXPECT_FALSE(p.representable());
  p.reset();
  EXPECT_TRUE(p.representable());
  EXPECT_TRUE(code(p).empty());
}

TEST(HintProgram, SideBufferGoesAfterNewCode) {
  ku::HintProgram p;
  p.replaceCode({1, 2, 3});
  p.replaceCode({});
  EXPECT_EQ(hex(code(p)), "01 02 03");
  p.saveCode();
  EXPECT_TRUE(code(p).empty());
  p.emitByte(9);
  p.appendSavedCode();
  EXPECT_EQ(hex(code(p)), "09 01 02 03");
}

TEST(FunctionLibrary, StartsWithTheSetUpFunction) {
  ku::TableFPGM fpgm;
  fpgm.build();
  const Bytes b = code(fpgm);
  ASSERT_GE(b.size(), 15u);
  EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 15)), "B8 00 00 2C 4B B8 00 09 50 58 B1 01 01 8E 59");
  // Dropout 255 with its enable bit, cut-in 68 for 0, delta shift and base.
  EXPECT_EQ(hex(Bytes(b.begin() + 15, b.begin() + 31)), "B8 01 FF 85 B8 00 44 1D B9 00 09 00 03 5F 5E 2D");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fpgm.functionNumber(i), i);
  EXPECT_EQ(fpgm.functionNumber(10), 0);
  EXPECT_EQ(fpgm.functionDefCount(), 10);

  // Every function is PUSHW[0] n, FDEF ... ENDF, one after the other; the
  // round-one-entry and round-a-run functions in full.
  const std::string all = hex(b);
  EXPECT_NE(all.find("2D B8 00 01 2C 20 20 45 69 44 B0 01 60 2D B8 00 02 2C B8 00 01 2A 21 2D"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 41), "B8 00 09 2C 4B 53 58 45 44 1B 21 21 59 2D");
}

TEST(FunctionLibrary, SettingsAndKeptProgram) {
  ku::TableFPGM fpgm;
  fpgm.cutIn = 40;
  fpgm.dropoutPpm = 20;
  fpgm.keepFontProgram({0xB0, 0x00, 0x2C, 0x2D}, 12);
  fpgm.build();
  const std::string all = hex(code(fpgm));
  EXPECT_EQ(all.substr(0, 23), "B0 00 2C 2D B8 00 0C 2C");
  EXPECT_NE(all.find("B8 01 14 85 B8 00 28 1D"), std::string::npos);
  EXPECT_EQ(fpgm.functionNumber(0), 12);
  EXPECT_EQ(fpgm.functionNumber(9), 21);
  EXPECT_EQ(fpgm.functionDefCount(), 22);
  // Function 2 calls function 1 by its kept number.
  EXPECT_NE(all.find("B8 00 0E 2C B8 00 0D 2A 21 2D"), std::string::npos);
}

TEST(ControlValues, TwoHorizontalOneVerticalThreeZones) {
  HintCompiler c;
  c.configure({}, {}, {}, false, 0, 68, 20, 0, 255);
  c.buildCvt({stem(80), stem(92.5)}, {stem(100)}, {zone(500, 12, true), zone(700, 15, true)},
             {zone(0, 15, false)}, 1000);
  EXPECT_EQ(c.cvt.entries(), (std::vector<std::uint16_t>{20, 80, 93, 100, 0, 15, 500, 12, 700, 15}));
  Bytes cvt;
  c.cvt.getData(cvt);
  EXPECT_EQ(hex(Bytes(cvt.begin(), cvt.begin() + 4)), "00 14 00 50");
  EXPECT_EQ(c.cvt.hStemEntry(1), 2);
  EXPECT_EQ(c.cvt.vStemEntry(0), 3);
  EXPECT_EQ(c.cvt.bottomZoneEntry(0), 4);
  EXPECT_EQ(c.cvt.topZoneEntry(1), 8);
  EXPECT_EQ(c.cvt.topZoneEntry(2), -1);
  EXPECT_EQ(c.cvt.hStemEntry(-1), -1);

  const std::string prep = hex(code(c.prep));
  // No SVTCA before the first width: the vectors are on x already.
  EXPECT_EQ(prep.substr(0, 3 * 25 - 1),
            "B8 00 00 2B 00 BA 00 01 00 02 00 02 2B 01 BA 00 03 00 01 00 02 2B BF 00 03");
  // Vertical stem widths first (x axis), then the horizontal ones.
  EXPECT_NE(prep.find("2B BF 00 03 00 37 00 2D 00 23 00 19 00 0F 00 00 00 08 2B 00 BF 00 01"), std::string::npos);
  // Zones: positions to the grid, heights down, then the threshold.
  EXPECT_NE(prep.find("BA 00 04 00 03 00 07 2B B8 00 00 20 45 7D 69 18 44"), std::string::npos);
  EXPECT_EQ(c.maxFunctionDefs, 10);
}

TEST(ControlValues, ThresholdKeptTablesAndEmptyFonts) {
  {
    SCOPED_TRACE("zoneppm 0: no threshold entry, no threshold rounding");
    HintCompiler c;
    c.configure({}, {}, {}, false, 0, 68, 0, 0, 255);
    c.buildCvt({stem(80)}, {}, {}, {zone(0, 15, false)}, 1000);
    EXPECT_EQ(c.cvt.zoneThreshold(), -1);
    EXPECT_EQ(c.cvt.firstStem(), 0);
    const std::string prep = hex(code(c.prep));
    EXPECT_EQ(prep.find("7D 69 18 44"), std::string::npos);
    EXPECT_NE(prep.find("BA 00 01 00 01 00 07 2B"), std::string::npos);
  }
  {
    SCOPED_TRACE("kept tables of 10 entries");
    HintCompiler c;
    const Bytes fontCvt(21, 0);  // ten entries and an odd byte
    c.configure({0xB0, 0x05}, {0x2C}, fontCvt, true, 3, 68, 20, 0, 255);
    c.buildCvt({stem(80)}, {}, {}, {}, 1000);
    EXPECT_EQ(c.cvt.zoneThreshold(), 10);
    EXPECT_EQ(c.cvt.firstStem(), 11);
    EXPECT_EQ(c.maxFunctionDefs, 13);
    const Bytes prep = code(c.prep);
    EXPECT_EQ(hex(Bytes(prep.end() - 2, prep.end())), "B0 05");
    EXPECT_EQ(hex(Bytes(prep.begin(), prep.begin() + 4)), "B8 00 03 2B");
    EXPECT_EQ(hex(code(c.fpgm)).substr(0, 14), "2C B8 00 03 2C");
  }
  {
    SCOPED_TRACE("no stems, no zones: only the set-up call");
    HintCompiler c;
    c.configure({}, {}, {}, false, 0, 68, 20, 0, 255);
    c.buildCvt({}, {}, {}, {}, 1000);
    EXPECT_EQ(hex(code(c.prep)), "B8 00 00 2B");
  }
  {
    SCOPED_TRACE("a stem of width 0 keeps its rounded entry");
    HintCompiler c;
    c.configure({}, {}, {}, false, 0, 68, 0, 0, 255);
    c.buildCvt({stem(0)}, {}, {}, {}, 1000);
    EXPECT_TRUE(c.prep.stems().empty());
  }
}

TEST(ControlValues, ZoneDeltasAndCodePpm) {
  HintCompiler c;
  c.configure({}, {}, {}, false, 0, 68, 0, 12, 255);
  ku::Zone bottom = zone(0, 15, false);
  ku::Zone top = zone(500, 10, true);
  top.deltas[20] = 2;
  top.deltas[30] = -8;
  top.deltas[44] = 1;
  top.deltas[8] = 1;   // below what the program can express
  top.deltas[60] = 1;  // above it
  top.deltas[22] = 9;  // too large a shift
  testsupport::LogCapture log;
  c.buildCvt({}, {}, {top}, {bottom}, 1000);
  EXPECT_EQ(c.skippedZoneDeltas(), 3);
  EXPECT_NE(log.text().find("zone deltas"), std::string::npos);
  // Position entry of the top zone: 2 (after the bottom zone's pair).
  const std::string prep = hex(code(c.prep));
  EXPECT_NE(prep.find("BA 00 B9 00 02 00 01 73 BA 00 50 00 02 00 01 74 BA 00 38 00 02 00 01 75"), std::string::npos);
  // Grid-fitting off above code ppm 12.
  EXPECT_EQ(prep.substr(prep.size() - 3 * 15 + 1), "4B B8 00 0C 52 58 B0 01 1B B0 00 59 B0 01 8E");
}

TEST(ControlValues, SettingsOutOfRangeAreClamped) {
  testsupport::LogCapture log;
  HintCompiler c;
  c.configure({}, {}, {}, false, 0, -5, -3, -1, 999);
  EXPECT_EQ(c.fpgm.cutIn, 0);
  EXPECT_EQ(c.fpgm.dropoutPpm, 255);
  EXPECT_EQ(c.prep.codePpm, 0);
  EXPECT_EQ(c.cvt.zoneThreshold(), -1);
  EXPECT_NE(log.text().find("stemsnaplimit -5"), std::string::npos);
  EXPECT_NE(log.text().find("dropout size 999"), std::string::npos);
}

}}  // namespace KESTREL_UNITY_ID
