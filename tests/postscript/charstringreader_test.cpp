/*
 * Feeds small byte strings to ot::CharstringReader and checks the operator it returns, the
 * operands it leaves on its stack and the error code it raises. A reader is bound by setting data,
 * position and limit or by setIndexItem, then read by nextOperator under charstring rules or by
 * nextDictOperator under DICT rules. Both share one stack and one position, so a reader has to be
 * rewound before it takes a second fixture. Errors arrive as codes: 37 when bytes run out, 39 when
 * the stack is full, 41 for a real without an end.
 */
#include "postscript/charstringreader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "otcore/exception.h"
#include "postscript/cffindex.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

using Bytes = std::vector<uint8_t>;

// Points a reader at the whole of a byte fixture.
void attach(ot::CharstringReader& reader, const Bytes& bytes) {
  // The reader borrows the vector's memory, so the fixture must outlive it and must not be resized
  // meanwhile.
  reader.data = bytes.data();
  reader.position = 0;
  reader.limit = static_cast<uint32_t>(bytes.size());
  // A read that raised can leave operands behind; clearing them lets one reader serve several
  // fixtures.
  reader.stack.count = 0;
}

// An INDEX with the given offsets and data as they stand, sound or not.
ot::CffIndex makeIndex(std::vector<uint32_t> offsets, std::vector<uint8_t> data) {
  ot::CffIndex index;
  index.offsets = std::move(offsets);
  index.data = std::move(data);
  return index;
}

}  // namespace

TEST(CharstringReader, Type2NumberEncodings) {
  // 0x8B is 139 and stands for 0, so 0x20 gives 32 - 139 = -107. 0xFA 0xFF gives (250 - 247) * 256
  // + 255 + 108 = 1131. 0x1C takes the next two bytes as a signed 16-bit value, so 0xFC18 is
  // -1000.
  struct Case {
    Bytes bytes;
    int value;
  } cases[] = {
      {{0x8B}, 0},           {{0x20}, -107},         {{0xF6}, 107},
      {{0xF7, 0x00}, 108},   {{0xFA, 0xFF}, 1131},   {{0xFB, 0x00}, -108},
      {{0xFE, 0xFF}, -1131}, {{0x1C, 0xFC, 0x18}, -1000}, {{0x1C, 0x7F, 0xFF}, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes bytes = c.bytes;
    bytes.push_back(0x15);  // rmoveto
    ot::CharstringReader reader;
    attach(reader, bytes);
    EXPECT_EQ(reader.nextOperator(), 21);
    ASSERT_EQ(reader.stack.count, 1);
    EXPECT_EQ(reader.stack.peekInt(1), c.value);
    EXPECT_EQ(reader.stack.peekReal(1), c.value);
  }
}

TEST(CharstringReader, Type2Tokens) {
  ot::CharstringReader reader;

  Bytes twoOperands = {0x8B, 0x8C, 0x15};
  attach(reader, twoOperands);
  EXPECT_EQ(reader.nextOperator(), 21);
  EXPECT_EQ(reader.stack.count, 2);
  EXPECT_EQ(reader.stack.peekInt(2), 0);
  EXPECT_EQ(reader.stack.peekInt(1), 1);

  // 16.16 fixed: 1.5, and -0.5 whose integer twin rounds away from zero.
  Bytes fixed = {0xFF, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x80, 0x00};
  // 0x00018000 / 65536 is 1.5 and 0xFFFF8000 / 65536 is -0.5. No operator follows, so the read
  // ends at the limit with both operands still on the stack.
  attach(reader, fixed);
  EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);
  ASSERT_EQ(reader.stack.count, 2);
  EXPECT_EQ(reader.stack.peekReal(2), 1.5);
  EXPECT_EQ(reader.stack.peekInt(2), 2);
  EXPECT_EQ(reader.stack.peekReal(1), -0.5);
  EXPECT_EQ(reader.stack.peekInt(1), -1);
  // The end keeps being reported.
  EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);
  EXPECT_EQ(reader.position, reader.limit);

  Bytes escape = {0x0C, 0x23, 0x1D, 0x0E};
  attach(reader, escape);
  // An escape adds 1000 to its second byte, so 12 35 comes back as 1035.
  EXPECT_EQ(reader.nextOperator(), 1035);
  EXPECT_EQ(reader.nextOperator(), 29);  // callgsubr is an operator here
  EXPECT_EQ(reader.nextOperator(), 14);
  EXPECT_EQ(reader.stack.count, 0);
}

