#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace ot {

class Stream;

// A four-byte OpenType tag (table, script, language, feature), the bytes in
// file order. Made from text it is zero-filled and takes at most 4
// characters, so "CFF" and "CFF " are different tags: write the space.
// Tags order as unsigned big-endian numbers, which is the byte-wise order of
// the text ("OS/2" < "head").
class Tag {
public:
  Tag() = default;
  Tag(const char* text);          // NOLINT: implicit, tags are spelled as text
  Tag(const std::string& text);   // NOLINT
  // From the big-endian number of the four bytes (as read by getULong).
  static Tag fromValue(uint32_t value);

  // The four bytes as one big-endian number.
  uint32_t value() const;

  // Reads the 4 bytes as they stand (Exception 2 when the input is not
  // usable).
  void get(Stream& stream);
  // Seeks the input to the absolute `offset`, reads 4 bytes and adds 4 to
  // `offset`.
  void get(Stream& stream, uint32_t& offset);
  // Writes the 4 bytes (Exception 6 when the output is not usable).
  void put(Stream& stream) const;

  // True when the first 4 characters agree; comparison stops at a zero byte
  // (strncmp), so Tag("CFF") == "CFF" but not == "CFF ".
  bool operator==(const char* text) const;
  bool operator==(const Tag& other) const { return value() == other.value(); }
  std::strong_ordering operator<=>(const Tag& other) const { return value() <=> other.value(); }

  // The tag as text in one static 5-byte buffer shared by all tags, valid
  // until the next call; a zero byte ends the text early. Prefer str().
  const char* c_str() const;
  // The tag as text, up to its first zero byte.
  std::string str() const;

  char bytes[4] = {0, 0, 0, 0};
};

}  // namespace ot
