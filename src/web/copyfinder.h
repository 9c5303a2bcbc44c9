#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "web/weblimits.h"

namespace eot {

// How far a and b agree, given that they agree on their first `length`
// bytes, up to `limit`. Compares eight bytes at a time.
inline int32_t matchLength(const uint8_t* a, const uint8_t* b, int32_t limit, int32_t length) {
  if constexpr (std::endian::native == std::endian::little) {
    while (length + 8 <= limit) {
      uint64_t x, y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) return length + std::countr_zero(x ^ y) / 8;
      length += 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// Finds earlier places of the bytes at a window position for LZCOMP blocks
// too long for the exhaustive search, at a bounded cost per byte:
//  - near: the newest kNearSlots positions of the position's byte pair, as
//    long as they lie within kNearReach bytes (short copies pay only there);
//  - far: the newest kBucketSlots positions whose four bytes hash alike.
//    Each slot keeps the eight window bytes from its position on, so most
//    candidates are measured without reading the window there.
// A search stops early once a candidate reaches kNiceCopy bytes.
class CopyFinder {
public:
  struct Candidate {
    int32_t length = 0;  // bytes that agree, at most the limit of the search
    int32_t offset = 0;  // position minus the candidate's position
  };
  using Candidates = std::array<Candidate, kNearSlots + kBucketSlots>;

  // Starts over on the window [window, window + end); nothing is known yet.
  void reset(const uint8_t* window, int32_t end);
  // Makes `position` a place later searches may copy from. Positions are
  // added in increasing order.
  void add(int32_t position);
  // Asks the memory for what add and find at `position` will read; changes
  // nothing. The tables are too large for the caches, and the encoder
  // knows a few positions ahead where it will look.
  void prefetch(int32_t position) const;
  // The candidates for a copy to `position`: each agrees on at least two
  // bytes, none reaching into `position` itself (length <= offset) or past
  // the window's end. Returns how many were stored in `out`, newest first
  // within each kind.
  int find(int32_t position, Candidates& out) const;

private:
  // The eight bytes from `position` on, the first lowest; 0 past the end.
  uint64_t wordAt(int32_t position) const;
  static uint32_t pairAt(const uint8_t* at) { return uint32_t(at[0]) << 8 | at[1]; }
  uint32_t bucketOf(int32_t position) const;

  const uint8_t* window_ = nullptr;
  int32_t end_ = 0;
  int bucketBits_ = kBucketBits;
  // kNearSlots positions per byte pair, a ring; pairAdded_ counts the adds.
  // Only the counts start at zero: a slot is read only once written, and
  // the tables run to megabytes.
  std::unique_ptr<uint32_t[]> pairSlots_;
  std::vector<uint32_t> pairAdded_;
  // kBucketSlots (position, eight bytes) per hash bucket, a ring.
  std::unique_ptr<uint32_t[]> bucketPositions_;
  std::unique_ptr<uint64_t[]> bucketWords_;
  std::size_t bucketCapacity_ = 0;  // buckets the two tables above hold
  std::vector<uint32_t> bucketAdded_;
};

}  // namespace eot
