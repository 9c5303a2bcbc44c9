#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "otcore/exception.h"
#include "otcore/tag.h"

namespace ot {

// A bounded window on bytes with a read cursor: the one way font bytes are
// read. Numbers are big-endian. Every read first checks that the bytes are
// there (`need`), so a reader can never step outside its window; a failed
// check throws ot::Exception with the reader's error code (kReadFailed unless
// set otherwise). A child window (`sub`) is checked against its parent, so a
// subtable offset can never reach outside the table that holds it.
//
// A Reader does not own its bytes: whoever made it keeps them alive.
class Reader {
public:
  Reader() = default;
  Reader(const uint8_t* data, std::size_t size, int errorCode = Exception::kReadFailed)
      : data_(data), size_(size), errorCode_(errorCode) {}
  explicit Reader(std::span<const uint8_t> bytes, int errorCode = Exception::kReadFailed)
      : Reader(bytes.data(), bytes.size(), errorCode) {}
  explicit Reader(const std::vector<uint8_t>& bytes, int errorCode = Exception::kReadFailed)
      : Reader(bytes.data(), bytes.size(), errorCode) {}
  explicit Reader(std::string_view bytes, int errorCode = Exception::kReadFailed)
      : Reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), errorCode) {}

  std::size_t size() const { return size_; }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }
  const uint8_t* data() const { return data_; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  int errorCode() const { return errorCode_; }

  // True when `n` bytes follow the cursor. Written so that nothing can wrap.
  bool has(std::size_t n) const { return n <= size_ && pos_ <= size_ - n; }
  // True when `n` bytes lie at `offset` of the window.
  bool hasAt(std::size_t offset, std::size_t n) const { return n <= size_ && offset <= size_ - n; }
  void need(std::size_t n) const {
    if (!has(n)) fail();
  }
  // Throws the reader's error: the data is not what its structure says.
  [[noreturn]] void fail() const { throw Exception(errorCode_); }

  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  int8_t s8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() {
    need(2);
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint32_t u24() {
    need(3);
    uint32_t v = (uint32_t(data_[pos_]) << 16) | (uint32_t(data_[pos_ + 1]) << 8) | data_[pos_ + 2];
    pos_ += 3;
    return v;
  }
  uint32_t u32() {
    need(4);
    uint32_t v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) |
                 (uint32_t(data_[pos_ + 2]) << 8) | data_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  Tag tag() { return Tag::fromValue(u32()); }

  // The next `n` bytes, and the cursor past them.
  std::span<const uint8_t> take(std::size_t n) {
    need(n);
    std::span<const uint8_t> out(data_ + pos_, n);
    pos_ += n;
    return out;
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  // Moves the cursor to `offset` of the window (the end itself is allowed).
  void seek(std::size_t offset) {
    if (offset > size_) fail();
    pos_ = offset;
  }

  // Numbers at a window offset, without moving the cursor.
  uint8_t u8At(std::size_t offset) const { return at(offset).u8(); }
  uint16_t u16At(std::size_t offset) const { return at(offset).u16(); }
  uint32_t u32At(std::size_t offset) const { return at(offset).u32(); }

  // The child window of `length` bytes at `offset` of this window (not of
  // the cursor), with the same error code; its cursor at 0.
  Reader sub(std::size_t offset, std::size_t length) const {
    if (!hasAt(offset, length)) fail();
    return Reader(data_ + offset, length, errorCode_);
  }
  // The child window from `offset` to the end of this window.
  Reader sub(std::size_t offset) const {
    if (offset > size_) fail();
    return Reader(data_ + offset, size_ - offset, errorCode_);
  }
  // The same window with its cursor at `offset`.
  Reader at(std::size_t offset) const {
    Reader r(*this);
    r.seek(offset);
    return r;
  }
  // The same window reporting `code` on failure.
  Reader withError(int code) const {
    Reader r(*this);
    r.errorCode_ = code;
    return r;
  }

private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  int errorCode_ = Exception::kReadFailed;
};

}  // namespace ot
