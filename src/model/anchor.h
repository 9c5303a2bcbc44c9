#pragma once

#include "model/otvalue.h"

#include <cstdint>
#include <string>

namespace ku {

// An anchor of a layer. Readers create anchors with both words 0.
class Anchor {
public:
  OtValue x;
  OtValue y;
  std::string name;
  std::uint32_t flags = 0;
  std::uint32_t color = 0;  // packed colour word

  Anchor() = default;
  Anchor(const OtValue& ax, const OtValue& ay, const std::string& n) : x(ax), y(ay), name(n) {}
  Anchor(const Anchor&) = default;
  Anchor& operator=(const Anchor&) = default;

  bool operator==(const Anchor&) const = default;
};

}  // namespace ku
