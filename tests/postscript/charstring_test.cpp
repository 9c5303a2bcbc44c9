/*
 * Checks the bytes that ps::Charstring writes for numbers, operators and operator lists in three
 * forms: Type 1 charstrings, Type 2 charstrings and DICT data. The helpers set up a charstring for
 * one Mode, write a single value and hand back its bytes for comparison with a table. Writing a
 * whole operator list is held to the same bytes and log lines as writing its parts one by one. At
 * the end ot::CharstringReader decodes what was written, so the two sides are checked against each
 * other.
 */
#include "postscript/charstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "postscript/charstringreader.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::LogCapture;

using Bytes = std::vector<uint8_t>;

enum class Mode { Type1, Type2, Dict };

// Type 1 is the mode with both flags off. Precision matters for Type 2 fractions: 0 rounds them to
// integers, 1 keeps them as fixed point.
ps::Charstring make(Mode mode, int precision = 0) {
  ps::Charstring cs;
  cs.type2 = mode == Mode::Type2;
  cs.dict = mode == Mode::Dict;
  cs.precision = precision;
  return cs;
}

Bytes integerBytes(Mode mode, int32_t v) {
  ps::Charstring cs = make(mode);
  cs.putInteger(v);
  return cs.bytes;
}

Bytes numberBytes(Mode mode, double x, int precision = 0) {
  ps::Charstring cs = make(mode, precision);
  cs.putNumber(x);
  return cs.bytes;
}

}  // namespace

