#include "opentype/sfnt/tbinary.h"

#include "opentype/core/exception.h"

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
  Stream& in = inputStream(stream);
  in.seekg(offset);
  // Read into a fresh buffer so a short read leaves the old bytes alone.
  std::vector<uint8_t> bytes(length);
  in.read(bytes.data(), bytes.size());
  bytes_ = std::move(bytes);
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
