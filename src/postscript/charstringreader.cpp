#include "postscript/charstringreader.h"

#include <charconv>
#include <cmath>
#include <string>

#include "otcore/exception.h"
#include "postscript/cffindex.h"
#include "otcore/fixed.h"

namespace ot {

uint8_t CharstringReader::nextByte() { return tokenByte(); }

uint8_t CharstringReader::tokenByte() {
  if (atEnd())
    throw Exception(Exception::kTruncatedData);
  return data[position++];
}

int CharstringReader::nextOperator() {
  for (;;) {
    if (atEnd())
      return kEndOfData;
    uint8_t b = data[position++];
    if (b >= 32 && b <= 246) {
      stack.pushInt(b - 139);
    } else if (b >= 247 && b <= 250) {
      int w = tokenByte();
      stack.pushInt((b - 247) * 256 + w + 108);
    } else if (b >= 251 && b <= 254) {
      int w = tokenByte();
      stack.pushInt(-(b - 251) * 256 - w - 108);
    } else if (b == 28) {
      uint16_t hi = tokenByte();
      uint16_t lo = tokenByte();
      stack.pushInt(static_cast<int16_t>((hi << 8) | lo));
    } else if (b == 255) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k)
        v = (v << 8) | tokenByte();
      stack.pushReal(Fixed::toDouble(v));
    } else if (b == 12) {
      return 1000 + tokenByte();
    } else {
      return b;
    }
  }
}

int CharstringReader::nextDictOperator() {
  stack.count = 0;
  for (;;) {
    if (atEnd())
      return kEndOfData;
    uint8_t b = data[position++];
    if (b < 28) {
      if (b == 12)
        return 1000 + tokenByte();
      return b;
    }
    if (b == 28) {
      uint16_t hi = tokenByte();
      uint16_t lo = tokenByte();
      stack.pushInt(static_cast<int16_t>((hi << 8) | lo));
    } else if (b == 29 || b == 255) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k)
        v = (v << 8) | tokenByte();
      stack.pushInt(static_cast<int32_t>(v));
    } else if (b == 30) {
      readDictReal();
    } else if (b == 31) {
      continue;
    } else if (b >= 247 && b <= 250) {
      int w = tokenByte();
      stack.pushInt((b - 247) * 256 + w + 108);
    } else if (b >= 251 && b <= 254) {
      int w = tokenByte();
      stack.pushInt(-(b - 251) * 256 - w - 108);
    } else {
      stack.pushInt(b - 139);
    }
  }
}

void CharstringReader::readDictReal() {
  std::string text;
  uint8_t byte = 0;
  for (int n = 0;; ++n) {
    if (n >= ps::kDictRealMaxNibbles)
      throw Exception(Exception::kBadReal);
    int nibble;
    if (n % 2 == 0) {
      byte = tokenByte();
      nibble = byte >> 4;
    } else {
      nibble = byte & 0x0F;
    }
    if (nibble <= 9)
      text += static_cast<char>('0' + nibble);
    else if (nibble == 0xA)
      text += '.';
    else if (nibble == 0xB)
      text += 'E';
    else if (nibble == 0xC)
      text += "E-";
    else if (nibble == 0xE)
      text += '-';
    else if (nibble == 0xF)
      break;
    // 0xD is reserved and contributes nothing.
  }
  // Parsed without the C locale so a comma-decimal environment cannot
  // change the value; a text that does not parse reads as 0, and so does
  // whatever lies beyond single precision.
  float value = 0.0f;
  const char* first = text.data();
  const char* last = first + text.size();
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec != std::errc())
    value = 0.0f;
  double rounded = std::round(static_cast<double>(value) * 1e7) / 1e7;
  stack.pushReal(rounded);
}

void CharstringReader::setElement(std::span<const uint8_t> bytes, std::span<const uint32_t> offsets,
                                  unsigned i) {
  data = nullptr;
  position = 0;
  limit = 0;
  if (offsets.size() < 2)
    return;
  data = bytes.data();
  if (i + 1 >= offsets.size()) {
    // The position just past the last element: an empty range.
    position = limit = static_cast<uint32_t>(offsets.back() < bytes.size() ? offsets.back() : bytes.size());
    return;
  }
  uint32_t start = offsets[i];
  uint32_t end = offsets[i + 1];
  // Offsets come straight from the font; an element that runs backwards or
  // past the loaded data (or an INDEX read without its data) is empty.
  if (start > end || end > bytes.size()) {
    position = limit = 0;
    return;
  }
  position = start;
  limit = end;
}

void CharstringReader::setIndexItem(const CffIndex& index, unsigned i) { setElement(index.data, index.offsets, i); }

}  // namespace ot
