#pragma once

#include <cstdint>
#include <string_view>

// Numbers in UFO text. They are read with std::from_chars, never through
// the C library's conversions, which follow the user's locale (under a
// decimal comma "12.5" would read 12).
namespace ufo {

// A finite real number, with blanks around it allowed and a leading "+";
// false (value unchanged) for anything else.
bool readReal(std::string_view text, double& value);
// An integer in the 32-bit range; a real number is accepted when it is
// whole ("700.0"). False (value unchanged) otherwise.
bool readInteger(std::string_view text, std::int32_t& value);
// The real number of the text, or `fallback` when it is none.
double realOr(const char* text, double fallback);

}  // namespace ufo
