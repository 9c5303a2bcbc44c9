// Compact glyph programs: the 255Short and 255UShort numbers, push data with
// hop codes, splitting programs into push values and code, and rebuilding
// them; the compact cvt table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/glyphdata.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "testsupport.h"
#include "web/ctfdecoder.h"
#include "web/ctfencoder.h"
#include "web/ctfnumbers.h"
#include "web/cvtcoder.h"
#include "web/eotexception.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<int16_t>;

// Runs the push instructions of a program and returns the stack and the
// bytes after them; fails the test on a malformed push.
Values runPushes(const Bytes& program, std::size_t* end) {
  Values stack;
  std::size_t i = 0;
  while (i < program.size()) {
    const uint8_t op = program[i];
    std::size_t count, size, start;
    if (op == 0x40 || op == 0x41) {
      EXPECT_LT(i + 1, program.size());
      count = program[i + 1];
      EXPECT_GT(count, 0u) << "an empty NPUSH wastes bytes";
      size = op == 0x41 ? 2 : 1;
      start = i + 2;
    } else if (op >= 0xB0 && op <= 0xBF) {
      count = (op & 7) + 1;
      size = op >= 0xB8 ? 2 : 1;
      start = i + 1;
    } else {
      break;
    }
    EXPECT_LE(start + count * size, program.size());
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = start + k * size;
      stack.push_back(size == 2 ? int16_t((program[at] << 8) | program[at + 1]) : int16_t(program[at]));
    }
    i = start + count * size;
  }
  *end = i;
  return stack;
}

Bytes rebuild(const Bytes& data, const Bytes& code, uint32_t pushCount, uint32_t codeSize) {
  eot::CtfDecoder decoder(data, code);
  Bytes out;
  decoder.buildInstructions(out, pushCount, codeSize);
  return out;
}

}  // namespace

TEST(CtfNumbers, Short255) {
  const struct {
    int16_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0}},
      {249, {249}},
      {250, {255, 0}},
      {499, {255, 249}},
      {500, {254, 0}},
      {755, {254, 255}},
      {756, {253, 2, 244}},
      {-1, {250, 1}},
      {-300, {250, 255, 50}},
      {-755, {250, 254, 255}},
      {-756, {253, 0xFD, 0x0C}},
      {-1000, {253, 0xFC, 0x18}},
      {32767, {253, 0x7F, 0xFF}},
      {-32768, {253, 0x80, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes out;
    eot::put255Short(out, c.value);
    EXPECT_EQ(out, c.bytes);
    ot::Reader in(out);
    EXPECT_EQ(eot::get255Short(in), c.value);
    EXPECT_TRUE(in.atEnd());
  }
  for (const Bytes& cut : {Bytes{}, Bytes{250}, Bytes{253, 1}, Bytes{254}, Bytes{250, 255}}) {
    ot::Reader in(cut);
    EXPECT_EQ(testsupport::codeOf([&] { eot::get255Short(in); }), ot::Exception::kReadFailed);
  }
}

TEST(CtfNumbers, UShort255) {
  const struct {
    uint16_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0}},       {252, {252}},       {253, {255, 0}},          {505, {255, 252}},
      {506, {254, 0}}, {761, {254, 255}}, {762, {253, 2, 250}}, {65535, {253, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes out;
    eot::put255UShort(out, c.value);
    EXPECT_EQ(out, c.bytes);
    ot::Reader in(out);
    EXPECT_EQ(eot::get255UShort(in), c.value);
    EXPECT_TRUE(in.atEnd());
  }
}

