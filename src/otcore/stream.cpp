/*
 * Reads and writes big-endian numbers and raw blocks through standard streams, or writes into a
 * byte vector when a sink is set. In sink mode, writing, seeking and telling share sinkPosition_,
 * so a caller can go back, overwrite a field and return to the end. The signed calls only
 * reinterpret the bits of the unsigned ones.
 */
#include "otcore/stream.h"

#include <algorithm>
#include <cstring>

#include "otcore/exception.h"

namespace ot {

void Stream::requireInput() const {
  if (!inputUsable()) throw Exception(Exception::kReadFailed);
}

void Stream::requireOutput() const {
  if (!outputUsable()) throw Exception(Exception::kWriteFailed);
}

uint8_t Stream::getByte() {
  if (!input) throw Exception(Exception::kReadFailed);
  return static_cast<uint8_t>(input->get());
}

uint16_t Stream::getUShort() {
  requireInput();
  unsigned char b[2] = {0, 0};
  input->read(reinterpret_cast<char*>(b), 2);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

int16_t Stream::getShort() { return static_cast<int16_t>(getUShort()); }

uint32_t Stream::getULong() {
  requireInput();
  unsigned char b[4] = {0, 0, 0, 0};
  input->read(reinterpret_cast<char*>(b), 4);
  // Each byte is widened to unsigned before its shift; as a plain int, a first byte of 0x80 or
  // more shifted by 24 would not fit.
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

int32_t Stream::getLong() { return static_cast<int32_t>(getULong()); }

void Stream::read(void* buffer, std::size_t count) {
  requireInput();
  if (count == 0) return;
  input->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  if (static_cast<std::size_t>(input->gcount()) != count) throw Exception(Exception::kReadFailed);
}

void Stream::seekg(std::streamoff position) {
  requireInput();
  input->seekg(position, std::ios::beg);
  if (input->fail()) throw Exception(Exception::kReadFailed);
}

std::streamoff Stream::tellg() {
  requireInput();
  return static_cast<std::streamoff>(input->tellg());
}

// Overwrites from sinkPosition_ and extends the vector only past its end: with 10 bytes held and
// the position at 8, four bytes replace two and append two. The caller must have checked that sink
// is set.
void Stream::toSink(const void* bytes, std::size_t count) {
  // Fields of one to four bytes are most of what tables write: no range
  // insert, the room doubled when it runs out.
  std::vector<uint8_t>& out = *sink;
  const std::size_t end = sinkPosition_ + count;
  if (end > out.size()) {
    // At capacity 100, an end of 101 asks for 200 and an end of 500 for 500.
    if (end > out.capacity()) out.reserve(std::max(end, 2 * out.capacity()));
    out.resize(end);
  }
  std::memcpy(out.data() + sinkPosition_, bytes, count);
  sinkPosition_ = end;
}

void Stream::putByte(uint8_t value) {
  requireOutput();
  if (sink) return toSink(&value, 1);
  output->put(static_cast<char>(value));
}

void Stream::putUShort(uint16_t value) {
  requireOutput();
  const char b[2] = {static_cast<char>(value >> 8), static_cast<char>(value)};
  if (sink) return toSink(b, 2);
  output->write(b, 2);
}

void Stream::putShort(int16_t value) { putUShort(static_cast<uint16_t>(value)); }

void Stream::putULong(uint32_t value) {
  requireOutput();
  const char b[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 8), static_cast<char>(value)};
  if (sink) return toSink(b, 4);
  output->write(b, 4);
}

void Stream::putLong(int32_t value) { putULong(static_cast<uint32_t>(value)); }

void Stream::write(const void* buffer, std::size_t count) {
  requireOutput();
  // Comes after the output check, so even an empty write needs a usable output; a null buffer with
  // count 0 never reaches memcpy.
  if (count == 0) return;
  if (sink) return toSink(buffer, count);
  output->write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
}

void Stream::putPadding() {
  requireOutput();
  std::streamoff position = sink ? static_cast<std::streamoff>(sinkPosition_) : std::streamoff(output->tellp());
  if (position < 0) return;
  static const char zeros[3] = {0, 0, 0};
  // Position 10 gives (4 - 2) % 4 = 2. The outer remainder turns the 4 of an aligned position into
  // 0, so three zeros are enough.
  std::streamoff pad = (4 - position % 4) % 4;
  if (pad) write(zeros, static_cast<std::size_t>(pad));
}

void Stream::putStream(Stream& other) {
  other.requireInput();
  requireOutput();
  other.input->seekg(0, std::ios::beg);
  if (other.input->fail()) throw Exception(Exception::kReadFailed);
  char buffer[4096];
  // A last partial block makes read report failure, so gcount keeps it in the loop: 5000 bytes go
  // out as 4096 and then 904.
  while (other.input->read(buffer, sizeof buffer) || other.input->gcount() > 0) {
    write(buffer, static_cast<std::size_t>(other.input->gcount()));
    if (other.input->eof()) break;
  }
  // Reaching the end of the source is the normal way out of the copy.
  other.input->clear();
}

void Stream::seekp(std::streamoff position) {
  requireOutput();
  if (sink) {
    // The end itself is allowed, for appending; a position past it would leave a gap of unwritten
    // bytes at the next write.
    if (position < 0 || static_cast<std::size_t>(position) > sink->size()) throw Exception(Exception::kWriteFailed);
    sinkPosition_ = static_cast<std::size_t>(position);
    return;
  }
  output->seekp(position, std::ios::beg);
  if (output->fail()) throw Exception(Exception::kWriteFailed);
}

std::streamoff Stream::tellp() {
  requireOutput();
  if (sink) return static_cast<std::streamoff>(sinkPosition_);
  return static_cast<std::streamoff>(output->tellp());
}

}  // namespace ot
