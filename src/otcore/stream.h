#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace ot {

// A pair of standard byte streams with big-endian number primitives. A plain
// value: it owns neither stream. A side is usable when its pointer is set
// and the stream has no error flag (eof, fail, bad) set. The output side may
// be a byte vector instead of a stream (`sink`): tables compile into memory
// without a stream call per field; its position is the vector's size unless
// seekp set it back, and a write there overwrites.
//
// Every get raises Exception 2 (kReadFailed) when the input side is not
// usable before the read; every put raises Exception 6 (kWriteFailed) when
// the output side is not usable before the write. A number read that runs
// into the end of the data leaves the input failed, so the NEXT read raises;
// bulk reads (read) check their byte count at once.
class Stream {
public:
  Stream() = default;
  Stream(std::istream* input, std::ostream* output) : input(input), output(output) {}
  // Both faces of one stream, so written bytes can be read back.
  explicit Stream(std::iostream* io) : input(io), output(io) {}
  // Output into `bytes` (not owned), appended at its end; no input.
  explicit Stream(std::vector<uint8_t>* bytes) : sink(bytes), sinkPosition_(bytes ? bytes->size() : 0) {}

  bool inputUsable() const { return input && input->good(); }
  bool outputUsable() const { return sink || (output && output->good()); }
  // Throw kReadFailed / kWriteFailed unless the side is usable.
  void requireInput() const;
  void requireOutput() const;

  // Reading, big-endian.
  // Checks only that an input is set, not its state: on a failed stream or
  // at the end it yields 0xFF.
  uint8_t getByte();
  uint16_t getUShort();
  int16_t getShort();
  uint32_t getULong();
  int32_t getLong();
  // Reads exactly `count` bytes; kReadFailed when the input is not usable or
  // fewer bytes were available.
  void read(void* buffer, std::size_t count);

  // Input positioning (kReadFailed when not usable). tellg answers -1 when
  // the position cannot be told.
  void seekg(std::streamoff position);
  std::streamoff tellg();

  // Writing, big-endian.
  void putByte(uint8_t value);
  void putUShort(uint16_t value);
  void putShort(int16_t value);
  void putULong(uint32_t value);
  void putLong(int32_t value);
  // Writes `count` bytes as they stand.
  void write(const void* buffer, std::size_t count);
  // Zero bytes up to the next multiple of 4 of the output position (0 to 3);
  // nothing when the position cannot be told.
  void putPadding();
  // Rewinds the other stream's input to 0 and copies everything from there
  // to this output. kReadFailed when the other input is not usable,
  // kWriteFailed when this output is not usable.
  void putStream(Stream& other);

  // Output positioning (kWriteFailed when not usable). tellp answers -1 when
  // the position cannot be told.
  void seekp(std::streamoff position);
  std::streamoff tellp();

  std::istream* input = nullptr;
  std::ostream* output = nullptr;
  std::vector<uint8_t>* sink = nullptr;  // output in memory, in place of `output`

private:
  void toSink(const void* bytes, std::size_t count);

  std::size_t sinkPosition_ = 0;
};

}  // namespace ot
