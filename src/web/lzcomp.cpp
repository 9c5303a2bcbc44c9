/*
 * Compresses and expands single blocks with an LZ77 scheme whose symbols, length chunks and
 * distance chunks each have their own adaptive Huffman code. Both directions work on a window that
 * starts with the same fixed bytes, so the block itself begins at kPreloadSize and can copy from
 * them at once. The encoder weighs a copy against literals at each position by what they cost
 * under the current codes, with an exhaustive search for short blocks and a bounded one for long
 * ones. The expander replays the decisions. Because the codes adapt to what passes through them,
 * both sides must handle the same symbols in the same order.
 */
#include "web/lzcomp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "otcore/exception.h"
#include "web/bitreader.h"
#include "web/bitwriter.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

namespace {

// Position of the highest set bit plus one; 1 for 0.
int bitCount(uint32_t v) {
  int n = 1;
  while (v >>= 1) ++n;
  return n;
}

// Distance chunks of 3 bits needed for a copy at `distance`.
int distanceChunks(int32_t distance) { return (bitCount(static_cast<uint32_t>(distance - 1)) + 2) / 3; }

[[noreturn]] void corrupt(const char* what) {
  throw Exception(Exception::kReadFailed, std::string("Corrupt MicroType Express data: ") + what);
}

// Literal costs of the bytes from a position on, summed as far as a candidate
// copy needs them; copies longer than the span extrapolate from its average.
template <class LiteralCost>
class LiteralSums {
 public:
  explicit LiteralSums(LiteralCost cost) : cost_(cost) { sums_[0] = 0; }

  // Entry n of sums_ holds the cost of the first n literals. It is filled on demand and kept, so
  // all candidates of one search share the work, and cost_ is not asked about bytes beyond the
  // longest candidate.
  int64_t operator()(int32_t length) {
    const int want = std::min<int32_t>(length, kLiteralCostSpan);
    for (; summed_ < want; ++summed_) sums_[summed_ + 1] = sums_[summed_] + cost_(summed_);
    if (length <= kLiteralCostSpan) return sums_[length];
    const int64_t sum = sums_[kLiteralCostSpan];
    return sum + int64_t(length - kLiteralCostSpan) * (sum / kLiteralCostSpan);
  }

 private:
  LiteralCost cost_;
  std::array<int64_t, kLiteralCostSpan + 1> sums_;
  int summed_ = 0;
};

// Clears the coder's stream pointer however the call ends.
template <typename T>
class StreamScope {
public:
  // The stream is a local of the caller. Were the slot not cleared when an exception unwinds, the
  // coder would keep a pointer to a dead object.
  StreamScope(T*& slot, T* stream) : slot_(slot) { slot_ = stream; }
  ~StreamScope() { slot_ = nullptr; }
  StreamScope(const StreamScope&) = delete;
  StreamScope& operator=(const StreamScope&) = delete;

private:
  T*& slot_;
};

}  // namespace

// --- shared set-up -------------------------------------------------------

void Lzcomp::setLength(std::size_t length) {
  // Finds the smallest power of 8, at least 8, that covers the block. A length of 1000 gives 4
  // chunks and a largest distance of 4096. The alphabet then holds 256 byte values, 8 copy symbols
  // for each of the 4 chunk counts, and the three dup symbols from 288 on, 291 in all. The
  // expander derives the same numbers from the length in the stream.
  length_ = length;
  distanceChunks_ = 1;
  maxDistance_ = 8;
  while (maxDistance_ < static_cast<int64_t>(length)) {
    ++distanceChunks_;
    maxDistance_ *= 8;
  }
  dup2_ = 256 + 8 * distanceChunks_;
  dup4_ = dup2_ + 1;
  dup6_ = dup2_ + 2;
  symbolCount_ = dup2_ + 3;
}

std::span<const uint8_t> Lzcomp::preload() {
  // The byte pairs (i, j) for i < 32, j < 96, then every byte value four
  // times: short copies of common pairs and runs are possible from the
  // first byte of a block on.
  static const std::array<uint8_t, kPreloadSize> bytes = [] {
    // The loops fill 32 * 96 * 2 + 256 * 4 = 7168 bytes, which kPreloadSize has to provide.
    std::array<uint8_t, kPreloadSize> bytes{};
    std::size_t at = 0;
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 96; ++j) {
        bytes[at++] = static_cast<uint8_t>(i);
        bytes[at++] = static_cast<uint8_t>(j);
      }
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 4; ++k) bytes[at++] = static_cast<uint8_t>(v);
    return bytes;
  }();
  return bytes;
}

