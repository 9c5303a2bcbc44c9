#include "postscript/subroutinizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "model/workers.h"
#include "postscript/charstring.h"

namespace ps {

namespace {

// The working arrays here are written in full before they are read, and
// they are large: clearing them first would cost a pass over each. A
// vector with this allocator leaves the values a plain resize adds
// uninitialised.
template <class T>
struct Uninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <class U>
  Uninitialised(const Uninitialised<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using Array = std::vector<T, Uninitialised<T>>;

constexpr int32_t kCallSubr = 10;
constexpr int32_t kCallGlobalSubr = 29;
constexpr uint8_t kReturn = 11;
constexpr uint8_t kEndchar = 14;
// What one more INDEX entry costs besides its bytes (an offset of up to
// two bytes for the sizes a subroutine INDEX reaches).
constexpr int64_t kEntryOverhead = 2;
// What a subroutine must save in the covering to be kept. The covering
// weighs it against writing its fragment out, but without it most of its
// callers would call other, overlapping subroutines instead: a saving of
// one byte is within that slack and the subroutine mostly costs more.
constexpr int64_t kMinSaving = 1;
// The Type 2 operand stack; a call needs one place for its number.
constexpr int32_t kStackLimit = 48;

bool isPathOperator(int32_t op) {
  switch (op) {
    case 4: case 5: case 6: case 7: case 8: case 21: case 22: case 24: case 25: case 26: case 27: case 30: case 31:
    case 1034: case 1035: case 1036: case 1037:
      return true;
    default:
      return false;
  }
}

// The bytes of a Type 2 number by its first byte; 0 for an operator.
constexpr std::array<uint8_t, 256> kNumberBytes = [] {
  std::array<uint8_t, 256> bytes{};
  bytes[28] = 3;
  for (int b = 32; b <= 246; ++b) bytes[size_t(b)] = 1;
  for (int b = 247; b <= 254; ++b) bytes[size_t(b)] = 2;
  bytes[255] = 5;
  return bytes;
}();

// Whether an operator's token may move into a subroutine, and how many
// bytes follow its first; false from `ok` for bytes that are not a plain
// charstring (calls, a truncated escape or mask). `stems` counts the stems
// declared so far.
struct OperatorToken {
  bool sharable;
  bool ok;
  uint32_t end;
};
OperatorToken operatorToken(const uint8_t* bytes, size_t size, size_t i, int operands, int& stems) {
  int32_t op = bytes[i++];
  if (op == 12) {
    if (i >= size) return {false, false, 0};
    op = 1000 + bytes[i++];
  }
  bool sharable = false;
  switch (op) {
    // Stems and masks may move into subroutines too: a mask's bytes stay
    // with their operator, and equal bytes mean an equal mask length,
    // which is all that the stem count of the caller decides.
    case 1: case 3: case 18: case 23:
      stems += operands / 2;
      sharable = true;
      break;
    case 19: case 20:
      stems += operands / 2;
      i += size_t(stems + 7) / 8;
      if (i > size) return {false, false, 0};
      sharable = true;
      break;
    case 14:
      // Plain endchar ends the glyph wherever it runs, so a subroutine
      // may end with it; endchar with a width or accent operands stays in
      // the glyph with its operands.
      sharable = operands == 0;
      break;
    case 10: case 11: case 29:
      return {false, false, 0};
    default:
      sharable = isPathOperator(op);
      break;
  }
  return {sharable, true, uint32_t(i)};
}

// step(i) for i from `count` - 1 down to 0, four steps a round: a quarter
// of the loop's own instructions in the sort's passes. A step may write a
// place a later step of the round reads, which reads it afresh.
template <class Step>
[[gnu::always_inline]] inline void downFourARound(uint32_t count, Step&& step) {
  uint32_t i = count;
  for (; i >= 4; i -= 4) {
    step(i - 1);
    step(i - 2);
    step(i - 3);
    step(i - 4);
  }
  while (i-- > 0) step(i);
}

// step(i) for i from 0 up to `count` - 1, four steps a round.
template <class Step>
[[gnu::always_inline]] inline void upFourARound(uint32_t count, Step&& step) {
  uint32_t i = 0;
  for (; i + 3 < count; i += 4) {
    step(i);
    step(i + 1);
    step(i + 2);
    step(i + 3);
  }
  for (; i < count; ++i) step(i);
}

// The passes of one level of the sort over text[0, n), 2 < n <= kPosition
// + 1. S-type suffixes are smaller than the suffix after them, L-type
// larger; the last position counts as L-type. No array holds the types:
// each entry carries, above its position, whether the suffix before it is
// S-type, found when the entry is written from the symbol before it, which
// mostly shares a cache line with the entry's own symbol: the passes read
// one place of the text for each entry where a table of types took a
// second one anywhere (Tinos: the sort 10.2 -> 9.4 ms). The passes from
// the end mark the entries they write S-type too: those after an L-type
// suffix are the leftmost S-type ones, which the first of them picks out
// in their sorted order as it passes them. `start`: where each value's
// bucket starts (the end of the last: n). Entries and cursors are
// unsigned: positions then index without a widening step, and in the pass
// from the start an entry after an S-type suffix or an empty place (below)
// reads as far out of range once one less, so that one test skips it and
// the first position alike.
template <class Symbol>
struct Induction {
  static constexpr uint32_t kAfterS = 0x80000000u, kSelfS = 0x40000000u, kPosition = kSelfS - 1;
  // How far ahead the pass from the start asks for the symbols of the
  // positions it will read, which lie anywhere in the text; an entry that
  // will not be followed or is not written yet asks for a place never
  // read, at no cost. The passes from the end ran slower with it.
  static constexpr uint32_t kAhead = 32;
  const Symbol* text;
  uint32_t n;
  const int32_t* start;
  uint32_t values;
  uint32_t* out;
  // Each bucket's cursors, in two arrays: the next free place from its
  // start, which only the pass from the start moves, and the last filled
  // from its end, which only the passes from the end move. Apart, the
  // cursors a pass moves take half the cache lines.
  uint32_t* heads;
  uint32_t* tails;

  // The members the passes read, as plain locals: through the members, a
  // store into the array would make each step read them again.
  std::tuple<uint32_t*, uint32_t*, uint32_t*, const Symbol*, uint32_t> locals() const {
    return {out, heads, tails, text, n};
  }

  // The given suffixes (leftmost S-type, in the order wanted within each
  // bucket) at the ends of their buckets, then the pass from the start.
  // The pass from the start reads the S-type part of each bucket before it
  // writes there, so that part must read as empty where no leftmost S-type
  // suffix is placed: the first position after an S-type one, which is
  // skipped twice over. A fill with it stays a loop of wide stores, where
  // one with equal bytes becomes a memset, which the string instructions
  // run a byte a step.
  void fromStart(const int32_t* list, uint32_t count) {
    const auto [array, head, tail, symbols, length] = locals();
    std::fill(array, array + length, kAfterS);
#pragma GCC unroll 4
    for (uint32_t v = 0; v < values; ++v) {
      head[v] = uint32_t(start[v]);
      tail[v] = uint32_t(start[v + 1]);
    }
    // The last first, so that each bucket holds them in the list's order;
    // a leftmost S-type suffix follows an L-type one.
    const auto seed = [&](uint32_t j) {
      const uint32_t p = uint32_t(list[j]);
      array[--tail[symbols[p]]] = p;
    };
    downFourARound(count, seed);
    // An L-type suffix q follows an S-type one where the symbol before it
    // is smaller; the first position follows none, and is marked so to be
    // skipped.
    const auto place = [&](uint32_t q) {
      const Symbol symbol = symbols[q];
      const uint32_t afterS = uint32_t(symbols[q - (q != 0)] < symbol) | uint32_t(q == 0);
      array[head[symbol]++] = q | (afterS << 31);
    };
    place(length - 1);
    const auto step = [&](uint32_t i) {
      const uint32_t ahead = array[std::min(i + kAhead, length - 1)] - 1;
      __builtin_prefetch(symbols + ahead);
      const uint32_t q = array[i] - 1;
      if (q < length) place(q);
    };
    upFourARound(length, step);
#pragma GCC unroll 4
    for (uint32_t v = 0; v < values; ++v) tail[v] = uint32_t(start[v + 1]);
  }

  // Writes S-type suffix q, after the suffix read, from the end of its
  // bucket: it follows an S-type one where the symbol before it is not
  // larger; the first position follows none, and is marked so to be
  // skipped.
  [[gnu::always_inline]] static void placeFromEnd(uint32_t* array, uint32_t* tail, const Symbol* symbols, uint32_t q,
                                                  uint32_t mark) {
    const Symbol symbol = symbols[q];
    const uint32_t afterS = uint32_t(symbols[q - (q != 0)] <= symbol);
    array[--tail[symbol]] = q | mark | (afterS << 31);
  }

  // The pass from the end after the first one: the leftmost S-type suffixes
  // it meets are written below `sortedEnd` in the order met, from the top
  // down; each is final where it is read.
  void fragmentsFromEnd(int32_t* sortedEnd) {
    const auto [array, head, tail, symbols, length] = locals();
    const auto step = [&](uint32_t i) {
      const uint32_t v = array[i], p = v & kPosition, q = p - 1;
      if (q >= length) return;
      if (v & kAfterS) placeFromEnd(array, tail, symbols, q, kSelfS);
      else if (v & kSelfS) *--sortedEnd = int32_t(p);
    };
    downFourARound(length, step);
  }

  // The last pass, from the end: every entry is final when it reads it,
  // and left as its bare position. With `before`, the one read before it
  // is noted too.
  void finalFromEnd(uint32_t* before) {
    const auto [array, head, tail, symbols, length] = locals();
    const auto step = [&](uint32_t i) {
      const uint32_t v = array[i], p = v & kPosition, q = p - 1;
      array[i] = p;
      if (q < length && (v & kAfterS)) placeFromEnd(array, tail, symbols, q, 0);
      return p;
    };
    if (!before) {
      downFourARound(length, step);
      return;
    }
    uint32_t after = step(length - 1);
    const auto note = [&](uint32_t i) {
      const uint32_t v = step(i);
      before[after] = v;
      after = v;
    };
    downFourARound(length - 1, note);
  }
};

// Words a level of the sort may keep its lists in, taken from the top
// down: part of an array the caller writes only once the sort is done,
// whose pages it pays for then anyway, where lists of the level's own
// would each take pages of their own. That matters most on a worker, whose
// freed blocks nothing later reuses (FreeSans on two cores: about 250
// fewer page faults).
struct Scratch {
  uint32_t* begin = nullptr;
  uint32_t* end = nullptr;
  // `count` values from the top of the scratch where they fit, else in
  // `own`.
  int32_t* take(size_t count, Array<int32_t>& own) {
    if (size_t(end - begin) >= count) {
      end -= count;
      return reinterpret_cast<int32_t*>(end);
    }
    own.resize(count);
    return own.data();
  }
};

// Suffix array by induced sorting (SA-IS): linear in the length. Sorts the
// suffixes of text[0, n), n <= 2^30, values in [0, upper], into sa[0, n);
// a suffix that is a prefix of another sorts first. With `neighbours`,
// also the suffix before each one in the array (neighbours[sa[k]] =
// sa[k - 1]; the first one's is not written), what the common prefixes
// are worked out from: the last pass notes them as it meets each entry
// final. A level below works inside `sa`, which its own level no longer
// reads by then. The lists in `scratch` (which may be `neighbours`) are
// read before the last pass.
template <class Symbol>
void sortSuffixes(const Symbol* text, int32_t n, int32_t upper, int32_t* sa, uint32_t* neighbours, Scratch scratch) {
  if (n <= 2) {
    if (n == 1) sa[0] = 0;
    if (n == 2) {
      const bool rising = text[0] < text[1];
      sa[0] = rising ? 0 : 1;
      sa[1] = rising ? 1 : 0;
      if (neighbours) neighbours[sa[1]] = uint32_t(sa[0]);
    }
    return;
  }
  const size_t values = size_t(upper) + 1;
  using Kinds = Induction<Symbol>;
  std::vector<int32_t> start(values + 1, 0);
  // One pass from the end finds the types, counts the buckets and lists
  // the leftmost S-type positions (from the back of their list, so that
  // they end in text order; at most every second position is one, which
  // leaves a place below the first for the write that keeps nothing). In
  // the scratch, the places the list leaves unused go back to it.
  Array<int32_t> lmsList;
  const size_t lmsRoom = static_cast<size_t>(n / 2) + 1;
  int32_t* const lmsEnd = scratch.take(lmsRoom, lmsList) + lmsRoom;
  int32_t* lms = lmsEnd;
  {
    int32_t* const count = start.data() + 1;
    int32_t* leftmost = lms;
    ++count[text[n - 1]];
    // Without branches: the types change every few positions, unforeseen.
    // Each position is written to the list, and kept where it is one.
    uint32_t smallerAfter = 0;
    for (int32_t i = n - 2; i >= 0; --i) {
      const Symbol here = text[i], after = text[i + 1];
      ++count[here];
      const uint32_t smaller = uint32_t(here < after) | (uint32_t(here == after) & smallerAfter);
      const uint32_t before = smallerAfter & ~smaller;
      leftmost[-1] = i + 1;
      leftmost -= before;
      smallerAfter = smaller;
    }
    lms = leftmost;
    if (lmsList.empty()) scratch.end = reinterpret_cast<uint32_t*>(lms);
  }
#pragma GCC unroll 4
  for (size_t v = 0; v < values; ++v) start[v + 1] += start[v];
  Array<uint32_t> cursors(2 * values);
  Kinds induction{text, uint32_t(n), start.data(), uint32_t(values), reinterpret_cast<uint32_t*>(sa),
                  cursors.data(), cursors.data() + values};
  const int32_t m = int32_t(lmsEnd - lms);
  if (m == 0) {
    // No leftmost S-type suffix: the passes sort them all.
    induction.fromStart(nullptr, 0);
    induction.finalFromEnd(neighbours);
    return;
  }
  // The leftmost S-type positions sorted by their fragments (up to the next
  // one), then named; where names repeat, their suffixes are sorted by the
  // same method on the names.
  Array<int32_t> sortedList;
  int32_t* const sorted = scratch.take(static_cast<size_t>(m), sortedList);
  induction.fromStart(lms, uint32_t(m));
  induction.fragmentsFromEnd(sorted + m);
  {
    // The array holds, at position / 2 (leftmost S-type positions lie at
    // least two apart), first the length of the fragment up to the next
    // such position, then the fragment's name. Positions are not negative:
    // halved as unsigned, they take a shift.
    int32_t* const slots = sa;
    const auto slot = [slots](int32_t position) -> uint32_t& {
      return reinterpret_cast<uint32_t&>(slots[uint32_t(position) >> 1]);
    };
    constexpr uint32_t kRunsOut = 0x80000000u;
#pragma GCC unroll 4
    for (int32_t j = 0; j + 1 < m; ++j) slot(lms[j]) = uint32_t(lms[j + 1] - lms[j]);
    // The last fragment runs to the end and equals none: a length no other
    // has says so, and the comparisons need no test of where they end.
    slot(lms[m - 1]) = uint32_t(n - lms[m - 1]) | kRunsOut;
    // Two neighbouring symbols as one number: equal exactly where both are.
    static_assert(sizeof(Symbol) == 2 || sizeof(Symbol) == 4);
    using Pair = std::conditional_t<sizeof(Symbol) == 2, uint32_t, uint64_t>;
    const auto pairAt = [](const Symbol* at) {
      Pair pair;
      std::memcpy(&pair, at, sizeof pair);
      return pair;
    };
    // Where each name's fragments start in `sorted`, the end last; a name
    // found once is marked in its slot.
    constexpr uint32_t kOnce = 0x80000000u;
    Array<int32_t> ownFirst;
    int32_t* const first = scratch.take(size_t(m) + 1, ownFirst);
    first[0] = 0;
    uint32_t name = 0;
    int32_t previous = sorted[0];
    int32_t previousLength = int32_t(slot(previous));
    slot(previous) = 0;
    for (int32_t i = 1; i < m; ++i) {
      const int32_t pos = sorted[i], length = int32_t(slot(pos));
      // Equal fragments have equal lengths and symbols, the next leftmost
      // S-type symbol included.
      bool same = length == previousLength;
      if (same) {
        // The length + 1 symbols (at least three: leftmost S-type positions
        // lie two apart or more) compared two at a time, the last two
        // possibly again.
        const Symbol* const x = text + pos;
        const Symbol* const y = text + previous;
        const int32_t count = length + 1;
        same = pairAt(x) == pairAt(y);
        for (int32_t d = 2; same && d + 2 < count; d += 2) same = pairAt(x + d) == pairAt(y + d);
        same = same && pairAt(x + count - 2) == pairAt(y + count - 2);
      }
      if (!same) {
        if (first[name] == i - 1) slot(previous) |= kOnce;
        first[++name] = i;
      }
      slot(pos) = name;
      previous = pos;
      previousLength = length;
    }
    if (first[name] == m - 1) slot(previous) |= kOnce;
    if (name + 1 < uint32_t(m)) {
      // Names repeat: their suffixes sorted by the same method on the names
      // in text order. A name found once places its suffix by itself, and
      // ends any comparison that reaches it: the suffixes sort by their
      // names up to the first such one. So only a shorter text is sorted
      // again, the names that repeat with the name found once after each
      // run of them (Tinos: a fifth fewer names at the level below, a third
      // fewer at the next; the sort 4 % faster); the other names found
      // once keep their places in `sorted`. That text lies after the slots
      // (which lie below (n + 1) / 2), and its suffix array at the start of
      // `sa`, where the slots are not read any more.
      first[name + 1] = m;
      int32_t* const reduced = sa + (n + 1) / 2;
      // The positions of the names kept, over the list of all (which is
      // not read any more).
      int32_t* const kept = lms;
      int32_t length = 0;
      bool ended = true;
      for (int32_t j = 0; j < m; ++j) {
        const uint32_t here = slot(lms[j]);
        const bool once = here & kOnce;
        if (!once || !ended) {
          reduced[length] = int32_t(here & ~kOnce);
          kept[length++] = lms[j];
        }
        ended = once;
      }
      int32_t* const order = sa;
      sortSuffixes(reduced, length, int32_t(name), order, nullptr, scratch);
      // Each name's suffixes in their order from its first place on (one
      // found once is written where it already is).
      for (int32_t i = 0; i < length; ++i) {
        const int32_t at = order[i];
        sorted[first[reduced[at]]++] = kept[at];
      }
    }
    // Else every fragment differs: `sorted` is their suffixes' order.
  }
  induction.fromStart(sorted, uint32_t(m));
  induction.finalFromEnd(neighbours);
}

// The suffix array of a whole text.
template <class Text>
Array<int32_t> inducedSort(const Text& s, int32_t upper, uint32_t* neighbours = nullptr) {
  Array<int32_t> sa(s.size());
  // The neighbours are written last: until then their array is scratch.
  const Scratch scratch{neighbours, neighbours ? neighbours + s.size() : nullptr};
  sortSuffixes(s.data(), int32_t(s.size()), upper, sa.data(), neighbours, scratch);
  return sa;
}

// For every suffix p, in text order: the common prefix length of p and
// the suffix before it in the array (the first in the array has 0).
// Worked out in text order, from each suffix's predecessor in the array: a
// length is at least the one before less one, so the comparisons stay
// linear and the reads near each other. The one who walks the array reads
// them through it, as it goes.
//
// What a suffix at the start of the text follows: no symbol is this large.
constexpr uint32_t kNoSymbol = 0xFFFFFFFFu;

// Replaces previous[p], the suffix before p in the array, by p's common
// prefix, for the positions p in [begin, end); `first`, the suffix first
// in the array, has none before it and gets 0 (what previous holds for it
// is not read). Each stretch starts from a length of 0: the one carried
// over only saves comparisons.
template <class Symbol>
void prefixesInPlace(const Symbol* s, uint32_t* previous, size_t begin, size_t end, uint32_t first) {
  const auto stretch = [s, previous](uint32_t from, uint32_t to) {
    uint32_t h = 0;
    const auto step = [&](uint32_t i) {
      const uint32_t j = previous[i];
      // Two different suffixes differ before either runs out: each glyph
      // ends with a symbol found nowhere else.
      while (s[i + h] == s[j + h]) ++h;
      previous[i] = h;
      if (h > 0) --h;
    };
    // The neighbour's symbols lie anywhere: asked for a few steps ahead.
    constexpr uint32_t kAhead = 16;
    uint32_t i = from;
    for (; i + kAhead < to; ++i) {
      __builtin_prefetch(s + previous[i + kAhead]);
      step(i);
    }
    for (; i < to; ++i) step(i);
  };
  if (first >= begin && first < end) {
    stretch(uint32_t(begin), first);
    previous[first] = 0;
    stretch(first + 1, uint32_t(end));
  } else {
    stretch(uint32_t(begin), uint32_t(end));
  }
}

// The passes over the whole text or the whole suffix array (common
// prefixes, repeats) are split in runs of about kRunLength entries, each
// about kRunCost of forEachItem's units (a microsecond or two): a font of
// a few ten thousand tokens runs them on the calling thread.
constexpr size_t kRunLength = size_t{1} << 16;
constexpr size_t kRunCost = 1024;

// A run of the common prefixes costs less: a few nanoseconds an entry, a
// quarter of a millisecond a run. Weighed as kRunCost, Tinos's five runs
// took two threads, which saved 0.1-0.2 ms of time for 0.3-0.6 ms more
// CPU.
constexpr size_t kPrefixRunCost = 192;

// Runs work(begin, end) over [0, count) in runs of kRunLength, each of
// `cost`; returns the number of threads used.
template <class Work>
unsigned forEachRun(size_t count, size_t cost, Work work) {
  const size_t runs = (count + kRunLength - 1) / kRunLength;
  return ku::forEachItem(
      runs, [&](size_t r, unsigned) { work(r * kRunLength, std::min(count, r * kRunLength + kRunLength)); }, cost);
}

// The suffix array of glyphs' symbols where each glyph ends with a symbol
// of its own: two suffixes then differ inside the shorter one's glyph, so
// the suffixes of a group of whole glyphs sort among themselves as they do
// in the whole text. Where the pool has threads for it, the glyphs are cut
// into contiguous groups, one a thread; each group is sorted alone and its
// common prefixes worked out, and the sorted groups are merged in pairs,
// each merge split between the threads by where its output's share
// boundaries fall in either input. The merge carries the common prefixes
// along: it compares two suffixes only from where both agree with the
// last one written, and its output's common prefixes are those the rest
// of the work needs. Even so a font of long glyphs found again in another
// group would read far, so the symbols read are counted, and past
// kMergeBudget per suffix the whole text is sorted on one thread after
// all: the work stays linear in the text whatever the glyphs hold. Fonts
// read less than one symbol per suffix.
constexpr size_t kMergeBudget = 32;
// Sorting in groups trades CPU for time: the merge costs about a quarter
// of the sort again, spent while the groups' threads are busy anyway. A
// text of fewer runs than this (a large Latin font) sorts in a few
// milliseconds on one thread, too few to pay that for.
constexpr size_t kSplitRuns = 10;

// The array, the threads it took (with the common prefixes), the groups
// sorted apart (1: the whole text at once) and whether their merge ran out
// of its budget; and for each suffix, in text order, its common prefix
// with the one before it in the array.
struct SortedSuffixes {
  Array<int32_t> sa;
  Array<uint32_t> prefixes;
  unsigned used = 1, groups = 1;
  bool fellBack = false;
};

// Not inlined: in the subroutinizer's body it changed how the compiler laid
// out the rest of it, which then ran more instructions on one thread.
template <class Text>
[[gnu::noinline]] SortedSuffixes sortGlyphSuffixes(const Text& whole, const std::vector<uint32_t>& glyphStarts,
                                                   int32_t upper) {
  SortedSuffixes result;
  unsigned& used = result.used;
  unsigned& groupCount = result.groups;
  bool& fellBack = result.fellBack;
  const uint32_t* const glyphStart = glyphStarts.data();
  const size_t glyphs = glyphStarts.size() - 1;
  using Symbol = std::remove_cvref_t<decltype(*whole.data())>;
  const Symbol* const s = whole.data();
  const size_t n = whole.size();
  const size_t runs = (n + kRunLength - 1) / kRunLength;
  // The whole text at once, the common prefixes worked out from the
  // neighbours the sort notes.
  const auto sortWhole = [&] {
    result.prefixes = Array<uint32_t>(n);
    uint32_t* const previous = result.prefixes.data();
    // Symbols of two bytes where they fit: the passes and the common
    // prefixes read them anywhere, and the text then takes half the cache
    // (Tinos, the sort alone: about 3 % less time, the copy included, and
    // 2 % less again with the common prefixes read there too; a group of
    // FreeSans's gained nothing).
    const auto prefixesOf = [&](const auto* text) {
      if (n == 0) return;
      const uint32_t first = uint32_t(result.sa[0]);
      used = std::max(used, forEachRun(n, kPrefixRunCost, [&](size_t begin, size_t end) {
        prefixesInPlace(text, previous, begin, end, first);
      }));
    };
    if (upper <= 0xFFFF) {
      Array<uint16_t> narrow(n);
      for (size_t i = 0; i < n; ++i) narrow[i] = uint16_t(s[i]);
      result.sa = inducedSort(narrow, upper, previous);
      prefixesOf(narrow.data());
    } else {
      result.sa = inducedSort(whole, upper, previous);
      prefixesOf(s);
    }
  };
  const unsigned wanted = ku::workersFor(runs, kRunCost);
  if (wanted < 2 || glyphs < 2 || runs < kSplitRuns) {
    sortWhole();
    return result;
  }
  // Group boundaries: the glyph start nearest each even share, no group
  // empty.
  std::vector<uint32_t> bounds{0};
  for (unsigned k = 1; k < wanted; ++k) {
    const uint32_t target = uint32_t(n * k / wanted);
    const uint32_t* at = std::lower_bound(glyphStart, glyphStart + glyphs, target);
    if (at == glyphStart + glyphs) break;
    if (*at > bounds.back() && *at < n) bounds.push_back(*at);
  }
  bounds.push_back(uint32_t(n));
  const size_t groups = bounds.size() - 1;
  if (groups < 2) {
    sortWhole();
    return result;
  }
  groupCount = unsigned(groups);
  const size_t share = std::max<size_t>(1, runs * kRunCost / groups);
  // Each group sorted into its own stretch of `sorted`, and the common
  // prefixes of its positions worked out among its suffixes from the
  // neighbours the sort notes in its stretch of `prefixes`, both as
  // positions in the group; then its entries moved to positions in the
  // whole text. Its symbols' largest value bounds its buckets.
  Array<int32_t> sorted(n);
  Array<uint32_t> prefixes(n);
  used = ku::forEachItem(
      groups,
      [&](size_t k, unsigned) {
        const uint32_t offset = bounds[k], size = bounds[k + 1] - offset;
        const Symbol* const part = s + offset;
        int32_t* const out = sorted.data() + offset;
        // Its stretch of the common prefixes takes the neighbours the sort
        // notes, and until then is the sort's scratch.
        uint32_t* const previous = prefixes.data() + offset;
        const Scratch scratch{previous, previous + size};
        sortSuffixes(part, int32_t(size), int32_t(*std::max_element(part, part + size)), out, previous, scratch);
        prefixesInPlace(part, previous, 0, size, uint32_t(out[0]));
#pragma GCC unroll 4
        for (uint32_t i = 0; i < size; ++i) out[i] += int32_t(offset);
      },
      share);
  Array<int32_t> merged(n);
  // How far suffixes a and b (never the same) agree, given that they agree
  // up to `h`, taking the symbols read from `room`; once that runs out,
  // `room` below zero.
  auto agree = [s](int32_t a, int32_t b, uint32_t h, int64_t& room) {
    const Symbol* const x = s + a;
    const Symbol* const y = s + b;
    const uint32_t from = h;
    while (x[h] == y[h])
      if (int64_t(++h - from) >= room) {
        room = -1;
        return h;
      }
    room -= int64_t(h - from) + 1;
    return h;
  };
  // Whether suffix a sorts before suffix b; false once `room` runs out.
  auto less = [&](int32_t a, int32_t b, int64_t& room) {
    const uint32_t h = agree(a, b, 0, room);
    return room >= 0 && s[a + h] < s[b + h];
  };
  std::atomic<bool> over{false};
  // Merge rounds: neighbouring groups in pairs, until one is left.
  const unsigned threads = unsigned(groups);
  while (bounds.size() > 2) {
    std::vector<uint32_t> next{0};
    struct Pair {
      uint32_t begin, middle, end;
    };
    std::vector<Pair> pairs;
    for (size_t k = 0; k + 1 < bounds.size(); k += 2) {
      if (k + 2 < bounds.size()) pairs.push_back({bounds[k], bounds[k + 1], bounds[k + 2]});
      else pairs.push_back({bounds[k], bounds[k + 1], bounds[k + 1]});
      next.push_back(pairs.back().end);
    }
    // Each pair's output cut into `threads` pieces of about equal length.
    // The common prefixes are rewritten in place: each share of the output
    // reads and writes only those of the suffixes it writes out, and reads
    // one's before it writes it.
    used = std::max(used, ku::forEachItem(
        pairs.size() * threads,
        [&](size_t item, unsigned) {
          if (over.load(std::memory_order_relaxed)) return;
          const Pair& pair = pairs[item / threads];
          const size_t piece = item % threads;
          const int32_t* const a = sorted.data() + pair.begin;
          const int32_t* const b = sorted.data() + pair.middle;
          const size_t la = pair.middle - pair.begin, lb = pair.end - pair.middle;
          const size_t total = la + lb;
          const size_t from = total * piece / threads, to = total * (piece + 1) / threads;
          if (from == to) return;
          int64_t room = int64_t((to - from) * kMergeBudget) + 64;
          // Where output position k falls in either input: the first i with
          // a[i] after b[k - i - 1].
          auto split = [&](size_t k) {
            size_t lo = k > lb ? k - lb : 0, hi = std::min(k, la);
            while (lo < hi && room >= 0) {
              const size_t mid = (lo + hi) / 2;
              if (less(a[mid], b[k - mid - 1], room)) lo = mid + 1;
              else hi = mid;
            }
            return lo;
          };
          size_t i = split(from), j = from - i;
          const size_t iEnd = split(to), jEnd = to - iEnd;
          uint32_t* const length = prefixes.data();
          int32_t* const first = merged.data() + pair.begin + from;
          int32_t* out = first;
          // How far the next suffix of either input agrees with the last
          // one written: the one that agrees further is the smaller (both
          // are larger than the last one), and only where the two agree
          // equally far are symbols read, from there on. The one written
          // agrees with the other as far as the other did with the last.
          uint32_t ha = 0, hb = 0;
          if (from > 0) {
            // The suffix before this share: the larger of the inputs' last
            // ones before it.
            const int32_t last = i == 0   ? b[j - 1]
                                 : j == 0 ? a[i - 1]
                                 : less(a[i - 1], b[j - 1], room) ? b[j - 1] : a[i - 1];
            if (i < iEnd) ha = agree(a[i], last, 0, room);
            if (j < jEnd) hb = agree(b[j], last, 0, room);
          } else if (i < iEnd && j < jEnd) {
            // The pair's first suffix follows none: its 0 stands.
            const uint32_t h = agree(a[i], b[j], 0, room);
            if (s[a[i] + h] < s[b[j] + h]) {
              *out++ = a[i];
              hb = h;
              if (++i < iEnd) ha = length[a[i]];
            } else {
              *out++ = b[j];
              ha = h;
              if (++j < jEnd) hb = length[b[j]];
            }
          }
          if (i < iEnd && j < jEnd && room >= 0) {
            int32_t pa = a[i], pb = b[j];
            // Each suffix's common prefix and symbols lie anywhere in the
            // text: asked for a few suffixes ahead of either input.
            constexpr size_t kAhead = 12;
            const auto ask = [&](const int32_t* x, size_t k, size_t end) {
              const uint32_t p = uint32_t(x[std::min(k, end - 1)]);
              __builtin_prefetch(length + p, 1);
              __builtin_prefetch(s + p);
            };
            for (size_t k = 0; k < kAhead; ++k) {
              ask(a, i + k, iEnd);
              ask(b, j + k, jEnd);
            }
            for (;;) {
              if (ha == hb) {
                const uint32_t h = agree(pa, pb, ha, room);
                if (room < 0) break;
                // The one not written agrees with the one written as far
                // as the two were read alike.
                if (s[pa + h] < s[pb + h]) {
                  *out++ = pa;
                  length[pa] = ha;
                  hb = h;
                  if (++i == iEnd) break;
                  ask(a, i + kAhead, iEnd);
                  pa = a[i];
                  ha = length[pa];
                } else {
                  *out++ = pb;
                  length[pb] = hb;
                  ha = h;
                  if (++j == jEnd) break;
                  ask(b, j + kAhead, jEnd);
                  pb = b[j];
                  hb = length[pb];
                }
              } else if (ha > hb) {
                *out++ = pa;
                length[pa] = ha;
                if (++i == iEnd) break;
                ask(a, i + kAhead, iEnd);
                pa = a[i];
                ha = length[pa];
              } else {
                *out++ = pb;
                length[pb] = hb;
                if (++j == jEnd) break;
                ask(b, j + kAhead, jEnd);
                pb = b[j];
                hb = length[pb];
              }
            }
          }
          if (room < 0) {
            over.store(true, std::memory_order_relaxed);
            return;
          }
          // The rest of one input: the first follows the last one written,
          // the others the suffixes they followed in their group.
          const bool written = from > 0 || out != first;
          if (i < iEnd) {
            if (written) length[a[i]] = ha;
            std::copy(a + i, a + iEnd, out);
          } else if (j < jEnd) {
            if (written) length[b[j]] = hb;
            std::copy(b + j, b + jEnd, out);
          }
        },
        share));
    if (over.load()) {
      fellBack = true;
      Array<int32_t>().swap(sorted);
      Array<int32_t>().swap(merged);
      Array<uint32_t>().swap(prefixes);
      sortWhole();
      return result;
    }
    sorted.swap(merged);
    bounds.swap(next);
  }
  result.sa = std::move(sorted);
  result.prefixes = std::move(prefixes);
  return result;
}

struct Candidate {
  int32_t position = 0;  // one occurrence in the symbol sequence
  int32_t length = 0;    // in tokens
  int64_t bytes = 0;
  int32_t lb = 0, rb = 0;  // its suffix-array interval
  int64_t estimate = 0;
  // The most operands any occurrence finds on the stack where it starts.
  int32_t lead = 0;
};

// How many entries of an INDEX of `count` subroutines have biased numbers
// of one, two and three bytes. Inlined: the split of the subroutines over
// the two INDEXes asks it twice for each split it tries.
[[gnu::always_inline]] inline std::array<int64_t, 3> numberSizes(int64_t count, int32_t b) {
  auto within = [&](int64_t lo, int64_t hi) {
    return std::max<int64_t>(0, std::min<int64_t>(hi, count - 1 - b) - std::max<int64_t>(lo, -b) + 1);
  };
  const int64_t one = within(-107, 107);
  const int64_t two = within(-1131, -108) + within(108, 1131);
  return {one, two, count - one - two};
}

// The covering is handed to the threads in runs of consecutive glyphs or
// bodies. Its work grows with the tokens covered and the candidates that
// start at them, and a little with each glyph or body (a covering's setup
// and its list of calls); a run holds about kChunkWork of that. A run costs
// about kChunkCost of forEachItem's units (a microsecond or two), so that
// a round spreads over as many threads as its work pays for: a small font's
// rounds, and the last few rounds of any, stay on the calling thread.
constexpr size_t kItemWork = 24;
constexpr size_t kChunkWork = 4096;
constexpr size_t kChunkCost = 24;

// Runs work(item, slot) for every item in [0, count) in runs of about
// kChunkWork (`weight(item)` each); returns the number of threads used.
template <class Weight, class Work>
unsigned forEachInChunks(size_t count, Weight weight, Work work) {
  std::vector<size_t> bounds{0};
  size_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += size_t(weight(i)) + kItemWork;
    if (sum >= kChunkWork) {
      bounds.push_back(i + 1);
      sum = 0;
    }
  }
  if (bounds.back() != count) bounds.push_back(count);
  return ku::forEachItem(
      bounds.size() - 1,
      [&](size_t chunk, unsigned slot) {
        for (size_t i = bounds[chunk]; i < bounds[chunk + 1]; ++i) work(i, slot);
      },
      kChunkCost);
}

// Equal bytes, equal symbol, numbered in order of first appearance; most
// tokens are one or two bytes long and are looked up in a table. A two
// byte token starts with one of a few bytes (a two byte number, an
// escaped operator, a mask of up to eight stems), each given a row.
constexpr uint8_t kNoRow = 0xFF;
constexpr std::array<uint8_t, 256> kRowOf = [] {
  std::array<uint8_t, 256> row{};
  row.fill(kNoRow);
  uint8_t rows = 0;
  for (const uint8_t b : {uint8_t(12), uint8_t(19), uint8_t(20)}) row[b] = rows++;
  for (uint32_t b = 247; b <= 254; ++b) row[b] = rows++;
  return row;
}();
constexpr size_t kShortRows = 1 + 3 + 8;

bool isShort(const uint8_t* bytes, uint32_t length) {
  return length == 1 || (length == 2 && kRowOf[bytes[0]] != kNoRow);
}
size_t shortSlot(const uint8_t* bytes, uint32_t length) {
  return length == 1 ? bytes[0] : 256 * (1 + size_t(kRowOf[bytes[0]])) + bytes[1];
}

// A symbol first given to the bytes of a sharable token.
struct MadeSymbol {
  uint32_t id;
  uint32_t length;
  const uint8_t* bytes;
};

// The symbol of the sharable token of `length` bytes at `bytes`, a new
// one where these bytes are new (listed in `made` where there is one).
[[gnu::always_inline]] inline uint32_t symbolFor(std::vector<uint32_t>& shortIds,
                                                 std::unordered_map<std::string_view, uint32_t>& ids,
                                                 uint32_t& nextId, std::vector<MadeSymbol>* made,
                                                 const uint8_t* bytes, uint32_t length) {
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  if (isShort(bytes, length)) {
    uint32_t& id = shortIds[shortSlot(bytes, length)];
    if (id == kNone) {
      id = nextId++;
      if (made) made->push_back({id, length, bytes});
    }
    return id;
  }
  const auto [entry, inserted] =
      ids.try_emplace(std::string_view(reinterpret_cast<const char*>(bytes), length), nextId);
  if (inserted) {
    if (made) made->push_back({nextId, length, bytes});
    ++nextId;
  }
  return entry->second;
}

// The symbols given out so far for a reading of glyphs.
struct SymbolTable {
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> shortIds = std::vector<uint32_t>(256 * kShortRows, kNone);
  std::unordered_map<std::string_view, uint32_t> ids;
  uint32_t nextId = 0;
  // Where set, every symbol given to new bytes is listed, in the order
  // given: a reading of later glyphs is numbered again from these.
  std::vector<MadeSymbol>* made = nullptr;

