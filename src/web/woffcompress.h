#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// zlib as WOFF uses it: one zlib stream per table or block.
namespace woff {

// `bytes` compressed at zlib's default level, whatever the size.
std::vector<uint8_t> deflate(const uint8_t* bytes, std::size_t size);
// `bytes` compressed at zlib's default level when that is shorter than
// they are; nothing otherwise (the caller stores them raw).
std::optional<std::vector<uint8_t>> deflateIfSmaller(const uint8_t* bytes, std::size_t size);
// Inflates one zlib stream that must give exactly `length` bytes and end
// within `bytes`. Memory grows with the output as it comes,
// never past `length`. Nothing and a reason on failure.
std::optional<std::vector<uint8_t>> inflateExactly(const uint8_t* bytes, std::size_t size, uint32_t length,
                                                   std::string& why);

}  // namespace woff