void Lzcomp::writePreload() {
  const std::span<const uint8_t> bytes = preload();
  window_.assign(bytes.begin(), bytes.end());
}

// --- encoder -------------------------------------------------------------

void Lzcomp::initWindow() {
  pairs_.assign(kHashHeads, PairPositions{});
  // Starts at 1 because a node stands for the pair that ends at its position.
  for (int32_t p = 1; p < static_cast<int32_t>(kPreloadSize); ++p) addHashNode(p);
}

uint32_t Lzcomp::bytesAfterPair(int32_t start) const {
  uint32_t bytes = 0;
  const std::size_t first = std::size_t(start) + 2;
  // The nearest byte goes into the lowest bits, so that trailing zero bits in the XOR of two such
  // words count the bytes that agree.
  for (std::size_t i = 0; i < 4 && first + i < window_.size(); ++i) bytes |= uint32_t(window_[first + i]) << (8 * i);
  return bytes;
}

// Records the pair that starts one byte before position. A slot holds that start in its low half
// and the four bytes after the pair in its high half. Once kMaxChainNodes slots exist, the oldest
// is overwritten; count keeps rising, so the newest slot is (count - 1) % kMaxChainNodes in both
// phases.
void Lzcomp::addHashNode(int32_t position) {
  const std::size_t key = (std::size_t(window_[position - 1]) << 8) | window_[position];
  PairPositions& pair = pairs_[key];
  const uint64_t slot = uint64_t(uint32_t(position - 1)) | (uint64_t(bytesAfterPair(position - 1)) << 32);
  if (pair.slots.size() < static_cast<std::size_t>(kMaxChainNodes))
    pair.slots.push_back(slot);
  else
    pair.slots[pair.count % kMaxChainNodes] = slot;
  ++pair.count;
}

// Prices the plain byte symbol, even where writeLiteral would send a dup symbol instead.
int64_t Lzcomp::literalCost(int32_t position) const { return symbolCoder_->codeCost(window_[position]); }

namespace {

// Calls sink(first, chunk) for each length chunk of a copy, most
// significant first: 2 value bits each, with the continue bit 4 on all but
// the last.
template <typename Sink>
void forEachLengthChunk(int32_t length, int32_t distance, Sink&& sink) {
  // Two-byte copies exist only below kTwoByteCopyDistance, so farther ones start counting at 3.
  // Length 9 at a near distance gives the value 7, binary 01 11, sent as chunk 5 (continue bit and
  // 1) and then chunk 3.
  const uint32_t value = static_cast<uint32_t>(distance < kTwoByteCopyDistance ? length - 2 : length - 3);
  const int valueChunks = (bitCount(value) + 1) / 2;
  for (int c = valueChunks - 1; c >= 0; --c)
    sink(c == valueChunks - 1, (c > 0 ? 4 : 0) | static_cast<int>((value >> (2 * c)) & 3));
}

// Calls sink(chunk) for each 3-bit chunk of distance - 1, most significant
// first.
template <typename Sink>
void forEachDistanceChunk(int32_t distance, int chunks, Sink&& sink) {
  // Distance 100 gives the value 99 and, with 3 chunks, 1, 4, 3, since 99 = 1 * 64 + 4 * 8 + 3.
  const uint32_t value = static_cast<uint32_t>(distance - 1);
  for (int c = chunks - 1; c >= 0; --c) sink(static_cast<int>((value >> (3 * c)) & 7));
}

// The first length chunk rides on the copy symbol, which also tells the
// number of distance chunks.
int copySymbol(int chunks, int chunk) { return 256 + ((chunks - 1) << 3) + chunk; }

}  // namespace

// Walks the same chunks as encodeLength, so that the price and the symbols written cannot drift
// apart.
int64_t Lzcomp::lengthCost(int32_t length, int32_t distance, int chunks) const {
  int64_t cost = 0;
  forEachLengthChunk(length, distance, [&](bool first, int chunk) {
    cost += first ? symbolCoder_->codeCost(copySymbol(chunks, chunk)) : lengthCoder_->codeCost(chunk);
  });
  return cost;
}

