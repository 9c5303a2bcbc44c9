#include "model/bytebuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

namespace {

std::vector<std::uint8_t> bytesOf(const ku::ByteBuffer& b) {
  return std::vector<std::uint8_t>(b.data(), b.data() + b.used());
}

}  // namespace

TEST(ByteBuffer, NumbersUseTheCharstringEncodingAndReadBack) {
  struct Case {
    std::int32_t value;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {139}},
      {107, {246}},
      {-107, {32}},
      {108, {247, 0}},
      {1131, {250, 255}},
      {-108, {251, 0}},
      {-1131, {254, 255}},
      {1132, {255, 0x00, 0x00, 0x04, 0x6C}},
      {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}},
      {INT32_MIN, {255, 0x80, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ku::ByteBuffer out(8);
    out.putNumber(c.value);
    EXPECT_EQ(bytesOf(out), c.bytes);
    ku::ByteBuffer in;
    in.attach(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(in.getNumber(), c.value);
    EXPECT_EQ(in.used(), c.bytes.size());
  }
}

TEST(ByteBuffer, OperatorBytesAndTruncatedNumbers) {
  const std::uint8_t data[] = {5, 31, 247};
  ku::ByteBuffer in;
  in.attach(data, 3);
  EXPECT_EQ(in.getNumber(), 5);
  EXPECT_EQ(in.getNumber(), 31);
  // The missing second byte counts as 0; the cursor stops at the end.
  EXPECT_EQ(in.getNumber(), 108);
  EXPECT_EQ(in.used(), 3u);
  EXPECT_EQ(in.getNumber(), 0);
  EXPECT_EQ(in.getByte(), 0u);
  EXPECT_EQ(in.used(), 3u);

  const std::uint8_t fiveByte[] = {255, 0x01, 0x02};
  in.attach(fiveByte, 3);
  EXPECT_EQ(in.getNumber(), 0x01020000);
  EXPECT_EQ(in.used(), 3u);
}

TEST(ByteBuffer, WritesNeverEnlargeTheBuffer) {
  ku::ByteBuffer b(3);
  b.putNumber(1000);  // two bytes
  // A five-byte number does not fit in the one byte left: nothing of it is
  // written, so what was written still decodes.
  b.putNumber(100000);
  EXPECT_EQ(b.used(), 2u);
  b.putByte(7);
  b.putByte(8);  // full: dropped
  EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{250, 0x7C, 7}));

  ku::ByteBuffer empty;
  empty.putByte(1);
  empty.putNumber(1);
  EXPECT_EQ(empty.used(), 0u);
  EXPECT_EQ(empty.data(), nullptr);
}

TEST(ByteBuffer, ReserveKeepsUsedBytesAndCursor) {
  ku::ByteBuffer b(2);
  b.putByte(1);
  b.reserve(2);  // already large enough
  EXPECT_EQ(b.capacity(), 2u);
  b.reserve(10);
  EXPECT_EQ(b.capacity(), 522u);
  EXPECT_TRUE(b.owns());
  EXPECT_EQ(b.used(), 1u);
  b.putNumber(-500);
  EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{1, 252, 136}));

  // Attached data becomes an owned copy when it must grow.
  const std::uint8_t outside[] = {9, 9};
  ku::ByteBuffer a;
  a.attach(outside, 2);
  EXPECT_FALSE(a.owns());
  a.putByte(1);  // attached data is only read
  EXPECT_EQ(a.used(), 0u);
  a.getByte();
  a.reserve(4);
  EXPECT_NE(a.data(), outside);
  EXPECT_EQ(a.used(), 1u);
  EXPECT_EQ(a.data()[0], 9);
}

TEST(ByteBuffer, DoublesBytesAndStrings) {
  std::vector<std::uint8_t> data;
  const double pi = 3.25;
  std::uint64_t bits;
  std::memcpy(&bits, &pi, 8);
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  data.insert(data.end(), {139 + 3, 'a', 'b', 'c', 'x', 'y', 'z'});
  ku::ByteBuffer in;
  in.attach(data.data(), static_cast<std::int32_t>(data.size()));
  EXPECT_EQ(in.getDouble(), 3.25);
  EXPECT_EQ(in.getString(), "abc");
  char two[2] = {0, 0};
  in.getBytes(two, 2);
  EXPECT_EQ(two[0], 'x');
  // Too few left: nothing copied, the cursor moves anyway; later reads give 0.
  char four[4] = {0, 0, 0, 0};
  in.getBytes(four, 4);
  EXPECT_EQ(four[0], 0);
  EXPECT_EQ(in.used(), data.size() + 3);
  EXPECT_EQ(in.getByte(), 0u);
  EXPECT_EQ(in.getDouble(), 0.0);
  // A negative count never moves the cursor back.
  in.getBytes(four, -5);
  EXPECT_EQ(in.used(), data.size() + 11);
}

TEST(ByteBuffer, StringsThatReachTheEndReadEmpty) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
    std::uint32_t cursor;
  };
  const Case cases[] = {
      {{139 + 2, 'h', 'i', 0}, "hi", 3},
      {{139 + 2, 'h', 'i'}, "", 1},  // would end exactly at the end
      {{139 + 5, 'h', 'i'}, "", 1},  // passes the end
      {{139, 'h'}, "", 1},           // length 0
      {{139 - 3, 'h'}, "", 1},       // negative length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ku::ByteBuffer in;
    in.attach(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(in.getString(), c.text);
    EXPECT_EQ(in.used(), c.cursor);
  }
}

TEST(ByteBuffer, NegativeAttachLengthReadsNothing) {
  const std::uint8_t data[] = {150};
  ku::ByteBuffer in;
  in.attach(data, -1);
  EXPECT_EQ(in.capacity(), 0u);
  EXPECT_EQ(in.getNumber(), 0);
}

}}  // namespace KESTREL_UNITY_ID
