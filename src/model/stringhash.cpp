#include "model/stringhash.h"

std::int32_t stringHash(const std::string& text) {
  // Unsigned arithmetic gives the wrap-around without overflow; bytes count
  // as signed chars, so 0xFF adds -1.
  std::uint32_t h = 5381;
  for (char c : text) h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return static_cast<std::int32_t>(h);
}