int64_t Lzcomp::copyCost(int32_t length, int32_t distance) const {
  const int chunks = distanceChunks(distance);
  int64_t cost = lengthCost(length, distance, chunks);
  forEachDistanceChunk(distance, chunks, [&](int chunk) { cost += distanceCoder_->codeCost(chunk); });
  return cost;
}

void Lzcomp::encodeLength(int32_t length, int32_t distance, int chunks) {
  forEachLengthChunk(length, distance, [&](bool first, int chunk) {
    if (first)
      symbolCoder_->writeSymbol(copySymbol(chunks, chunk));
    else
      lengthCoder_->writeSymbol(chunk);
  });
}

void Lzcomp::encodeDistance(int32_t distance, int chunks) {
  forEachDistanceChunk(distance, chunks, [&](int chunk) { distanceCoder_->writeSymbol(chunk); });
}

// Returns the copy with the largest gain, which is the cost of the bytes as literals minus the
// cost of the copy. Sources are found through the two bytes at position, so only pairs already
// added by addHashNode can match.
Lzcomp::Match Lzcomp::findMatch(int32_t position) {
  Match best;
  const int32_t remaining = static_cast<int32_t>(window_.size()) - position;
  if (remaining < 2) return best;

  LiteralSums literalsCost([&](int32_t offset) { return literalCost(position + offset); });

  const std::size_t key = (std::size_t(window_[position]) << 8) | window_[position + 1];
  const PairPositions& pair = pairs_[key];
  const uint32_t candidates = std::min<uint32_t>(pair.count, kMaxChainNodes);
  const uint8_t* const window = window_.data();
  const uint32_t ahead = bytesAfterPair(position);
  for (uint32_t i = 0; i < candidates; ++i) {
    // Newest first.
    const uint64_t slot = pair.slots[(pair.count - 1 - i) % kMaxChainNodes];
    const int32_t source = static_cast<int32_t>(slot & 0xFFFFFFFF);
    const int32_t offset = position - source;
    // A copy never reaches into its own target.
    const int32_t limit = std::min(remaining, offset);
    if (limit < 2) continue;
    // Bytes 2 to 5 of both sides come with the slot; the window is read
    // only for a candidate that agrees on all of them. Bytes past the
    // window's end read as 0 on both sides but lie beyond the limit.
    const uint32_t differ = static_cast<uint32_t>(slot >> 32) ^ ahead;
    // Two bytes agree by the key. If the lowest differing bit is bit 16, two more agree and the
    // length is 4. With no difference all 6 agree, and matchLength goes on from there.
    int32_t length = differ ? 2 + std::countr_zero(differ) / 8 : 6;
    if (length >= limit)
      length = limit;
    else if (!differ)
      length = matchLength(window + source, window + position, limit, 6);
    // Distances are measured to the last byte of the source, not its first: a copy of 4 bytes from
    // 10 back has distance 7.
    const int32_t distance = offset - length + 1;
    if (distance > maxDistance_) continue;
    // The stream cannot express this copy: its length value would be 2 - 3.
    if (length == 2 && distance >= kTwoByteCopyDistance) continue;
    // A cheap filter before any pricing. With a best copy of length 5 at distance 10, a candidate
    // of length 4 is priced up to distance 80 and one of length 5 up to distance 160; longer or
    // nearer ones always are.
    const bool worthALook = length > best.length || distance <= best.distance ||
                            (length + 1 == best.length && int64_t(distance) <= 8 * int64_t(best.distance)) ||
                            (length == best.length && int64_t(distance) <= 16 * int64_t(best.distance));
    if (!worthALook) continue;
    const int64_t literals = literalsCost(length);
    // Even a copy that cost nothing could not beat the best one so far.
    if (literals <= best.gain) continue;
    const int chunks = distanceChunks(distance);
    const int64_t lengthBits = lengthCost(length, distance, chunks);
    // Charges a flat 65536 for each distance chunk, to drop weak candidates before their chunks
    // are priced one by one.
    if (literals - lengthBits - int64_t(chunks) * 65536 <= best.gain) continue;
    const int64_t cost = copyCost(length, distance);
    const int64_t gain = literals - cost;
    // On equal gain the earlier candidate stays, which is the more recent source.
    if (gain > best.gain) {
      best.length = length;
      best.distance = distance;
      best.gain = gain;
      best.costPerByte = cost;  // divided below
    }
  }
  best.costPerByte = best.length > 0 ? best.costPerByte / best.length : 0;
  return best;
}

