#pragma once

#include <cstddef>
#include <cstdint>

#include "model/componentwalk.h"

// Fixed sizes of the MicroType Express codec. Every buffer the codec sizes
// from file data is bounded by one of these, whatever the data claims.
namespace eot {

// --- LZCOMP -----------------------------------------------------------------
// Bytes placed in the window ahead of every block (pairs, then quadruples).
inline constexpr std::size_t kPreloadSize = 7168;
// Largest block: its length is a 24-bit field of the stream, and the
// container's offsets are 24-bit fields too.
inline constexpr std::size_t kMaxBlockSize = 0xFFFFFF;
// Hash chain heads, one per byte pair.
inline constexpr std::size_t kHashHeads = 65536;
// Earlier positions of a byte pair looked at in one search (the newest
// ones); the encoder keeps no more of them.
inline constexpr int kMaxChainNodes = 256;
// The exhaustive search looks through the whole ring of each pair in
// blocks up to this length; longer ones go through the bounded search of
// CopyFinder.
inline constexpr std::size_t kFullSearchBlock = std::size_t(1) << 20;
// The bounded search: the newest positions of the byte pair within
// kNearReach bytes, the newest of the 4-byte hash bucket (at most
// 2^kBucketBits buckets, fewer for a short block, whose few positions
// would leave most of a large table untouched yet paid for), and a copy of
// kNiceCopy bytes ends the search.
inline constexpr int kNearSlots = 2;
inline constexpr int32_t kNearReach = 1024;
inline constexpr int kBucketBits = 16;
inline constexpr int kBucketSlots = 16;
inline constexpr int32_t kNiceCopy = 64;
// A copy this long is taken without asking whether a literal and a copy
// from the next byte would do better.
inline constexpr int32_t kLazyLimit = 32;
// Decisions between two refreshes of the bounded search's cost tables.
inline constexpr int kCostRefresh = 64;
// Literal costs summed per search; longer copies extrapolate from them.
inline constexpr int kLiteralCostSpan = 32;
// Copies of two bytes need a distance below this; at this distance and
// beyond, a length value stands for a copy one byte longer.
inline constexpr int kTwoByteCopyDistance = 512;
// Symbols of the distance and length coders (3-bit chunks).
inline constexpr int kChunkSymbols = 8;
// Distance chunks of one copy: 8^8 covers the largest block.
inline constexpr int kMaxDistanceChunks = 8;
// The window and the output of an expansion grow as bytes are produced;
// this much is reserved at once (a corrupt stream claiming 16 MB must not
// cost 16 MB before it fails).
inline constexpr std::size_t kExpandReserve = 1 << 16;

// --- adaptive Huffman -------------------------------------------------------
// Largest coder: LZCOMP's symbol coder with 8 distance chunks
// (256 literals + 8 x 8 copy symbols + 3 DUP symbols).
inline constexpr int kMaxSymbols = 256 + 8 * kMaxDistanceChunks + 3;
// Tree nodes of the largest coder (index 0 unused).
inline constexpr int kMaxTreeNodes = 2 * kMaxSymbols;

// --- container --------------------------------------------------------------
// Header: version, copy limit, data offset, code offset.
inline constexpr std::size_t kContainerHeaderSize = 10;
inline constexpr uint8_t kContainerVersion = 3;

// --- compact glyph programs -------------------------------------------------
// pushCount and codeSize are 255UShort numbers; a glyph program is at most
// this long (the instruction length of a TrueType glyph is 16-bit).
inline constexpr std::size_t kMaxProgramSize = 0xFFFF;
inline constexpr uint32_t kMax255UShort = 0xFFFF;
// One NPUSHB/NPUSHW carries at most this many values (its count byte).
inline constexpr std::size_t kMaxPushRun = 255;
// Largest output of the escape-byte run-length pass that some LZCOMP blocks
// carry: the block limit, as for every other block.
inline constexpr std::size_t kMaxRunLengthOutput = kMaxBlockSize;

}  // namespace eot

namespace svg {
// Component trees an SVG font follows to gather a glyph's outline or
// pictures: a self reference, a cycle or a tree past these bounds adds
// nothing further (with one log line for the document).
inline constexpr ku::ComponentWalkLimits kSvgComponentWalk{.visits = 256, .depth = 16};
}  // namespace svg
