#pragma once

#include <cstdint>
#include <cstdlib>

namespace testsupport {

// The seed of case `i` of a mutation test (see `mutated` in testsupport.h):
// KESTREL_ROBUSTNESS_SEED shifts every case's seed, so that a long run
// outside CI draws cases the suite never sees.
inline uint64_t mutationSeed(int i) {
  const char* text = std::getenv("KESTREL_ROBUSTNESS_SEED");
  return (text ? std::strtoull(text, nullptr, 10) : 0) + static_cast<uint64_t>(i);
}

}  // namespace testsupport
