#pragma once

// Bounds on what an update feed may cost. The feed comes from a server the
// program does not control: every answer is read under these caps, and a
// check never holds anything open longer than the timeout.

#include <cstdint>

namespace fv {

// Bytes of one feed document; a release feed is a few kilobytes.
inline constexpr std::int64_t kMaxFeedBytes = 1024 * 1024;
// Element nesting; an appcast is rss > channel > item > field, four deep.
inline constexpr int kMaxFeedDepth = 32;
// Redirects followed before the check gives up (a loop ends here).
inline constexpr int kMaxRedirects = 5;
// Time from sending the request to the last byte of the answer.
inline constexpr int kDefaultTimeoutMs = 30000;
// Numbers in a dotted version and digits in each number (fits 32 bits).
inline constexpr int kMaxVersionParts = 8;
inline constexpr int kMaxVersionDigits = 9;

}  // namespace fv
