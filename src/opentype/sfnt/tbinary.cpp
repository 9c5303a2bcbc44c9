#include "opentype/sfnt/tbinary.h"

#include "otcore/exception.h"

namespace ot {

tBinary::tBinary(const Tag& tag, std::string_view bytes)
    : Table(tag, nullptr), bytes_(bytes.begin(), bytes.end()), hasData_(true) {
  state = kRead;
}

tBinary::tBinary(const Tag& tag, std::vector<uint8_t> bytes)
    : Table(tag, nullptr), bytes_(std::move(bytes)), hasData_(true) {
  state = kRead;
}

void tBinary::setData(const std::vector<uint8_t>& bytes) {
  bytes_ = bytes;
  hasData_ = true;
}

void tBinary::get(Stream* stream) {
  // Fetched whole before anything changes, so a short read leaves the old
  // bytes alone.
  const TableBytes bytes = fetch(stream);
  const std::span<const uint8_t> all = bytes.reader().bytes();
  bytes_.assign(all.begin(), all.end());
  hasData_ = true;
  state = kRead;
}

void tBinary::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.requireOutput();
  if (hasData_ && !bytes_.empty()) out.write(bytes_.data(), bytes_.size());
  state = kWritten;
}

}  // namespace ot
