// LZCOMP: expansion of real and hand-made streams, byte-exact compression
// of a published font's blocks, round trips, and refusal of corrupt streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eotfixture.h"
#include "otcore/exception.h"
#include "web/adaptivehuffman.h"
#include "web/bitwriter.h"
#include "web/eotexception.h"
#include "web/lzcomp.h"
#include "web/mtxcontainer.h"
#include "web/weblimits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Builds an LZCOMP stream symbol by symbol, as an encoder of any make
// could have written it.
class StreamBuilder {
public:
  explicit StreamBuilder(uint32_t length, bool runLength = false) {
    writer_.writeBit(runLength);
    distance_ = std::make_unique<eot::AdaptiveHuffman>(&writer_, 8);
    length_ = std::make_unique<eot::AdaptiveHuffman>(&writer_, 8);
    writer_.writeValue(length, 24);
    int d = 1;
    for (uint64_t reach = 8; reach < length; reach *= 8) ++d;
    dup2_ = 256 + 8 * d;
    symbol_ = std::make_unique<eot::AdaptiveHuffman>(&writer_, dup2_ + 3);
  }
  void literal(int byte) { symbol_->writeSymbol(byte); }
  void dup(int back) { symbol_->writeSymbol(dup2_ + back / 2 - 1); }
  // A copy: its first symbol's chunk (continue bit 4 and 2 value bits),
  // further length chunks, then the distance chunks.
  void copy(int firstChunk, const std::vector<int>& lengthChunks, const std::vector<int>& distanceChunks) {
    symbol_->writeSymbol(256 + ((int(distanceChunks.size()) - 1) << 3) + firstChunk);
    for (int c : lengthChunks) length_->writeSymbol(c);
    for (int c : distanceChunks) distance_->writeSymbol(c);
  }
  std::vector<uint8_t> finish() {
    writer_.flush();
    return bytes_;
  }

private:
  std::vector<uint8_t> bytes_;
  eot::BitWriter writer_{bytes_};
  std::unique_ptr<eot::AdaptiveHuffman> distance_, length_, symbol_;
  int dup2_ = 0;
};

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

int expandFailure(const std::vector<uint8_t>& stream, std::string* message = nullptr) {
  std::vector<uint8_t> out;
  try {
    eot::Lzcomp().expand(stream, out);
  } catch (const eot::Exception& e) {
    if (message) *message = e.message;
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(Lzcomp, PublishedBlocksExpandAndCompressBackByteForByte) {
  const auto file = eotfixture::readFile(eotfixture::kGlyphicons);
  ASSERT_FALSE(file.empty()) << eotfixture::kGlyphicons;
  const auto font = eotfixture::fontData(file);
  ASSERT_TRUE(font.flags & 0x4) << "MicroType Express data";
  eot::MtxContainer container;
  ASSERT_TRUE(container.read(font.bytes));
  ASSERT_EQ(container.restBytes.size(), 19721u);
  ASSERT_EQ(container.dataBytes.size(), 6u);
  ASSERT_EQ(container.codeBytes.size(), 40u);

  std::vector<uint8_t> rest, data, code;
  container.expandRest(rest);
  container.expandData(data);
  container.expandCode(code);
  EXPECT_EQ(rest.size(), 36316u);
  EXPECT_EQ(data.size(), 2u);
  EXPECT_EQ(code.size(), 43u);
  EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 0}))
      << "the rest block is an sfnt";

  // One coder for the three blocks in turn, as the container writer uses
  // it: every block starts again from the initial state. The exhaustive
  // search makes the published encoder's bytes.
  eot::Lzcomp coder(eot::Lzcomp::Search::kExhaustive);
  std::vector<uint8_t> again;
  coder.compress(rest, again);
  EXPECT_TRUE(again == container.restBytes) << "rest block differs (" << again.size() << " bytes)";
  again.clear();
  coder.compress(data, again);
  EXPECT_EQ(again, container.dataBytes);
  again.clear();
  coder.compress(code, again);
  EXPECT_EQ(again, container.codeBytes);
}

TEST(Lzcomp, EmptyInputIsFourBytes) {
  std::vector<uint8_t> stream;
  eot::Lzcomp().compress({}, stream);
  EXPECT_EQ(stream, (std::vector<uint8_t>{0, 0, 0, 0}));
  std::vector<uint8_t> out{1, 2, 3};
  eot::Lzcomp().expand(stream, out);
  EXPECT_TRUE(out.empty()) << "the output is replaced";
  std::string message;
  EXPECT_EQ(expandFailure({}, &message), eot::Exception::kReadFailed);
  EXPECT_EQ(message, "Could not read otf font data.");
}

