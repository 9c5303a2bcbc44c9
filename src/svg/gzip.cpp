/*
 * Recognises gzip data by its first two bytes and inflates it with zlib, 64 KiB at a time, so that
 * the size limit is tested before a chunk joins the output.
 */
#include "svg/gzip.h"

#include <zlib.h>

#include <climits>

namespace svg {

bool isGzip(const std::uint8_t* bytes, std::size_t size) { return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

bool inflateGzip(const std::uint8_t* bytes, std::size_t size, std::size_t limit, std::string& out, std::string& why) {
  out.clear();
  // avail_in is a uInt, so a larger size would be cut short by the cast below.
  if (size > UINT_MAX) {
    why = "the compressed document is too large";
    return false;
  }
  z_stream z{};
  // 16 + window bits: a gzip wrapper, not zlib's own.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    why = "zlib cannot start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = static_cast<uInt>(size);
  unsigned char chunk[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    const std::size_t produced = sizeof chunk - z.avail_out;
    if (out.size() + produced > limit) {
      inflateEnd(&z);
      out.clear();
      why = "it inflates beyond " + std::to_string(limit) + " bytes";
      return false;
    }
    out.append(reinterpret_cast<const char*>(chunk), produced);
    // No output and no input left means the stream stops before its end mark; the loop ends and
    // the document counts as damaged.
    if (status == Z_OK && produced == 0 && z.avail_in == 0) status = Z_BUF_ERROR;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    out.clear();
    why = "the compressed document is damaged";
    return false;
  }
  return true;
}

}  // namespace svg