// One byte holds v + 139 for -107 to 107, so 107 gives 0xF6. Two bytes reach 1131: FE 7C is -(3 *
// 256) - 124 - 108 = -1000. Beyond that DICT and Type 2 use 1C with 16 bits, while Type 1 goes
// straight to FF with 32 bits.
TEST(Charstring, IntegerFormsPerMode) {
  struct Case {
    int32_t v;
    Bytes dict;
    Bytes type1;
  } cases[] = {
      {0, {0x8B}, {0x8B}},
      {107, {0xF6}, {0xF6}},
      {-107, {0x20}, {0x20}},
      {108, {0xF7, 0x00}, {0xF7, 0x00}},
      {-108, {0xFB, 0x00}, {0xFB, 0x00}},
      {1131, {0xFA, 0xFF}, {0xFA, 0xFF}},
      {-1131, {0xFE, 0xFF}, {0xFE, 0xFF}},
      {-1000, {0xFE, 0x7C}, {0xFE, 0x7C}},
      {1132, {0x1C, 0x04, 0x6C}, {0xFF, 0x00, 0x00, 0x04, 0x6C}},
      {-2000, {0x1C, 0xF8, 0x30}, {0xFF, 0xFF, 0xFF, 0xF8, 0x30}},
      {-32768, {0x1C, 0x80, 0x00}, {0xFF, 0xFF, 0xFF, 0x80, 0x00}},
      {32768, {0x1D, 0x00, 0x00, 0x80, 0x00}, {0xFF, 0x00, 0x00, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(integerBytes(Mode::Dict, c.v), c.dict);
    EXPECT_EQ(integerBytes(Mode::Type1, c.v), c.type1);
    if (c.v >= -32768 && c.v <= 32767) {
      EXPECT_EQ(integerBytes(Mode::Type2, c.v), c.dict);
    }
    EXPECT_EQ(static_cast<size_t>(ps::integerSize(c.v)), c.dict.size());
  }
}

TEST(Charstring, Type2ClampsIntegersBeyond16Bits) {
  LogCapture log;
  EXPECT_EQ(integerBytes(Mode::Type2, 40000), (Bytes{0x1C, 0x7F, 0xFF}));
  EXPECT_EQ(integerBytes(Mode::Type2, -40000), (Bytes{0x1C, 0x80, 0x00}));
  EXPECT_NE(log.text().find("out of range"), std::string::npos);
}

// DICT reals pack two characters into a byte after 1E: A is the point, B is E, C is E-, E is minus
// and F ends the number, so 1A 5C 05 FF reads 1.5E-05. Type 2 fractions are 16.16 fixed point: 00
// 01 80 00 is 98304 / 65536 = 1.5. Whole values take the integer forms, and rounding sends halves
// away from zero, as -2.5 to -3 (0x88).
TEST(Charstring, NumberForms) {
  struct Case {
    Mode mode;
    int precision;
    double x;
    Bytes bytes;
  } cases[] = {
      {Mode::Dict, 0, 0.5, {0x1E, 0xA5, 0xFF}},
      {Mode::Dict, 0, -0.25, {0x1E, 0xE0, 0xA2, 0x5F}},
      {Mode::Dict, 0, 0.001, {0x1E, 0xA0, 0x01, 0xFF}},
      {Mode::Dict, 0, 0.000015, {0x1E, 0x1A, 0x5C, 0x05, 0xFF}},  // 1.5e-05
      {Mode::Dict, 0, 1.5e10, {0x1E, 0x1A, 0x5B, 0x10, 0xFF}},     // 1.5e+10
      {Mode::Dict, 0, 0.123456789, {0x1E, 0xA1, 0x23, 0x45, 0x67, 0x9F}},  // 8 digits
      {Mode::Dict, 0, 2.0, {0x8D}},
      {Mode::Type2, 1, 1.5, {0xFF, 0x00, 0x01, 0x80, 0x00}},
      {Mode::Type2, 1, -0.5, {0xFF, 0xFF, 0xFF, 0x80, 0x00}},
      {Mode::Type2, 1, 3.0, {0x8E}},
      {Mode::Type2, 0, 1.5, {0x8D}},
      {Mode::Type2, 0, -1.5, {0x89}},
      {Mode::Type1, 0, 2.5, {0x8E}},
      {Mode::Type1, 0, -2.5, {0x88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(numberBytes(c.mode, c.x, c.precision), c.bytes);
  }
}

TEST(Charstring, NonFiniteNumbersBecomeZero) {
  LogCapture log;
  EXPECT_EQ(numberBytes(Mode::Dict, NAN), Bytes{0x8B});
  EXPECT_EQ(numberBytes(Mode::Type2, INFINITY, 1), Bytes{0x8B});
  EXPECT_FALSE(log.text().empty());
}

TEST(Charstring, Operators) {
  // Ids from 1000 up stand for the escape byte 0C and a second byte of id - 1000, so 1255 gives 0C
  // FF, the highest that fits. The id -1 writes nothing.
  ps::Charstring cs = make(Mode::Dict);
  cs.putOperator(21);
  cs.putOperator(1002);
  cs.putOperator(1255);
  cs.putOperator(-1);
  EXPECT_EQ(cs.bytes, (Bytes{0x15, 0x0C, 0x02, 0x0C, 0xFF}));

  ps::Charstring lead;
  lead.putLeadingBytes(4);
  EXPECT_EQ(lead.bytes, (Bytes{'1', '2', '3', '4'}));
}

TEST(Charstring, EntriesAndDeltaArrays) {
  ps::Charstring cs = make(Mode::Dict);
  // The last argument is the default: an equal value writes neither operand nor operator. The -50
  // below differs and gives 139 - 50 = 0x59 ahead of the operator.
  cs.putEntry(1003, -100.0, -100.0);
  EXPECT_TRUE(cs.bytes.empty());
  cs.putEntry(1003, -50.0, -100.0);
  EXPECT_EQ(cs.bytes, (Bytes{0x59, 0x0C, 0x03}));

  cs.bytes.clear();
  cs.putDeltaArray({-20, 0, 500, 520}, 6);
  // -20, 20, 500, 20, BlueValues
  EXPECT_EQ(cs.bytes, (Bytes{0x77, 0x9F, 0xF8, 0x88, 0x9F, 0x06}));

  cs.bytes.clear();
  cs.putDeltaArray({}, 6);
  EXPECT_TRUE(cs.bytes.empty());
}

TEST(Charstring, Sizes) {
  struct Case {
    int32_t v;
    int size;
  } integers[] = {{0, 1}, {107, 1}, {-107, 1}, {108, 2}, {-108, 2}, {1131, 2}, {-1131, 2},
                  {1132, 3}, {-1132, 3}, {32767, 3}, {-32768, 3}, {32768, 5}, {-32769, 5}, {40000, 5}};
  for (const Case& c : integers) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ps::integerSize(c.v), c.size);
    // numberSize counts the charstring form, where integers past 16 bits are clamped and take
    // three bytes, while integerSize counts the five of a DICT. A fraction takes five, as FF and
    // 32 bits.
    EXPECT_EQ(ps::numberSize(c.v), c.size == 5 ? 3 : c.size);
  }
  EXPECT_EQ(ps::numberSize(0.5), 5);
  EXPECT_EQ(ps::numberSize(-1131.25), 5);
  EXPECT_EQ(ps::numberSize(40000.0), 3);
  EXPECT_EQ(ps::numberSize(1e12), 3);
}

// An operator list written at once gives the bytes, and the log lines, of
// its numbers and operators written one by one, after what the charstring
// already holds; a hint mask's operands become plain bytes when asked.
TEST(Charstring, OperatorListMatchesNumbersOneByOne) {
  const double values[] = {0, 107, -107, 108, -108, 1131, -1131, 1132, -1132, 1131.5, -1131.5, 0.5, -0.5, 2.5,
                           -2.5, 106.9, 107.2, 32767, -32768, 32768, -32769, 40000, -40000, 2147483647.0,
                           -2147483648.0, 1e10, -1e10, 1.0 / 3, NAN, INFINITY, -INFINITY, -0.0, 107.5, -107.5,
                           -106.99, 1e-320};
  struct Setting {
    const char* name;
    Mode mode;
    int precision;
  } settings[] = {{"Type 1", Mode::Type1, 0}, {"Type 2", Mode::Type2, 0}, {"Type 2 fixed", Mode::Type2, 1},
                  {"DICT", Mode::Dict, 0}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    std::vector<ps::Operator> operators;
    // One operator per value with ids of each kind (none, one byte,
    // escape), then one holding every value, then a full stack.
    const int32_t ids[] = {0, 5, 1006, 31};
    for (std::size_t k = 0; k < std::size(values); ++k) {
      // The reference is good until the next emplace_back, which may move the vector's contents,
      // so each operator is filled before another one is added.
      ps::Operator& op = operators.emplace_back();
      op.put(values[k]);
      op.id = ids[k % std::size(ids)];
    }
    ps::Operator& all = operators.emplace_back();
    for (double v : values) all.put(v);
    all.id = 8;
    ps::Operator& full = operators.emplace_back();
    for (int k = 0; k < ps::kOperandStackSize; ++k) full.put(-40000.5 - k);
    full.id = 1035;
    operators.emplace_back().id = 14;

    LogCapture oneByOneLog;
    ps::Charstring oneByOne = make(setting.mode, setting.precision);
    oneByOne.putLeadingBytes(4);
    for (const ps::Operator& op : operators) {
      for (double v : op.operands) oneByOne.putNumber(v);
      if (op.id != 0) oneByOne.putOperator(op.id);
    }
    // Copied before the second capture starts, so nothing that atOnce logs can get into the
    // expected text.
    const std::string expectedLog = oneByOneLog.text();
    LogCapture atOnceLog;
    ps::Charstring atOnce = make(setting.mode, setting.precision);
    atOnce.putLeadingBytes(4);
    atOnce.putOperators(operators.data(), operators.size(), false);
    EXPECT_EQ(atOnce.bytes, oneByOne.bytes);
    EXPECT_EQ(atOnceLog.text(), expectedLog);
  }

  ps::Operator ops[3];
  ops[0].put(-20);
  ops[0].put(1500);
  ops[0].id = 18;
  ops[1].id = 19;
  ops[1].put(0xA0);
  ops[1].put(0x05);
  ops[2].put(7);
  ops[2].id = 20;
  ps::Charstring cs = make(Mode::Type2);
  // With the flag set, 19 is written ahead of its operands and A0 05 follow as plain mask bytes;
  // 20 does the same with 07. Operator 18 keeps its operands in front as numbers, 1500 as 1C 05
  // DC. Without the flag, 7 is the number 0x92 before 0x14.
  cs.putOperators(ops, 3, true);
  EXPECT_EQ(cs.bytes, (Bytes{0x77, 0x1C, 0x05, 0xDC, 0x12, 0x13, 0xA0, 0x05, 0x14, 0x07}));
  cs.bytes.clear();
  cs.putOperators(ops + 2, 1, false);
  EXPECT_EQ(cs.bytes, (Bytes{0x92, 0x14}));
}

// Encoding then decoding with the reader gives the value back.
TEST(Charstring, RoundTripsThroughReader) {
  const int32_t integers[] = {0, 1, -1, 107, 108, -108, 1131, -1131, 1132, -1132, 32767, -32768,
                              32768, -32769, 2147483647, INT32_MIN};
  for (int32_t v : integers) {
    SCOPED_TRACE(v);
    ps::Charstring dict = make(Mode::Dict);
    dict.putInteger(v);
    dict.putOperator(1007);
    ot::CharstringReader reader;
    reader.data = dict.bytes.data();
    reader.limit = static_cast<uint32_t>(dict.bytes.size());
    EXPECT_EQ(reader.nextDictOperator(), 1007);
    EXPECT_EQ(reader.stack.popInt(), v);

    if (v < -32768 || v > 32767)
      continue;
    ps::Charstring type2 = make(Mode::Type2);
    type2.putInteger(v);
    type2.putOperator(5);
    reader.data = type2.bytes.data();
    // The same reader is used a second time, so its position has to go back to the start, or it
    // would begin part of the way into the new bytes.
    reader.position = 0;
    reader.limit = static_cast<uint32_t>(type2.bytes.size());
    EXPECT_EQ(reader.nextOperator(), 5);
    EXPECT_EQ(reader.stack.popInt(), v);
  }

  const double reals[] = {0.5, -0.25, 0.001, 0.000015, -2.25, 0.039625, 1.5e-7, -123.456, 1e20};
  for (double x : reals) {
    SCOPED_TRACE(x);
    ps::Charstring dict = make(Mode::Dict);
    dict.putNumber(x);
    dict.putOperator(7);
    ot::CharstringReader reader;
    reader.data = dict.bytes.data();
    reader.limit = static_cast<uint32_t>(dict.bytes.size());
    EXPECT_EQ(reader.nextDictOperator(), 7);
    // The reader goes through single precision and keeps 7 decimals.
    double expected = std::round(static_cast<double>(static_cast<float>(x)) * 1e7) / 1e7;
    // A value like 1.5e-7 comes back as a whole multiple of 1e-7, so the comparison is with what
    // the reader can give and not with x.
    EXPECT_DOUBLE_EQ(reader.stack.popReal(), expected);
  }

  // All of these are exact in 16.16 fixed point, 0.25 being 16384 / 65536, so the comparison needs
  // no tolerance.
  const double fixed[] = {1.5, -0.5, 0.25, -1000.75, 32767.5};
  for (double x : fixed) {
    SCOPED_TRACE(x);
    ps::Charstring type2 = make(Mode::Type2, 1);
    type2.putNumber(x);
    type2.putOperator(21);
    ot::CharstringReader reader;
    reader.data = type2.bytes.data();
    reader.limit = static_cast<uint32_t>(type2.bytes.size());
    EXPECT_EQ(reader.nextOperator(), 21);
    EXPECT_EQ(reader.stack.popReal(), x);
  }
}

}}  // namespace KESTREL_UNITY_ID
