#pragma once

#include <cstdint>
#include <string>

// The small hash behind package and glyph identifiers: h = 5381, then
// h * 33 + c for every byte taken as a signed char, in 32-bit wrap-around
// arithmetic. The empty string gives 5381.
std::int32_t stringHash(const std::string& text);