// Chooses between a literal and a copy at position. As a side effect it adds the node for
// position, so the caller adds only those for the remaining bytes of a copy.
Lzcomp::Decision Lzcomp::decideMatch(int32_t position) {
  const Match m1 = findMatch(position);
  // Has to follow the first search and precede the next: it makes the pair two bytes before
  // position + 1 available as a source.
  addHashNode(position);
  const Decision literal;
  if (m1.gain <= 0) return literal;

  const Match m2 = findMatch(position + 1);
  const int64_t c0 = literalCost(position);
  // Compares costs per byte. If the copy here costs 3 per byte, the next one 2 per byte over 5
  // bytes and the literal 6, then (10 + 6) / 6 gives 2, and the literal wins.
  if (m2.gain >= m1.gain && m1.costPerByte > (m2.costPerByte * m2.length + c0) / (m2.length + 1)) return literal;

  Decision copy{true, m1.length, m1.distance};
  // Looks at what would follow: m3 starts after the full copy, m4 one byte earlier. The shorter
  // copy is taken only if it and m4 together cost less per byte than the full copy and m3. Pairs
  // inside the copy are not yet registered for these searches.
  if (m1.length >= 4) {
    const Match m3 = findMatch(position + m1.length);
    if (m3.length >= 2) {
      const Match m4 = findMatch(position + m1.length - 1);
      // A copy one byte shorter keeps its source: its distance grows by
      // one, and must stay one the stream can say.
      if (m4.length > m3.length && m4.costPerByte < m3.costPerByte && m1.distance + 1 <= maxDistance_) {
        const int64_t shorter = copyCost(m1.length - 1, m1.distance + 1);
        if ((m1.costPerByte * m1.length + m3.costPerByte * m3.length) / (m1.length + m3.length) >
            (shorter + m4.costPerByte * m4.length) / (m1.length - 1 + m4.length)) {
          copy.length = m1.length - 1;
          copy.distance = m1.distance + 1;
        }
      }
    }
  }

  // Shortened copies have at least 3 bytes, so this is m1 itself and m1.costPerByte still applies.
  // If either of its bytes repeats the one two places before it, a dup symbol and a literal may be
  // cheaper.
  if (copy.length == 2) {
    const int64_t dup2 = symbolCoder_->codeCost(dup2_);
    if (window_[position] == window_[position - 2]) {
      if (2 * m1.costPerByte > dup2 + literalCost(position + 1)) return literal;
    } else if (position + 1 < static_cast<int32_t>(window_.size()) && window_[position + 1] == window_[position - 1]) {
      if (2 * m1.costPerByte > dup2 + c0) return literal;
    }
  }
  return copy;
}

// The nearest repetition wins. Looking back 6 bytes is valid even at the start of a block, because
// the preload lies before it.
void Lzcomp::writeLiteral(int32_t position) {
  const uint8_t b = window_[position];
  if (b == window_[position - 2])
    symbolCoder_->writeSymbol(dup2_);
  else if (b == window_[position - 4])
    symbolCoder_->writeSymbol(dup4_);
  else if (b == window_[position - 6])
    symbolCoder_->writeSymbol(dup6_);
  else
    symbolCoder_->writeSymbol(b);
}

// The order is fixed by the expander: the copy symbol, the other length chunks, then the distance,
// whose chunk count the copy symbol has announced.
void Lzcomp::writeCopy(int32_t length, int32_t distance) {
  const int chunks = distanceChunks(distance);
  encodeLength(length, distance, chunks);
  encodeDistance(distance, chunks);
}

void Lzcomp::checkStop(int32_t position, int32_t& nextCheck) {
  if (position < nextCheck) return;
  // Counted from the current position, since a long copy can jump well past the previous mark.
  nextCheck = position + kStopCheckBytes;
  if (stopCheck_ && stopCheck_()) throw ot::Exception(ot::Exception::kCancelled);
}

