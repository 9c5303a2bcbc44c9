#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "otcore/tag.h"

namespace ot_layout::ot_bin_layout {

// Raised when an offset of a binary layout table does not fit in 16 bits.
// The table writer answers it by converting its data and writing again.
class SubtableOffsetException {
public:
  explicit SubtableOffsetException(int code = 1) : code(code) {}
  int code;
};

// The growing bytes of one binary layout table (or of one lookup's
// subtables while the table is planned). Everything is appended at the end;
// offsets are written as 0 first and patched once the data they point to
// starts, so the end of the bytes is always "the current position".
class Output {
public:
  std::size_t pos() const { return bytes_.size(); }
  void u16(std::uint16_t value);
  void s16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
  void u32(std::uint32_t value);
  void tag(const ot::Tag& tag);
  void append(const Output& other) { bytes_ += other.bytes_; }
  void raw(const std::string& bytes) { bytes_ += bytes; }
  // Overwrites two (four) bytes at `at`, which must lie inside the bytes.
  void patch16(std::size_t at, std::uint16_t value);
  void patch32(std::size_t at, std::uint32_t value);

  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

// Largest 16-bit offset a writer may patch; 0xFFFF and beyond raise
// SubtableOffsetException.
inline constexpr std::uint32_t kMaxOffset16 = 0xFFFE;

// Patches the 16-bit field at `field` with the distance from `base` to the
// current end. A base beyond the end or a distance above 0xFFFE raises
// SubtableOffsetException.
void writeOffset(Output& out, std::size_t base, std::size_t field);
// The same for a whole tag record: the four tag bytes at `field`, then the
// offset.
void writeTagOffset(Output& out, const ot::Tag& tag, std::size_t base, std::size_t field);
// A 16-bit value that must fit: counts and indices written from the model.
std::uint16_t checked16(std::size_t value);

}  // namespace ot_layout::ot_bin_layout