TEST(Lzcomp, EveryInputExpandsBackToItself) {
  std::mt19937 random(7);
  auto randomBytes = [&](std::size_t n, int top) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(random() % top);
    return v;
  };
  std::string sentence;
  for (int i = 0; i < 600; ++i) sentence += "The quick brown fox " + std::to_string(i * 37 % 101) + " jumps. ";
  std::vector<uint8_t> farRepeat = randomBytes(3000, 256);
  {
    auto filler = randomBytes(40000, 4);
    auto again = farRepeat;
    farRepeat.insert(farRepeat.end(), filler.begin(), filler.end());
    farRepeat.insert(farRepeat.end(), again.begin(), again.end());
  }
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 4096; ++i) ramp.push_back(static_cast<uint8_t>(i));
  // Longer than a block whose every candidate is looked at.
  std::string longText;
  for (int i = 0; longText.size() <= eot::kFullSearchBlock + 4096; ++i)
    longText += "glyph " + std::to_string(i * 7919 % 100003) + " at " + std::to_string(i % 977) + "; ";

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte", {42}},
      {"two bytes", {0, 0}},
      {"abababab", bytesOf("abababab")},
      {"eight then nine bytes", bytesOf("012345670")},
      {"zeros", std::vector<uint8_t>(100000, 0)},
      {"random", randomBytes(5000, 256)},
      {"few symbols", randomBytes(20000, 3)},
      {"text", bytesOf(sentence)},
      {"repeat 43000 bytes back", farRepeat},
      {"ramp", ramp},
      {"a block past the full search", bytesOf(longText)},
      // Blocks where the look-ahead would like to shorten a copy found at
      // the largest distance the block allows: the shorter copy's distance
      // would need one distance chunk more than the block's copy symbols
      // can say, so the copy is kept.
      {"copy at the largest distance",
       {241, 241, 214, 214, 241, 241, 241, 241, 241, 241, 241, 241, 214, 214, 241, 241, 241, 214, 214}},
      {"copy at the largest distance, 42 bytes",
       {234, 234, 242, 242, 234, 234, 234, 242, 234, 242, 242, 242, 242, 242, 242, 234, 234, 234, 242, 242, 242,
        242, 242, 234, 234, 234, 242, 242, 242, 242, 242, 234, 234, 242, 242, 234, 234, 242, 242, 242, 234, 234}},
  };
  eot::Lzcomp coder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream, back;
    coder.compress(c.bytes, stream);
    coder.expand(stream, back);
    EXPECT_TRUE(back == c.bytes);
    // A fresh coder gives the same stream as one that coded other blocks.
    std::vector<uint8_t> fresh;
    eot::Lzcomp().compress(c.bytes, fresh);
    EXPECT_TRUE(fresh == stream);
  }
}

TEST(Lzcomp, LongBlockFindsCopiesFarBack) {
  // Past kFullSearchBlock the search is bounded per byte, yet a block that
  // repeats its first 600 000 bytes (with a changed byte every 50 000)
  // costs little more than the first half alone.
  std::mt19937 random(11);
  std::vector<uint8_t> block(600000);
  for (auto& b : block) b = static_cast<uint8_t>(random());
  block.insert(block.end(), block.begin(), block.end());
  for (std::size_t at = 600000; at < block.size(); at += 50000) block[at] ^= 0x55;
  ASSERT_GT(block.size(), eot::kFullSearchBlock);
  std::vector<uint8_t> stream, back;
  eot::Lzcomp().compress(block, stream);
  EXPECT_LT(stream.size(), 600000 * 103 / 100);
  eot::Lzcomp().expand(stream, back);
  EXPECT_TRUE(back == block);
}

// Coded in its own buffer (the writer's rest font), a block gives the same
// stream as coded from a copy, and comes back as it was: with room for the
// preload or without, with either search, and when the stop check ends the
// coding half way.
TEST(Lzcomp, ABlockCodedInPlaceGivesTheSameStreamAndComesBackAsItWas) {
  std::mt19937 random(5);
  std::vector<uint8_t> varied(300000);
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<uint8_t>(i % 7 == 0 ? random() : i / 300);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::size_t room;  // capacity beyond the bytes
    eot::Lzcomp::Search search;
  } cases[] = {
      {"empty", {}, 0, eot::Lzcomp::Search::kBounded},
      {"one byte", {42}, 0, eot::Lzcomp::Search::kExhaustive},
      {"varied, no room", varied, 0, eot::Lzcomp::Search::kBounded},
      {"varied, room for the preload", varied, eot::kPreloadSize, eot::Lzcomp::Search::kBounded},
      {"varied, exhaustive", varied, eot::kPreloadSize, eot::Lzcomp::Search::kExhaustive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> copied;
    eot::Lzcomp(c.search).compress(c.bytes, copied);
    std::vector<uint8_t> block;
    block.reserve(c.bytes.size() + c.room);
    block.assign(c.bytes.begin(), c.bytes.end());
    std::vector<uint8_t> inPlace;
    eot::Lzcomp(c.search).compressInPlace(block, inPlace);
    EXPECT_TRUE(inPlace == copied);
    EXPECT_TRUE(block == c.bytes);
  }
  eot::Lzcomp stopped;
  stopped.setStopCheck([] { return true; });
  std::vector<uint8_t> block = varied, stream;
  EXPECT_THROW(stopped.compressInPlace(block, stream), ot::Exception);
  EXPECT_TRUE(block == varied);
}

