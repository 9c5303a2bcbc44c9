#include "model/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/programlog.h"
#include "testsupport.h"

namespace {

// Sets the worker count for one test.
class Workers {
public:
  explicit Workers(unsigned n) { ku::setWorkerCount(n); }
  ~Workers() { ku::setWorkerCount(0); }
};

}  // namespace

// Every item runs once; the log reads as a run on one thread writes it,
// whatever the thread count.
TEST(ForEachItem, RunsEveryItemOnceAndLogsInItemOrder) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    std::vector<std::atomic<int>> runs(1000);
    testsupport::LogCapture log;
    ku::forEachItem(runs.size(), [&](std::size_t i, unsigned slot) {
      EXPECT_LT(slot, threads);
      ++runs[i];
      if (i % 7 == 0) logLine("item " + std::to_string(i) + "\nsecond line");
    });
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
      ku::forEachItem(500, [&](std::size_t i, unsigned) {
        logLine(std::to_string(i));
        if (i == 300 || i == 301 || i == 450) throw std::runtime_error(std::to_string(i));
      });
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
  ku::forEachItem(256, [&](std::size_t, unsigned) {
    const unsigned used = ku::forEachItem(256, [&](std::size_t, unsigned slot) {
      EXPECT_EQ(slot, 0u);
      ++total;
    });
    EXPECT_EQ(used, 1u);
  });
  EXPECT_EQ(total.load(), 256 * 256);
}