TEST(CharstringReader, TruncatedTokensRaise37) {
  const Bytes cases[] = {{0x1C, 0x01}, {0x1C}, {0xF7}, {0xFB}, {0xFF, 0x00, 0x01, 0x80}, {0x0C}};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    ot::CharstringReader reader;
    attach(reader, bytes);
    EXPECT_EQ(codeOf([&] { reader.nextOperator(); }), 37);
    // The first read has moved the position, so the fixture is attached again.
    attach(reader, bytes);
    EXPECT_EQ(codeOf([&] { reader.nextDictOperator(); }), 37);
  }
}

TEST(CharstringReader, NextByteStopsAtLimit) {
  Bytes bytes = {0xAA, 0x55, 0x99};
  ot::CharstringReader reader;
  attach(reader, bytes);
  // The third byte is in memory but past the limit, so only the limit can stop the read.
  reader.limit = 2;
  EXPECT_EQ(reader.nextByte(), 0xAA);
  EXPECT_EQ(reader.nextByte(), 0x55);
  EXPECT_EQ(codeOf([&] { reader.nextByte(); }), 37);
  EXPECT_EQ(reader.position, 2u);
}

TEST(CharstringReader, FortyNinthOperandRaises39) {
  // The stack holds 48 operands, so the last of these zeros is refused before the operator byte is
  // reached.
  Bytes bytes(49, 0x8B);
  bytes.push_back(0x15);
  ot::CharstringReader reader;
  attach(reader, bytes);
  EXPECT_EQ(codeOf([&] { reader.nextOperator(); }), 39);
  EXPECT_EQ(reader.stack.count, 48);
  attach(reader, bytes);
  EXPECT_EQ(codeOf([&] { reader.nextDictOperator(); }), 39);
}

TEST(CharstringReader, DictIntegersAndOperators) {
  ot::CharstringReader reader;
  Bytes bytes = {
      0x1C, 0xFC, 0x18, 0x05,              // -1000 FontBBox-like operator 5
      0x1D, 0x00, 0x00, 0x80, 0x00,        // 32768
      0xFF, 0x80, 0x00, 0x00, 0x00, 0x11,  // 255 is a 32-bit integer in a DICT
      0x1F, 0x8B, 0x00,                    // 31 is skipped
      0xFA, 0xFF, 0x0C, 0x07,              // 1131, escape 12 7
  };
  // Here 29 and 255 both take four bytes, high byte first: 0x00008000 is 32768 and 0x80000000 is
  // the smallest 32-bit integer. In a charstring 255 is 16.16 fixed and 29 an operator.
  attach(reader, bytes);
  EXPECT_EQ(reader.nextDictOperator(), 5);
  ASSERT_EQ(reader.stack.count, 1);
  EXPECT_EQ(reader.stack.peekInt(1), -1000);

  EXPECT_EQ(reader.nextDictOperator(), 17);
  ASSERT_EQ(reader.stack.count, 2);  // cleared before the new entry
  EXPECT_EQ(reader.stack.peekInt(2), 32768);
  EXPECT_EQ(reader.stack.peekInt(1), INT32_MIN);

  EXPECT_EQ(reader.nextDictOperator(), 0);
  ASSERT_EQ(reader.stack.count, 1);
  EXPECT_EQ(reader.stack.peekInt(1), 0);

  EXPECT_EQ(reader.nextDictOperator(), 1007);
  EXPECT_EQ(reader.stack.peekInt(1), 1131);
  EXPECT_EQ(reader.nextDictOperator(), ot::CharstringReader::kEndOfData);
  // The stack is cleared on this call too, so the 1131 of the last entry is gone.
  EXPECT_EQ(reader.stack.count, 0);
}

TEST(CharstringReader, DictReals) {
  // After 0x1E each byte holds two nibbles, high one first: digits, a for the point, b for E, c
  // for E-, e for minus and f for the end. So A2 5F reads as .25 and stops.
  struct Case {
    Bytes bytes;
    double value;
  } cases[] = {
      {{0x1E, 0xA2, 0x5F}, 0.25},
      {{0x1E, 0xE2, 0xA2, 0x5F}, -2.25},
      {{0x1E, 0x1C, 0x3F}, 0.001},                    // 1E-3
      {{0x1E, 0x1A, 0x5B, 0x2F}, 150.0},              // 1.5E2
      {{0x1E, 0xE2, 0xA5, 0xC3, 0xFF}, -0.0025},      // -2.5E-3
      {{0x1E, 0xA1, 0x23, 0x45, 0x67, 0x89, 0xFF}, 0.1234568},  // rounded to 7 decimals
      {{0x1E, 0xE0, 0xA0, 0x00, 0x00, 0x00, 0x04, 0xFF}, 0.0},  // -0.000000004 rounds to 0
      {{0x1E, 0x1D, 0x5F}, 15.0},                     // nibble d adds nothing
      {{0x1E, 0xFF}, 0.0},                            // empty text reads as 0
      {{0x1E, 0xBF}, 0.0},                            // "E" does not parse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes bytes = c.bytes;
    bytes.push_back(0x0A);
    ot::CharstringReader reader;
    attach(reader, bytes);
    EXPECT_EQ(reader.nextDictOperator(), 10);
    ASSERT_EQ(reader.stack.count, 1);
    EXPECT_DOUBLE_EQ(reader.stack.peekReal(1), c.value);
  }
}

