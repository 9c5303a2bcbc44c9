#include "outline/workshares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/workers.h"
#include "outline/limits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Spend = std::function<std::uint64_t(std::size_t item, std::uint64_t share)>;

// 600 items of 1 to 7 segments: runs of 256, 256 and 88 items.
constexpr std::size_t kItems = 600;
constexpr std::size_t kRun = outline::WorkShares::kRun;

std::vector<std::uint64_t> itemSegments() {
  std::vector<std::uint64_t> segments(kItems);
  for (std::size_t i = 0; i < kItems; ++i) segments[i] = i % 7 + 1;
  return segments;
}

std::uint64_t sumOf(const std::vector<std::uint64_t>& v, std::size_t begin, std::size_t end) {
  std::uint64_t sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += v[i];
  return sum;
}

// The share each item was given when the items run in chunks of `chunk`
// and each takes spend(item, share) steps.
std::vector<std::uint64_t> givenShares(std::size_t chunk, const Spend& spend) {
  outline::WorkShares shares(itemSegments(), 1000);
  std::vector<std::uint64_t> given(kItems);
  for (std::size_t begin = 0; begin < kItems; begin += chunk)
    shares.run(
        begin, std::min(kItems, begin + chunk),
        [&](std::size_t item, std::uint64_t share) {
          given[item] = share;
          return spend(item, share);
        },
        1'000'000);
  return given;
}

}  // namespace

// Before a run each item is given a portion of what is left in proportion to
// its segments; what the run's items took is charged once it is done. Past
// the budget an item is given one step, which stops its operations at once.
TEST(WorkShares, RunsShareWhatTheRunsBeforeLeft) {
  const std::vector<std::uint64_t> segments = itemSegments();
  const std::uint64_t budget = outline::kSharedStepsBase + 1000 * sumOf(segments, 0, kItems);
  const std::uint64_t first = sumOf(segments, 0, kRun), second = sumOf(segments, kRun, 2 * kRun),
                      third = sumOf(segments, 2 * kRun, kItems);
  // The first run's items take half their shares, the second run's none.
  std::vector<std::uint64_t> given = givenShares(kItems, [](std::size_t i, std::uint64_t share) {
    return i < kRun ? share / 2 : 0;
  });
  std::uint64_t left = budget;
  for (std::size_t i = 0; i < kRun; ++i) {
    ASSERT_EQ(given[i], budget * segments[i] / first) << i;
    left -= given[i] / 2;
  }
  for (std::size_t i = kRun; i < 2 * kRun; ++i) ASSERT_EQ(given[i], left * segments[i] / second) << i;
  for (std::size_t i = 2 * kRun; i < kItems; ++i) ASSERT_EQ(given[i], left * segments[i] / third) << i;
  // The first run takes all and more.
  given = givenShares(kItems, [](std::size_t, std::uint64_t share) { return 2 * share; });
  EXPECT_EQ(given[0], budget / first);
  for (std::size_t i = kRun; i < kItems; ++i) ASSERT_EQ(given[i], 1u) << i;
}

// What an item is given depends on the items alone: not on the number of
// threads, nor on the chunks the caller runs them in (a progress callback's
// chunks).
TEST(WorkShares, SharesAreTheSameWhateverTheThreadsAndChunks) {
  // The first run's items take a half, a third or a quarter of their
  // shares, the second run's twice theirs: the budget runs out there.
  const Spend spend = [](std::size_t i, std::uint64_t share) { return i < kRun ? share / (i % 3 + 2) : 2 * share; };
  ku::setWorkerCount(1);
  const std::vector<std::uint64_t> reference = givenShares(kItems, spend);
  EXPECT_GT(reference[kRun], 1u);
  EXPECT_EQ(reference[2 * kRun], 1u);
  for (unsigned workers : {1u, 8u}) {
    ku::setWorkerCount(workers);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, kRun, std::size_t{300}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, chunks of " + std::to_string(chunk));
      EXPECT_EQ(givenShares(chunk, spend), reference);
    }
  }
  ku::setWorkerCount(0);
}

}}  // namespace KESTREL_UNITY_ID
