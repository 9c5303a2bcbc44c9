#pragma once

#include <cstdint>
#include <vector>

namespace eot {

class BitReader;
class BitWriter;

// One node of an adaptive Huffman tree, addressed by index.
struct TreeNode {
  int16_t up = 0;      // parent index
  int16_t left = 0;    // child on bit 0; -1 in a leaf
  int16_t right = 0;   // child on bit 1; -1 in a leaf
  int32_t code = 0;    // the symbol of a leaf; -1 in an inner node
  int32_t weight = 0;  // a leaf's count, or the sum of the children's

  bool operator==(const TreeNode&) const = default;
};

// An adaptive Huffman coder over the symbols 0 .. range - 1. Node weights
// count the symbols seen so far and the tree is repaired after every
// symbol, the same way on both sides, so no code table is ever stored.
//
// Index 0 holds no node; index 1 is the root; the leaves start at indices
// range .. 2 x range - 1. Weights never increase with the node index (the
// sibling property), which keeps the tree a Huffman tree for its weights.
class AdaptiveHuffman {
public:
  // A coder that reads its symbols from `reader` / writes them to `writer`
  // (neither owned). `range` is 2 .. kMaxSymbols.
  AdaptiveHuffman(BitReader* reader, int range);
  AdaptiveHuffman(BitWriter* writer, int range);

  void writeSymbol(int symbol);
  int readSymbol();
  // The symbol's current code length in 1/65536 bits; changes nothing
  // visible. An encoder asks for the same few costs many times between two
  // symbols, so each is kept until the tree next changes.
  int32_t codeCost(int symbol) const;
  // codeCost of every symbol at once, into `costs` (resized to the range).
  void codeCosts(std::vector<int32_t>& costs) const;

  int range() const { return range_; }
  // The tree, for comparing the two sides of a stream.
  const std::vector<TreeNode>& nodes() const { return nodes_; }
  const std::vector<int16_t>& symbolIndex() const { return symbolIndex_; }

private:
  void initTree(int range);
  int32_t initWeight(int node);
  void updateWeight(int node);
  void swapNodes(int a, int b);

  std::vector<TreeNode> nodes_;
  std::vector<int16_t> symbolIndex_;
  // codeCost of each symbol, valid while its stamp equals the tree's
  // generation (raised by every weight update).
  mutable std::vector<int32_t> costs_;
  mutable std::vector<uint32_t> costStamps_;
  uint32_t generation_ = 1;
  int32_t specialStart_ = 0;
  int32_t range_ = 0;
  BitReader* reader_ = nullptr;
  BitWriter* writer_ = nullptr;
  static constexpr int16_t kRoot = 1;
};

}  // namespace eot
