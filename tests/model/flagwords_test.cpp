#include "model/flagwords.h"

#include <gtest/gtest.h>

#include <sstream>

namespace { namespace KESTREL_UNITY_ID {

TEST(HeadFlags, WordRoundTripDropsUnassignedBits) {
  ku::HeadFlags f;
  f.fromWord(0xFFFF);
  EXPECT_EQ(f.toWord(), 0x3FBF);

  f.fromWord(0x0040);
  EXPECT_EQ(f.toWord(), 0);

  for (int bit = 0; bit < 16; ++bit) {
    SCOPED_TRACE(bit);
    const std::uint16_t word = std::uint16_t(1u << bit);
    f.fromWord(word);
    const bool unassigned = bit == 6 || bit == 14 || bit == 15;
    EXPECT_EQ(f.toWord(), unassigned ? 0 : word);
  }

  f.fromWord(0x0800 | 0x0020);
  EXPECT_TRUE(f.lossless);
  EXPECT_TRUE(f.verticalLayout);
  EXPECT_FALSE(f.converted);
}

TEST(MacStyle, WordsIndexesOrderAndPrinting) {
  ku::MacStyle s;
  s.fromWord(0xFFFF);
  EXPECT_EQ(s.toWord(), 0x7F);

  ku::MacStyle ce;
  ce.condensed = true;
  ce.extended = true;
  EXPECT_EQ(ce.toFondIndex(), 16);
  ce.bold = true;
  ce.underline = true;  // no place in the index
  EXPECT_EQ(ce.toFondIndex(), 17);

  ku::MacStyle ext;
  ext.extended = true;
  EXPECT_EQ(ext.toFondIndex(), 32);

  ku::MacStyle f;
  f.underline = true;
  f.fromFondIndex(47);
  EXPECT_TRUE(f.bold && f.italic && f.outline && f.shadow && f.extended);
  EXPECT_FALSE(f.condensed);
  EXPECT_FALSE(f.underline);
  EXPECT_EQ(f.toFondIndex(), 47);

  ku::MacStyle bold, italic;
  bold.bold = true;
  italic.italic = true;
  EXPECT_TRUE(bold < italic);
  EXPECT_FALSE(italic < bold);
  EXPECT_FALSE(bold == italic);
  ku::MacStyle boldItalic = bold;
  boldItalic.italic = true;
  EXPECT_TRUE(boldItalic == boldItalic);

  std::ostringstream out;
  boldItalic.print(out);
  ku::MacStyle().print(out);
  EXPECT_EQ(out.str(), "Bold Italic ");
  std::ostringstream all;
  s.print(all);
  EXPECT_EQ(all.str(), "Bold Italic Underline Outline Shadow Condensed Extended ");
}

TEST(GaspRecord, BehaviorBitsDifferFromMemberOrder) {
  ku::GaspRecord g;
  EXPECT_EQ(g.behavior(), 2);
  g.maxPpem = 0xFFFF;
  g.setBehavior(0x000F);
  EXPECT_EQ(g.behavior(), 0x000F);
  g.setBehavior(0xFFF1);
  EXPECT_TRUE(g.gridFit);
  EXPECT_FALSE(g.grey);
  EXPECT_EQ(g.behavior(), 0x0001);
  EXPECT_EQ(g.maxPpem, 0xFFFF);
}

TEST(FsSelection, TenBitsRoundTrip) {
  EXPECT_EQ(ot::FsSelection().toWord(), 0);
  EXPECT_EQ(ot::FsSelection(0xFFFF).toWord(), 0x03FF);
  for (int bit = 0; bit < 10; ++bit) {
    const std::uint16_t word = std::uint16_t(1u << bit);
    EXPECT_EQ(ot::FsSelection(word).toWord(), word) << bit;
  }
  ot::FsSelection s(0x0221);
  EXPECT_TRUE(s.italic);
  EXPECT_TRUE(s.bold);
  EXPECT_TRUE(s.oblique);
  EXPECT_FALSE(s.regular);
}

}}  // namespace KESTREL_UNITY_ID
