// Linked into every test suite program. ctest runs a program once for a
// batch of tests and can show the batch as skipped only from what the
// program prints: it says so when every test it ran was skipped and none
// failed.

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AllSkippedListener : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest& run) override {
    const int ran = run.test_to_run_count();
    if (ran > 0 && run.skipped_test_count() == ran && run.failed_test_count() == 0 &&
        !run.ad_hoc_test_result().Failed()) {
      // Kept in step with KESTREL_ALL_SKIPPED_LINE (cmake/KestrelTestBatchesList.cmake).
      std::printf("Every test of this run was skipped\n");
      std::fflush(stdout);
    }
  }
};

// Appended before main: the engine suites use GoogleTest's own main.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new AllSkippedListener);
  return true;
}();

}  // namespace
