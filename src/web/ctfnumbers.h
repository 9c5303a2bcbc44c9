#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ot {
class Reader;
}

namespace eot {

// The compact number forms of MicroType Express glyph programs.
//
// 255Short: a signed 16-bit value in one to three bytes. 0 .. 249 stand for
// themselves; 250 negates the value that follows; 251 and 252 are the hop
// codes of push data; 253 is followed by a SHORT; 254 and 255 by a byte
// that adds 500 or 250.
inline constexpr uint8_t kNegative255 = 250;
inline constexpr uint8_t kHop3 = 251;
inline constexpr uint8_t kHop5 = 252;
inline constexpr uint8_t kWord255 = 253;
inline constexpr uint8_t kPlus500 = 254;
inline constexpr uint8_t kPlus250 = 255;

void put255Short(std::vector<uint8_t>& bytes, int16_t value);
// Reads at the reader's cursor and advances it; ot::Exception kReadFailed
// when the bytes run out.
int16_t get255Short(ot::Reader& in);

// 255UShort: an unsigned value below 65536 in one to three bytes: below 253
// the byte itself; 255 and a byte for 253 .. 505; 254 and a byte for
// 506 .. 761; 253 and a USHORT above that.
void put255UShort(std::vector<uint8_t>& bytes, uint16_t value);
uint16_t get255UShort(ot::Reader& in);

// Appends the push values of one glyph program, a run v, x, v, y, v sent
// as the hop code 251 (v, x, v) or 252 (v, x, v, y, v) where the value
// two back repeats.
void encodePushData(std::span<const int16_t> values, std::vector<uint8_t>& bytes);
// Reads `pushCount` values at the reader's cursor into `values`. A hop code
// at value 0 or 1, or one that reaches past pushCount, throws
// eot::Exception kReadFailed; bytes that run out, ot::Exception kReadFailed.
void decodePushData(ot::Reader& in, uint32_t pushCount, std::vector<int16_t>& values);

// One entry of the 128 point codings of compact glyph records: the byte
// count (flag byte included), the bits of x and y in the data bytes, the
// bases added to them and their signs.
struct TripletEncoding {
  uint8_t byteCount = 2;
  uint8_t xBits = 0;
  uint8_t yBits = 0;
  uint16_t xBase = 0;
  uint16_t yBase = 0;
  bool xPositive = false;
  bool yPositive = false;
};
const std::array<TripletEncoding, 128>& tripletTable();

// The step of one point from its flag byte (bits 0-6 the coding, bit 7
// set for an off-curve point) and the data bytes at the reader's cursor;
// ot::Exception kReadFailed when they run out.
struct TripletStep {
  int dx = 0;
  int dy = 0;
  bool onCurve = true;
};
TripletStep decodeTriplet(ot::Reader& in, uint8_t flag);

// One component record of a composite glyph, which the glyf table and the
// compact table store alike: flags, glyph index, arguments and scales.
struct ComponentRecord {
  uint16_t flags = 0;
  uint16_t glyphIndex = 0;
  std::span<const uint8_t> bytes;  // the whole record
};
// Takes the record at the reader's cursor; ot::Exception kReadFailed when
// it is cut off.
ComponentRecord takeComponent(ot::Reader& in);

}  // namespace eot
