#include "model/bitmap.h"

#include <gtest/gtest.h>

#include <sstream>

namespace { namespace KESTREL_UNITY_ID {

using ku::Bitmap;
using ku::Color;

namespace {

// A 32-bit bitmap whose pixel (x, y) has red x and green y (in 1/255 steps).
Bitmap gradient(int w, int h) {
  Bitmap b;
  b.create(w, h, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, Color(x / 255.0, y / 255.0, 0, 1));
  return b;
}

}  // namespace

TEST(Bitmap, CreateComputesRowBytes) {
  Bitmap b;
  b.create(10, 3, 1);
  EXPECT_EQ(b.rowBytes(), 2);
  EXPECT_EQ(b.byteSize(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.data()[i], 0);

  b.create(0, 5, 8);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.bitsPerPixel(), 32);
  EXPECT_EQ(b.width(), 0);
}

TEST(Bitmap, RecreateWithSameSizeReusesAndZeroes) {
  Bitmap b = gradient(4, 4);
  const std::uint8_t* before = b.data();
  b.create(8, 2, 32);
  EXPECT_EQ(b.data(), before);
  EXPECT_EQ(b.rowBytes(), 32);
  for (int i = 0; i < b.byteSize(); ++i) EXPECT_EQ(b.data()[i], 0);
}

TEST(Bitmap, PixelAccessPerDepth) {
  const struct {
    int bits;
    Color in;
    Color out;
  } cases[] = {
      {1, Color(1, 1, 1, 0.5), Color(0, 0, 0, 1)},
      {1, Color(1, 1, 1, 0.49), Color(0, 0, 0, 0)},
      {8, Color(1, 1, 1, 1), Color(0, 0, 0, 1)},
      {24, Color(1, 0, 51 / 255.0, 0), Color(1, 0, 0.2, 1)},  // 24-bit pixels are opaque
      {32, Color(2, -1, 0.5, 1), Color(1, 0, 128 / 255.0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Bitmap b;
    b.create(11, 2, c.bits);
    b.setPixel(9, 1, c.in);
    EXPECT_EQ(b.getPixel(9, 1), c.out);
    EXPECT_EQ(b.getPixel(8, 1).alpha, c.bits == 24 ? 1.0 : 0.0);
    EXPECT_EQ(b.getPixel(-1, 0), Color());
    EXPECT_EQ(b.getPixel(11, 0), Color());
    EXPECT_EQ(b.getPixel(0, 2), Color());
    b.setPixel(-1, 0, Color(1, 1, 1, 1));
    b.setPixel(0, 2, Color(1, 1, 1, 1));
  }
  Bitmap bits;
  bits.create(10, 1, 1);
  bits.setPixel(9, 0, Color(0, 0, 0, 1));
  EXPECT_EQ(bits.data()[1], 0x40);  // most significant bit first
  EXPECT_TRUE(bits.isRowTransparent(0, 0, 9));
  EXPECT_FALSE(bits.isRowTransparent(0, 0, 10));
  EXPECT_TRUE(bits.isRowTransparent(0, 5, 5));
}

TEST(Bitmap, SelfAssignmentKeepsThePixels) {
  Bitmap b = gradient(5, 4);
  Bitmap& alias = b;
  b = alias;
  b.assign(alias);
  ASSERT_EQ(b.width(), 5);
  EXPECT_EQ(b.getPixel(4, 3), Color(4 / 255.0, 3 / 255.0, 0, 1));
  b.copyRect(alias, 1, 1, 2, 2);
  ASSERT_EQ(b.width(), 2);
  EXPECT_EQ(b.getPixel(1, 1), Color(2 / 255.0, 2 / 255.0, 0, 1));
}

TEST(Bitmap, CopiesNeverShareData) {
  const Bitmap a = gradient(3, 3);
  Bitmap b(a);
  Bitmap c;
  c = a;
  EXPECT_NE(b.data(), a.data());
  EXPECT_NE(c.data(), a.data());
  b.setPixel(0, 0, Color(1, 1, 1, 1));
  EXPECT_EQ(a.getPixel(0, 0), Color(0, 0, 0, 1));
  EXPECT_EQ(c.getPixel(2, 1), a.getPixel(2, 1));
}

TEST(Bitmap, CopyRectClipsToTheSource) {
  const Bitmap src = gradient(20, 20);
  Bitmap part;
  part.copyRect(src, -5, -5, 10, 10);
  ASSERT_EQ(part.width(), 5);
  ASSERT_EQ(part.height(), 5);
  EXPECT_EQ(part.getPixel(4, 3), src.getPixel(4, 3));
  part.copyRect(src, 15, 18, 10, 10);
  ASSERT_EQ(part.width(), 5);
  ASSERT_EQ(part.height(), 2);
  EXPECT_EQ(part.getPixel(0, 1), src.getPixel(15, 19));
  part.copyRect(src, 30, 0, 5, 5);
  EXPECT_TRUE(part.isEmpty());

  Bitmap mono;
  mono.create(12, 2, 1);
  mono.setPixel(9, 1, Color(0, 0, 0, 1));
  part.copyRect(mono, 3, 0, 9, 2);  // bit offsets shift at 1 bit per pixel
  EXPECT_EQ(part.getPixel(6, 1).alpha, 1.0);
  EXPECT_EQ(part.getPixel(5, 1).alpha, 0.0);
}

TEST(Bitmap, FlipVerticalSwapsOuterRows) {
  Bitmap b = gradient(2, 3);
  b.flipVertical();
  EXPECT_EQ(b.getPixel(1, 0), Color(1 / 255.0, 2 / 255.0, 0, 1));
  EXPECT_EQ(b.getPixel(1, 1), Color(1 / 255.0, 1 / 255.0, 0, 1));
  EXPECT_EQ(b.getPixel(1, 2), Color(1 / 255.0, 0, 0, 1));
}

TEST(Bitmap, SetDataAttachAndClear) {
  Bitmap b;
  b.create(2, 2, 8);
  const std::uint8_t* buffer = b.data();
  const std::uint8_t bytes[4] = {0, 255, 255, 0};
  b.setData(bytes, 4);
  EXPECT_EQ(b.data(), buffer);  // same length: copied in place
  EXPECT_EQ(b.getPixel(1, 0).alpha, 1.0);
  b.setData(bytes, 0);
  EXPECT_TRUE(b.isEmpty());

  auto* adopted = new std::uint8_t[3]{1, 2, 3};
  Bitmap owner(1, 1, 3, 24, 3, adopted);
  EXPECT_TRUE(owner.owned());
  EXPECT_EQ(owner.getPixel(0, 0), Color(1 / 255.0, 2 / 255.0, 3 / 255.0, 1));
  owner.clear();
  EXPECT_TRUE(owner.isEmpty());
  EXPECT_EQ(owner.bitsPerPixel(), 32);
}

TEST(Bitmap, PrintDumpsCoverage) {
  Bitmap b;
  b.create(3, 2, 8);
  b.setPixel(1, 0, Color(0, 0, 0, 128 / 255.0));
  b.setPixel(2, 1, Color(0, 0, 0, 127 / 255.0));
  std::ostringstream out;
  b.print(out);
  EXPECT_EQ(out.str(), "Picture: 3 x 2, BPP = 8\n  []  \n      \n");
  std::ostringstream empty;
  Bitmap().print(empty);
  EXPECT_EQ(empty.str(), "Picture: 0 x 0, BPP = 32\n");
}

}}  // namespace KESTREL_UNITY_ID
