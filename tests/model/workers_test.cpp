#include "model/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "model/programlog.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Sets the worker count for one test.
class Workers {
public:
  explicit Workers(unsigned n) { ku::setWorkerCount(n); }
  ~Workers() { ku::setWorkerCount(0); }
};

// Items heavy enough that every job spreads over all the workers allowed.
constexpr std::size_t kHeavy = 1'000'000;

}  // namespace

// Every item runs once; the log reads as a run on one thread writes it,
// whatever the thread count.
TEST(ForEachItem, RunsEveryItemOnceAndLogsInItemOrder) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    std::vector<std::atomic<int>> runs(1000);
    testsupport::LogCapture log;
    const unsigned used = ku::forEachItem(
        runs.size(),
        [&](std::size_t i, unsigned slot) {
          EXPECT_LT(slot, threads);
          ++runs[i];
          if (i % 7 == 0) logLine("item " + std::to_string(i) + "\nsecond line");
        },
        kHeavy);
    EXPECT_EQ(used, threads);
    std::string expected;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].load(), 1) << i;
      if (i % 7 == 0) expected += "item " + std::to_string(i) + "\nsecond line\n";
    }
    EXPECT_EQ(log.text(), expected);
  }
}

// The first failing item's exception comes out, after the log lines of the
// items before it; nothing after it is logged.
TEST(ForEachItem, TheLowestFailingItemIsRethrown) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    testsupport::LogCapture log;
    try {
      ku::forEachItem(
          500,
          [&](std::size_t i, unsigned) {
            logLine(std::to_string(i));
            if (i == 300 || i == 301 || i == 450) throw std::runtime_error(std::to_string(i));
          },
          kHeavy);
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "300");
    }
    std::string expected;
    for (int i = 0; i <= 300; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(log.text(), expected);
  }
}

// A job started from an item stays on that item's thread.
TEST(ForEachItem, NestedJobsRunOnTheirItemsThread) {
  Workers workers(4);
  std::atomic<int> total{0};
  const unsigned outer = ku::forEachItem(
      256,
      [&](std::size_t, unsigned) {
        const unsigned used = ku::forEachItem(
            256,
            [&](std::size_t, unsigned slot) {
              EXPECT_EQ(slot, 0u);
              ++total;
            },
            kHeavy);
        EXPECT_EQ(used, 1u);
      },
      kHeavy);
  EXPECT_EQ(outer, 4u);
  EXPECT_EQ(total.load(), 256 * 256);
}

// How many threads a job spreads over follows its work: light jobs of a
// small font stay on the calling thread, heavy or long ones take all.
TEST(ForEachItem, SpreadsOnlyJobsWorthTheThreads) {
  Workers workers(8);
  struct Case {
    std::size_t count, cost;
    unsigned expected;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{700, 1, 1}, Case{6000, 1, 2}, Case{65535, 1, 8}, Case{700, 20, 6},
                        Case{3, kHeavy, 3}, Case{SIZE_MAX, SIZE_MAX, 8}, Case{10, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.count) + " items of " + std::to_string(c.cost));
    EXPECT_EQ(ku::workersFor(c.count, c.cost), c.expected);
    if (c.count > 100000) continue;
    std::atomic<std::size_t> runs{0};
    EXPECT_EQ(ku::forEachItem(c.count, [&](std::size_t, unsigned) { ++runs; }, c.cost), c.expected);
    EXPECT_EQ(runs.load(), c.count);
  }
}

// The threads are started once and reused by every later job; a job that
// wants more threads than have been started adds the missing ones only.
// Within a job no two threads hold the same slot at once, and each slot's
// scratch state stays its own.
TEST(ForEachItem, JobsReuseTheThreadsStartedOnce) {
  Workers workers(5);
  ku::forEachItem(64, [](std::size_t, unsigned) {}, kHeavy);
  const std::size_t started = ku::workerThreadsStarted();
  EXPECT_GE(started, 4u);
  std::set<std::thread::id> seen;
  std::mutex seenLock;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::atomic<int>> inSlot(5);
    std::vector<long> perSlot(5, 0);
    std::atomic<long> total{0};
    const unsigned used = ku::forEachItem(
        300,
        [&](std::size_t i, unsigned slot) {
          EXPECT_EQ(++inSlot[slot], 1) << "slot " << slot << " shared";
          perSlot[slot] += static_cast<long>(i);
          total += static_cast<long>(i);
          if (i % 50 == 0) {
            std::lock_guard<std::mutex> lock(seenLock);
            seen.insert(std::this_thread::get_id());
          }
          --inSlot[slot];
        },
        kHeavy);
    ASSERT_EQ(used, 5u);
    long sum = 0;
    for (long s : perSlot) sum += s;
    EXPECT_EQ(sum, 299 * 300 / 2);
    EXPECT_EQ(total.load(), sum);
  }
  EXPECT_EQ(ku::workerThreadsStarted(), started);
  // The calling thread and the pool's threads only.
  EXPECT_LE(seen.size(), started + 1);

  ku::setWorkerCount(3);
  ku::forEachItem(300, [](std::size_t, unsigned slot) { EXPECT_LT(slot, 3u); }, kHeavy);
  EXPECT_EQ(ku::workerThreadsStarted(), started);
}

