#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace eot {

// The control value table in the compact form of MicroType Express: a
// USHORT count, then each value's difference from the one before (the first
// from 0, 16-bit arithmetic), in one to three bytes.
class CvtCoder {
public:
  CvtCoder() = default;

  // Appends the compact form of `values`. More than 65535 values do not fit
  // the count: eot::Exception kTooLarge.
  void encode(std::span<const int16_t> values, std::vector<uint8_t>& out) const;
  // Appends the values of the compact table `in` as big-endian SHORTs.
  // False, with a log line and nothing appended, when `in` ends before its
  // count of values.
  bool decode(std::span<const uint8_t> in, std::vector<uint8_t>& out) const;

  // The code bytes: positive differences of 238 and more start with
  // 248 .. 255, negative ones with 239 .. 247, and 238 is followed by the
  // difference as a SHORT.
  static constexpr uint8_t kPositiveHigh = 255;
  static constexpr uint8_t kPositiveLow = 248;
  static constexpr uint8_t kNegativeHigh = 247;
  static constexpr uint8_t kNegativeOne = 240;
  static constexpr uint8_t kNegativeLow = 239;
  static constexpr uint8_t kWordCode = 238;
  static constexpr uint8_t kLowestCode = 238;
  // Differences are coded in steps of this size.
  static constexpr int kStep = 238;
};

}  // namespace eot
