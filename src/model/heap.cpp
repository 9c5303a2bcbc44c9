#include "model/heap.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Under a sanitizer its own allocator serves malloc: there is no glibc
// arena to find.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTREL_FOREIGN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KESTREL_FOREIGN_ALLOCATOR 1
#endif
#endif
#ifndef KESTREL_FOREIGN_ALLOCATOR
#define KESTREL_FOREIGN_ALLOCATOR 0
#endif

namespace ku {

namespace {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// Every range given the 2 MB page advice, for withdrawLargePages. Never
// destroyed: a pool thread that starts late advises its heap while the
// program's exit is already destroying statics, and a vector destroyed
// under it was freed twice.
std::mutex& adviceLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

std::vector<std::pair<void*, std::size_t>>& advisedRanges() {
  static auto* const ranges = new std::vector<std::pair<void*, std::size_t>>;
  return *ranges;
}

void adviseLargePages(void* begin, std::size_t size) {
  if (madvise(begin, size, MADV_HUGEPAGE) != 0) return;
  const std::lock_guard<std::mutex> lock(adviceLock());
  advisedRanges().emplace_back(begin, size);
}
#endif

}  // namespace

bool balloonTakesFreedPages(const std::string& driverDir) {
  // The balloon's free page reporting feature bit; the sysfs file lists
  // the negotiated features as '0'/'1' characters, bit 0 first.
  constexpr std::size_t kFreePageReporting = 5;
  std::error_code error;
  std::filesystem::directory_iterator devices(driverDir, error);
  if (error) return false;
  for (; devices != std::filesystem::directory_iterator(); devices.increment(error)) {
    if (error) return false;
    const std::filesystem::path& device = devices->path();
    if (device.filename().string().rfind("virtio", 0) != 0) continue;
    std::ifstream in(device / "features");
    std::string bits;
    if (in >> bits && bits.size() > kFreePageReporting && bits[kFreePageReporting] == '1') return true;
  }
  return false;
}

bool largePagesPayOn(const std::string& balloonDriverDir, const std::string& shadowingGuestDir) {
  if (!balloonTakesFreedPages(balloonDriverDir)) return true;
  std::error_code error;
  return std::filesystem::is_directory(shadowingGuestDir, error);
}

bool largePagesPay() {
  static const bool pay = largePagesPayOn("/sys/bus/virtio/drivers/virtio_balloon", "/sys/module/pvm");
  return pay;
}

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

void withdrawLargePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  std::vector<std::pair<void*, std::size_t>> advised;
  {
    const std::lock_guard<std::mutex> lock(adviceLock());
    advised.swap(advisedRanges());
  }
  for (const auto& [begin, size] : advised) madvise(begin, size, MADV_NOHUGEPAGE);
#endif
}

void preferLargePagesForThreadHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !KESTREL_FOREIGN_ALLOCATOR
  if constexpr (sizeof(void*) != 8) return;
  if (!largePagesPay()) return;
  // A thread arena's heap is a mapping of this size aligned to it: the part
  // in use is writable, the rest reserved without access until it grows.
  // The advice set on the whole reservation holds as it grows.
  constexpr std::uintptr_t kArenaHeap = std::uintptr_t{64} << 20;
  void* probe = std::malloc(64);
  if (probe == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  const std::uintptr_t base = at & ~(kArenaHeap - 1);
  const std::uintptr_t end = base + kArenaHeap;
  // Only advise a range made wholly of anonymous private mappings, the
  // first of them beginning at the aligned start as an arena's heap does;
  // the main heap's neighbourhood holds the program's own file mappings and
  // fails this test.
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  std::uintptr_t covered = base;
  char line[512];
  while (covered < end && std::fgets(line, sizeof line, maps) != nullptr) {
    std::uintptr_t from = 0, to = 0, offset = 0, inode = 0;
    char perms[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %" SCNxPTR " %*x:%*x %" SCNuPTR " %n", &from, &to, perms,
                    &offset, &inode, &pathAt) < 5)
      break;
    if (to <= covered) continue;
    const bool anonymous = inode == 0 && (line[pathAt] == '\0' || line[pathAt] == '\n') && perms[3] == 'p';
    if (from > covered || !anonymous || (covered == base && from != base)) break;
    covered = to;
  }
  std::fclose(maps);
  if (covered >= end) adviseLargePages(reinterpret_cast<void*>(base), kArenaHeap);
#endif
}

void preferLargePages(void* begin, std::size_t size) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const auto first = (from + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (from + size) & ~(kLargePage - 1);
  if (last > first && largePagesPay()) adviseLargePages(reinterpret_cast<void*>(first), last - first);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace ku
