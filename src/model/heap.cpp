#include "model/heap.h"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ku {

void prepareHeap() {
#if defined(__GLIBC__)
  static bool done = false;
  if (done) return;
  done = true;
  // Each growth of the heap reserves this much beyond the request; only the
  // pages written are ever backed by memory.
  constexpr std::size_t kPad = std::size_t{64} << 20;
  // Blocks up to this size come from the heap (glibc's own ceiling for its
  // adaptive threshold, which any setting here switches off), larger ones
  // are mapped on their own and returned when freed.
  constexpr int kMapAbove = 32 << 20;
  if (mallopt(M_MMAP_THRESHOLD, kMapAbove) != 1) return;
  mallopt(M_TOP_PAD, static_cast<int>(kPad));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kPad));
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace ku
