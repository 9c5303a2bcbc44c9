#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mac {

// Big-endian reads within one window of bytes. A read that would leave the
// window gives 0 (an empty string) and marks the reader failed; nothing is
// ever read outside the window.
class Bytes {
public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }
  bool failed() const { return failed_; }
  // Moves to `at`; a position past the end fails.
  bool seek(std::size_t at) {
    if (at > bytes_.size()) return fail();
    pos_ = at;
    return true;
  }
  bool skip(std::size_t n) { return n <= left() ? seek(pos_ + n) : fail(); }
  bool has(std::size_t n) const { return n <= left(); }

  std::uint32_t u8() { return take(1); }
  std::uint32_t u16() { return take(2); }
  std::int16_t s16() { return static_cast<std::int16_t>(take(2)); }
  std::uint32_t u24() { return take(3); }
  std::uint32_t u32() { return take(4); }
  // Four bytes as text, up to the first zero byte.
  std::string tag() {
    if (!has(4)) {
      fail();
      return {};
    }
    std::string text;
    for (int i = 0; i < 4 && bytes_[pos_ + i]; ++i) text += static_cast<char>(bytes_[pos_ + i]);
    pos_ += 4;
    return text;
  }
  // A length byte and that many bytes.
  std::string pstring() {
    const std::uint32_t n = u8();
    if (failed_ || !has(n)) {
      fail();
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return text;
  }
  std::span<const std::uint8_t> span(std::size_t at, std::size_t n) const { return bytes_.subspan(at, n); }

private:
  bool fail() {
    failed_ = true;
    pos_ = bytes_.size();
    return false;
  }
  std::uint32_t take(std::size_t n) {
    if (!has(n)) {
      fail();
      return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value << 8 | bytes_[pos_ + i];
    pos_ += n;
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace mac
