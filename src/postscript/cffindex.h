#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ot {

class Reader;
class Stream;

// One CFF INDEX: a count, an offset array and the element bytes. The same
// type is read from fonts and built for writing, with one convention:
//
// offsets[i] is where element i starts in `data`, counted from 0, and the
// last offset is where the last element ends. An INDEX of n elements holds
// n + 1 offsets, the first 0; an empty one holds the single offset 0. The
// file stores every offset plus one (its offsets count from the byte before
// the data): get subtracts the one, put adds it.
//
// A read INDEX either holds its element bytes (read with loading) or only
// its offsets and `dataPosition`, the place of its data in the window it
// was read from; elementIn then takes an element from that window.
class CffIndex {
public:
  CffIndex() = default;
  // An empty INDEX with `reserve` bytes of data capacity, for building.
  explicit CffIndex(unsigned reserve);

  // --- reading ---------------------------------------------------------------
  // Reads the INDEX at the cursor of `in` and leaves the cursor after it,
  // data included. Font data is checked before anything is reserved:
  // offSize outside 1..4, a first offset other than 1 or a decreasing
  // offset is Exception 25; a count, offset array or data that would reach
  // past the window is the window's error (Exception 2 for a table window).
  void get(Reader& in, bool load);

  unsigned count() const { return offsets.size() < 2 ? 0 : static_cast<unsigned>(offsets.size() - 1); }
  // Length of element i (0 when out of range).
  uint32_t elementLength(unsigned i) const;
  // Bytes of element i of a loaded INDEX; empty when i is out of range.
  std::span<const uint8_t> elementBytes(unsigned i) const;
  std::string element(unsigned i) const;
  // Bytes of element i of an INDEX read without loading from `window`;
  // empty when i is out of range.
  std::span<const uint8_t> elementIn(const Reader& window, unsigned i) const;

  // --- building --------------------------------------------------------------
  // Empties the INDEX (the single offset 0) and grows the data capacity to
  // `reserve` bytes.
  void clear(unsigned reserve = 0);
  // Closes the element being built from the bytes appended to `data` since
  // the last one: appends the data length as the next offset and returns
  // the element's start.
  int endElement();
  // Appends one element (an empty one for an empty text or range).
  void addString(std::string_view text);
  void addBytes(std::span<const uint8_t> bytes);
  // Bytes needed for a file offset value: 1 below 256, 2, 3, else 4.
  static unsigned offSize(uint32_t value);
  // Appends the INDEX as the file holds it: count, offSize, the offsets
  // plus one, the data; an empty INDEX is the count 0 alone. Exception 24
  // for more than 65535 elements.
  void put(std::vector<uint8_t>& out) const;
  std::vector<uint8_t> bytes() const;
  // Writes the INDEX to the stream's output. Exception 6 when the output is
  // unusable.
  void put(Stream* stream) const;
  // The number of bytes put writes.
  unsigned size() const;

  std::vector<uint32_t> offsets{0};
  std::vector<uint8_t> data;
  uint32_t dataPosition = 0;  // where the data starts in the window read from
};

// The bytes put gives for an INDEX of these elements, written at their
// exact size without gathering the elements first: the charstrings of a
// big font are tens of megabytes. Exception 24 for more than 65535.
std::vector<uint8_t> cffIndexBytes(const std::vector<std::vector<uint8_t>>& elements);
// The size of those bytes, and the same bytes appended to `out` (a layout
// writes a big font's charstrings straight into its table that way).
std::size_t cffIndexSize(const std::vector<std::vector<uint8_t>>& elements);
void appendCffIndex(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& elements);

}  // namespace ot
