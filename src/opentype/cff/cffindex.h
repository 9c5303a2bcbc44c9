#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ot {

class Stream;

// One CFF INDEX: a count, an offset array and the element bytes.
//
// Two conventions share the layout:
// - read (get): no offsets for an empty INDEX; otherwise count + 1 offsets,
//   each the file value minus 1, so element i is data[offsets[i] ..
//   offsets[i+1]). `data` is filled only when the INDEX is read with
//   loading; otherwise elements are fetched from the stream at
//   dataPosition + offsets[i].
// - built (for writing): offsets hold the file values themselves, the
//   first being 1.
// Either way the element count is offsets.size() - 1 (0 with fewer than two
// offsets).
class CffIndex {
public:
  // An empty read INDEX (no offsets).
  CffIndex() = default;
  // An empty INDEX for building: the first offset 1, `reserve` bytes of
  // data capacity.
  explicit CffIndex(unsigned reserve);
  // Reads the INDEX at the absolute `offset` of the stream's input; `end`
  // is the absolute position the INDEX must not reach past (its table's
  // end). Exception 2 when the input is unusable.
  CffIndex(Stream* stream, uint32_t offset, bool load, uint32_t end);

  // Reads an INDEX at the input's current position. Font data is checked
  // before anything is reserved: offSize outside 1..4, a first offset other
  // than 1 or a decreasing offset is Exception 25; an offset array or data
  // that would reach past `end` is Exception 2. Without loading the stream
  // is left at the start of the data.
  void get(Stream* stream, bool load, uint32_t end);

  unsigned count() const { return offsets.size() < 2 ? 0 : static_cast<unsigned>(offsets.size() - 1); }
  // Bytes of element i of a loaded read INDEX; empty when i is out of range.
  std::string element(unsigned i) const;
  // Length of element i of a read INDEX (0 when out of range).
  uint32_t elementLength(unsigned i) const;

  // --- building ------------------------------------------------------------
  // Empties the INDEX for building (first offset 1).
  void clear(unsigned reserve);
  // Closes the element being built: appends data length + 1 as the next
  // offset and returns the element's start (0-based).
  int endElement();
  void addString(std::string_view text);
  void addBytes(const uint8_t* bytes, std::size_t size);
  // Bytes needed for an offset value: 1 below 256, 2, 3, else 4.
  static unsigned offSize(uint32_t value);
  // Writes a built INDEX. Exception 6 when the output is unusable.
  void put(Stream* stream) const;
  // The number of bytes put writes.
  unsigned size() const;

  std::vector<uint32_t> offsets;
  std::vector<uint8_t> data;
  uint32_t dataPosition = 0;  // stream position of the first data byte (read INDEX)
};

}  // namespace ot
