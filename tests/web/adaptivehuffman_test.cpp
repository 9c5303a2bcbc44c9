// The adaptive Huffman coder and the bit streams under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "web/adaptivehuffman.h"
#include "web/bitreader.h"
#include "web/bitwriter.h"
#include "web/eotexception.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The bits a fresh coder of `range` writes for `symbol`, as text.
std::string firstCode(int range, int symbol) {
  std::vector<uint8_t> bytes;
  eot::BitWriter writer(bytes);
  eot::AdaptiveHuffman coder(&writer, range);
  const int bits = coder.codeCost(symbol) / 65536;
  coder.writeSymbol(symbol);
  writer.flush();
  std::string text;
  for (int i = 0; i < bits; ++i) text += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return text;
}

}  // namespace

TEST(BitWriter, FillsBytesFromTheTopAndFlushesWithZeros) {
  std::vector<uint8_t> out;
  eot::BitWriter writer(out);
  writer.flush();
  EXPECT_TRUE(out.empty()) << "nothing pending, nothing appended";
  writer.writeBit(true);
  writer.writeBit(false);
  writer.writeBit(true);
  writer.flush();
  writer.flush();
  EXPECT_EQ(out, (std::vector<uint8_t>{0xA0}));

  out.clear();
  writer.writeValue(5, 3);
  writer.writeValue(1, 5);
  writer.writeValue(0xFFFF, 0);
  writer.writeValue(0xFFFF, -3);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xA1}));
  writer.writeValue(0xABCDEF, 24);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xA1, 0xAB, 0xCD, 0xEF}));
  // Across a partly filled byte, and wider than 32 bits.
  writer.writeValue(1, 3);
  writer.writeValue(0xF0123456789ull, 45);
  writer.flush();
  EXPECT_EQ(out, (std::vector<uint8_t>{0xA1, 0xAB, 0xCD, 0xEF, 0x2F, 0x01, 0x23, 0x45, 0x67, 0x89}));
}

TEST(BitReader, ReadsMostSignificantFirstAndFailsAtTheEnd) {
  const std::vector<uint8_t> in{0xA1, 0x80};
  eot::BitReader reader(in);
  EXPECT_EQ(reader.readValue(3), 5u);
  EXPECT_EQ(reader.readValue(0), 0u);
  EXPECT_EQ(reader.readValue(5), 1u);
  EXPECT_TRUE(reader.readBit());
  EXPECT_EQ(reader.readValue(7), 0u);
  try {
    reader.readBit();
    FAIL() << "read past the end";
  } catch (const eot::Exception& e) {
    EXPECT_EQ(e.code, eot::Exception::kReadFailed);
  }
  eot::BitReader empty(std::span<const uint8_t>{});
  EXPECT_THROW(empty.readBit(), eot::Exception);
}

TEST(AdaptiveHuffman, RangeEightStartsAsACompleteTreeOfDepthThree) {
  std::vector<uint8_t> out;
  eot::BitWriter writer(out);
  eot::AdaptiveHuffman coder(&writer, 8);
  EXPECT_EQ(coder.nodes()[1].weight, 24);
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(coder.codeCost(s), 3 * 65536);
    EXPECT_EQ(coder.nodes()[coder.symbolIndex()[s]].weight, 3);
    std::string expected;
    for (int b = 2; b >= 0; --b) expected += (s >> b) & 1 ? '1' : '0';
    EXPECT_EQ(firstCode(8, s), expected);
  }
}

TEST(AdaptiveHuffman, SymbolCoderStartsWithShortCopyAndDupCodes) {
  // LZCOMP's symbol coder of a block of at most 8 bytes: DUP2 = 264,
  // DUP4 = 265, DUP6 = 266.
  std::vector<uint8_t> out;
  eot::BitWriter writer(out);
  eot::AdaptiveHuffman coder(&writer, 267);
  const struct {
    int symbol;
    int bits;
  } cases[] = {{264, 5}, {265, 6}, {256, 8}, {257, 8}, {0, 9}, {266, 9}, {255, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(coder.codeCost(c.symbol), c.bits * 65536);
    EXPECT_EQ(firstCode(267, c.symbol).size(), std::size_t(c.bits));
  }
}

TEST(AdaptiveHuffman, RandomSymbolsRoundTripWithIdenticalTrees) {
  // Skewed symbol choices reshape the trees often; the reader's tree must
  // follow the writer's exactly.
  const struct {
    int range;
    int symbols;
  } cases[] = {{8, 20000}, {267, 100000}, {323, 30000}, {2, 5000}};
  std::mt19937 random(2026);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    std::vector<int> symbols(c.symbols);
    std::geometric_distribution<int> skew(0.05);
    std::uniform_int_distribution<int> any(0, c.range - 1);
    for (int& s : symbols) s = (random() & 3) ? skew(random) % c.range : any(random);

    std::vector<uint8_t> bytes;
    eot::BitWriter writer(bytes);
    eot::AdaptiveHuffman encoder(&writer, c.range);
    std::vector<std::vector<eot::TreeNode>> snapshots;
    std::vector<int32_t> costs;
    for (int i = 0; i < c.symbols; ++i) {
      encoder.writeSymbol(symbols[i]);
      if (i % 997 == 0) {
        snapshots.push_back(encoder.nodes());
        // All costs at once agree with the costs one by one.
        encoder.codeCosts(costs);
        ASSERT_EQ(costs.size(), std::size_t(c.range));
        for (int s = 0; s < c.range; ++s) ASSERT_EQ(costs[s], encoder.codeCost(s)) << "symbol " << s;
      }
    }
    writer.flush();

    eot::BitReader reader(bytes);
    eot::AdaptiveHuffman decoder(&reader, c.range);
    for (int i = 0; i < c.symbols; ++i) {
      ASSERT_EQ(decoder.readSymbol(), symbols[i]) << "symbol " << i;
      if (i % 997 == 0) {
        ASSERT_EQ(decoder.nodes(), snapshots[i / 997]) << "tree after symbol " << i;
      }
    }
    EXPECT_EQ(decoder.nodes(), encoder.nodes());
    EXPECT_EQ(decoder.symbolIndex(), encoder.symbolIndex());
    // The sibling property: weights never increase with the node index;
    // the writer relies on right children sitting at odd indices.
    for (std::size_t n = 2; n < encoder.nodes().size(); ++n) {
      ASSERT_LE(encoder.nodes()[n].weight, encoder.nodes()[n - 1].weight) << "node " << n;
      ASSERT_EQ(std::size_t(encoder.nodes()[encoder.nodes()[n].up].right) == n, n % 2 == 1) << "node " << n;
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