void Lzcomp::encodeData() {
  const int32_t end = static_cast<int32_t>(window_.size());
  int32_t position = static_cast<int32_t>(kPreloadSize);
  int32_t nextCheck = position + kStopCheckBytes;
  while (position < end) {
    checkStop(position, nextCheck);
    const Decision d = decideMatch(position);
    if (!d.copy) {
      writeLiteral(position);
      ++position;
    } else {
      writeCopy(d.length, d.distance);
      // The bytes inside the copy become sources too; position itself was added by decideMatch.
      for (int32_t p = position + 1; p < position + d.length; ++p) addHashNode(p);
      position += d.length;
    }
  }
}

// --- bounded search of long blocks -----------------------------------------

void Lzcomp::refreshCosts() {
  // Takes a snapshot of the current code costs. Between refreshes the tables lag behind the
  // adapting codes, which can affect only the choice of copies: writing goes through the coders
  // themselves.
  symbolCoder_->codeCosts(symbolCosts_);
  lengthCoder_->codeCosts(lengthCosts_);
  distanceCoder_->codeCosts(distanceCosts_);
}

int64_t Lzcomp::tableCopyCost(int32_t length, int32_t distance, int chunks) const {
  int64_t cost = 0;
  forEachLengthChunk(length, distance, [&](bool first, int chunk) {
    cost += first ? symbolCosts_[copySymbol(chunks, chunk)] : lengthCosts_[chunk];
  });
  forEachDistanceChunk(distance, chunks, [&](int chunk) { cost += distanceCosts_[chunk]; });
  return cost;
}

// The bounded counterpart of findMatch: the finder supplies a short list of candidates, and costs
// come from the tables of the last refreshCosts.
Lzcomp::Match Lzcomp::findCopy(int32_t position) {
  Match best;
  CopyFinder::Candidates candidates;
  const int found = finder_.find(position, candidates);
  if (found == 0) return best;

  LiteralSums literalsCost([&](int32_t offset) { return tableLiteralCost(position + offset); });

  for (int i = 0; i < found; ++i) {
    const int32_t length = candidates[i].length;
    // Turns the offset to the first source byte into the distance to the last one, as findMatch
    // does.
    const int32_t distance = candidates[i].offset - length + 1;
    if (distance > maxDistance_) continue;
    if (length == 2 && distance >= kTwoByteCopyDistance) continue;
    const int64_t literals = literalsCost(length);
    if (literals <= best.gain) continue;
    const int64_t cost = tableCopyCost(length, distance, distanceChunks(distance));
    const int64_t gain = literals - cost;
    if (gain > best.gain) {
      best.length = length;
      best.distance = distance;
      best.gain = gain;
      best.costPerByte = cost;
    }
  }
  best.costPerByte = best.length > 0 ? best.costPerByte / best.length : 0;
  return best;
}

void Lzcomp::encodeDataBounded() {
  const int32_t end = static_cast<int32_t>(window_.size());
  // The finder works on the window's storage, so window_ must not be resized until the block is
  // coded.
  finder_.reset(window_.data(), end);
  for (int32_t p = 0; p < static_cast<int32_t>(kPreloadSize); ++p) finder_.add(p);
  refreshCosts();
  int decisions = 0;
  // The search from the next byte, made for the lazy rule below; it stays
  // valid when a literal is written.
  Match next;
  bool haveNext = false;
  int32_t position = static_cast<int32_t>(kPreloadSize);
  int32_t nextCheck = position + kStopCheckBytes;
  while (position < end) {
    checkStop(position, nextCheck);
    if (++decisions == kCostRefresh) {
      decisions = 0;
      refreshCosts();
    }
    finder_.prefetch(position + 2);
    // The search made ahead is reused after a literal. Nothing has been added to the finder since,
    // so searching again would see the same sources.
    const Match m1 = haveNext ? next : findCopy(position);
    haveNext = false;
    // Added after the search at this position and before the one at the next, which should see all
    // bytes in front of it.
    finder_.add(position);
    bool copy = m1.gain > 0;
    // Copies of kLazyLimit bytes or more are taken at once, which saves the second search.
    if (copy && m1.length < kLazyLimit && position + 1 < end) {
      // Deflate's lazy rule, with the exhaustive search's cost test: a
      // literal now pays when the copy from the next byte saves more.
      next = findCopy(position + 1);
      haveNext = true;
      const int64_t c0 = tableLiteralCost(position);
      if (next.gain >= m1.gain && m1.costPerByte > (next.costPerByte * next.length + c0) / (next.length + 1))
        copy = false;
    }
    if (copy && m1.length == 2) {
      // A two-byte copy against a DUP2 symbol and a literal.
      const int64_t dup2 = symbolCosts_[dup2_];
      if (window_[position] == window_[position - 2]) {
        if (2 * m1.costPerByte > dup2 + tableLiteralCost(position + 1)) copy = false;
      } else if (position + 1 < end && window_[position + 1] == window_[position - 1]) {
        if (2 * m1.costPerByte > dup2 + tableLiteralCost(position)) copy = false;
      }
    }
    if (!copy) {
      writeLiteral(position);
      ++position;
    } else {
      writeCopy(m1.length, m1.distance);
      const int32_t after = position + m1.length;
      finder_.prefetch(after);
      finder_.prefetch(after + 1);
      // Registers the rest of the copied bytes, so that the finder knows each position before the
      // next search.
      for (int32_t p = position + 1; p < after; ++p) {
        finder_.prefetch(p + 4);
        finder_.add(p);
      }
      position += m1.length;
      // The search made ahead was for position + 1, which the copy has passed.
      haveNext = false;
    }
  }
}

