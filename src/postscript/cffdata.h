#pragma once

#include <cstdint>

namespace ot {

// Fixed data of the CFF format: the standard strings (string ids 0 to 390)
// and the string ids of the predefined charsets. ISOAdobe, charset 0, is
// simply string ids 0 to 228 in order.
inline constexpr unsigned kCffStandardStringCount = 391;
inline constexpr unsigned kCffIsoAdobeCharsetSize = 229;
inline constexpr unsigned kCffExpertCharsetSize = 166;
inline constexpr unsigned kCffExpertSubsetCharsetSize = 87;

extern const char* const cffStandardStrings[kCffStandardStringCount];
extern const uint16_t cffExpertCharset[kCffExpertCharsetSize];
extern const uint16_t cffExpertSubsetCharset[kCffExpertSubsetCharsetSize];

}  // namespace ot
