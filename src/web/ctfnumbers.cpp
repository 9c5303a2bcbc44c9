#include "web/ctfnumbers.h"

#include <cstdlib>

#include "otcore/reader.h"
#include "opentype/tables/tglyf.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

void put255Short(std::vector<uint8_t>& bytes, int16_t value) {
  if (value > 755 || value < -755) {
    bytes.push_back(kWord255);
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
    return;
  }
  if (value < 0) bytes.push_back(kNegative255);
  const int m = std::abs(static_cast<int>(value));
  if (m < 250) {
    bytes.push_back(static_cast<uint8_t>(m));
  } else if (m < 500) {
    bytes.push_back(kPlus250);
    bytes.push_back(static_cast<uint8_t>(m - 250));
  } else {
    bytes.push_back(kPlus500);
    bytes.push_back(static_cast<uint8_t>(m - 500));
  }
}

int16_t get255Short(ot::Reader& in) {
  uint8_t code = in.u8();
  if (code == kWord255) return in.s16();
  int sign = 1;
  if (code == kNegative255) {
    sign = -1;
    code = in.u8();
  }
  int value = code;
  if (code == kPlus500)
    value = in.u8() + 500;
  else if (code == kPlus250)
    value = in.u8() + 250;
  return static_cast<int16_t>(sign * value);
}

void put255UShort(std::vector<uint8_t>& bytes, uint16_t value) {
  if (value < 253) {
    bytes.push_back(static_cast<uint8_t>(value));
  } else if (value < 506) {
    bytes.push_back(255);
    bytes.push_back(static_cast<uint8_t>(value - 253));
  } else if (value < 762) {
    bytes.push_back(254);
    bytes.push_back(static_cast<uint8_t>(value - 506));
  } else {
    bytes.push_back(253);
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
}

uint16_t get255UShort(ot::Reader& in) {
  const uint8_t code = in.u8();
  if (code == 253) return in.u16();
  if (code == 255) return static_cast<uint16_t>(in.u8() + 253);
  if (code == 254) return static_cast<uint16_t>(in.u8() + 506);
  return code;
}

void encodePushData(std::span<const int16_t> values, std::vector<uint8_t>& bytes) {
  const std::size_t n = values.size();
  // Bit k of the mask tells whether the value k places ahead is implied by
  // the hop code already written (set) or still to be sent (clear).
  unsigned mask = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if ((mask & 1) == 0) {
      const int16_t v = values[i];
      if (mask == 0 && i >= 2 && i + 2 < n && v == values[i - 2] && v == values[i + 2]) {
        if (i + 4 < n && values[i + 4] == v) {
          bytes.push_back(kHop5);
          mask = 0b10100;
        } else {
          bytes.push_back(kHop3);
          mask = 0b100;
        }
      } else {
        put255Short(bytes, v);
      }
    }
    mask >>= 1;
  }
}

void decodePushData(ot::Reader& in, uint32_t pushCount, std::vector<int16_t>& values) {
  // A 255UShort count never exceeds this; it bounds the buffer whatever
  // the caller passes.
  if (pushCount > kMax255UShort)
    throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: " + std::to_string(pushCount) +
                                                " push values.");
  values.assign(pushCount, 0);
  uint32_t i = 0;
  while (i < pushCount) {
    const uint8_t code = in.u8At(in.pos());
    if (code == kHop3 || code == kHop5) {
      const uint32_t span = code == kHop3 ? 3 : 5;
      if (i < 2)
        throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: a hop code at push value " +
                                                    std::to_string(i) + ".");
      if (span > pushCount - i)
        throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: a hop code reaches past the " +
                                                    std::to_string(pushCount) + " push values.");
      in.skip(1);
      values[i] = values[i - 2];
      values[i + 1] = get255Short(in);
      values[i + 2] = values[i];
      if (code == kHop5) {
        values[i + 3] = get255Short(in);
        values[i + 4] = values[i];
      }
      i += span;
    } else {
      values[i++] = get255Short(in);
    }
  }
}

const std::array<TripletEncoding, 128>& tripletTable() {
  static const std::array<TripletEncoding, 128> table = [] {
    std::array<TripletEncoding, 128> t{};
    for (int i = 0; i < 128; ++i) {
      TripletEncoding& e = t[i];
      if (i < 20) {
        // A step along one axis: 8 bits and a base of 256 x (i >> 1).
        const int j = i < 10 ? i : i - 10;
        const uint16_t base = uint16_t(256 * (j >> 1));
        const bool positive = (j & 1) != 0;
        e.byteCount = 2;
        if (i < 10) {
          e.yBits = 8, e.yBase = base, e.yPositive = positive;
        } else {
          e.xBits = 8, e.xBase = base, e.xPositive = positive;
        }
        continue;
      }
      int j;
      if (i < 84) {
        j = i - 20;
        e.byteCount = 2, e.xBits = 4, e.yBits = 4;
        e.xBase = uint16_t(1 + 16 * (j >> 4));
        e.yBase = uint16_t(1 + 16 * ((j >> 2) & 3));
      } else if (i < 120) {
        j = i - 84;
        e.byteCount = 3, e.xBits = 8, e.yBits = 8;
        e.xBase = uint16_t(1 + 256 * (j / 12));
        e.yBase = uint16_t(1 + 256 * ((j % 12) >> 2));
      } else if (i < 124) {
        j = i - 120;
        e.byteCount = 4, e.xBits = 12, e.yBits = 12;
      } else {
        j = i - 124;
        e.byteCount = 5, e.xBits = 16, e.yBits = 16;
      }
      e.xPositive = (j & 1) != 0;
      e.yPositive = (j & 2) != 0;
    }
    return t;
  }();
  return table;
}

TripletStep decodeTriplet(ot::Reader& in, uint8_t flag) {
  const TripletEncoding& e = tripletTable()[flag & 0x7F];
  const int bits = 8 * (e.byteCount - 1);
  uint32_t number = 0;
  for (int k = 1; k < e.byteCount; ++k) number = (number << 8) | in.u8();
  TripletStep step;
  step.dx = int((number >> (bits - e.xBits)) & ((1u << e.xBits) - 1)) + e.xBase;
  step.dy = int((number >> (bits - e.xBits - e.yBits)) & ((1u << e.yBits) - 1)) + e.yBase;
  if (!e.xPositive) step.dx = -step.dx;
  if (!e.yPositive) step.dy = -step.dy;
  step.onCurve = (flag & 0x80) == 0;
  return step;
}

ComponentRecord takeComponent(ot::Reader& in) {
  using ot::tGlyf;
  const std::size_t start = in.pos();
  ComponentRecord record;
  record.flags = in.u16();
  record.glyphIndex = in.u16();
  in.skip((record.flags & tGlyf::kArg1And2AreWords) ? 4 : 2);
  if (record.flags & tGlyf::kWeHaveAScale)
    in.skip(2);
  else if (record.flags & tGlyf::kWeHaveAnXAndYScale)
    in.skip(4);
  else if (record.flags & tGlyf::kWeHaveATwoByTwo)
    in.skip(8);
  record.bytes = in.bytes().subspan(start, in.pos() - start);
  return record;
}

}  // namespace eot
