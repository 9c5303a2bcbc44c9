// Linked into every test suite program, for ctest's batches of tests:
// - ctest can show a batch as skipped only from what the program prints: it
//   says so when every test it ran was skipped and none failed;
// - each test's CPU time, its own and its finished child processes', goes
//   into the program's report (--gtest_output) as the property "cpu_ms":
//   tests/tools/test_costs.py cuts the batches by it, and unlike the time
//   on the clock it hardly depends on how busy the machine is.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

long cpuMilliseconds() {
  long ms = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    if (getrusage(who, &usage) != 0) continue;
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) ms += t.tv_sec * 1000L + t.tv_usec / 1000;
  }
  return ms;
}

class BatchListener : public testing::EmptyTestEventListener {
  long start_ = 0;

  void OnTestStart(const testing::TestInfo&) override { start_ = cpuMilliseconds(); }

  void OnTestEnd(const testing::TestInfo&) override {
    testing::Test::RecordProperty("cpu_ms", static_cast<int>(cpuMilliseconds() - start_));
  }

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
  testing::UnitTest::GetInstance()->listeners().Append(new BatchListener);
  return true;
}();

}  // namespace
