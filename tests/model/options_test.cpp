#include "model/options.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

TEST(Options, TrueTypeHintingNeedsHintingAndASource) {
  struct Case {
    bool ttHinting, keep, fromFont, autohint, expected;
  };
  const Case cases[] = {
      {true, true, true, true, true},     {false, true, true, true, false},
      {true, false, false, false, false}, {true, true, false, false, true},
      {true, false, true, false, true},   {true, false, false, true, true},
  };
  for (const Case& c : cases) {
    ku::Options::OpenType o;
    o.ttHinting = c.ttHinting;
    o.keepTtPrograms = c.keep;
    o.ttFromFont = c.fromFont;
    o.ttAutohint = c.autohint;
    EXPECT_EQ(o.hasTrueTypeHinting(), c.expected)
        << c.ttHinting << c.keep << c.fromFont << c.autohint;
  }
  EXPECT_TRUE(ku::Options::OpenType().hasTrueTypeHinting());
}

TEST(Options, TrueTypeAutohintFlagsFromWord) {
  ku::Options::TTAutohint t;
  t.edgeTolerance = 7;
  t.setFlags(59);
  EXPECT_TRUE(t.threeStems);
  EXPECT_TRUE(t.middleDeltas);
  EXPECT_FALSE(t.anchorRightStem);
  EXPECT_TRUE(t.cusps);
  EXPECT_TRUE(t.resolveDoubleLinks);
  EXPECT_TRUE(t.linkToAdvance);
  EXPECT_EQ(t.edgeTolerance, 7);

  t.setFlags(64);
  EXPECT_FALSE(t.threeStems || t.middleDeltas || t.anchorRightStem || t.cusps ||
               t.resolveDoubleLinks || t.linkToAdvance);
  EXPECT_EQ(t.hintModeH, 2);
}

TEST(Options, DefaultsTheWritersRelyOn) {
  const ku::Options::T1Autohint ps;
  EXPECT_TRUE(ps.useAdobe);
  for (int mode : {ps.hintModeH, ps.hintModeV, ps.stemModeH, ps.stemModeV, ps.zoneMode})
    EXPECT_EQ(mode, 2);
  // Thousandths of the em: at 2048 units the stem limits are 40.96 and 512.
  EXPECT_DOUBLE_EQ(ps.minStemH * 2048 / 1000.0, 40.96);
  EXPECT_DOUBLE_EQ(ps.maxStemV * 2048 / 1000.0, 512.0);
  EXPECT_EQ(ps.minSegmentH, 60);

  const ku::Options::OpenType ot;
  EXPECT_FALSE(ot.cff);
  EXPECT_TRUE(ot.useCffBuilder);
  EXPECT_FALSE(ot.sbix || ot.colr || ot.svg || ot.quiet || ot.keepTtPrograms || ot.deviceTables);
  EXPECT_TRUE(ot.tracePictures && ot.roundIntegers && ot.fixDirection && ot.compileLayout &&
              ot.keepRawLayout && ot.kernLimit && ot.kernByScript && ot.ttFromFont &&
              ot.ttAutohint && ot.deviceFlag);
  EXPECT_TRUE(ot.psAutohint.useAdobe);
  EXPECT_FALSE(ot.ttAutohintOptions.anchorRightStem);
  EXPECT_EQ(ot.ttAutohintOptions.edgeTolerance, 10);

  const ku::Options::Type1 t1;
  EXPECT_FALSE(t1.ascii || t1.hexEexec || t1.type2 || t1.shortLeadIn || t1.flex ||
               t1.decompose || t1.scaleTo1000);
  EXPECT_TRUE(t1.writeNotice && t1.autohint && t1.fixDirection);

  const ku::Options::T1Import t1i;
  EXPECT_FALSE(t1i.skipGlyphs || t1i.ufoLayoutFile);
  EXPECT_TRUE(t1i.rejectMultipleMaster);
  EXPECT_EQ(t1i.namingMode, 0);

  const ku::Options::OTImport oti;
  EXPECT_TRUE(oti.layout && oti.rawLayout && oti.morx && oti.compatibleFullName && oti.ttHinting);
  EXPECT_EQ(oti.namingMode, 0);

  const ku::Options::Font block;
  EXPECT_FALSE(block.mwfFlag);
  EXPECT_TRUE(block.openType.kernLimit);
  EXPECT_TRUE(block.type1.writeNotice);
  EXPECT_EQ(block.t1Autohint.maxStemH, 250);
}

}}  // namespace KESTREL_UNITY_ID
