// The bounded copy search of long LZCOMP blocks: every candidate is a true
// match of the length it claims, and the copies that matter are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "web/copyfinder.h"
#include "web/weblimits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Adds every position before `position` and searches there, as the
// encoder does; checks each candidate against the window.
std::vector<eot::CopyFinder::Candidate> searchAt(const std::vector<uint8_t>& window, int32_t position) {
  eot::CopyFinder finder;
  finder.reset(window.data(), int32_t(window.size()));
  for (int32_t p = 0; p < position; ++p) finder.add(p);
  eot::CopyFinder::Candidates out;
  const int n = finder.find(position, out);
  std::vector<eot::CopyFinder::Candidate> found(out.begin(), out.begin() + n);
  const int32_t end = int32_t(window.size());
  for (const auto& c : found) {
    const int32_t source = position - c.offset;
    EXPECT_GE(source, 0);
    const int32_t limit = std::min(end - position, c.offset);
    int32_t agree = 0;
    while (agree < limit && window[source + agree] == window[position + agree]) ++agree;
    EXPECT_EQ(c.length, agree) << "candidate at offset " << c.offset;
    EXPECT_GE(c.length, 2);
  }
  return found;
}

int32_t longest(const std::vector<eot::CopyFinder::Candidate>& found, int32_t offset = 0) {
  int32_t best = 0;
  for (const auto& c : found)
    if (offset == 0 || c.offset == offset) best = std::max(best, c.length);
  return best;
}

}  // namespace

TEST(CopyFinder, CandidatesAreTrueMatchesAndTheRepeatIsFound) {
  std::mt19937 random(61);
  auto noise = [&](std::size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(random());
    return v;
  };
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const auto phrase = noise(40);
  const auto far = noise(200000);
  const auto tail = std::vector<uint8_t>(phrase.begin(), phrase.begin() + 5);

  const struct {
    const char* name;
    std::vector<uint8_t> window;
    int32_t position;
    int32_t offset;  // of the repeat that must be among the candidates
    int32_t length;  // its length
  } cases[] = {
      {"40 bytes 200 000 back", join({phrase, far, phrase, noise(100)}), 200040, 200040, 40},
      {"two bytes near", join({noise(10), {7, 9}, noise(30), {7, 9}, noise(10)}), 42, 32, 2},
      {"three bytes near the end", join({{1, 2, 3}, noise(20), {1, 2, 3}}), 23, 23, 3},
      {"cut at the window's end", join({phrase, noise(500), tail}), 540, 540, 5},
      // A run: the newest places of its bytes all overlap the position, so
      // each copy is cut by its offset.
      {"run of zeros", join({noise(8), std::vector<uint8_t>(300, 0)}), 208, eot::kBucketSlots, eot::kBucketSlots},
      {"longer than eight bytes, cut by the offset", join({noise(3), std::vector<uint8_t>(30, 5)}), 15, 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = searchAt(c.window, c.position);
    EXPECT_EQ(longest(found, c.offset), c.length);
  }
}

TEST(CopyFinder, NoCandidatesWithoutAnEarlierPair) {
  const std::vector<uint8_t> window{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
  for (int32_t position : {0, 5, 9, 10}) {
    SCOPED_TRACE(position);
    EXPECT_TRUE(searchAt(window, position).empty());
  }
}

TEST(CopyFinder, StopsAtACopyLongEnough) {
  // Many earlier places agree on the whole stretch; once one reaches
  // kNiceCopy bytes the rest are not looked at.
  std::vector<uint8_t> window;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 200; ++j) window.push_back(uint8_t(j * 7 + 3));
  const auto found = searchAt(window, 3800);
  ASSERT_FALSE(found.empty());
  EXPECT_GE(found.back().length, eot::kNiceCopy);
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const auto& c) { return c.length >= eot::kNiceCopy; }), 1);
}

TEST(CopyFinder, ManyPlacesKeepOnlyTheNewest) {
  // The same four bytes at every eighth position: the bucket keeps the
  // newest kBucketSlots of them, and the nearest comes first.
  std::vector<uint8_t> window;
  for (int i = 0; i < 1000; ++i) {
    for (uint8_t b : {11, 22, 33, 44}) window.push_back(b);
    for (int k = 0; k < 4; ++k) window.push_back(uint8_t(i >> (2 * k)));
  }
  const auto found = searchAt(window, 8000 - 8);
  ASSERT_FALSE(found.empty());
  int32_t farthest = 0;
  for (const auto& c : found) farthest = std::max(farthest, c.offset);
  EXPECT_LE(farthest, 8 * eot::kBucketSlots);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& c) { return c.offset == 8; }));
}

}}  // namespace KESTREL_UNITY_ID
