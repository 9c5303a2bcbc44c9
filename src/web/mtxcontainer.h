#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "web/lzcomp.h"

namespace eot {

// Big-endian byte helpers shared by the MicroType Express code. The getters
// read inside the vector only: a position whose bytes are not all there
// throws ot::Exception kReadFailed.
uint32_t getUInt24(const std::vector<uint8_t>& bytes, std::size_t position);
// Writes the low 3 bytes of `value` at `position` of an already sized
// vector (ot::Exception kWriteFailed when they do not fit).
void putUInt24(std::vector<uint8_t>& bytes, uint32_t value, std::size_t position);
uint16_t getUInt16(const std::vector<uint8_t>& bytes, std::size_t position);
// Appends 2 bytes; a signed value is appended by its two's-complement bits.
void putUInt16(std::vector<uint8_t>& bytes, uint16_t value);

// The MicroType Express container: three LZCOMP blocks (the rest font, the
// push data and the code of the glyph programs) behind a 10-byte header of
// version 3, the copy limit and the offsets of the data and code blocks, all
// 24-bit big-endian.
class MtxContainer {
public:
  // Parses the container and copies the three compressed blocks. False for
  // a malformed header (too short, version not 3, offsets out of order or
  // outside the data); the record may then be partly filled, its blocks
  // empty. Never throws.
  bool read(std::span<const uint8_t> data);
  // Prints the summary to standard output; always true.
  bool dump() const;

  // Each expands its block with a fresh LZCOMP coder into `out`;
  // eot::Exception kReadFailed for an empty or corrupt block.
  void expandRest(std::vector<uint8_t>& out) const;
  void expandData(std::vector<uint8_t>& out) const;
  void expandCode(std::vector<uint8_t>& out) const;

  // Compresses the three blocks and writes the container into `out`,
  // replacing its content. eot::Exception kTooLarge, with `out` untouched,
  // when a block or an offset would not fit its 24-bit field;
  // ot::Exception kCancelled when `stopCheck` (asked while the blocks are
  // compressed) says so. `search`: how the compressor looks for copies.
  static void write(std::span<const uint8_t> rest, std::span<const uint8_t> data, std::span<const uint8_t> code,
                    std::vector<uint8_t>& out, const std::function<bool()>& stopCheck = {},
                    Lzcomp::Search search = Lzcomp::Search::kBounded);
  // As write, with the rest block coded in its own buffer
  // (Lzcomp::compressInPlace): the rest font, which holds the glyphs, is
  // held once while it is coded, and is given back as it was.
  static void writeInPlace(std::vector<uint8_t>& rest, std::span<const uint8_t> data, std::span<const uint8_t> code,
                           std::vector<uint8_t>& out, const std::function<bool()>& stopCheck = {},
                           Lzcomp::Search search = Lzcomp::Search::kBounded);

  uint8_t version = 0;
  int32_t copyLimit = 0;
  int32_t dataOffset = 0;
  int32_t codeOffset = 0;
  std::vector<uint8_t> restBytes;
  std::vector<uint8_t> dataBytes;
  std::vector<uint8_t> codeBytes;
  int32_t restLength = 0;
  int32_t dataLength = 0;
  int32_t codeLength = 0;
};

}  // namespace eot
