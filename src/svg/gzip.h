#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace svg {

// Whether the bytes start like a gzip stream (1F 8B).
bool isGzip(const std::uint8_t* bytes, std::size_t size);

// Inflates a gzip stream into `out`. False, with the reason in `why`, for a
// damaged stream or one that would inflate beyond `limit` bytes (nothing
// more than limit + one chunk is ever held).
bool inflateGzip(const std::uint8_t* bytes, std::size_t size, std::size_t limit, std::string& out, std::string& why);

}  // namespace svg
