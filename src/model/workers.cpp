#include "model/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#include "model/heap.h"
#include "model/programlog.h"

namespace ku {
namespace {

// A thread is worth taking into a job for about this much work, in units of
// forEachItem's cost per item. Spreading costs CPU time that a run on one
// thread does not spend (waking the threads, their own heaps growing, caches
// filled twice), so a job is spread only when each thread gets several
// milliseconds of work: a font of a few hundred glyphs converts on one
// thread, a mid-sized one on a few, a big one on all.
constexpr std::size_t kWorkPerWorker = 2048;
// Items are handed out in blocks: few enough for an even spread, large
// enough that taking one costs nothing next to the work. A job of few items
// takes smaller blocks, so that every thread it wakes gets some.
constexpr std::size_t kBlock = 16;

std::atomic<unsigned> overridden{0};
std::atomic<std::size_t> startedThreads{0};
// Set on the threads of a running job: a job started from an item runs on
// that item's thread.
thread_local bool insideJob = false;

// A positive whole number from the environment variable `name`, else 0.
long positiveFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return end && *end == '\0' && n > 0 ? n : 0;
}

unsigned fromEnvironment() {
  if (const long n = positiveFromEnvironment("KESTREL_THREADS")) return static_cast<unsigned>(std::min<long>(n, kMaxWorkers));
  return std::clamp(usableCores(), 1u, kMaxWorkers);
}

// One call of forEachItem spread over threads. It lives on the caller's
// stack; the pool's threads touch it only between taking a seat and giving
// it back, and the caller leaves only when every seat is given back.
class Job {
public:
  Job(std::size_t count, unsigned workers, const std::function<void(std::size_t, unsigned)>& work)
      : count_(count), block_(std::clamp<std::size_t>(count / workers, 1, kBlock)), work_(work), held_(count) {}

  // Runs blocks of items until none is left. After a failure the items
  // beyond it are left alone, but every item before it still runs: one of
  // them may fail first, and their log lines are written.
  void run(unsigned slot) {
    insideJob = true;
    struct Leave {
      ~Leave() { insideJob = false; }
    } leave;
    for (;;) {
      // Blocks are taken in item order: once one starts beyond the failure,
      // so do all that follow.
      const std::size_t first = next_.fetch_add(block_);
      if (first >= count_ || first > firstFailure_.load()) break;
      const std::size_t last = std::min(count_, first + block_);
      for (std::size_t i = first; i < last && i < firstFailure_.load(std::memory_order_relaxed); ++i) {
        captureLogLines(&held_[i]);
        try {
          work_(i, slot);
        } catch (...) {
          captureLogLines(nullptr);
          std::lock_guard<std::mutex> lock(failureLock_);
          if (i < failedItem_) {
            failedItem_ = i;
            failure_ = std::current_exception();
            firstFailure_.store(i);
          }
          break;
        }
        captureLogLines(nullptr);
      }
    }
  }

