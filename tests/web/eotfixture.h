#pragma once

// The MicroType Express container inside an EOT file, found through the few
// header fields that locate it (the EOT reader proper lives elsewhere).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"

namespace eotfixture {

inline constexpr const char* kGlyphicons = testsupport::fonts::kGlyphiconsEot;

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The font data of an EOT file: EOTSize and FontDataSize lead the header,
// Flags at offset 12 tells XOR obfuscation (0x10000000) and MicroType
// Express (0x4). Empty when the file is too short or its sizes disagree.
struct FontData {
  std::vector<uint8_t> bytes;
  uint32_t flags = 0;
};

inline FontData fontData(const std::vector<uint8_t>& file) {
  FontData out;
  if (file.size() < 16) return out;
  const uint32_t eotSize = le32(file, 0), dataSize = le32(file, 4);
  if (eotSize != file.size() || dataSize > eotSize) return out;
  out.flags = le32(file, 12);
  out.bytes.assign(file.begin() + (eotSize - dataSize), file.end());
  if (out.flags & 0x10000000)
    for (uint8_t& b : out.bytes) b ^= 0x50;
  return out;
}

}  // namespace eotfixture
