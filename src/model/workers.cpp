#include "model/workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/programlog.h"

namespace ku {
namespace {

// Below this many items a job is not worth starting threads for.
constexpr std::size_t kItemsPerWorker = 64;
// Items are handed out in blocks: few enough for an even spread, large
// enough that taking one costs nothing next to the work.
constexpr std::size_t kBlock = 16;

std::atomic<unsigned> overridden{0};
// Set on the threads of a running job: a job started from an item runs on
// that item's thread.
thread_local bool insideJob = false;

unsigned fromEnvironment() {
  const char* text = std::getenv("KESTREL_THREADS");
  if (text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end && *end == '\0' && n > 0) return static_cast<unsigned>(std::min<long>(n, kMaxWorkers));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxWorkers);
}

}  // namespace

unsigned workerCount() {
  const unsigned n = overridden.load();
  if (n) return n;
  static const unsigned environment = fromEnvironment();
  return environment;
}

void setWorkerCount(unsigned count) { overridden.store(std::min(count, kMaxWorkers)); }

unsigned workersFor(std::size_t count) {
  const std::size_t useful = std::max<std::size_t>(1, count / kItemsPerWorker);
  return static_cast<unsigned>(std::min<std::size_t>(workerCount(), useful));
}

unsigned forEachItem(std::size_t count, const std::function<void(std::size_t, unsigned)>& work) {
  const unsigned workers = insideJob ? 1 : workersFor(count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i, 0);
    return 1;
  }

  std::vector<std::string> held(count);  // log lines per item
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::size_t failedItem = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;

  auto run = [&](unsigned slot) {
    insideJob = true;
    struct Leave {
      ~Leave() { insideJob = false; }
    } leave;
    for (;;) {
      const std::size_t first = next.fetch_add(kBlock);
      if (first >= count || stop.load(std::memory_order_relaxed)) break;
      const std::size_t last = std::min(count, first + kBlock);
      for (std::size_t i = first; i < last; ++i) {
        captureLogLines(&held[i]);
        try {
          work(i, slot);
        } catch (...) {
          captureLogLines(nullptr);
          std::lock_guard<std::mutex> lock(failureLock);
          if (i < failedItem) {
            failedItem = i;
            failure = std::current_exception();
          }
          stop.store(true);
          return;
        }
        captureLogLines(nullptr);
      }
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned slot = 1; slot < workers; ++slot) threads.emplace_back(run, slot);
  run(0);
  for (std::thread& t : threads) t.join();

  const std::size_t written = failure ? failedItem + 1 : count;
  for (std::size_t i = 0; i < written; ++i)
    if (!held[i].empty()) logHeldLines(held[i]);
  if (failure) std::rethrow_exception(failure);
  return workers;
}

}  // namespace ku
