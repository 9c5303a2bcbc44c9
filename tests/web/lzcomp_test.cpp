#include <gtest/gtest.h>

#include "web/lzcomp.h"
#include "web/mtxcontainer.h"
#include "eotfixture.h"

TEST(Lzcomp, Golden) {
  auto file = eotfixture::readFile(eotfixture::kGlyphicons);
  auto fd = eotfixture::fontData(file);
  eot::MtxContainer c;
  ASSERT_TRUE(c.read(fd.bytes));
  std::vector<uint8_t> rest, data, code;
  c.expandRest(rest);
  c.expandData(data);
  c.expandCode(code);
  EXPECT_EQ(rest.size(), 36316u);
  EXPECT_EQ(data.size(), 2u);
  EXPECT_EQ(code.size(), 43u);
  eot::Lzcomp z;
  std::vector<uint8_t> r2, d2, c2;
  z.compress(rest, r2);
  z.compress(data, d2);
  z.compress(code, c2);
  EXPECT_EQ(r2.size(), c.restBytes.size());
  EXPECT_EQ(d2, c.dataBytes);
  EXPECT_EQ(c2, c.codeBytes);
  EXPECT_TRUE(r2 == c.restBytes);
}