// The length field of a block has 24 bits. eot::Writer recognises the code kTooLarge and stores
// the font uncompressed instead.
void Lzcomp::checkBlockSize(std::size_t size) {
  if (size > kMaxBlockSize)
    throw Exception(Exception::kTooLarge, "MicroType Express block too large: " + std::to_string(size) +
                                              " bytes (at most 16777215).");
}

void Lzcomp::compress(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  checkBlockSize(in.size());
  writePreload();
  window_.insert(window_.end(), in.begin(), in.end());
  encodeWindow(out);
}

// Avoids a second copy of the block by turning the caller's vector into the window. A vector with
// spare capacity for the preload is not reallocated when that is inserted.
void Lzcomp::compressInPlace(std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
  checkBlockSize(block.size());
  const std::span<const uint8_t> bytes = preload();
  block.insert(block.begin(), bytes.begin(), bytes.end());
  window_.swap(block);
  struct GiveBack {
    std::vector<uint8_t>& window;
    std::vector<uint8_t>& block;
    // Runs on exceptions as well, such as a cancelled run, so the caller gets the block back
    // without the preload in every case.
    ~GiveBack() {
      window.swap(block);
      block.erase(block.begin(), block.begin() + std::ptrdiff_t(kPreloadSize));
    }
  } giveBack{window_, block};
  encodeWindow(out);
}

// Expects the preload followed by the block in window_, and writes the flag bit, the 24-bit length
// and the coded symbols.
void Lzcomp::encodeWindow(std::vector<uint8_t>& out) {
  const std::size_t length = window_.size() - kPreloadSize;
  setLength(length);
  out.reserve(out.size() + length + kPreloadSize);

  BitWriter writer(out);
  StreamScope<BitWriter> scope(writer_, &writer);
  // The flag that expand reads into runLength_: this encoder does not use run-length coding.
  writer.writeBit(false);
  distanceCoder_ = std::make_unique<AdaptiveHuffman>(&writer, kChunkSymbols);
  lengthCoder_ = std::make_unique<AdaptiveHuffman>(&writer, kChunkSymbols);
  // Built before the length is written, whereas expand builds its counterpart after reading it.
  // That agrees only as long as building a coder puts nothing into the stream.
  symbolCoder_ = std::make_unique<AdaptiveHuffman>(&writer, symbolCount_);
  // Long blocks go to the bounded search even when the exhaustive one was chosen.
  const bool bounded = search_ == Search::kBounded || length > kFullSearchBlock;
  if (!bounded) initWindow();
  writer.writeValue(static_cast<uint32_t>(length), 24);
  if (bounded)
    encodeDataBounded();
  else if (length > 0)
    encodeData();
  writer.flush();
  // The exhaustive search's positions are needed only while a block is
  // coded; the bounded search's tables serve the container's next block.
  pairs_ = {};
}

// --- expander ------------------------------------------------------------

