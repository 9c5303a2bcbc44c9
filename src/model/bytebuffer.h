#pragma once

#include <cstdint>
#include <string>

namespace ku {

// A byte buffer with one cursor for reading and writing: numbers in the
// Type 1 charstring number encoding, raw bytes, strings and little-endian
// doubles. The bytes in use are those before the cursor.
//
// The size is fixed by whoever fills the buffer (constructor or reserve):
// writes never enlarge it, and what does not fit is dropped. Reads past the
// end give 0, an empty string or nothing; nothing here throws.
//
// A buffer is created, filled or attached, read and destroyed by one
// function, so it cannot be copied.
class ByteBuffer {
public:
  // Room for `capacity` bytes (none for 0), cursor at the start.
  explicit ByteBuffer(std::uint32_t capacity = 0);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Grows an owned copy to n + 512 bytes when the capacity is below n,
  // keeping the used bytes and the cursor offset.
  void reserve(std::uint32_t n);
  // Reads `length` bytes of outside data (kept alive by the caller) from
  // their start; a negative length attaches nothing.
  void attach(const std::uint8_t* data, std::int32_t length);
  void attach(const char* data, std::int32_t length) {
    attach(reinterpret_cast<const std::uint8_t*>(data), length);
  }

  // Writing: a byte or a whole encoded number, or nothing when it does not
  // fit in the room left.
  void putByte(std::uint8_t byte);
  void putNumber(std::int32_t value);

  // Reading. getByte and getNumber leave the cursor at the end when the data
  // runs out; getDouble and getBytes move it by their size in any case.
  std::uint32_t getByte();
  // A first byte 0-31 is returned unchanged (an operator code); bytes
  // missing at the end count as 0.
  std::int32_t getNumber();
  double getDouble();
  // Copies n bytes when that many remain; n <= 0 does nothing.
  void getBytes(void* destination, std::int32_t n);
  // A number-coded length and that many bytes. Empty, with the cursor just
  // after the length, when the length is not positive or the string would
  // reach the end of the data.
  std::string getString();

  // Bytes used so far (the cursor offset).
  std::uint32_t used() const { return cursor_; }
  std::uint32_t capacity() const { return capacity_; }
  bool owns() const { return owns_; }
  // The start of the data; null for an empty buffer.
  const std::uint8_t* data() const { return start_; }
  // Writable start of an owned buffer (null otherwise), for filling it
  // directly before setting the cursor back.
  std::uint8_t* ownedData() { return owns_ ? start_ : nullptr; }
  // Moves the cursor to `offset` from the start, at most to the capacity.
  void seek(std::uint32_t offset) { cursor_ = offset < capacity_ ? offset : capacity_; }

private:
  void release();
  // Bytes left between the cursor and the capacity (0 once the cursor has
  // moved past the end).
  std::uint32_t left() const { return cursor_ < capacity_ ? capacity_ - cursor_ : 0; }
  // Moves the cursor on; it stops at the largest offset rather than wrap
  // back into the data.
  void advance(std::uint32_t n) { cursor_ = n > UINT32_MAX - cursor_ ? UINT32_MAX : cursor_ + n; }

  std::uint8_t* start_ = nullptr;
  // Offset of the next byte. Reads that move by a fixed size may leave it
  // past the capacity; every access checks against the capacity first.
  std::uint32_t cursor_ = 0;
  std::uint32_t capacity_ = 0;
  bool owns_ = false;
};

}  // namespace ku
