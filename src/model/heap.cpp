#include "model/heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ku {

void prepareHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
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
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (mallopt(M_MMAP_THRESHOLD, kMapAbove) != 1) return;
  mallopt(M_TOP_PAD, static_cast<int>(kPad));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kPad));
  // A block larger than what the heap has free makes it grow by the block
  // and the pad; the grown range is then marked for large pages before it
  // is written.
  char* before = static_cast<char*>(sbrk(0));
  void* block = std::malloc(kLargePage * 4);
  // (The block must be allocated even though nothing reads it.)
  asm volatile("" : : "r"(block) : "memory");
  char* after = static_cast<char*>(sbrk(0));
  char* const failed = reinterpret_cast<char*>(-1);
  if (before != failed && after != failed && after > before)
    preferLargePages(before, static_cast<std::size_t>(after - before));
  std::free(block);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void preferLargePages(void* begin, std::size_t size) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const auto first = (from + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (from + size) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace ku