TEST(CharstringReader, DictRealEndNibbleLimit) {
  ot::CharstringReader reader;
  // 64 nibbles without an end.
  Bytes noEnd = {0x1E};
  // 32 bytes make 64 nibbles. Code 41 comes from that limit and not from running out of data,
  // since 0x0A still follows.
  noEnd.insert(noEnd.end(), 32, 0x11);
  noEnd.push_back(0x0A);
  attach(reader, noEnd);
  EXPECT_EQ(codeOf([&] { reader.nextDictOperator(); }), 41);

  // The end nibble as the 64th is still accepted.
  Bytes lastNibble = {0x1E};
  // 62 zero nibbles, then 1 as the 63rd and f as the 64th, so the text reads as 1.
  lastNibble.insert(lastNibble.end(), 31, 0x00);
  lastNibble.push_back(0x1F);
  lastNibble.push_back(0x0A);
  attach(reader, lastNibble);
  EXPECT_EQ(reader.nextDictOperator(), 10);
  EXPECT_EQ(reader.stack.peekReal(1), 1.0);

  // Data ending inside a real.
  Bytes truncated = {0x1E, 0xA2};
  attach(reader, truncated);
  EXPECT_EQ(codeOf([&] { reader.nextDictOperator(); }), 37);
}

TEST(CharstringReader, SetIndexItemSelectsElements) {
  // Element i runs from offsets[i] to offsets[i + 1], so element 1 is bytes 5 to 8: three operands
  // of 1 and an endchar.
  const ot::CffIndex index = makeIndex({0, 5, 9}, {0x8B, 0x8B, 0x8B, 0x8B, 0x0E, 0x8C, 0x8C, 0x8C, 0x0E});
  ot::CharstringReader reader;
  reader.setIndexItem(index, 0);
  EXPECT_EQ(reader.data, index.data.data());
  EXPECT_EQ(reader.position, 0u);
  EXPECT_EQ(reader.limit, 5u);
  reader.setIndexItem(index, 1);
  EXPECT_EQ(reader.position, 5u);
  // The limit is an end position in the whole data, not the element's length of 4.
  EXPECT_EQ(reader.limit, 9u);
  EXPECT_EQ(reader.nextOperator(), 14);
  EXPECT_EQ(reader.stack.count, 3);
  EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);

  // One past the last element: an empty range.
  reader.setIndexItem(index, 2);
  EXPECT_EQ(reader.position, reader.limit);
  EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);
}

TEST(CharstringReader, SetIndexItemOnEmptyOrBadIndexGivesEmptyRange) {
  const ot::CffIndex cases[] = {
      makeIndex({}, {}),                   // no offsets at all
      makeIndex({0}, {0x8B}),              // a single offset holds no element
      makeIndex({0, 4, 2}, {1, 2, 3, 4}),  // element 1 runs backwards
      makeIndex({0, 90}, {0x8B, 0x8B}),    // element passes the data
      makeIndex({0, 5}, {}),               // offsets read without the data
  };
  for (const ot::CffIndex& index : cases) {
    SCOPED_TRACE(index.offsets.size());
    ot::CharstringReader reader;
    unsigned i = index.offsets.size() == 3 ? 1 : 0;
    reader.setIndexItem(index, i);
    EXPECT_EQ(reader.position, reader.limit);
    EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);
    EXPECT_EQ(reader.nextDictOperator(), ot::CharstringReader::kEndOfData);
    EXPECT_EQ(codeOf([&] { reader.nextByte(); }), 37);
  }
  ot::CharstringReader reader;
  // The index is a temporary that dies after this call; the reader is left with a null pointer and
  // an empty range, so nothing refers back to it.
  reader.setIndexItem(ot::CffIndex(), 0);
  EXPECT_EQ(reader.data, nullptr);
  EXPECT_EQ(reader.limit, 0u);
}

}}  // namespace KESTREL_UNITY_ID