void Lzcomp::decodeData() {
  // The window never holds less than the preload, so the dup symbols can look back 6 bytes from
  // the first symbol on.
  const std::size_t end = kPreloadSize + length_;
  while (window_.size() < end) {
    const int symbol = symbolCoder_->readSymbol();
    const std::size_t position = window_.size();
    if (symbol < 256) {
      window_.push_back(static_cast<uint8_t>(symbol));
    } else if (symbol == dup2_) {
      window_.push_back(window_[position - 2]);
    } else if (symbol == dup4_) {
      window_.push_back(window_[position - 4]);
    } else if (symbol == dup6_) {
      window_.push_back(window_[position - 6]);
    } else {
      // The dup symbols are dealt with above, so this is a copy symbol. 277 gives 21, hence 2 + 1
      // = 3 distance chunks and the first length chunk 5: value bits 1, and more to follow.
      const int first = symbol - 256;
      const int chunks = (first >> 3) + 1;
      int chunk = first & 7;
      uint64_t value = chunk & 3;
      while (chunk & 4) {
        chunk = lengthCoder_->readSymbol();
        value = value * 4 + (chunk & 3);
        // Tested after each further chunk, so a long chain of continue bits cannot overflow the
        // value.
        if (value > length_) corrupt("a copy is longer than its block.");
      }
      uint64_t distanceValue = 0;
      for (int c = 0; c < chunks; ++c) distanceValue = distanceValue * 8 + distanceCoder_->readSymbol();
      const uint64_t distance = distanceValue + 1;
      // The length can be completed only now that the distance is known: the value 7 means 9 bytes
      // near by, but 10 from kTwoByteCopyDistance on.
      const uint64_t copyLength = value + 2 + (distance >= kTwoByteCopyDistance ? 1 : 0);
      if (copyLength > end - position) corrupt("a copy runs past the announced length.");
      // Keeps the subtraction for source from going below zero; sources inside the preload are
      // allowed.
      if (distance + copyLength - 1 > position) corrupt("a copy starts before the window.");
      // The copy's last source byte lies before its first target byte
      // (distance >= 1), so source and target never overlap.
      const std::size_t source = position - static_cast<std::size_t>(distance + copyLength - 1);
      // Growing may move the storage, so the source is kept as an index and the iterators are
      // taken afterwards.
      window_.resize(position + copyLength);
      std::copy_n(window_.begin() + source, copyLength, window_.begin() + position);
    }
  }
}

// Reads in the order encodeWindow writes. The symbol coder has to wait for the length, which
// determines the size of its alphabet. The contents of out are replaced, not extended.
void Lzcomp::expand(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  if (in.empty()) throw Exception(Exception::kReadFailed, Exception::kNoFontData);
  BitReader reader(in);
  StreamScope<BitReader> scope(reader_, &reader);
  runLength_ = reader.readBit();
  distanceCoder_ = std::make_unique<AdaptiveHuffman>(&reader, kChunkSymbols);
  lengthCoder_ = std::make_unique<AdaptiveHuffman>(&reader, kChunkSymbols);
  setLength(reader.readValue(24));
  symbolCoder_ = std::make_unique<AdaptiveHuffman>(&reader, symbolCount_);
  writePreload();
  // The window grows with the bytes actually produced: a damaged stream
  // that claims a large block fails long before it costs that much.
  window_.reserve(kPreloadSize + std::min(length_, kExpandReserve));
  decodeData();
  out.assign(window_.begin() + kPreloadSize, window_.end());
  window_ = {};
  if (runLength_) out = undoRunLength(out);
}

// The first byte names the escape; after it come plain bytes or the sequence escape, count, value.
// The input 9, 1, 9, 3, 7, 9, 0 has the escape 9 and gives 1, 7, 7, 7, 9. Empty input gives empty
// output.
std::vector<uint8_t> undoRunLength(std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  if (in.empty()) return out;
  out.reserve(std::min(in.size(), kMaxRunLengthOutput));
  const uint8_t escape = in[0];
  std::size_t i = 1;
  auto next = [&] {
    if (i >= in.size()) corrupt("a run-length escape is cut off.");
    return in[i++];
  };
  while (i < in.size()) {
    const uint8_t b = in[i++];
    std::size_t count = 1;
    uint8_t value = b;
    if (b == escape) {
      count = next();
      if (count == 0)
        count = 1;  // escape, 0: the escape byte itself
      else
        value = next();
    }
    // out never exceeds the limit, so the subtraction cannot wrap, and the test comes before the
    // bytes are added.
    if (count > kMaxRunLengthOutput - out.size()) corrupt("run-length output passes the block limit.");
    out.insert(out.end(), count, value);
  }
  return out;
}

}  // namespace eot
