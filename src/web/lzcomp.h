#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "web/adaptivehuffman.h"
#include "web/copyfinder.h"
#include "web/weblimits.h"

namespace eot {

class BitReader;
class BitWriter;

// The newest window positions of one byte pair, at most kMaxChainNodes of
// them, in a ring: entry k (counting from 0 in the order added) lives in
// slot k mod kMaxChainNodes. The slots grow with the pair's count, so rare
// pairs take little memory. A slot holds the position in its low 32 bits
// and the four window bytes after the pair above them (zero past the end),
// so that most candidates are judged without reading the window there.
struct PairPositions {
  std::vector<uint64_t> slots;
  uint32_t count = 0;  // positions added so far
};

// The LZCOMP byte compressor of MicroType Express: an LZ77 coder whose
// literals, copies and three short repeat codes (DUP2, DUP4, DUP6: the byte
// 2, 4 or 6 back) go through three adaptive Huffman coders.
//
// Stream: one flag bit, the uncompressed length N (24 bits), the symbols,
// zero bits to the end of the last byte. The encoder always writes the flag
// 0; a flag 1 announces that the expanded bytes are themselves an
// escape-byte run-length coding, which `expand` undoes.
//
// The encoder's choices are fixed, so the same input always compresses to
// the same bytes. It searches for copies in one of two ways:
// - the bounded search (the default): CopyFinder's few candidates per byte,
//   costs from tables of the trees refreshed every kCostRefresh decisions,
//   and deflate's lazy rule for the look-ahead. Its stream is as valid for
//   any decoder, and within about 1 % as small as the exhaustive search's,
//   at a fraction of its cost.
// - the exhaustive search, for blocks of up to kFullSearchBlock bytes: the
//   newest 256 earlier positions of a byte pair as the candidates of a
//   copy, newest first; costs in 1/65536 bits taken from the live trees;
//   the look-ahead of decideMatch. It makes the bytes the published encoder
//   makes, which walks chains of nodes and cuts them at 256; holding each
//   pair's newest 256 positions in one ring visits the same candidates in
//   the same order without chasing pointers through memory. A longer block
//   (the glyph data of a CJK face runs to megabytes) would cost that search
//   per byte many times over and takes the bounded one.
// One object may code several blocks in turn; each call starts from the
// initial state.
class Lzcomp {
public:
  enum class Search { kBounded, kExhaustive };
  explicit Lzcomp(Search search = Search::kBounded) : search_(search) {}

  // Appends the stream of `in` to `out`. eot::Exception kTooLarge when `in`
  // is longer than a 24-bit length can say; ot::Exception kCancelled when
  // the stop check (asked every few tens of kilobytes: a large block takes
  // seconds) says so.
  void compress(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  // As compress, with `block`'s own buffer as the window instead of a copy
  // of it: a block of megabytes is held once while it is coded. The block
  // has the preload in front meanwhile and is given back as it was, also
  // when the coding throws.
  void compressInPlace(std::vector<uint8_t>& block, std::vector<uint8_t>& out);
  void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
  // Replaces `out` with the expansion of the stream `in`. eot::Exception
  // kReadFailed on empty input ("Could not read otf font data.") and on a
  // corrupt stream: one that ends early, a copy reaching before the window
  // or past the announced length, a run-length pass that is cut or grows
  // past the block limit. Memory stays within the window of the announced
  // length (at most 16 MB) whatever the stream claims.
  void expand(std::span<const uint8_t> in, std::vector<uint8_t>& out);

private:
  struct Match {
    int32_t length = 0;
    int32_t distance = 0;
    int64_t gain = 0;
    int64_t costPerByte = 0;
  };
  struct Decision {
    bool copy = false;
    int32_t length = 0;
    int32_t distance = 0;
  };

  void setLength(std::size_t length);
  // The bytes every window starts with.
  static std::span<const uint8_t> preload();
  void writePreload();
  // eot::Exception kTooLarge for a block longer than a 24-bit length says.
  static void checkBlockSize(std::size_t size);
  // Appends the stream of the block in the window, behind the preload.
  void encodeWindow(std::vector<uint8_t>& out);
  void initWindow();
  void addHashNode(int32_t position);
  // The four window bytes after the pair at `start`, the first lowest; 0
  // for bytes past the window's end.
  uint32_t bytesAfterPair(int32_t start) const;
  Match findMatch(int32_t position);
  Decision decideMatch(int32_t position);
  int64_t literalCost(int32_t position) const;
  int64_t copyCost(int32_t length, int32_t distance) const;
  int64_t lengthCost(int32_t length, int32_t distance, int chunks) const;
  void encodeLength(int32_t length, int32_t distance, int chunks);
  void encodeDistance(int32_t distance, int chunks);
  void encodeData();
  // The bounded search of a long block: candidates from CopyFinder, costs
  // from tables refreshed every kCostRefresh decisions.
  void refreshCosts();
  int64_t tableLiteralCost(int32_t position) const { return symbolCosts_[window_[position]]; }
  int64_t tableCopyCost(int32_t length, int32_t distance, int chunks) const;
  Match findCopy(int32_t position);
  void encodeDataBounded();
  void writeLiteral(int32_t position);
  void writeCopy(int32_t length, int32_t distance);
  void decodeData();

  Search search_ = Search::kBounded;
  std::vector<uint8_t> window_;
  std::vector<PairPositions> pairs_;  // by (first byte << 8 | second byte)
  std::unique_ptr<AdaptiveHuffman> distanceCoder_;
  std::unique_ptr<AdaptiveHuffman> lengthCoder_;
  std::unique_ptr<AdaptiveHuffman> symbolCoder_;
  BitWriter* writer_ = nullptr;
  BitReader* reader_ = nullptr;
  std::size_t length_ = 0;
  std::function<bool()> stopCheck_;
  // Bytes coded between two stop checks.
  static constexpr int32_t kStopCheckBytes = 1 << 16;
  void checkStop(int32_t position, int32_t& nextCheck);
  bool runLength_ = false;
  int distanceChunks_ = 1;
  CopyFinder finder_;
  std::vector<int32_t> symbolCosts_;
  std::vector<int32_t> lengthCosts_;
  std::vector<int32_t> distanceCosts_;
  int64_t maxDistance_ = 8;
  int dup2_ = 264;
  int dup4_ = 265;
  int dup6_ = 266;
  int symbolCount_ = 267;
};

// Undoes the escape-byte run-length coding of a block whose LZCOMP flag bit
// is 1: the first byte names the escape; escape, count, byte is a run of
// count bytes; escape, 0 is the escape byte itself. eot::Exception
// kReadFailed when a run is cut or the output would pass the block limit.
std::vector<uint8_t> undoRunLength(std::span<const uint8_t> in);

}  // namespace eot