TEST(Lzcomp, HandMadeStreamsExpand) {
  // Literals, the three DUP codes and a two-byte copy at distance 1
  // (length value 0, distance chunk 0) of the two bytes before the last.
  StreamBuilder b(9);
  b.literal('a');
  b.literal('b');
  b.dup(2);  // a
  b.dup(2);  // b
  b.dup(4);  // a
  b.literal('c');
  b.dup(6);  // a
  b.copy(0, {}, {0});  // ca
  std::vector<uint8_t> out;
  eot::Lzcomp().expand(b.finish(), out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ababacaca");
}

TEST(Lzcomp, RunLengthBlockIsUndoneAfterTheExpansion) {
  // First byte: the escape 0xAA. "x"; a run of five "y"; the escape itself;
  // "z"; a run of 300 is two runs.
  const std::vector<uint8_t> coded{0xAA, 'x', 0xAA, 5, 'y', 0xAA, 0, 'z', 0xAA, 255, 0, 0xAA, 45, 0};
  std::vector<uint8_t> expected{'x', 'y', 'y', 'y', 'y', 'y', 0xAA, 'z'};
  expected.insert(expected.end(), 300, 0);

  // The stream of the coded bytes with its leading flag bit set.
  std::vector<uint8_t> stream;
  eot::Lzcomp().compress(coded, stream);
  ASSERT_EQ(stream[0] & 0x80, 0);
  stream[0] |= 0x80;
  std::vector<uint8_t> out;
  eot::Lzcomp().expand(stream, out);
  EXPECT_EQ(out, expected);

  EXPECT_EQ(eot::undoRunLength({}), std::vector<uint8_t>{});
  EXPECT_EQ(eot::undoRunLength(std::vector<uint8_t>{7}), std::vector<uint8_t>{});
  for (const std::vector<uint8_t>& cut : {std::vector<uint8_t>{7, 7}, std::vector<uint8_t>{7, 1, 7, 3}}) {
    try {
      eot::undoRunLength(cut);
      ADD_FAILURE() << "a cut run is refused";
    } catch (const eot::Exception& e) {
      EXPECT_EQ(e.code, eot::Exception::kReadFailed);
    }
  }
}

TEST(Lzcomp, CorruptStreamsAreRefused) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  {
    std::vector<uint8_t> stream;
    eot::Lzcomp().compress(bytesOf("a block that is cut in the middle of its symbols"), stream);
    stream.resize(stream.size() / 2);
    cases.emplace_back("cut stream", stream);
  }
  {
    // 5000 bytes: five distance chunks reach 32768 back, far before the
    // 7168-byte preload.
    StreamBuilder b(5000);
    b.copy(0, {}, {0, 7, 2, 0, 0});
    cases.emplace_back("copy before the window", b.finish());
  }
  {
    StreamBuilder b(3);
    b.literal('a');
    b.copy(3, {}, {0});  // five bytes
    cases.emplace_back("copy past the length", b.finish());
  }
  {
    StreamBuilder b(10);
    b.copy(4 | 3, std::vector<int>(40, 4 | 3), {0});
    cases.emplace_back("endless length chunks", b.finish());
  }
  {
    // A header claiming the largest block, and nothing behind it.
    StreamBuilder b(0xFFFFFF);
    cases.emplace_back("16 MB claimed", b.finish());
  }
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    std::string message;
    EXPECT_EQ(expandFailure(stream, &message), eot::Exception::kReadFailed);
    EXPECT_NE(message.find("Corrupt MicroType Express data"), std::string::npos) << message;
  }
}

TEST(Lzcomp, RefusesBlocksAboveTheLengthField) {
  const std::vector<uint8_t> huge(0x1000000);
  std::vector<uint8_t> stream;
  try {
    eot::Lzcomp().compress(huge, stream);
    FAIL() << "a block of 2^24 bytes cannot be announced";
  } catch (const eot::Exception& e) {
    EXPECT_EQ(e.code, eot::Exception::kTooLarge);
  }
  EXPECT_TRUE(stream.empty());
}

}}  // namespace KESTREL_UNITY_ID