TEST(CtfNumbers, PushDataHopCodes) {
  const struct {
    const char* name;
    Values values;
    Bytes bytes;
  } cases[] = {
      {"hop of three", {1, 2, 1, 3, 1}, {1, 2, 251, 3}},
      {"hop of five", {7, 0, 7, 5, 7, 6, 7}, {7, 0, 252, 5, 6}},
      {"no value two ahead", {4, 4, 4, 4}, {4, 4, 4, 4}},
      {"hop at the end", {4, 4, 4, 4, 4}, {4, 4, 251, 4}},
      {"hops do not nest", {9, 1, 9, 9, 9, 9, 9}, {9, 1, 252, 9, 9}},
      {"hop of five, then plain values", {1, 2, 1, 3, 1, 5, 1, 6, 1}, {1, 2, 252, 3, 5, 6, 1}},
      {"two hops", {1, 2, 1, 3, 1, 5, 6, 5, 7, 5}, {1, 2, 251, 3, 5, 6, 251, 7}},
      {"large and negative values", {-1, 1000, -1, 1000, -1}, {250, 1, 253, 0x03, 0xE8, 251, 253, 0x03, 0xE8}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    eot::encodePushData(c.values, out);
    EXPECT_EQ(out, c.bytes);
    ot::Reader in(out);
    Values back;
    eot::decodePushData(in, static_cast<uint32_t>(c.values.size()), back);
    EXPECT_EQ(back, c.values);
    EXPECT_TRUE(in.atEnd());
  }

  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    Values values(random() % 40);
    for (auto& v : values) v = static_cast<int16_t>(random() % 4 == 0 ? int(random()) : int(random() % 3));
    Bytes out;
    eot::encodePushData(values, out);
    ot::Reader in(out);
    Values back;
    eot::decodePushData(in, static_cast<uint32_t>(values.size()), back);
    ASSERT_EQ(back, values) << "round " << round;
  }
}

TEST(CtfNumbers, CorruptPushDataIsRefused) {
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t count;
    bool otCode;  // runs out of bytes: ot::Exception
  } cases[] = {
      {"hop at value 0", {251, 1}, 3, false},
      {"hop at value 1", {1, 252, 1, 2}, 6, false},
      {"hop past the count", {1, 2, 252, 3, 4}, 6, false},
      {"data ends", {1, 2}, 3, true},
      {"data ends inside a hop", {1, 2, 251}, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ot::Reader in(c.bytes);
    Values values;
    if (c.otCode) {
      EXPECT_EQ(testsupport::codeOf([&] { eot::decodePushData(in, c.count, values); }), ot::Exception::kReadFailed);
    } else {
      EXPECT_THROW(eot::decodePushData(in, c.count, values), eot::Exception);
    }
  }
}

