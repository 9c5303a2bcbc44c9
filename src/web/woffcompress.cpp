#include "web/woffcompress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "web/wofflimits.h"

namespace woff {

std::vector<uint8_t> deflate(const uint8_t* bytes, std::size_t size) {
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, bytes, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::bad_alloc();  // with a compressBound buffer only memory can fail
  packed.resize(packedSize);
  return packed;
}

std::optional<std::vector<uint8_t>> deflateIfSmaller(const uint8_t* bytes, std::size_t size) {
  if (size == 0) return std::nullopt;
  // A buffer one byte shorter than the input: compress2 fails with
  // Z_BUF_ERROR as soon as the result would not be smaller.
  uLongf packedSize = static_cast<uLongf>(size - 1);
  std::vector<uint8_t> packed(packedSize);
  if (packedSize == 0 ||
      compress2(packed.data(), &packedSize, bytes, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::nullopt;
  packed.resize(packedSize);
  return packed;
}

std::optional<std::vector<uint8_t>> inflateExactly(const uint8_t* bytes, std::size_t size, uint32_t length,
                                                   std::string& why) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    why = "zlib cannot start";
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  int result = Z_OK;
  // One byte of room beyond `length` tells an overlong stream from an
  // exact one.
  const uint64_t limit = uint64_t(length) + 1;
  while (result == Z_OK) {
    if (stream.avail_out == 0) {
      const std::size_t have = out.size();
      if (have >= limit) break;
      const std::size_t grow = std::min<uint64_t>(kInflateStep, limit - have);
      out.resize(have + grow);
      stream.next_out = out.data() + have;
      stream.avail_out = static_cast<uInt>(grow);
    }
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
    why = "its zlib data is corrupt";
  } else if (result == Z_MEM_ERROR) {
    why = "zlib ran out of memory";
  } else if (result != Z_STREAM_END) {
    why = produced > length ? "it inflates to more than its stated length " + std::to_string(length)
                            : "its zlib data ends early";
  } else if (produced != length) {
    why = "it inflates to " + std::to_string(produced) + " bytes, not its stated length " + std::to_string(length);
  } else {
    out.resize(length);
    return out;
  }
  return std::nullopt;
}

}  // namespace woff
