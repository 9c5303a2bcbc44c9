#include "model/bytebuffer.h"

#include <cstring>

namespace ku {

ByteBuffer::ByteBuffer(std::uint32_t capacity) {
  if (capacity == 0) return;
  start_ = new std::uint8_t[capacity];
  capacity_ = capacity;
  owns_ = true;
}

ByteBuffer::~ByteBuffer() { release(); }

void ByteBuffer::release() {
  if (owns_) delete[] start_;
  start_ = nullptr;
  owns_ = false;
}

void ByteBuffer::reserve(std::uint32_t n) {
  if (capacity_ >= n) return;
  const std::uint32_t size = n + 512;
  auto* grown = new std::uint8_t[size];
  const std::uint32_t keep = cursor_ < capacity_ ? cursor_ : capacity_;
  if (keep) std::memcpy(grown, start_, keep);
  release();
  start_ = grown;
  capacity_ = size;
  owns_ = true;
}

void ByteBuffer::attach(const std::uint8_t* data, std::int32_t length) {
  release();
  // The buffer only reads attached data; ownedData() keeps writers away.
  start_ = const_cast<std::uint8_t*>(data);
  cursor_ = 0;
  capacity_ = (data && length > 0) ? static_cast<std::uint32_t>(length) : 0;
}

void ByteBuffer::putByte(std::uint8_t byte) {
  if (left() < 1 || !owns_) return;
  start_[cursor_++] = byte;
}

void ByteBuffer::putNumber(std::int32_t value) {
  std::uint8_t bytes[5];
  std::uint32_t n;
  if (value >= -107 && value <= 107) {
    bytes[0] = static_cast<std::uint8_t>(value + 139);
    n = 1;
  } else if (value >= 108 && value <= 1131) {
    const std::int32_t v = value - 108;
    bytes[0] = static_cast<std::uint8_t>(247 + (v >> 8));
    bytes[1] = static_cast<std::uint8_t>(v & 0xFF);
    n = 2;
  } else if (value >= -1131 && value <= -108) {
    const std::int32_t v = -value - 108;
    bytes[0] = static_cast<std::uint8_t>(251 + (v >> 8));
    bytes[1] = static_cast<std::uint8_t>(v & 0xFF);
    n = 2;
  } else {
    const auto u = static_cast<std::uint32_t>(value);
    bytes[0] = 255;
    bytes[1] = static_cast<std::uint8_t>(u >> 24);
    bytes[2] = static_cast<std::uint8_t>(u >> 16);
    bytes[3] = static_cast<std::uint8_t>(u >> 8);
    bytes[4] = static_cast<std::uint8_t>(u);
    n = 5;
  }
  // Half a number would read back as a different one, so a number that
  // does not fit whole is dropped like a byte in a full buffer.
  if (left() < n || !owns_) return;
  std::memcpy(start_ + cursor_, bytes, n);
  cursor_ += n;
}

std::uint32_t ByteBuffer::getByte() {
  if (left() < 1) return 0;
  return start_[cursor_++];
}

std::int32_t ByteBuffer::getNumber() {
  if (left() < 1) return 0;
  const std::int32_t b = start_[cursor_++];
  if (b < 32) return b;
  if (b <= 246) return b - 139;
  if (b <= 250) return (b - 247) * 256 + static_cast<std::int32_t>(getByte()) + 108;
  if (b <= 254) return -(b - 251) * 256 - static_cast<std::int32_t>(getByte()) - 108;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | getByte();
  return static_cast<std::int32_t>(u);
}

double ByteBuffer::getDouble() {
  double value = 0.0;
  if (left() >= 8) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | start_[cursor_ + i];
    std::memcpy(&value, &bits, sizeof value);
  }
  advance(8);
  return value;
}

void ByteBuffer::getBytes(void* destination, std::int32_t n) {
  if (n <= 0) return;
  const auto count = static_cast<std::uint32_t>(n);
  if (left() >= count && destination) std::memcpy(destination, start_ + cursor_, count);
  advance(count);
}

std::string ByteBuffer::getString() {
  const std::int32_t length = getNumber();
  if (length <= 0) return std::string();
  const std::uint64_t end = static_cast<std::uint64_t>(cursor_) + static_cast<std::uint32_t>(length);
  if (end >= capacity_) return std::string();
  std::string s(reinterpret_cast<const char*>(start_ + cursor_), static_cast<std::size_t>(length));
  cursor_ = static_cast<std::uint32_t>(end);
  return s;
}

}  // namespace ku