  // After every thread has left run(): the held log lines in item order,
  // then the lowest failing item's exception.
  void finish() {
    const std::size_t written = failure_ ? failedItem_ + 1 : count_;
    for (std::size_t i = 0; i < written; ++i)
      if (!held_[i].empty()) logHeldLines(held_[i]);
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  const std::size_t count_;
  const std::size_t block_;
  const std::function<void(std::size_t, unsigned)>& work_;
  std::vector<std::string> held_;  // log lines per item
  std::atomic<std::size_t> next_{0};
  // The lowest failed item so far, read without the lock.
  std::atomic<std::size_t> firstFailure_{std::numeric_limits<std::size_t>::max()};
  std::mutex failureLock_;
  std::size_t failedItem_ = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure_;
};

// Threads started once, on the first job that wants them, and parked
// between jobs. One job runs at a time; a caller that finds the pool busy
// runs its items itself.
class Pool {
public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      quitting_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs `job` on the calling thread (slot 0) and up to workers - 1 pool
  // threads. False when another caller's job holds the pool.
  bool run(Job& job, unsigned& workers) {
    std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
    if (!owner.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // A thread the system refuses leaves its share to the others.
      try {
        while (threads_.size() + 1 < workers) {
          threads_.emplace_back([this] { park(); });
          startedThreads.fetch_add(1);
        }
      } catch (const std::system_error&) {
      }
      workers = std::min<unsigned>(workers, static_cast<unsigned>(threads_.size()) + 1);
      job_ = &job;
      seats_ = workers - 1;
      nextSlot_ = 1;
    }
    for (unsigned i = 1; i < workers; ++i) wake_.notify_one();
    job.run(0);
    {
      // Seats no thread has taken yet are withdrawn: the items are done, a
      // thread still waking up has nothing to do.
      std::unique_lock<std::mutex> lock(lock_);
      seats_ = 0;
      left_.wait(lock, [this] { return seated_ == 0; });
      job_ = nullptr;
    }
    return true;
  }

private:
  void park() {
    preferLargePagesForThreadHeap();
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
      wake_.wait(lock, [this] { return quitting_ || seats_ > 0; });
      if (quitting_) return;
      --seats_;
      ++seated_;
      const unsigned slot = nextSlot_++;
      Job* job = job_;
      lock.unlock();
      job->run(slot);
      lock.lock();
      if (--seated_ == 0 && seats_ == 0) left_.notify_one();
    }
  }

  std::mutex owner_;  // held by the caller whose job runs
  std::mutex lock_;   // guards everything below
  std::condition_variable wake_;
  std::condition_variable left_;
  std::vector<std::thread> threads_;
  Job* job_ = nullptr;
  unsigned seats_ = 0;   // threads the running job still wants
  unsigned seated_ = 0;  // threads inside the running job
  unsigned nextSlot_ = 1;
  bool quitting_ = false;
};

Pool& pool() {
  static Pool instance;
  return instance;
}

}  // namespace

unsigned usableCores() {
  // A process pinned to some CPUs (taskset, a container's cpuset) runs its
  // threads there only: more threads than those CPUs only take turns, each
  // with heaps and caches of its own to fill.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned workerCount() {
  const unsigned n = overridden.load();
  if (n) return n;
  static const unsigned environment = fromEnvironment();
  return environment;
}

void setWorkerCount(unsigned count) { overridden.store(std::min(count, kMaxWorkers)); }

unsigned workersFor(std::size_t count, std::size_t costPerItem) {
  // KESTREL_WORK_PER_THREAD replaces the threshold, so that tests can spread
  // the jobs of a small font (1: every job with two items or more).
  static const std::size_t workPerWorker = [] {
    const long n = positiveFromEnvironment("KESTREL_WORK_PER_THREAD");
    return n ? static_cast<std::size_t>(n) : kWorkPerWorker;
  }();
  const std::size_t perItem = std::max<std::size_t>(1, costPerItem);
  const std::size_t work = count > std::numeric_limits<std::size_t>::max() / perItem
                               ? std::numeric_limits<std::size_t>::max()
                               : count * perItem;
  // Never more threads than items.
  const std::size_t useful = std::clamp<std::size_t>(work / workPerWorker, 1, std::max<std::size_t>(1, count));
  return static_cast<unsigned>(std::min<std::size_t>(workerCount(), useful));
}

std::size_t workerThreadsStarted() { return startedThreads.load(); }

unsigned forEachItem(std::size_t count, const std::function<void(std::size_t, unsigned)>& work, std::size_t costPerItem) {
  unsigned workers = insideJob ? 1 : workersFor(count, costPerItem);
  if (workers > 1) {
    Job job(count, workers, work);
    if (pool().run(job, workers)) {
      job.finish();
      return workers;
    }
  }
  for (std::size_t i = 0; i < count; ++i) work(i, 0);
  return 1;
}

}  // namespace ku
