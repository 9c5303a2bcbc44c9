/*
 * Records window positions in two sets of rings, one by byte pair and one by a hash of four bytes,
 * and measures the recorded places against a new position. `reset` must run first, as it sizes the
 * tables and clears the counts; after that, `add` fills the rings that `find` reads. The window is
 * borrowed and its bytes must stay unchanged until the next `reset`, because the far ring compares
 * words saved when a position was added.
 */
#include "web/copyfinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace eot {

namespace {

static_assert(std::has_single_bit(unsigned(kNearSlots)) && std::has_single_bit(unsigned(kBucketSlots)),
              "rings index by masking");

// Bytes on which two words of wordAt agree, from the first on (8 when all).
int32_t agreeing(uint64_t x, uint64_t y) { return x == y ? 8 : std::countr_zero(x ^ y) / 8; }

}  // namespace

void CopyFinder::reset(const uint8_t* window, int32_t end) {
  window_ = window;
  end_ = end;
  // About one bucket for every kBucketSlots positions: a block of a
  // megabyte and more takes them all.
  const int bits = std::clamp(static_cast<int>(std::bit_width(uint32_t(std::max(end, 0)) / kBucketSlots)), 8, kBucketBits);
  const std::size_t buckets = std::size_t(1) << bits;
  if (!pairSlots_) pairSlots_.reset(new uint32_t[std::size_t(65536) * kNearSlots]);
  // The blocks of one container share the tables: a shorter block uses the
  // start of those of a longer one, whose pages are already in memory.
  if (buckets > bucketCapacity_) {
    bucketPositions_.reset(new uint32_t[buckets * kBucketSlots]);
    bucketWords_.reset(new uint64_t[buckets * kBucketSlots]);
    bucketCapacity_ = buckets;
  }
  bucketBits_ = bits;
  // Zero counts also hide what an earlier block left in the slots.
  pairAdded_.assign(65536, 0);
  bucketAdded_.assign(buckets, 0);
}

uint64_t CopyFinder::wordAt(int32_t position) const {
  uint64_t word = 0;
  if (position + 8 <= end_) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, window_ + position, 8);
      return word;
    }
  }
  const int32_t n = std::min<int32_t>(8, end_ - position);
  for (int32_t i = 0; i < n; ++i) word |= uint64_t(window_[position + i]) << (8 * i);
  return word;
}

uint32_t CopyFinder::bucketOf(int32_t position) const {
  const uint32_t four = uint32_t(window_[position]) | uint32_t(window_[position + 1]) << 8 |
                        uint32_t(window_[position + 2]) << 16 | uint32_t(window_[position + 3]) << 24;
  // The top bits of the product depend on all four bytes. Different bytes may share a bucket;
  // `find` compares the real ones, so that costs only time.
  return (four * 0x9E3779B1u) >> (32 - bucketBits_);
}

void CopyFinder::add(int32_t position) {
  // The window's last byte starts no pair, and its last three start no group of four.
  if (position + 2 > end_) return;
  const uint32_t pair = pairAt(window_ + position);
  pairSlots_[std::size_t(pair) * kNearSlots + (pairAdded_[pair]++ & (kNearSlots - 1))] = uint32_t(position);
  if (position + 4 > end_) return;
  const uint32_t bucket = bucketOf(position);
  const std::size_t slot = std::size_t(bucket) * kBucketSlots + (bucketAdded_[bucket]++ & (kBucketSlots - 1));
  bucketPositions_[slot] = uint32_t(position);
  bucketWords_[slot] = wordAt(position);
}

void CopyFinder::prefetch(int32_t position) const {
  if (position + 4 > end_) return;
  const uint32_t pair = pairAt(window_ + position);
  __builtin_prefetch(&pairAdded_[pair]);
  __builtin_prefetch(&pairSlots_[std::size_t(pair) * kNearSlots]);
  const uint32_t bucket = bucketOf(position);
  const std::size_t base = std::size_t(bucket) * kBucketSlots;
  __builtin_prefetch(&bucketAdded_[bucket]);
  __builtin_prefetch(&bucketPositions_[base]);
  for (int i = 0; i < kBucketSlots; i += 8) __builtin_prefetch(&bucketWords_[base + i]);
}

int CopyFinder::find(int32_t position, Candidates& out) const {
  int count = 0;
  const int32_t remaining = end_ - position;
  if (remaining < 2) return 0;
  const uint64_t here = wordAt(position);
  auto consider = [&](int32_t source, int32_t length) {
    const int32_t offset = position - source;
    // A copy never reaches into its own target.
    const int32_t limit = std::min(remaining, offset);
    // The zeros `wordAt` puts past the end can seem to agree, so the limit cuts them off too. At
    // offset 3 a copy gets at most 3 bytes.
    length = std::min(length, limit);
    // Only a full word of agreement can go on, so the window is read from byte 8.
    if (length == 8 && limit > 8) length = matchLength(window_ + source, window_ + position, limit, 8);
    if (length < 2) return false;
    out[count++] = {length, offset};
    return length >= kNiceCopy;
  };

  const uint32_t pair = pairAt(window_ + position);
  const uint32_t pairAdded = pairAdded_[pair];
  const uint32_t nearCount = std::min<uint32_t>(pairAdded, kNearSlots);
  for (uint32_t i = 0; i < nearCount; ++i) {
    // Steps back from the newest: in a ring of 8 after 10 adds, slots 1, 0, 7 and so on.
    const int32_t source = int32_t(pairSlots_[std::size_t(pair) * kNearSlots + ((pairAdded - 1 - i) & (kNearSlots - 1))]);
    // Positions were added in increasing order, so the remaining ones lie even farther back.
    if (position - source > kNearReach) break;
    if (consider(source, agreeing(wordAt(source), here))) return count;
  }

  if (remaining < 4) return count;
  const uint32_t bucket = bucketOf(position);
  const uint32_t added = bucketAdded_[bucket];
  const uint32_t farCount = std::min<uint32_t>(added, kBucketSlots);
  const std::size_t base = std::size_t(bucket) * kBucketSlots;
  for (uint32_t i = 0; i < farCount; ++i) {
    const std::size_t slot = base + ((added - 1 - i) & (kBucketSlots - 1));
    const int32_t source = int32_t(bucketPositions_[slot]);
    // A place already found by its pair may be stored again here; `out` has room for both rings in
    // full.
    if (consider(source, agreeing(bucketWords_[slot], here))) return count;
  }
  return count;
}

}  // namespace eot
