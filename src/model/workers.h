#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace ku {

// The CPUs this process may run on (its affinity mask), at least 1.
unsigned usableCores();
// How many threads per-glyph work is spread over: the KESTREL_THREADS
// environment variable when it holds a positive number, else the CPUs the
// process may use (at most kMaxWorkers). 1 keeps everything on the calling
// thread.
constexpr unsigned kMaxWorkers = 64;
unsigned workerCount();
// Overrides the count for this process (0 goes back to the environment).
void setWorkerCount(unsigned count);

// Runs work(item, slot) for every item in [0, count) on up to workerCount()
// threads, the calling thread among them; `slot` (below the returned
// count of workers) names the thread, so that each can keep scratch state
// of its own. The items must be independent of each other. The result is
// the same whatever the thread count:
// - the log lines items write are held and written in item order once all
//   are done, as a run on one thread writes them;
// - when items throw, the exception of the lowest such item is rethrown,
//   after the log lines of the items before it; later items may have run.
// Returns the number of workers used.
// `costPerItem` weighs one item's work against a light per-glyph step (1,
// about a microsecond or two: reading a glyph record, encoding an outline):
// a job spreads over only as many threads as it has work to pay for.
// The threads are started once, when a job first wants them, and wait
// between jobs; one job runs on them at a time, a job started from another
// thread meanwhile runs on its caller's thread alone.
unsigned forEachItem(std::size_t count, const std::function<void(std::size_t item, unsigned slot)>& work,
                     std::size_t costPerItem = 1);
// The number of workers forEachItem would use for `count` items of
// `costPerItem`: small jobs stay on the calling thread (the environment
// variable KESTREL_WORK_PER_THREAD, a positive number, sets how much work
// one thread takes; tests set 1 to spread even a small font's jobs). Never below the
// count a call of forEachItem with the same arguments returns.
unsigned workersFor(std::size_t count, std::size_t costPerItem = 1);
// How many pool threads the process has started so far.
std::size_t workerThreadsStarted();

// A lock for critical sections of a few hundred instructions that workers
// often reach at the same moment (neighbouring glyphs share shapes, so two
// workers look up the same runs in step). A waiting thread spins briefly
// and then yields, where a mutex would put it to sleep in the kernel and
// wake it again, which costs far more than the wait. A BasicLockable.
class ShortLock {
public:
  void lock() noexcept {
    unsigned spins = 0;
    while (taken_.exchange(true, std::memory_order_acquire)) {
      while (taken_.load(std::memory_order_relaxed)) {
        if (++spins < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          // The holder may have been put aside: its CPU goes to it.
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() noexcept { taken_.store(false, std::memory_order_release); }

private:
  static constexpr unsigned kSpins = 128;
  std::atomic<bool> taken_{false};
};

}  // namespace ku