// Failures and log order stay right however many jobs ran on the threads
// before, and a failed job leaves the pool ready for the next.
TEST(ForEachItem, ExceptionsAndLogOrderHoldAfterReuse) {
  Workers workers(6);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::size_t failing = 40 + 37 * static_cast<std::size_t>(round);
    testsupport::LogCapture log;
    std::string thrown;
    try {
      ku::forEachItem(
          1200,
          [&](std::size_t i, unsigned) {
            logLine(std::to_string(i));
            if (i == failing || i == failing + 3 || i == 1199) throw std::out_of_range(std::to_string(i));
          },
          kHeavy);
    } catch (const std::out_of_range& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, std::to_string(failing));
    std::string expected;
    for (std::size_t i = 0; i <= failing; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(log.text(), expected);

    testsupport::LogCapture after;
    ku::forEachItem(100, [](std::size_t i, unsigned) { logLine(std::to_string(i)); }, kHeavy);
    expected.clear();
    for (int i = 0; i < 100; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(after.text(), expected);
  }
}

// A job started on another thread while the pool works for someone else
// runs on its caller's thread alone: it neither waits for the first job nor
// disturbs it. Callers on several threads at once each get their own items
// run once.
TEST(ForEachItem, ASecondCallerRunsItsJobItself) {
  Workers workers(4);
  std::mutex lock;
  std::condition_variable changed;
  bool firstInside = false, secondDone = false;
  unsigned secondUsed = 0;
  std::atomic<std::size_t> firstRuns{0}, secondRuns{0};
  std::thread second([&] {
    {
      std::unique_lock<std::mutex> wait(lock);
      changed.wait(wait, [&] { return firstInside; });
    }
    secondUsed = ku::forEachItem(
        300,
        [&](std::size_t, unsigned slot) {
          EXPECT_EQ(slot, 0u);
          ++secondRuns;
        },
        kHeavy);
    {
      std::lock_guard<std::mutex> guard(lock);
      secondDone = true;
    }
    changed.notify_all();
  });
  const unsigned firstUsed = ku::forEachItem(
      400,
      [&](std::size_t i, unsigned) {
        ++firstRuns;
        if (i != 0) return;
        {
          std::lock_guard<std::mutex> guard(lock);
          firstInside = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> wait(lock);
        changed.wait(wait, [&] { return secondDone; });
      },
      kHeavy);
  second.join();
  EXPECT_EQ(firstUsed, 4u);
  EXPECT_EQ(firstRuns.load(), 400u);
  EXPECT_EQ(secondUsed, 1u);
  EXPECT_EQ(secondRuns.load(), 300u);

  auto caller = [](std::size_t count, std::atomic<int>* failures) {
    for (int round = 0; round < 100; ++round) {
      std::vector<std::atomic<int>> runs(count);
      const unsigned used = ku::forEachItem(
          count,
          [&](std::size_t i, unsigned slot) {
            if (slot >= 4) ++*failures;
            ++runs[i];
          },
          kHeavy);
      if (used != 1 && used != 4) ++*failures;
      for (const auto& r : runs)
        if (r.load() != 1) ++*failures;
    }
  };
  std::atomic<int> failures{0};
  std::thread a(caller, 97, &failures), b(caller, 311, &failures);
  caller(53, &failures);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

// A job of a few heavy items gives one to each thread it wakes: with four
// items on four workers, all four run at the same time.
TEST(ForEachItem, FewHeavyItemsRunSideBySide) {
  Workers workers(4);
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  bool allMet = true;
  ku::forEachItem(
      4,
      [&](std::size_t, unsigned) {
        std::unique_lock<std::mutex> wait(lock);
        ++running;
        changed.notify_all();
        if (!changed.wait_for(wait, std::chrono::seconds(20), [&] { return running == 4; })) allMet = false;
      },
      kHeavy);
  EXPECT_TRUE(allMet) << "items waited for a thread that took none";
}

// The default count follows the CPUs the process may run on, not the
// machine's: pinned to one CPU, work stays on the calling thread.
TEST(ForEachItem, DefaultCountFollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(ku::usableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = ku::usableCores();
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(pinned, 1u);
}

}}  // namespace KESTREL_UNITY_ID
