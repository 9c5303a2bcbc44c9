/*
 * Converts a four-byte tag to and from text, a big-endian number and stream bytes, with the byte
 * array as the one state that all conversions share.
 */
#include "otcore/tag.h"

#include <cstring>

#include "otcore/exception.h"
#include "otcore/stream.h"

namespace ot {

Tag::Tag(const char* text) {
  if (!text) return;
  for (int i = 0; i < 4 && text[i]; ++i) bytes[i] = text[i];
}

Tag::Tag(const std::string& text) {
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) bytes[i] = text[i];
}

Tag Tag::fromValue(uint32_t value) {
  Tag tag;
  tag.bytes[0] = static_cast<char>(value >> 24);
  tag.bytes[1] = static_cast<char>(value >> 16);
  tag.bytes[2] = static_cast<char>(value >> 8);
  tag.bytes[3] = static_cast<char>(value);
  return tag;
}

uint32_t Tag::value() const {
  // Each char passes through uint8_t first: where char is signed, a byte of 0x80 or more would
  // otherwise sign-extend and set all the higher bits of the result.
  return (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
         (uint32_t(uint8_t(bytes[2])) << 8) | uint32_t(uint8_t(bytes[3]));
}

void Tag::get(Stream& stream) { stream.read(bytes, 4); }

void Tag::get(Stream& stream, uint32_t& offset) {
  stream.seekg(offset);
  stream.read(bytes, 4);
  // Reached only when the read did not throw, so a failed read leaves the caller's offset where it
  // was.
  offset += 4;
}

void Tag::put(Stream& stream) const { stream.write(bytes, 4); }

bool Tag::operator==(const char* text) const {
  if (!text) return false;
  return std::strncmp(bytes, text, 4) == 0;
}

const char* Tag::c_str() const {
  static char buffer[5];
  std::memcpy(buffer, bytes, 4);
  buffer[4] = 0;
  return buffer;
}

std::string Tag::str() const {
  std::size_t n = 0;
  while (n < 4 && bytes[n]) ++n;
  return std::string(bytes, n);
}

}  // namespace ot