TEST(CtfProgram, SplitAndRebuild) {
  const struct {
    const char* name;
    Bytes program;
    uint32_t pushCount, codeSize;
    Bytes data, code;
    Bytes rebuilt;  // empty: the program itself
  } cases[] = {
      {"push and call", {0xB1, 10, 20, 0x2B}, 2, 1, {10, 20}, {0x2B}, {}},
      {"one byte", {0xB0, 200}, 1, 0, {200}, {}, {}},
      {"no push", {0x2B, 0xB0, 1}, 0, 3, {}, {0x2B, 0xB0, 1}, {}},
      {"only pushes", {0x40, 2, 5, 6, 0xB0, 7}, 3, 0, {5, 6, 7}, {}, {0xB2, 5, 6, 7}},
      {"words and bytes",
       {0xB8, 0xFF, 0xFF, 0xB0, 3, 0x2B},
       2,
       1,
       {250, 1, 3},
       {0x2B},
       {0xB9, 0xFF, 0xFF, 0, 3, 0x2B}},
      {"cut push stays in the code", {0xB0, 1, 0x40, 5, 1}, 1, 3, {1}, {0x40, 5, 1}, {}},
      {"push at the very end", {0x2B, 0xB0}, 0, 2, {}, {0x2B, 0xB0}, {}},
      {"empty", {}, 0, 0, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eot::CtfEncoder encoder;
    encoder.splitPushData(c.program);
    Bytes counts;
    eot::put255UShort(counts, static_cast<uint16_t>(c.pushCount));
    eot::put255UShort(counts, static_cast<uint16_t>(c.codeSize));
    EXPECT_EQ(encoder.glyphStream(), counts);
    EXPECT_EQ(encoder.dataStream(), c.data);
    EXPECT_EQ(encoder.codeStream(), c.code);
    EXPECT_EQ(rebuild(encoder.dataStream(), encoder.codeStream(), c.pushCount, c.codeSize),
              c.rebuilt.empty() ? c.program : c.rebuilt);
  }
}

TEST(CtfProgram, RebuiltPushInstructions) {
  auto pushes = [](const Values& values) {
    Bytes out;
    eot::appendPushInstructions(values, out);
    return out;
  };
  EXPECT_EQ(pushes(Values(9, 1)), (Bytes{0x40, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(pushes(Values(8, 1)), (Bytes{0xB7, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(pushes(Values{-1}), (Bytes{0xB8, 0xFF, 0xFF}));
  EXPECT_EQ(pushes(Values{255, 256}), (Bytes{0xB9, 0, 255, 1, 0})) << "one instruction is shorter";
  EXPECT_EQ(pushes(Values(9, 300)), (Bytes{0x41, 9, 1, 44, 1, 44, 1, 44, 1, 44, 1, 44, 1, 44, 1, 44, 1, 44, 1, 44}));
  // One large value no longer widens every byte.
  Values mixed(20, 7);
  mixed.push_back(1000);
  Bytes expected{0x40, 20};
  expected.insert(expected.end(), 20, 7);
  expected.insert(expected.end(), {0xB8, 0x03, 0xE8});
  EXPECT_EQ(pushes(mixed), expected);
}

TEST(CtfProgram, PushSplitIsTheShortestAndItsSizeIsKnownWithoutWriting) {
  // Every split into runs of at most 255 values, tried run length by run
  // length from the end: the fewest bytes, ties to the longer run.
  auto shortest = [](const Values& values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> cost(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
      cost[i] = SIZE_MAX;
      bool words = false;
      for (std::size_t j = i + 1; j <= n && j - i <= 255; ++j) {
        words = words || uint16_t(values[j - 1]) > 255;
        cost[i] = std::min(cost[i], (j - i >= 9 ? 2 : 1) + (j - i) * (words ? 2 : 1) + cost[j]);
      }
    }
    return cost[0];
  };
  std::mt19937 random(109);
  for (int round = 0; round < 400; ++round) {
    // Lists up to several runs long, from all bytes to all words, with
    // word values alone, in pairs and in long stretches.
    const std::size_t n = random() % (round < 200 ? 40 : 900);
    const unsigned wordShare = random() % 101;
    Values values(n);
    for (int16_t& v : values)
      v = random() % 100 < wordShare ? int16_t(random() % 2 ? -1 : 256 + int(random() % 30000))
                                     : int16_t(random() % 256);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " values");
    Bytes out;
    eot::appendPushInstructions(values, out);
    std::size_t end = 0;
    EXPECT_EQ(runPushes(out, &end), values);
    EXPECT_EQ(end, out.size());
    EXPECT_EQ(out.size(), shortest(values));
    EXPECT_EQ(eot::pushInstructionsSize(values), out.size());
  }
  // Long runs: 10 000 values of one kind take full NPUSH runs of 255 and
  // one run for the rest.
  for (int16_t v : {int16_t(7), int16_t(-7)}) {
    const Values values(10000, v);
    Bytes out;
    eot::appendPushInstructions(values, out);
    const std::size_t width = v < 0 ? 2 : 1;
    EXPECT_EQ(out.size(), 39 * (2 + 255 * width) + 2 + 55 * width);
    EXPECT_EQ(eot::pushInstructionsSize(values), out.size());
  }
}

TEST(CtfProgram, ThreeHundredLeadingValuesRebuildIntoValidRuns) {
  // NPUSHB 255, NPUSHW 40 and PUSHB[4]: 300 values, one of them needing a
  // word, then SVTCA[0].
  Bytes program{0x40, 255};
  Values values;
  for (int i = 0; i < 255; ++i) {
    program.push_back(static_cast<uint8_t>(i));
    values.push_back(static_cast<int16_t>(i));
  }
  program.insert(program.end(), {0x41, 40});
  for (int i = 0; i < 40; ++i) {
    const int16_t v = static_cast<int16_t>(i == 17 ? -5000 : i);
    program.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    program.push_back(static_cast<uint8_t>(v));
    values.push_back(v);
  }
  program.push_back(0xB4);
  for (int i = 0; i < 5; ++i) {
    program.push_back(static_cast<uint8_t>(200 + i));
    values.push_back(static_cast<int16_t>(200 + i));
  }
  program.push_back(0x00);

  eot::CtfEncoder encoder;
  encoder.splitPushData(program);
  ot::Reader counts(encoder.glyphStream());
  const uint16_t pushCount = eot::get255UShort(counts), codeSize = eot::get255UShort(counts);
  EXPECT_EQ(pushCount, 300);
  EXPECT_EQ(codeSize, 1);
  const Bytes rebuilt = rebuild(encoder.dataStream(), encoder.codeStream(), pushCount, codeSize);
  std::size_t end = 0;
  EXPECT_EQ(runPushes(rebuilt, &end), values);
  EXPECT_EQ(Bytes(rebuilt.begin() + end, rebuilt.end()), Bytes{0x00});
  EXPECT_LE(rebuilt.size(), program.size()) << "no longer than the words-only rebuild would need";
}

TEST(CtfProgram, ProgramsFollowEachOtherInTheBlocks) {
  // The glyphs' instructions, one program after the other.
  eot::CtfEncoder encoder;
  const Bytes first{0xB1, 1, 2, 0x2B}, second{0x2C}, third{0xB0, 9};
  for (const Bytes* p : {&first, &second, &third}) {
    ku::TrueTypeData glyph;
    glyph.instructions = *p;
    encoder.encodeInstructions(glyph);
  }
  eot::CtfDecoder decoder(encoder.dataStream(), encoder.codeStream());
  ot::Reader counts(encoder.glyphStream());
  for (const Bytes* p : {&first, &second, &third}) {
    const uint16_t pushCount = eot::get255UShort(counts), codeSize = eot::get255UShort(counts);
    Bytes out;
    decoder.buildInstructions(out, pushCount, codeSize);
    EXPECT_EQ(out, *p);
  }
  EXPECT_EQ(decoder.dataPosition(), encoder.dataStream().size());
  EXPECT_EQ(decoder.codePosition(), encoder.codeStream().size());
}

TEST(CtfProgram, BlocksThatRunOutAreRefused) {
  const Bytes data{1, 2}, code{0x2B};
  eot::CtfDecoder decoder(data, code);
  Bytes out{0x99};
  EXPECT_THROW(decoder.buildInstructions(out, 1, 2), eot::Exception) << "code block too short";
  EXPECT_EQ(testsupport::codeOf([&] { decoder.buildInstructions(out, 3, 0); }), ot::Exception::kReadFailed);
  EXPECT_EQ(out, Bytes{0x99}) << "nothing appended";
  EXPECT_EQ(decoder.dataPosition(), 0u);
  EXPECT_EQ(decoder.codePosition(), 0u);
  decoder.buildInstructions(out, 2, 1);
  EXPECT_EQ(out, (Bytes{0x99, 0xB1, 1, 2, 0x2B}));

  eot::CtfEncoder encoder;
  EXPECT_THROW(encoder.splitPushData(Bytes(70000, 0x2B)), eot::Exception);
}

TEST(CvtCoder, Examples) {
  const struct {
    const char* name;
    Values values;
    Bytes bytes;
  } cases[] = {
      {"small, large and negative values", {0, 100, 338, -5, 3000}, {0, 5, 0, 100, 248, 0, 240, 105, 238, 0x0B, 0xBD}},
      {"2141", {2141}, {0, 1, 255, 237}},
      {"2142", {2142}, {0, 1, 238, 0x08, 0x5E}},
      {"-2141, -1", {-2141, -2142}, {0, 2, 247, 237, 239, 1}},
      {"16-bit wrap", {32767, -32768}, {0, 2, 238, 0x7F, 0xFF, 1}},
      {"empty", {}, {0, 0}},
  };
  eot::CvtCoder coder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    coder.encode(c.values, out);
    EXPECT_EQ(out, c.bytes);
    Bytes decoded, expected;
    EXPECT_TRUE(coder.decode(out, decoded));
    for (int16_t v : c.values) expected.insert(expected.end(), {uint8_t(uint16_t(v) >> 8), uint8_t(v)});
    EXPECT_EQ(decoded, expected);
  }
}

TEST(CvtCoder, ShortTablesAreRefused) {
  eot::CvtCoder coder;
  for (const Bytes& bad : {Bytes{}, Bytes{0}, Bytes{0, 2, 5}, Bytes{0, 1, 238, 1}, Bytes{0, 1, 250}}) {
    testsupport::LogCapture log;
    Bytes out{1};
    EXPECT_FALSE(coder.decode(bad, out));
    EXPECT_EQ(out, Bytes{1});
    EXPECT_NE(log.text().find("cvt"), std::string::npos);
  }
  Bytes out;
  EXPECT_THROW(coder.encode(Values(70000, 0), out), eot::Exception);
}

}}  // namespace KESTREL_UNITY_ID
