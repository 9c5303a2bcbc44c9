#include "web/adaptivehuffman.h"

#include <array>
#include <stdexcept>

#include "web/bitreader.h"
#include "web/bitwriter.h"
#include "web/weblimits.h"

namespace eot {

AdaptiveHuffman::AdaptiveHuffman(BitReader* reader, int range) : reader_(reader) { initTree(range); }

AdaptiveHuffman::AdaptiveHuffman(BitWriter* writer, int range) : writer_(writer) { initTree(range); }

void AdaptiveHuffman::initTree(int range) {
  // The range comes from the codec itself, never unchecked from a file; a
  // wrong one is a programming error.
  if (range < 2 || range > kMaxSymbols) throw std::invalid_argument("AdaptiveHuffman: range out of bounds");
  range_ = range;
  // LZCOMP's symbol coder is the only one with such a range: its copy and
  // DUP symbols start with extra counts.
  specialStart_ = (range >= 257 && range <= 511) ? 1 : 0;
  symbolIndex_.assign(range, 0);
  costs_.assign(range, 0);
  costStamps_.assign(range, 0);
  nodes_.assign(2 * range, TreeNode{});
  for (int i = 2; i < 2 * range; ++i) {
    nodes_[i].up = static_cast<int16_t>(i / 2);
    nodes_[i].weight = 1;
  }
  for (int i = 1; i < range; ++i) {
    nodes_[i].left = static_cast<int16_t>(2 * i);
    nodes_[i].right = static_cast<int16_t>(2 * i + 1);
  }
  for (int s = 0; s < range; ++s) {
    nodes_[s].code = -1;
    TreeNode& leaf = nodes_[range + s];
    leaf.code = s;
    leaf.left = -1;
    leaf.right = -1;
    symbolIndex_[s] = static_cast<int16_t>(range + s);
  }
  initWeight(kRoot);
  if (specialStart_) {
    updateWeight(symbolIndex_[256]);
    updateWeight(symbolIndex_[257]);
    for (int i = 0; i < 12; ++i) updateWeight(symbolIndex_[range - 3]);
    for (int i = 0; i < 6; ++i) updateWeight(symbolIndex_[range - 2]);
  } else {
    for (int pass = 0; pass < 2; ++pass)
      for (int s = 0; s < range; ++s) updateWeight(symbolIndex_[s]);
  }
}

// The initial tree is complete, so this recursion is at most log2(range)
// deep.
int32_t AdaptiveHuffman::initWeight(int node) {
  TreeNode& n = nodes_[node];
  if (n.code < 0) n.weight = initWeight(n.left) + initWeight(n.right);
  return n.weight;
}

void AdaptiveHuffman::updateWeight(int a) {
  if (++generation_ == 0) {
    // After 2^32 updates the stamps could match again: start over.
    costStamps_.assign(costStamps_.size(), 0);
    generation_ = 1;
  }
  while (a != kRoot) {
    const int32_t w = nodes_[a].weight;
    // Node 0 is not part of the tree and keeps weight 0, so the search for
    // the first node of this weight ends at the root at the latest.
    if (nodes_[a - 1].weight == w) {
      int b = a - 1;
      while (b - 1 >= kRoot && nodes_[b - 1].weight == w) --b;
      if (b > kRoot) {
        swapNodes(a, b);
        a = b;
      }
    }
    nodes_[a].weight = w + 1;
    a = nodes_[a].up;
  }
  nodes_[kRoot].weight += 1;
}

void AdaptiveHuffman::swapNodes(int a, int b) {
  TreeNode& na = nodes_[a];
  TreeNode& nb = nodes_[b];
  std::swap(na.left, nb.left);
  std::swap(na.right, nb.right);
  std::swap(na.code, nb.code);
  std::swap(na.weight, nb.weight);
  for (int pos : {a, b}) {
    const TreeNode& n = nodes_[pos];
    if (n.code < 0) {
      nodes_[n.left].up = static_cast<int16_t>(pos);
      nodes_[n.right].up = static_cast<int16_t>(pos);
    } else {
      symbolIndex_[n.code] = static_cast<int16_t>(pos);
    }
  }
}

void AdaptiveHuffman::writeSymbol(int symbol) {
  // The code is gathered leaf to root and goes out root first. A code of
  // more than 64 bits would need a total weight beyond the 66th Fibonacci
  // number, far more symbols than any block holds.
  // A right child sits at an odd index: so the tree starts, and a swap
  // exchanges two nodes' children pairwise, keeping each child's side.
  uint64_t code = 0;
  int count = 0;
  for (int node = symbolIndex_[symbol]; node != kRoot; node = nodes_[node].up) {
    if (count == 64) throw std::logic_error("AdaptiveHuffman: code longer than 64 bits");
    code |= uint64_t(node & 1) << count++;
  }
  writer_->writeValue(code, count);
  updateWeight(symbolIndex_[symbol]);
}

int AdaptiveHuffman::readSymbol() {
  int node = kRoot;
  while (nodes_[node].code < 0) node = reader_->readBit() ? nodes_[node].right : nodes_[node].left;
  const int symbol = nodes_[node].code;
  updateWeight(node);
  return symbol;
}

void AdaptiveHuffman::codeCosts(std::vector<int32_t>& costs) const {
  // A parent's weight is the sum of its children's, each at least 1, and
  // weights never increase with the index, so every parent comes before
  // its children: one pass in index order gives every node's depth.
  std::array<int32_t, kMaxTreeNodes> depth;
  depth[kRoot] = 0;
  const int nodes = 2 * range_;
  for (int i = kRoot + 1; i < nodes; ++i) depth[i] = depth[nodes_[i].up] + 1;
  costs.resize(range_);
  for (int s = 0; s < range_; ++s) costs[s] = depth[symbolIndex_[s]] * 65536;
}

int32_t AdaptiveHuffman::codeCost(int symbol) const {
  if (costStamps_[symbol] == generation_) return costs_[symbol];
  int32_t steps = 0;
  for (int node = symbolIndex_[symbol]; node != kRoot; node = nodes_[node].up) ++steps;
  costs_[symbol] = steps * 65536;
  costStamps_[symbol] = generation_;
  return costs_[symbol];
}

}  // namespace eot