  uint32_t symbolOf(const uint8_t* bytes, uint32_t length) {
    return symbolFor(shortIds, ids, nextId, made, bytes, length);
  }
};

// Where the reading of glyphs writes, for every token: its symbol, the
// byte offset after it in the concatenated charstrings (the one before the
// first token already set), the operands on the stack before it, and each
// glyph's first token.
struct TokenArrays {
  uint32_t* symbolAt;
  uint32_t* offsetAt;
  uint8_t* pendingAt;
  uint32_t* glyphStart;
};

// The rare steps of the token reading, kept out of its loop: inlined,
// they left it too few registers for what it carries from token to token.
// None takes the address of the reading's own counters, so that those stay
// in registers across the stores of each token.
//
// The symbol of a long token's bytes (a long number or a hint mask), and
// whether it is new: then it is `fresh`, the next number.
[[gnu::noinline]] std::pair<uint32_t, bool> longSymbol(std::unordered_map<std::string_view, uint32_t>& ids,
                                                       const uint8_t* bytes, uint32_t length, uint32_t fresh) {
  const auto [entry, inserted] = ids.try_emplace(std::string_view(reinterpret_cast<const char*>(bytes), length), fresh);
  return {entry->second, inserted};
}

// Lists a symbol given to new bytes.
[[gnu::noinline]] void noteMade(std::vector<MadeSymbol>& made, uint32_t id, uint32_t length, const uint8_t* bytes) {
  made.push_back({id, length, bytes});
}

// An endchar after `operands` numbers, the last at `at - 1`, keeps them in
// the glyph, each a symbol of its own: the tables forget the new bytes
// among them (each entry then holds what it held before the numbers), the
// symbols from `firstOperandId` on are given back and the numbers
// numbered from there. Returns the next number after them.
[[gnu::noinline]] uint32_t numberOperandsApart(SymbolTable& table, std::vector<MadeSymbol>* made, uint32_t* symbolAt,
                                               const uint32_t* offsetAt, size_t at, size_t operands,
                                               uint32_t firstOperandId, const uint8_t* bytes, uint32_t glyphOffset) {
  for (size_t k = at - operands; k < at; ++k) {
    if (symbolAt[k] < firstOperandId) continue;
    const uint8_t* const token = bytes + (offsetAt[k] - glyphOffset);
    const uint32_t tokenLength = offsetAt[k + 1] - offsetAt[k];
    if (isShort(token, tokenLength)) table.shortIds[shortSlot(token, tokenLength)] = SymbolTable::kNone;
    else table.ids.erase(std::string_view(reinterpret_cast<const char*>(token), tokenLength));
  }
  if (made) {
    while (!made->empty() && made->back().id >= firstOperandId) made->pop_back();
  }
  uint32_t next = firstOperandId;
  for (size_t k = at - operands; k < at; ++k) symbolAt[k] = next++;
  return next;
}

// Splits glyphs [first, last) into tokens from `position` on, their bytes
// from `offset` on in the concatenation; `position` gets the place after
// them. False for bytes that are not a plain charstring (truncated
// numbers, calls, trailing operands, more operands than the stack holds).
// Not inlined: the subroutinizer calls it once, or once for each range of
// glyphs from the workers.
[[gnu::noinline]] bool readGlyphs(const std::vector<std::vector<uint8_t>>& charstrings, size_t first, size_t last,
                                  SymbolTable& table, const TokenArrays& out, size_t& position, uint32_t offset) {
  constexpr uint32_t kNone = SymbolTable::kNone;
  uint32_t* const shortIds = table.shortIds.data();
  std::unordered_map<std::string_view, uint32_t>& ids = table.ids;
  std::vector<MadeSymbol>* const made = table.made;
  uint32_t nextId = table.nextId;
  // The symbol of a sharable token's bytes, a new one where they are new.
  const auto symbolOf = [&](const uint8_t* token, uint32_t length) {
    if (isShort(token, length)) {
      uint32_t& id = shortIds[shortSlot(token, length)];
      if (id == kNone) {
        id = nextId++;
        if (made) noteMade(*made, id, length, token);
      }
      return id;
    }
    const auto [id, inserted] = longSymbol(ids, token, length, nextId);
    if (inserted) {
      if (made) noteMade(*made, id, length, token);
      ++nextId;
    }
    return id;
  };
  // The first symbol the numbers since the last operator may have made: an
  // endchar after them keeps them in the glyph, each a symbol of its own,
  // numbered as if they had never been shared. The numbers that made a
  // symbol are the ones whose symbol is this one or later (symbols are
  // numbered as they are made), so the rare endchar with operands finds
  // them again instead of each number noting whether it made one.
  uint32_t firstOperandId = 0;
  size_t at = position;
  // Plain pointers: a byte stored may be anything to the compiler, which
  // would read the arrays' places again after each.
  uint32_t* const symbolAt = out.symbolAt;
  uint32_t* const offsetAt = out.offsetAt;
  uint8_t* const pendingAt = out.pendingAt;
  uint32_t* const glyphStart = out.glyphStart;
  for (size_t g = first; g < last; ++g) {
    glyphStart[g] = uint32_t(at);
    const uint8_t* const bytes = charstrings[g].data();
    const size_t size = charstrings[g].size();
    size_t i = 0;
    int operands = 0, stems = 0;
    // Where the glyph's bytes start in the concatenation.
    const uint32_t glyphOffset = offset;
    firstOperandId = nextId;
    while (i < size) {
      const size_t start = i;
      const uint8_t b = bytes[i];
      uint32_t length = kNumberBytes[b];
      uint32_t id;
      if (length) {
        i += length;
        if (i > size || operands >= kStackLimit) return false;
        id = symbolOf(bytes + start, length);
        pendingAt[at] = uint8_t(operands);
        ++operands;
      } else {
        const OperatorToken token = operatorToken(bytes, size, i, operands, stems);
        if (!token.ok) return false;
        i = token.end;
        length = uint32_t(i - start);
        if (b == kEndchar && operands > 0)
          nextId = numberOperandsApart(table, made, symbolAt, offsetAt, at, size_t(operands), firstOperandId, bytes,
                                       glyphOffset);
        id = token.sharable ? symbolOf(bytes + start, length) : nextId++;
        firstOperandId = nextId;
        pendingAt[at] = uint8_t(operands);
        operands = 0;
      }
      symbolAt[at] = id;
      offset += length;
      offsetAt[at + 1] = offset;
      ++at;
    }
    if (operands != 0) return false;
    // A symbol of its own ends each glyph, so no repeat crosses glyphs.
    symbolAt[at] = nextId++;
    offsetAt[at + 1] = offset;
    pendingAt[at] = 0;
    ++at;
  }
  table.nextId = nextId;
  position = at;
  return true;
}

// The candidates of the stretch [begin, end) of the suffix array
// `suffixes`: `lengths` holds each suffix's common prefix with the one
// before it by position, `offsets` each token's byte offset and `text`
// the symbols, with a place before the first. Not inlined: as part of
// the subroutinizer's body, the compiler laid this loop out with more
// instructions whenever the rest of that body changed.
[[gnu::noinline]] std::vector<Candidate> findCandidates(const int32_t* suffixes, const uint32_t* lengths,
                                                        const uint32_t* offsets, const uint32_t* text, int32_t begin,
                                                        int32_t end, uint32_t longestGlyph) {
  std::vector<Candidate> own;
  struct Open {
    int32_t lcp, lb, changesAtLb;
  };
  // A repeat's size in bytes lies wherever its first occurrence does, a
  // miss of the caches for most: a repeat that passes the neighbour test
  // asks for it and waits in a ring while the walk goes on; the oldest is
  // sized (and kept where it pays) when the ring is full, and the rest at
  // the end, in the order they closed.
  constexpr size_t kWaiting = 16;
  std::array<Candidate, kWaiting> ring;
  size_t waiting = 0, oldest = 0;
  const auto size = [&](Candidate& c) {
    c.bytes = offsets[c.position + c.length] - offsets[c.position];
    const int64_t uses = c.rb - c.lb + 1;
    c.estimate = uses * (c.bytes - 2) - (c.bytes + 1 + kEntryOverhead);
    if (c.estimate > 0) own.push_back(c);
  };
  // The symbol before a suffix; one at the start follows none, which
  // differs from every symbol (the place before the text holds it).
  const auto symbolBefore = [text](int32_t p) { return text[p - 1]; };
  // The open repeats, the longest on top: a plain array whose size
  // the longest glyph bounds, so that a push needs no test for room.
  const std::unique_ptr<Open[]> stack(new Open[size_t(longestGlyph) + 1]);
  Open* top = stack.get();
  *top = {0, begin, 0};
  // How many suffixes of sa[begin + 1..i - 1] follow another symbol
  // than the suffix before them.
  int32_t changes = 0;
  // Whether sa[i - 1] follows another symbol than the suffix before
  // it (the first in the array has none before it), and the symbol it
  // follows.
  uint32_t lastBefore = symbolBefore(suffixes[begin]);
  bool lastDiffers = begin > 0 && symbolBefore(suffixes[begin - 1]) != lastBefore;
  // The longest open repeat's length, kept at hand.
  int32_t openLcp = 0;
  // Entry i starts `current` symbols in common with the one before:
  // the repeats longer than that close at i - 1.
  const auto reach = [&](int32_t i, int32_t current) {
    int32_t lb = i - 1, lbChanges = changes;
    while (current < openLcp) {
      const Open closed = *top--;
      openLcp = top->lcp;
      // The neighbour test first: it reads no memory.
      if (changes > closed.changesAtLb) {
        const int32_t position = suffixes[closed.lb];
        __builtin_prefetch(offsets + position);
        __builtin_prefetch(offsets + position + closed.lcp);
        Candidate& slot = ring[(oldest + waiting) % kWaiting];
        if (waiting == kWaiting) {
          size(slot);
          oldest = (oldest + 1) % kWaiting;
        } else {
          ++waiting;
        }
        slot.position = position;
        slot.length = closed.lcp;
        slot.lb = closed.lb;
        slot.rb = i - 1;
      }
      lb = closed.lb;
      lbChanges = closed.changesAtLb;
    }
    if (current > openLcp) {
      *++top = {current, lb, lbChanges};
      openLcp = current;
    }
  };
  const auto step = [&](int32_t i) {
    changes += int32_t(lastDiffers);
    const int32_t p = suffixes[i];
    const uint32_t symbol = symbolBefore(p);
    lastDiffers = symbol != lastBefore;
    lastBefore = symbol;
    reach(i, int32_t(lengths[p]));
  };
  // The symbol before a suffix and its common prefix lie wherever the
  // suffix starts, each a miss of the caches for most entries of a
  // large font: they are asked for a few entries ahead, so that the
  // walk finds them there.
  constexpr int32_t kAhead = 16;
  int32_t i = begin + 1;
  for (; i + kAhead < end; ++i) {
    const int32_t ahead = suffixes[i + kAhead];
    __builtin_prefetch(text + ahead - 1);
    __builtin_prefetch(lengths + ahead);
    step(i);
  }
  for (; i < end; ++i) step(i);
  // The stretch's end has no common prefix: 0 closes every repeat.
  changes += int32_t(lastDiffers);
  reach(end, 0);
  for (; waiting > 0; --waiting, oldest = (oldest + 1) % kWaiting) size(ring[oldest]);
  return own;
}

// A call of one subroutine from a body or a glyph: the token it replaces
// first and the candidate called.
struct Call {
  uint32_t token, callee;
};

// Where the coverings keep their calls: blocks that only grow, one set for
// each thread. A covering's list is one stretch of a block, written in
// place; a glyph or body covered again takes a new stretch and leaves its
// old one unread. Some ten thousand coverings each round would otherwise
// take a heap block each, and give it back at the end.
class CallArena {
public:
  // Room for `count` calls, in one stretch.
  Call* room(size_t count) {
    if (size_t(end_ - next_) < count) {
      const size_t size = std::max(kBlock, count);
      blocks_.push_back(std::make_unique_for_overwrite<Call[]>(size));
      next_ = blocks_.back().get();
      end_ = next_ + size;
    }
    return next_;
  }
  // Takes the first `count` calls of the room given last.
  std::span<const Call> take(size_t count) {
    const std::span<const Call> list(next_, count);
    next_ += count;
    return list;
  }

private:
  static constexpr size_t kBlock = size_t{1} << 14;
  std::vector<std::unique_ptr<Call[]>> blocks_;
  Call* next_ = nullptr;
  Call* end_ = nullptr;
};

}  // namespace

int32_t Subroutinizer::bias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

std::vector<int32_t> Subroutinizer::suffixArray(const std::vector<uint32_t>& s, uint32_t alphabet) {
  const Array<int32_t> sa = inducedSort(s, int32_t(alphabet) - 1);
  return std::vector<int32_t>(sa.begin(), sa.end());
}

std::vector<int32_t> Subroutinizer::glyphSuffixArray(const std::vector<uint32_t>& s,
                                                    const std::vector<uint32_t>& glyphStarts, uint32_t alphabet,
                                                    unsigned* groups, bool* fellBack,
                                                    std::vector<uint32_t>* prefixes) {
  std::vector<uint32_t> starts(glyphStarts);
  starts.push_back(uint32_t(s.size()));
  // As the subroutinizer holds its symbols: one sort of code for both.
  const std::span<const uint32_t> text(s);
  SortedSuffixes sorted = sortGlyphSuffixes(text, starts, int32_t(alphabet) - 1);
  if (groups) *groups = sorted.groups;
  if (fellBack) *fellBack = sorted.fellBack;
  const Array<int32_t>& sa = sorted.sa;
  if (prefixes) {
    const Array<uint32_t> own = std::move(sorted.prefixes);
    prefixes->resize(sa.size());
    for (size_t k = 0; k < sa.size(); ++k) (*prefixes)[k] = own[size_t(sa[k])];
  }
  return std::vector<int32_t>(sa.begin(), sa.end());
}

bool Subroutinizer::run(std::vector<std::vector<uint8_t>>& charstrings,
                        std::vector<std::vector<uint8_t>>& subroutines) {
  return subroutinize(charstrings, subroutines, nullptr);
}

bool Subroutinizer::run(std::vector<std::vector<uint8_t>>& charstrings,
                        std::vector<std::vector<uint8_t>>& subroutines,
                        std::vector<std::vector<uint8_t>>& globalSubroutines) {
  return subroutinize(charstrings, subroutines, &globalSubroutines);
}

bool Subroutinizer::subroutinize(std::vector<std::vector<uint8_t>>& charstrings,
                                 std::vector<std::vector<uint8_t>>& subroutines,
                                 std::vector<std::vector<uint8_t>>* globalSubroutines) {
  const size_t glyphs = charstrings.size();
  threadsUsed_ = 1;
  const auto noteWorkers = [this](unsigned used) { threadsUsed_ = std::max(threadsUsed_, used); };
  // --- tokens and symbols -----------------------------------------------------
  // Each glyph is split into tokens (numbers, and operators with a hint
  // mask's bytes), and only the symbols and what the covering needs of
  // each token are kept. The arrays have room for the most symbols the
  // bytes can give (every token holds at least one byte) and are cut to
  // the count at the end.
  size_t count = glyphs;
  for (const std::vector<uint8_t>& cs : charstrings) count += cs.size();
  // (At most `count` symbols, one a byte and one a glyph: the suffix sort
  // takes up to 2^30.)
  if (count > size_t{1} << 30) return false;
  // Where the text is as large as the suffix sort splits, the glyphs are
  // read in ranges, one a thread, cut where the bytes before reach an even
  // share. Each range writes from where the most tokens the ranges before
  // it can give end (and one place more, so that no two write the same
  // place) and numbers its symbols on its own; the ranges are then
  // numbered again in order and moved together.
  struct Range {
    size_t first;     // glyph
    uint32_t offset;  // of its bytes in the concatenation
    size_t room;      // where its tokens are written first
    size_t end;
  };
  std::vector<Range> glyphRanges{{0, 0, 0, 0}};
  const size_t textRuns = (count + kRunLength - 1) / kRunLength;
  {
    const unsigned wanted = textRuns < kSplitRuns ? 1 : ku::workersFor(textRuns, kRunCost);
    size_t bytes = 0;
    for (size_t g = 1; g < glyphs && glyphRanges.size() < wanted; ++g) {
      bytes += charstrings[g - 1].size();
      if ((bytes + g) * wanted >= count * glyphRanges.size())
        glyphRanges.push_back({g, uint32_t(bytes), bytes + g + glyphRanges.size(), 0});
    }
  }
  const size_t spare = glyphRanges.size() - 1;
  // The symbols follow a place that holds kNoSymbol: what the symbol before
  // the first one reads, so that finding the symbol before a suffix takes
  // no test.
  Array<uint32_t> symbolStore(count + 1 + spare);
  symbolStore[0] = kNoSymbol;
  // Byte offset of every symbol in the concatenated charstrings.
  Array<uint32_t> prefixBytes(count + 1 + spare);
  std::vector<uint32_t> glyphStart(glyphs + 1);
  // For every symbol: the operands on the stack before it. None lie there
  // after an operator or a glyph's end, so the next operator from any token
  // is where the count after it drops to zero.
  Array<uint8_t> pending(count + spare);
  const TokenArrays tokens{symbolStore.data() + 1, prefixBytes.data(), pending.data(), glyphStart.data()};
  // The first range's numbering is the whole's.
  SymbolTable table;
  size_t at = 0;
  prefixBytes[0] = 0;
  if (glyphRanges.size() == 1) {
    if (!readGlyphs(charstrings, 0, glyphs, table, tokens, at, 0)) return false;
  } else {
    glyphRanges.push_back({glyphs, 0, 0, 0});
    const size_t rangeCount = glyphRanges.size() - 1;
    std::vector<SymbolTable> tables(rangeCount);
    std::vector<std::vector<MadeSymbol>> made(rangeCount);
    std::unique_ptr<bool[]> read(new bool[rangeCount]);
    const size_t cost = std::max<size_t>(1, textRuns * kRunCost / rangeCount);
    noteWorkers(ku::forEachItem(
        rangeCount,
        [&](size_t r, unsigned) {
          SymbolTable& own = r == 0 ? table : tables[r];
          if (r > 0) own.made = &made[r];
          size_t end = glyphRanges[r].room;
          tokens.offsetAt[end] = glyphRanges[r].offset;
          read[r] = readGlyphs(charstrings, glyphRanges[r].first, glyphRanges[r + 1].first, own, tokens, end, glyphRanges[r].offset);
          glyphRanges[r].end = end;
        },
        cost));
    for (size_t r = 0; r < rangeCount; ++r) {
      if (!read[r]) return false;
    }
    // A later range's symbols in order of their first appearance: each is
    // new to the whole or bytes the glyphRanges before it gave a symbol, so
    // that is the order the reading in one gives them their numbers in.
    std::vector<std::vector<uint32_t>> renumber(rangeCount);
    for (size_t r = 1; r < rangeCount; ++r) {
      const SymbolTable& own = tables[r];
      std::vector<uint32_t>& to = renumber[r];
      to.resize(own.nextId);
      size_t next = 0;
      const std::vector<MadeSymbol>& list = made[r];
      for (uint32_t id = 0; id < own.nextId; ++id) {
        if (next < list.size() && list[next].id == id) {
          to[id] = table.symbolOf(list[next].bytes, list[next].length);
          ++next;
        } else {
          to[id] = table.nextId++;
        }
      }
    }
    // Together, in order, renumbered: each range moves down to where the
    // one before ended, its glyphs' starts with it.
    at = glyphRanges[0].end;
    for (size_t r = 1; r < rangeCount; ++r) {
      const Range& range = glyphRanges[r];
      const size_t length = range.end - range.room;
      const uint32_t* const to = renumber[r].data();
      uint32_t* const symbolAt = tokens.symbolAt;
      for (size_t k = 0; k < length; ++k) symbolAt[at + k] = to[symbolAt[range.room + k]];
      std::memmove(tokens.offsetAt + at + 1, tokens.offsetAt + range.room + 1, length * sizeof(uint32_t));
      std::memmove(tokens.pendingAt + at, tokens.pendingAt + range.room, length);
      const uint32_t shift = uint32_t(range.room - at);
      for (size_t g = range.first; g < glyphRanges[r + 1].first; ++g) glyphStart[g] -= shift;
      at += length;
    }
  }
  symbolStore.resize(at + 1);
  const std::span<const uint32_t> symbols(symbolStore.data() + 1, at);
  prefixBytes.resize(at + 1);
  pending.resize(at);
  glyphStart[glyphs] = uint32_t(at);
  const int32_t n = int32_t(at);
  if (n < 2) return false;

  // --- repeated fragments --------------------------------------------------------
  SortedSuffixes sorted = sortGlyphSuffixes(symbols, glyphStart, int32_t(table.nextId) - 1);
  noteWorkers(sorted.used);
  Array<int32_t> sa = std::move(sorted.sa);
  // A repeat whose occurrences all follow the same symbol is never worth
  // more than the repeat that takes that symbol in: only repeats with
  // differing left neighbours become candidates: the neighbours in the
  // array that follow different symbols tell them, counted as the array is
  // walked. An open interval keeps the count at its left end.
  // The walk is split where the first symbol changes: no repeat spans two
  // symbols' stretches of the array, so each stretch walks alone, and the
  // stretches' candidates in order are those of one walk. The stretches
  // are a sixteenth of the other passes' runs: their work differs, and the
  // threads that take them in blocks then end at about the same time
  // (FreeSans on two cores: one waited about 1.5 ms for the other).
  constexpr size_t kStretchLength = kRunLength / 16;
  std::vector<int32_t> stretches{0};
  for (size_t target = kStretchLength; target < size_t(n); target += kStretchLength) {
    if (size_t(stretches.back()) >= target) continue;
    const uint32_t symbol = symbols[size_t(sa[target - 1])];
    const auto after = std::partition_point(sa.begin() + long(target), sa.end(),
                                            [&](int32_t p) { return symbols[size_t(p)] == symbol; });
    if (after != sa.end()) stretches.push_back(int32_t(after - sa.begin()));
  }
  stretches.push_back(n);
  Array<uint32_t> prefixes = std::move(sorted.prefixes);
  std::vector<std::vector<Candidate>> found(stretches.size() - 1);
  // Two suffixes agree on less than the longer glyph of the two: no open
  // repeat is as long as the longest glyph, so the walk's stack of open
  // repeats, their lengths rising from 0, never holds more than that.
  uint32_t longestGlyph = 0;
  for (size_t g = 0; g < glyphs; ++g) longestGlyph = std::max(longestGlyph, glyphStart[g + 1] - glyphStart[g]);
  noteWorkers(ku::forEachItem(
      found.size(),
      [&](size_t stretch, unsigned) {
        found[stretch] = findCandidates(sa.data(), prefixes.data(), prefixBytes.data(), symbols.data(),
                                        stretches[stretch], stretches[stretch + 1], longestGlyph);
      },
      kRunCost / 16));
  // Only the suffix array is needed from here on, and only for a while.
  Array<uint32_t>().swap(prefixes);
  Array<uint32_t>().swap(symbolStore);
  // Where each candidate occurs: for every symbol position, the candidates
  // that start there, matches[matchStart[pos]] up to matchEnd[pos], in the
  // order of the candidates. Each position keeps its room in `matches`; a
  // dropped candidate leaves the lists of its own positions, and the end
  // moves back. The positions are split in ranges, a thread each, and
  // every range fills its own lists from all occurrences in order. Every
  // range reads all occurrences, which is most of the work: a text too
  // small to sort in groups stays in one range, where a second would
  // spend about as much again to save little.
  const size_t runs = (size_t(n) + kRunLength - 1) / kRunLength;
  const unsigned ranges = runs < kSplitRuns ? 1 : ku::workersFor(runs, kRunCost);
  const size_t rangeCost = std::max<size_t>(1, runs * kRunCost / ranges);
  const auto rangeStart = [&](size_t r) { return uint32_t(size_t(n) * r / ranges); };
  // Each range counts its positions' matches and their sum; the lists of
  // a range start after those of the ranges before it, and each range
  // works out its own starts from there, with the ends beside them. Each
  // range clears its own counts first: cleared all at once, the calling
  // thread alone took the array's pages (FreeSans: about 700 of them).
  Array<uint32_t> matchStart(size_t(n) + 1);
  matchStart[0] = 0;
  std::vector<uint32_t> rangeFirst(ranges + 1, 0);
  // Whether the counts are taken already.
  bool counted = false;
  std::vector<Candidate> candidates;
  {
    // Sorted through small keys, not the candidates themselves: the sort
    // makes the same comparisons either way, so it gives the same order.
    // A key names its candidate by stretch and place in the stretch's
    // list, as the walk left them: only the candidates kept are copied
    // out, in their order. Where the estimate and the interval's start fit
    // in one number together, ordered as the two, the key holds that
    // number: each comparison is then one test, and still has the same
    // outcome.
    size_t total = 0;
    int64_t most = 0, least = std::numeric_limits<int64_t>::max(), allOccurrences = 0;
    for (const std::vector<Candidate>& own : found) {
      total += own.size();
      for (const Candidate& c : own) {
        most = std::max(most, c.estimate);
        least = std::min(least, c.estimate);
        allOccurrences += c.rb - c.lb + 1;
      }
    }
    if (total == 0) return false;
    // Enough candidates to fill the cap several times over, within a bound
    // on the occurrences they bring: taken from the sorted keys as long as
    // both allow.
    int64_t occurrences = 0;
    const int64_t maxOccurrences = int64_t(n) * 16;
    const size_t mostKept = std::min(total, maxSubroutines_ * 8);
    const auto take = [&](uint32_t stretch, uint32_t place) {
      const Candidate& c = found[stretch][place];
      occurrences += c.rb - c.lb + 1;
      if (occurrences > maxOccurrences) return false;
      candidates.push_back(c);
      return true;
    };
    const auto sortAndTake = [&] {
      candidates.reserve(mostKept);
      const int startBits = std::bit_width(uint32_t(n));
      if (startBits + std::bit_width(uint64_t(most - least)) <= 64) {
        struct Key {
          uint64_t order;
          uint32_t stretch, place;
        };
        std::vector<Key> keys;
        keys.reserve(total);
        for (uint32_t k = 0; k < found.size(); ++k)
          for (uint32_t i = 0; i < found[k].size(); ++i)
            keys.push_back({uint64_t(most - found[k][i].estimate) << startBits | uint32_t(found[k][i].lb), k, i});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.order < b.order; });
        for (size_t r = 0; r < mostKept && take(keys[r].stretch, keys[r].place); ++r) {
        }
      } else {
        struct Key {
          int64_t estimate;
          int32_t lb;
          uint32_t stretch, place;
        };
        std::vector<Key> keys;
        keys.reserve(total);
        for (uint32_t k = 0; k < found.size(); ++k)
          for (uint32_t i = 0; i < found[k].size(); ++i) keys.push_back({found[k][i].estimate, found[k][i].lb, k, i});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
          return a.estimate != b.estimate ? a.estimate > b.estimate : a.lb < b.lb;
        });
        for (size_t r = 0; r < mostKept && take(keys[r].stretch, keys[r].place); ++r) {
        }
      }
    };
    // Where every candidate is kept, the counts of matches do not depend on
    // their order: one thread takes them from the candidates' intervals of
    // the suffix array, all ranges in one pass, while another sorts the
    // keys, where the ranges' threads counted them after the sort
    // (FreeSans on two cores: about 1 ms less time).
    if (total <= mostKept && allOccurrences <= maxOccurrences && ranges > 1) {
      counted = true;
      noteWorkers(ku::forEachItem(
          2,
          [&](size_t item, unsigned) {
            if (item == 0) {
              sortAndTake();
              return;
            }
            uint32_t* const counts = matchStart.data() + 1;
            std::fill(counts, counts + n, 0u);
            const int32_t* const suffixes = sa.data();
            for (const std::vector<Candidate>& own : found)
              for (const Candidate& c : own)
                for (int32_t k = c.lb; k <= c.rb; ++k) ++counts[suffixes[k]];
            for (size_t r = 0; r < ranges; ++r)
              rangeFirst[r + 1] =
                  std::accumulate(counts + rangeStart(r), counts + rangeStart(r + 1), uint32_t{0});
          },
          rangeCost));
    } else {
      sortAndTake();
    }
    std::vector<std::vector<Candidate>>().swap(found);
  }
  const size_t candidateCount = candidates.size();
  // The positions of each candidate, in the order of its suffix-array
  // interval, and the most operands any of them finds on the stack.
  std::vector<uint32_t> occurrenceStart(candidateCount + 1, 0);
  for (size_t ci = 0; ci < candidateCount; ++ci)
    occurrenceStart[ci + 1] = occurrenceStart[ci] + uint32_t(candidates[ci].rb - candidates[ci].lb + 1);
  Array<uint32_t> occurrences(occurrenceStart[candidateCount]);
  {
    // In runs of candidates of about kRunLength positions.
    std::vector<size_t> bounds{0};
    for (size_t ci = 1; ci < candidateCount; ++ci)
      if (occurrenceStart[ci] - occurrenceStart[bounds.back()] >= kRunLength) bounds.push_back(ci);
    bounds.push_back(candidateCount);
    noteWorkers(ku::forEachItem(
        bounds.size() - 1,
        [&](size_t run, unsigned) {
          // Plain pointers and locals: each position stored may be the
          // candidate's own numbers to the compiler, read again otherwise.
          const int32_t* const suffixes = sa.data();
          const uint8_t* const operands = pending.data();
          for (size_t ci = bounds[run]; ci < bounds[run + 1]; ++ci) {
            Candidate& c = candidates[ci];
            uint32_t* out = occurrences.data() + occurrenceStart[ci];
            const int32_t* const end = suffixes + c.rb + 1;
            int32_t lead = c.lead;
            for (const int32_t* at = suffixes + c.lb; at != end; ++at) {
              *out++ = uint32_t(*at);
              lead = std::max<int32_t>(lead, operands[size_t(*at)]);
            }
            c.lead = lead;
          }
        },
        kRunCost));
  }
  Array<int32_t>().swap(sa);
  if (!counted) {
    noteWorkers(ku::forEachItem(
        ranges,
        [&](size_t r, unsigned) {
          const uint32_t low = rangeStart(r), width = rangeStart(r + 1) - low;
          uint32_t* const counts = matchStart.data() + 1;
          std::fill(counts + low, counts + low + width, 0u);
          uint32_t sum = 0;
          for (const uint32_t p : occurrences) {
            if (p - low < width) {
              ++counts[p];
              ++sum;
            }
          }
          rangeFirst[r + 1] = sum;
        },
        rangeCost));
  }
  for (size_t r = 0; r < ranges; ++r) rangeFirst[r + 1] += rangeFirst[r];
  Array<uint32_t> matches(rangeFirst[ranges]);
  // The ends serve as cursors while the lists fill.
  Array<uint32_t> matchEnd(static_cast<size_t>(n));
  noteWorkers(ku::forEachItem(
      ranges,
      [&](size_t r, unsigned) {
        const uint32_t low = rangeStart(r), width = rangeStart(r + 1) - low;
        {
          uint32_t* const start = matchStart.data();
          uint32_t* const end = matchEnd.data();
          uint32_t next = rangeFirst[r];
          for (uint32_t p = low; p < low + width; ++p) {
            end[p] = next;
            next += start[p + 1];
            start[p + 1] = next;
          }
        }
        uint32_t* const list = matches.data();
        uint32_t* const cursor = matchEnd.data();
        // Read through plain pointers: a number stored in the lists may be
        // any of these to the compiler.
        const uint32_t* const startOf = occurrenceStart.data();
        const uint32_t* const at = occurrences.data();
        for (size_t ci = 0; ci < candidateCount; ++ci) {
          const uint32_t end = startOf[ci + 1];
          for (uint32_t k = startOf[ci]; k < end; ++k) {
            const uint32_t p = at[k];
            if (p - low < width) list[cursor[p]++] = uint32_t(ci);
          }
        }
      },
      rangeCost));

  // --- choosing ------------------------------------------------------------------
  // Every active candidate's body is covered by shorter active candidates
  // and every glyph by any active candidate, all in parallel; the depths
  // follow, shortest body first, so that the depth of every callee is known.
  std::vector<int32_t> callCost(candidateCount, 2);
  std::vector<int64_t> bodyBytes(candidateCount);
  for (size_t c = 0; c < candidateCount; ++c) bodyBytes[c] = candidates[c].bytes;
  std::vector<int32_t> depth(candidateCount, 1);
  std::vector<int32_t> number(candidateCount, -1);  // subroutine index, read for the kept ones only
  std::vector<uint8_t> global(candidateCount, 0);   // kept in the global INDEX
  std::vector<uint8_t> active(candidateCount, 1);
  std::vector<std::span<const Call>> calls(glyphs), bodyCalls(candidateCount);

  // Per worker: the covering's scratch arrays for the bodies, and where
  // the calls found are kept.
  const unsigned workers = ku::workerCount();
  // A body is shorter than the longest glyph: each worker's savings have
  // room for any, given once.
  std::vector<std::unique_ptr<int32_t[]>> savingOf(workers);
  for (std::unique_ptr<int32_t[]>& saving : savingOf)
    saving = std::make_unique_for_overwrite<int32_t[]>(size_t(longestGlyph) + 1);
  std::vector<CallArena> callsOf(workers);
  // The glyphs' coverings, for every token: what the cheapest from there
  // to the glyph's end saves; the glyph's end symbol holds 0. Kept from
  // round to round: a covering from a token on depends only on the
  // candidates from there on, so a round works out a glyph's again only up
  // to the last token where a candidate changed. Savings fit: the bytes of
  // all glyphs together do.
  Array<int32_t> glyphSaving(static_cast<size_t>(n));

  // What the covering reads of each candidate, side by side: its length
  // (longer than anything while it is not active) and what a call of it
  // saves over writing its tokens out.
  struct Callee {
    int32_t length, gain;
  };
  std::vector<Callee> callees(candidateCount);
  const auto refreshCallee = [&](size_t c) {
    callees[c] = active[c] ? Callee{candidates[c].length, int32_t(candidates[c].bytes - callCost[c])}
                           : Callee{std::numeric_limits<int32_t>::max(), 0};
  };
  for (size_t c = 0; c < candidateCount; ++c) refreshCallee(c);

  // Covers the tokens [first, first + m) of the symbol sequence, calling
  // only candidates shorter than `limit` tokens and not deeper than
  // `maxDepth`; returns what the covering saves over the tokens' bytes.
  // `lead` more operands than here may lie on the stack up to the first
  // operator (a body runs wherever the fragment occurs); no call is placed
  // where its number would not fit on the stack. The covering from each
  // token on is kept as what it saves over the tokens' own bytes: a token
  // that starts no call saves what the next does, without reading its
  // size. `saving` has room for the m tokens and the end; the entries from
  // token `top` on stand as they are. A call is placed only where it saves
  // more than the next token's covering, so a token starts a call exactly
  // where its saving differs from the next one's: only there is the call
  // looked for again, the first candidate that saves the most, as the
  // covering found it.
  // A glyph's covering (`body` false) has no lead, no limits but the
  // nesting limit its callees keep, and all of its tokens: no candidate
  // holds a glyph's end symbol, so every one ends within the glyph.
  auto cover = [&](auto body, int32_t first, int32_t m, int32_t top, int32_t limit, int32_t maxDepth, int32_t lead,
                   int32_t* saving, unsigned t, std::span<const Call>& out) {
    constexpr bool isBody = decltype(body)::value;
    saving[m] = 0;
    // The operator the first operands serve (or the glyph's end).
    uint32_t firstOperator = uint32_t(first);
    if (isBody && lead != 0)
      while (firstOperator + 1 < uint32_t(n) && pending[firstOperator + 1] != 0) ++firstOperator;
    // Active candidates are never deeper than the nesting limit once their
    // depths are known, so only a tighter limit needs looking at.
    const bool limitDepth = maxDepth < kMaxNesting;
    // The most a call from token i saves over `b`, what the covering from
    // the token after saves, and the first candidate that saves it.
    const auto best = [&](int32_t i, int64_t b, uint32_t& chosen) [[gnu::always_inline]] {
      const int32_t pos = first + i;
      // Most positions start no candidate at all.
      if (matchStart[pos] != matchEnd[pos]) {
        const int32_t stack = pending[size_t(pos)] + (isBody && uint32_t(pos) <= firstOperator ? lead : 0);
        const uint32_t callable = stack < kStackLimit ? matchEnd[pos] : matchStart[pos];
        // The longest call that is short enough and ends within the tokens.
        const uint32_t room = isBody ? uint32_t(std::min(limit - 1, m - i)) : 0;
        for (uint32_t k = matchStart[pos]; k < callable; ++k) {
          const uint32_t c = matches[k];
          const Callee callee = callees[c];
          if (isBody && (uint32_t(callee.length) > room || (limitDepth && depth[c] > maxDepth))) continue;
          const int64_t v = int64_t(callee.gain) + saving[i + callee.length];
          if (v > b) {
            b = v;
            chosen = c;
          }
        }
      }
      return b;
    };
    // What the covering from the token after i saves, carried from one
    // step to the next.
    int32_t after = saving[top];
    for (int32_t i = top - 1; i >= 0; --i) {
      uint32_t unused;
      after = int32_t(best(i, after, unused));
      saving[i] = after;
    }
    // Each call takes a token at least: room for one a token.
    CallArena& arena = callsOf[t];
    Call* const found = arena.room(size_t(m));
    size_t count = 0;
    for (int32_t i = 0; i < m;) {
      if (saving[i] != saving[i + 1]) {
        uint32_t c = 0;
        best(i, saving[i + 1], c);
        found[count++] = {uint32_t(i), c};
        i += callees[c].length;
      } else {
        ++i;
      }
    }
    out = arena.take(count);
    return saving[0];
  };

  // Active candidates, shortest first.
  std::vector<uint32_t> byLength;
  // The same in the order of the place each one's body is covered at:
  // the bodies are covered in that order, each on its own, so that the
  // coverings read the text's arrays from one end to the other instead
  // of all over. Each with its tokens' range: what a round asks first of
  // every body is whether a candidate changed there, which these answer
  // without reading the candidate itself.
  struct BodyAt {
    uint32_t c, first, end;
  };
  std::vector<BodyAt> byPosition;
  // A covering depends only on the candidates that occur in its tokens:
  // whether they are active and what a call of them costs. Between rounds
  // most keep both, so a glyph or body none of whose candidates changed
  // keeps the covering it had. Depths need no watching: glyphs never meet
  // the nesting limit (bodies are kept within it), and the callees of a
  // body, theirs and so on all occur within the body's own tokens, so a
  // change anywhere down its chain is a change in its range too.
  bool firstChoice = true;
  std::vector<uint32_t> dirty, dirtyGlyphs;
  // For every glyph: the tokens up to the last one where a candidate
  // changed (0: none).
  std::vector<uint32_t> staleEnd(glyphs);
  // For every glyph: whether its savings off the path of its calls may be
  // larger than a covering now gives, so that it must be covered in full.
  std::vector<uint8_t> glyphInexact(glyphs, 0);
  // The positions where a candidate keepPaying changed since the last
  // choice occurs, a bit each: what a body or glyph asks of them is
  // whether a range holds any, and where the last one lies, which a few
  // words answer. keepPaying marks them as it changes the candidates (the
  // dropped ones' positions it has marked for the match lists already).
  std::vector<uint64_t> stale((size_t(n) + 63) / 64);
  // A body's covering, unlike a glyph's, keeps nothing but its calls, and
  // most changes leave those as they were: where candidates only drop out
  // or cost more, no covering saves more than it did, so the calls chosen
  // still save the most, and still come first among those that do, as
  // long as none of them changed. Such a body is covered again only where
  // one of its calls changed or a candidate in it became cheaper. Bodies
  // last covered with a depth limit are not: the depths of their callees
  // count there too.
  std::vector<uint8_t> changed(candidateCount, 0), depthLimited(candidateCount, 0);
  std::vector<uint64_t> cheaper((size_t(n) + 63) / 64);
  const auto markStale = [&](size_t c, bool cheaperNow) {
    for (uint32_t k = occurrenceStart[c]; k < occurrenceStart[c + 1]; ++k) {
      const uint32_t p = occurrences[k];
      stale[p / 64] |= uint64_t{1} << (p % 64);
      if (cheaperNow) cheaper[p / 64] |= uint64_t{1} << (p % 64);
    }
    if (!cheaperNow) changed[c] = 1;
  };
  // The bits [first, end) of word w of `marks`, end - first at most 64 and
  // within it.
  const auto bitsOf = [&](const std::vector<uint64_t>& marks, size_t w, uint32_t first, uint32_t end) {
    const uint32_t low = std::max<uint32_t>(first, uint32_t(w * 64)) % 64;
    const uint32_t high = std::min<uint32_t>(end, uint32_t(w * 64 + 64)) - uint32_t(w * 64);
    return marks[w] & (~uint64_t{0} << low) & (~uint64_t{0} >> (64 - high));
  };
  auto anyMarked = [&](const std::vector<uint64_t>& marks, uint32_t first, uint32_t end) {
    for (size_t w = first / 64; w <= (end - 1) / 64; ++w)
      if (bitsOf(marks, w, first, end)) return true;
    return false;
  };
  // One past the last marked position in [first, end), less first (0: none).
  auto lastStale = [&](uint32_t first, uint32_t end) -> uint32_t {
    for (size_t w = (end - 1) / 64 + 1; w-- > first / 64;)
      if (const uint64_t bits = bitsOf(stale, w, first, end))
        return uint32_t(w * 64 + 64 - std::countl_zero(bits)) - first;
    return 0;
  };
  // Whether a body whose range holds a changed candidate is covered again.
  const auto bodyChanged = [&](const BodyAt& body) {
    if (depthLimited[body.c]) return true;
    for (const Call& call : bodyCalls[body.c])
      if (changed[call.callee]) return true;
    return anyMarked(cheaper, body.first, body.end);
  };
  // The bodies whose range holds a changed candidate, flagged: only their
  // depths may change. A depth changes only where a body down the chain
  // was covered again, and every such body occurs within the ranges of
  // its callers (an occurrence of a candidate inside a body is one inside
  // each occurrence of the body too).
  std::vector<uint8_t> touched(candidateCount, 0);
  std::vector<uint32_t> touchedList;
  // How often the glyphs call each candidate: kept from round to round, as
  // the glyphs' coverings are, and brought up to date for those covered
  // again.
  std::vector<uint32_t> glyphUses;
  auto choose = [&](std::vector<int64_t>& uses) {
    const bool everything = firstChoice || !reuseCoverings_;
    // Candidates only ever drop out, so the order of the last choice, less
    // the dropped ones, is the order a new sort would give.
    if (firstChoice) {
      // Sorted by counting (lengths are small numbers, below the longest
      // glyph's), so that equal lengths stay in the order of their
      // candidates; and by counting, in blocks of 256 tokens: any order of
      // the bodies gives the same coverings, and one within a block reads
      // as near. One pass counts both.
      constexpr uint32_t kBlockShift = 8;
      std::vector<uint32_t> start(size_t(longestGlyph) + 2, 0);
      std::vector<uint32_t> blockStart((size_t(n) >> kBlockShift) + 2, 0);
      size_t activeCount = 0;
      for (size_t c = 0; c < candidateCount; ++c) {
        if (!active[c]) continue;
        ++activeCount;
        ++start[size_t(candidates[c].length) + 1];
        ++blockStart[(uint32_t(candidates[c].position) >> kBlockShift) + 1];
      }
      for (size_t l = 1; l < start.size(); ++l) start[l] += start[l - 1];
      byLength.resize(activeCount);
      for (size_t c = 0; c < candidateCount; ++c)
        if (active[c]) byLength[start[size_t(candidates[c].length)]++] = uint32_t(c);
      for (size_t b = 1; b < blockStart.size(); ++b) blockStart[b] += blockStart[b - 1];
      byPosition.resize(byLength.size());
      for (uint32_t c : byLength) {
        const Candidate& cand = candidates[c];
        byPosition[blockStart[uint32_t(cand.position) >> kBlockShift]++] = {
            c, uint32_t(cand.position), uint32_t(cand.position + cand.length)};
      }
    } else {
      const auto dropped = [&](uint32_t c) { return !active[c]; };
      byLength.erase(std::remove_if(byLength.begin(), byLength.end(), dropped), byLength.end());
      byPosition.erase(
          std::remove_if(byPosition.begin(), byPosition.end(), [&](const BodyAt& body) { return !active[body.c]; }),
          byPosition.end());
    }
    // Bodies (any callee allowed) and glyphs in parallel; then, shortest
    // first, the depths, and the few bodies whose chains would run too deep
    // covered again with only callees shallow enough (known by then).
    dirty.clear();
    if (everything) {
      for (const BodyAt& body : byPosition) dirty.push_back(body.c);
    } else {
      for (const BodyAt& body : byPosition) {
        if (!anyMarked(stale, body.first, body.end)) continue;
        touched[body.c] = 1;
        touchedList.push_back(body.c);
        if (bodyChanged(body)) dirty.push_back(body.c);
      }
    }
    const auto coverBody = [&](uint32_t c, int32_t maxDepth, unsigned t) {
      const Candidate& cand = candidates[c];
      depthLimited[c] = maxDepth < kMaxNesting;
      const int64_t saved = cover(std::true_type{}, cand.position, cand.length, cand.length, cand.length, maxDepth,
                                  cand.lead - pending[size_t(cand.position)], savingOf[t].get(), t, bodyCalls[c]);
      bodyBytes[c] = cand.bytes - saved;
    };
    const auto bodyWork = [&](size_t k) {
      const Candidate& cand = candidates[dirty[k]];
      return size_t(cand.length) + (matchStart[size_t(cand.position + cand.length)] - matchStart[size_t(cand.position)]);
    };
    dirtyGlyphs.clear();
    if (everything) {
      for (size_t g = 0; g < glyphs; ++g) {
        glyphInexact[g] = 0;
        dirtyGlyphs.push_back(uint32_t(g));
      }
    } else {
      // Only glyphs that hold a changed candidate are looked at: from the
      // end of the last one, the glyph of the next marked position.
      size_t w = 0;
      for (size_t g = 0; g < glyphs; ++g) {
        const uint32_t from = glyphStart[g];
        w = std::max<size_t>(w, from / 64);
        uint64_t bits = 0;
        for (; w < stale.size(); ++w) {
          bits = stale[w];
          if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
          if (bits) break;
        }
        if (w == stale.size()) break;
        const uint32_t marked = uint32_t(w * 64) + uint32_t(std::countr_zero(bits));
        if (marked >= glyphStart[g + 1])
          g = size_t(std::upper_bound(glyphStart.begin() + long(g) + 1, glyphStart.end(), marked) -
                     glyphStart.begin()) - 1;
        uint32_t top = lastStale(glyphStart[g], glyphStart[g + 1]);
        // As with the bodies: calls that did not change stand. The savings
        // off their path may have dropped, though, so the next covering of
        // the glyph cannot start from its last change; it covers it all.
        const bool callChanged =
            std::any_of(calls[g].begin(), calls[g].end(), [&](const Call& call) { return changed[call.callee] != 0; });
        if (!callChanged && !anyMarked(cheaper, glyphStart[g], glyphStart[g + 1])) {
          glyphInexact[g] = 1;
          top = 0;
        } else if (glyphInexact[g]) {
          glyphInexact[g] = 0;
          top = glyphStart[g + 1] - 1 - glyphStart[g];
        }
        staleEnd[g] = top;
        if (top) dirtyGlyphs.push_back(uint32_t(g));
      }
    }
    // The uses of the glyphs covered again are taken out and counted
    // again, where those are few; else all are counted afresh.
    const bool recount = everything || dirtyGlyphs.size() * 2 > glyphs;
    if (!recount)
      for (const uint32_t g : dirtyGlyphs)
        for (const Call& call : calls[g]) --glyphUses[call.callee];
    // A glyph is covered up to its last changed token.
    const auto glyphTop = [&](size_t g) {
      return everything ? glyphStart[g + 1] - 1 - glyphStart[g] : staleEnd[g];
    };
    const auto glyphWork = [&](size_t k) {
      const size_t g = dirtyGlyphs[k];
      return size_t(glyphTop(g)) + (matchStart[glyphStart[g] + glyphTop(g)] - matchStart[glyphStart[g]]);
    };
    // Bodies and glyphs in one job: neither covering reads what the other
    // writes, and together more rounds have work enough to spread.
    const size_t bodies = dirty.size();
    const auto work = [&](size_t k) { return k < bodies ? bodyWork(k) : glyphWork(k - bodies); };
    noteWorkers(forEachInChunks(bodies + dirtyGlyphs.size(), work, [&](size_t k, unsigned t) {
      if (k < bodies) {
        coverBody(dirty[k], std::numeric_limits<int32_t>::max(), t);
        return;
      }
      const size_t g = dirtyGlyphs[k - bodies];
      const int32_t first = int32_t(glyphStart[g]);
      const int32_t m = int32_t(glyphStart[g + 1]) - 1 - first;
      cover(std::false_type{}, first, m, int32_t(glyphTop(g)), m + 1, kMaxNesting, 0, glyphSaving.data() + first, t,
            calls[g]);
    }));
    auto depthOf = [&](uint32_t c) {
      int32_t d = 1;
      for (const Call& call : bodyCalls[c]) d = std::max(d, depth[call.callee] + 1);
      return d;
    };
    for (uint32_t c : byLength) {
      if (!everything && !touched[c]) continue;
      depth[c] = depthOf(c);
      if (depth[c] > kMaxNesting) {
        coverBody(c, kMaxNesting - 1, 0);
        depth[c] = depthOf(c);
      }
    }
    for (const uint32_t c : touchedList) touched[c] = 0;
    touchedList.clear();
    firstChoice = false;
    std::fill(stale.begin(), stale.end(), 0);
    std::fill(cheaper.begin(), cheaper.end(), 0);
    std::fill(changed.begin(), changed.end(), 0);
    // Only the active candidates' uses are ever read, and only they are
    // called: after the first round those are few of all candidates.
    if (recount) {
      if (glyphUses.empty()) glyphUses.assign(candidateCount, 0);
      else
        for (const uint32_t c : byLength) glyphUses[c] = 0;
      for (const std::span<const Call> glyphCalls : calls)
        for (const Call& call : glyphCalls) ++glyphUses[call.callee];
    } else {
      for (const uint32_t g : dirtyGlyphs)
        for (const Call& call : calls[g]) ++glyphUses[call.callee];
    }
    if (uses.empty()) uses.assign(candidateCount, 0);
    for (const uint32_t c : byLength) uses[c] = glyphUses[c];
    // A body is written once, whatever the number of its callers: each used
    // subroutine adds one use to each subroutine its body calls. Callers are
    // longer than their callees.
    for (auto it = byLength.rbegin(); it != byLength.rend(); ++it)
      if (uses[*it] > 0)
        for (const Call& call : bodyCalls[*it]) ++uses[call.callee];
  };

  // Keeps the candidates that pay for themselves, most used first, within
  // the cap, and numbers them so the most used get the shortest numbers.
  std::vector<uint32_t> kept;
  // Whether keepPaying has run: until then every candidate is active,
  // afterwards exactly the kept ones.
  bool keptYet = false;
  // The numbers given out, shortest first: their sizes, INDEX and index.
  struct Slot {
    int32_t size;
    uint8_t global;
    int32_t index;
  };
  std::vector<Slot> slots;
  // The local and global counts the slots were worked out for.
  std::pair<int64_t, int64_t> slotsFor{-1, -1};
  std::vector<uint32_t> usesStart, byUses;
  // The positions the candidates dropped last occur at, a bit each.
  std::vector<uint64_t> gone((size_t(n) + 63) / 64);
  int64_t localCount = 0, globalCount = 0;
  // The kept candidates in the order of their numbers: after the first
  // call the active ones, which the later calls then read instead of all
  // candidates.
  std::vector<uint32_t> keptInOrder;
  auto keepPaying = [&](const std::vector<int64_t>& uses) {
    std::vector<uint32_t> paying;
    const auto weigh = [&](size_t c) {
      const int64_t saved = uses[c] * (candidates[c].bytes - callCost[c]) - (bodyBytes[c] + 1 + kEntryOverhead);
      if (saved > kMinSaving) paying.push_back(uint32_t(c));
    };
    if (keptYet) {
      for (const uint32_t c : keptInOrder) weigh(c);
    } else {
      for (size_t c = 0; c < candidateCount; ++c) weigh(c);
    }
    // The same in the order of their numbers, for the next call; the cap
    // below may take some out again.
    keptInOrder = paying;
    // Most used first, equal uses in the order of their candidates. The
    // counts of uses are mostly small: sorted by counting where the largest
    // is within a few times the number of candidates.
    int64_t mostUses = 0;
    for (uint32_t c : paying) mostUses = std::max(mostUses, uses[c]);
    if (size_t(mostUses) <= 4 * paying.size() + 1024) {
      usesStart.assign(size_t(mostUses) + 2, 0);
      for (uint32_t c : paying) ++usesStart[size_t(mostUses - uses[c]) + 1];
      for (size_t k = 1; k < usesStart.size(); ++k) usesStart[k] += usesStart[k - 1];
      byUses.resize(paying.size());
      for (uint32_t c : paying) byUses[usesStart[size_t(mostUses - uses[c])]++] = c;
      paying.swap(byUses);
    } else {
      std::stable_sort(paying.begin(), paying.end(), [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
    }
    if (paying.size() > maxSubroutines_) paying.resize(maxSubroutines_);
    const int64_t total = int64_t(paying.size());
    // How many go to the local INDEX: the split whose numbers cost least,
    // the most used taking the shortest numbers of either INDEX.
    localCount = total;
    if (globalSubroutines) {
      std::vector<int64_t> prefix(paying.size() + 1, 0);
      for (size_t r = 0; r < paying.size(); ++r) prefix[r + 1] = prefix[r] + uses[paying[r]];
      auto cost = [&](int64_t local) {
        const auto a = numberSizes(local, bias(size_t(local)));
        const auto b = numberSizes(total - local, bias(size_t(total - local)));
        const int64_t one = a[0] + b[0], two = a[1] + b[1];
        return 2 * prefix[one] + 3 * (prefix[one + two] - prefix[one]) + 4 * (prefix[total] - prefix[one + two]);
      };
      int64_t bestCost = cost(total);
      for (int64_t local = total - 1; local >= (total + 1) / 2; --local) {
        const int64_t v = cost(local);
        if (v < bestCost) {
          bestCost = v;
          localCount = local;
        }
      }
    }
    globalCount = total - localCount;
    // Until the first call every candidate is active, afterwards the last
    // kept ones only: clearing those spares a pass over all candidates.
    if (keptYet) {
      for (const uint32_t c : kept) active[c] = 0;
    } else {
      std::fill(active.begin(), active.end(), 0);
    }
    // The slots by the size of their numbers, local before global and in
    // index order within one size: sorted by counting, the sizes being a
    // few small values. They depend on the two counts alone, which the
    // later calls mostly keep.
    if (slotsFor != std::pair(localCount, globalCount)) {
      // The numbers of one size are one run of biased numbers or two, one
      // either side of 0, and so one run of an INDEX's entries or two: the
      // slots are written run by run, in index order within each.
      struct Run {
        int32_t size;
        int64_t low, high;  // biased numbers
      };
      static constexpr std::array<Run, 7> kRuns{{{1, -107, 107},
                                                 {2, -1131, -108},
                                                 {2, 108, 1131},
                                                 {3, -32768, -1132},
                                                 {3, 1132, 32767},
                                                 {5, std::numeric_limits<int32_t>::min(), -32769},
                                                 {5, 32768, std::numeric_limits<int32_t>::max()}}};
      slots.resize(paying.size());
      size_t next = 0;
      for (size_t first = 0; first < kRuns.size();) {
        size_t last = first;
        while (last < kRuns.size() && kRuns[last].size == kRuns[first].size) ++last;
        for (int pass = 0; pass < 2; ++pass) {
          const int64_t count = pass ? globalCount : localCount;
          const int64_t b = bias(size_t(count));
          for (size_t k = first; k < last; ++k) {
            const int64_t low = std::max<int64_t>(0, kRuns[k].low + b);
            const int64_t high = std::min<int64_t>(count - 1, kRuns[k].high + b);
            for (int64_t i = low; i <= high; ++i) slots[next++] = {kRuns[k].size, uint8_t(pass), int32_t(i)};
          }
        }
        first = last;
      }
      slotsFor = {localCount, globalCount};
    }
    // What a call of a candidate saves changes where its number's size
    // does or it drops out: after the first call, those are listed for the
    // covering's table (the first call renews it all).
    std::vector<uint32_t> recosted;
    for (size_t r = 0; r < paying.size(); ++r) {
      active[paying[r]] = 1;
      number[paying[r]] = slots[r].index;
      global[paying[r]] = slots[r].global;
      if (callCost[paying[r]] != slots[r].size + 1) {
        markStale(paying[r], slots[r].size + 1 < callCost[paying[r]]);
        if (keptYet) recosted.push_back(paying[r]);
      }
      callCost[paying[r]] = slots[r].size + 1;
    }
    // Candidates once dropped never come back: they leave the match lists
    // for good, the others keeping their order. The positions they leave
    // are marked first; then each thread sweeps the lists of its own range
    // of positions, marks them stale and clears their bits for the next
    // call.
    size_t left = 0;
    const auto drop = [&](size_t c) {
      if (active[c]) return;
      changed[c] = 1;
      if (keptYet) recosted.push_back(uint32_t(c));
      left += occurrenceStart[c + 1] - occurrenceStart[c];
      for (uint32_t k = occurrenceStart[c]; k < occurrenceStart[c + 1]; ++k)
        gone[occurrences[k] / 64] |= uint64_t{1} << (occurrences[k] % 64);
    };
    // The ones active before: all, or the last kept.
    if (keptYet) {
      for (const uint32_t c : kept) drop(c);
    } else {
      for (size_t c = 0; c < candidateCount; ++c) drop(c);
    }
    if (left) {
      const size_t runs = (left + kRunLength - 1) / kRunLength;
      const unsigned ranges = ku::workersFor(runs, kRunCost);
      noteWorkers(ku::forEachItem(
          ranges,
          [&](size_t r, unsigned) {
            // Plain pointers: each number stored in the lists may be any
            // of these to the compiler, read again otherwise. A list is
            // short: each entry is copied down and kept by moving past it
            // where still active, without a branch on it.
            const uint8_t* const stillActive = active.data();
            uint32_t* const list = matches.data();
            const uint32_t* const starts = matchStart.data();
            uint32_t* const ends = matchEnd.data();
            uint64_t* const goneWords = gone.data();
            uint64_t* const staleWords = stale.data();
            for (size_t w = gone.size() * r / ranges; w < gone.size() * (r + 1) / ranges; ++w) {
              const uint64_t marked = goneWords[w];
              if (!marked) continue;
              staleWords[w] |= marked;
              goneWords[w] = 0;
              for (uint64_t bits = marked; bits; bits &= bits - 1) {
                const size_t pos = w * 64 + size_t(std::countr_zero(bits));
                uint32_t* out = list + starts[pos];
                const uint32_t* const end = list + ends[pos];
                for (const uint32_t* k = out; k != end; ++k) {
                  const uint32_t c = *k;
                  *out = c;
                  out += stillActive[c];
                }
                ends[pos] = uint32_t(out - list);
              }
            }
          },
          std::max<size_t>(1, runs * kRunCost / ranges)));
    }
    if (keptYet) {
      for (const uint32_t c : recosted) refreshCallee(c);
    } else {
      for (size_t c = 0; c < candidateCount; ++c) refreshCallee(c);
    }
    if (keptInOrder.size() != paying.size())
      keptInOrder.erase(std::remove_if(keptInOrder.begin(), keptInOrder.end(), [&](uint32_t c) { return !active[c]; }),
                        keptInOrder.end());
    keptYet = true;
    const bool same = paying == kept;
    kept = std::move(paying);
    return same;
  };

  std::vector<int64_t> uses;
  choose(uses);
  for (int round = 0; round < 8; ++round) {
    if (keepPaying(uses) && round > 0) break;
    choose(uses);
  }
  // The last choice ran over exactly the kept set; drop what it left unused
  // (dropping one may leave the subroutines only its body called unused).
  for (int round = 0; round < 16; ++round) {
    if (std::none_of(kept.begin(), kept.end(), [&](uint32_t c) { return uses[c] == 0; })) break;
    keepPaying(uses);
    choose(uses);
  }
  if (kept.empty()) return false;

  // --- output --------------------------------------------------------------------
  // Writes `length` tokens of glyph `g` from its token `first`, with the
  // calls chosen for them.
  const int32_t localBias = bias(size_t(localCount)), globalBias = bias(size_t(globalCount));
  // One writer per thread.
  std::vector<Charstring> writers(workers);
  for (Charstring& w : writers) w.type2 = true;
  auto writeCovered = [&](Charstring& out, size_t g, size_t first, size_t length, std::span<const Call> chosen) {
    // Byte offsets of the glyph's tokens within its charstring.
    const auto offset = [&](size_t token) {
      return long(prefixBytes[glyphStart[g] + token] - prefixBytes[glyphStart[g]]);
    };
    const std::vector<uint8_t>& cs = charstrings[g];
    out.bytes.clear();
    size_t i = 0;
    for (const Call& call : chosen) {
      out.bytes.insert(out.bytes.end(), cs.begin() + offset(first + i), cs.begin() + offset(first + call.token));
      const uint32_t c = call.callee;
      out.putInteger(number[c] - (global[c] ? globalBias : localBias));
      out.putOperator(global[c] ? kCallGlobalSubr : kCallSubr);
      i = call.token + size_t(candidates[c].length);
    }
    out.bytes.insert(out.bytes.end(), cs.begin() + offset(first + i), cs.begin() + offset(first + length));
  };
  subroutines.assign(size_t(localCount), {});
  if (globalSubroutines) globalSubroutines->assign(size_t(globalCount), {});
  // The bodies first: they read the glyphs' charstrings, which the glyphs
  // then replace.
  noteWorkers(ku::forEachItem(kept.size(), [&](size_t k, unsigned t) {
    const uint32_t c = kept[k];
    const Candidate& cand = candidates[c];
    // The tokens' bytes live in the charstring of the glyph that holds
    // this occurrence.
    const size_t g = size_t(std::upper_bound(glyphStart.begin(), glyphStart.end(), uint32_t(cand.position)) -
                            glyphStart.begin()) - 1;
    Charstring& out = writers[t];
    writeCovered(out, g, size_t(cand.position) - glyphStart[g], size_t(cand.length), bodyCalls[c]);
    // A body that ends the glyph never returns.
    const size_t last = size_t(cand.position + cand.length - 1);
    const bool endchar = prefixBytes[last + 1] - prefixBytes[last] == 1 &&
                         charstrings[g][size_t(prefixBytes[last] - prefixBytes[glyphStart[g]])] == kEndchar;
    if (!endchar) out.bytes.push_back(kReturn);
    // Copied, so that the writer's room serves the next one too.
    (global[c] ? *globalSubroutines : subroutines)[size_t(number[c])] = out.bytes;
  }));
  noteWorkers(ku::forEachItem(glyphs, [&](size_t g, unsigned t) {
    Charstring& out = writers[t];
    writeCovered(out, g, 0, size_t(glyphStart[g + 1] - 1 - glyphStart[g]), calls[g]);
    charstrings[g].assign(out.bytes.begin(), out.bytes.end());
  }));
  return true;
}

}  // namespace ps
