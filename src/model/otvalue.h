#pragma once

#include <cstdint>
#include <vector>

namespace ku {

// Size-specific correction of a position, as in an OpenType device table.
struct DeviceRecord {
  std::uint16_t ppem = 0;
  std::int8_t delta = 0;

  bool operator==(const DeviceRecord&) const = default;
};

// A position in font units as OpenType caret values and anchors give it:
// a coordinate, or the outline point that gives it when hinted, with
// per-size corrections.
struct OtValue {
  static constexpr std::uint16_t kNoPoint = 0xFFFF;

  std::int16_t value = 0;
  std::uint16_t point = kNoPoint;
  std::vector<DeviceRecord> deltas;  // ascending ppem, as read

  OtValue() = default;
  explicit OtValue(std::int16_t v) : value(v) {}

  bool operator==(const OtValue&) const = default;
};

}  // namespace ku
