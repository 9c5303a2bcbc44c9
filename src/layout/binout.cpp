#include "layout/binout.h"

namespace ot_layout::ot_bin_layout {

void Output::u16(std::uint16_t value) {
  bytes_.push_back(static_cast<char>(value >> 8));
  bytes_.push_back(static_cast<char>(value & 0xFF));
}

void Output::u32(std::uint32_t value) {
  u16(static_cast<std::uint16_t>(value >> 16));
  u16(static_cast<std::uint16_t>(value & 0xFFFF));
}

void Output::tag(const ot::Tag& tag) { bytes_.append(tag.bytes, 4); }

void Output::patch16(std::size_t at, std::uint16_t value) {
  bytes_.at(at) = static_cast<char>(value >> 8);
  bytes_.at(at + 1) = static_cast<char>(value & 0xFF);
}

void Output::patch32(std::size_t at, std::uint32_t value) {
  patch16(at, static_cast<std::uint16_t>(value >> 16));
  patch16(at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

void writeOffset(Output& out, std::size_t base, std::size_t field) {
  const std::size_t end = out.pos();
  if (base > end || end - base > kMaxOffset16) throw SubtableOffsetException(1);
  out.patch16(field, static_cast<std::uint16_t>(end - base));
}

void writeTagOffset(Output& out, const ot::Tag& tag, std::size_t base, std::size_t field) {
  out.patch32(field, tag.value());
  writeOffset(out, base, field + 4);
}

std::uint16_t checked16(std::size_t value) {
  if (value > 0xFFFF) throw SubtableOffsetException(1);
  return static_cast<std::uint16_t>(value);
}

}  // namespace ot_layout::ot_bin_layout
