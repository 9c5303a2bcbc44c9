#include "postscript/charstring.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/numbers.h"
#include "model/programlog.h"

namespace ps {

namespace {

bool isIntegral(double value) {
  return value >= -2147483648.0 && value <= 2147483647.0 &&
         value == static_cast<double>(static_cast<int32_t>(value));
}

}  // namespace

void Charstring::putLeadingBytes(int n) {
  static const char kDigits[] = "123456789";
  for (int k = 0; k < n && k < 9; ++k)
    bytes.push_back(static_cast<uint8_t>(kDigits[k]));
}

void Charstring::putOperator(int32_t id) {
  if (id < 0)
    return;
  if (id >= 1000) {
    bytes.push_back(12);
    bytes.push_back(static_cast<uint8_t>(id - 1000));
  } else {
    bytes.push_back(static_cast<uint8_t>(id));
  }
}

std::size_t Charstring::encodeInteger(int32_t v, uint8_t* out) const {
  auto bigEndian = [out](uint8_t lead, uint32_t value, std::size_t size) {
    out[0] = lead;
    for (std::size_t k = 0; k < size; ++k)
      out[1 + k] = static_cast<uint8_t>(value >> ((size - 1 - k) * 8));
    return 1 + size;
  };
  if (v >= -1131 && v <= 1131)
    return encodeShortInteger(v, out);
  if (!type2 && !dict)
    return bigEndian(255, static_cast<uint32_t>(v), 4);
  if (v >= -32768 && v <= 32767)
    return bigEndian(28, static_cast<uint32_t>(v), 2);
  if (dict)
    return bigEndian(29, static_cast<uint32_t>(v), 4);
  // Type 2 charstrings have no operand form beyond 16 bits; such a
  // coordinate cannot come from a font within 16-bit units. Write the
  // nearest value the format holds rather than wrapping it.
  logLine("Charstring value " + std::to_string(v) + " out of range, clamped");
  return bigEndian(28, static_cast<uint32_t>(v < 0 ? -32768 : 32767), 2);
}

void Charstring::putInteger(int32_t v) {
  uint8_t encoded[kMaxNumberBytes];
  bytes.insert(bytes.end(), encoded, encoded + encodeInteger(v, encoded));
}

std::size_t Charstring::encodeOtherNumber(double x, uint8_t* out) const {
  if (!std::isfinite(x)) {
    // No charstring or DICT form holds infinity or NaN.
    logLine("Charstring value not finite, written as 0");
    return encodeInteger(0, out);
  }
  if (isIntegral(x))
    return encodeInteger(static_cast<int32_t>(x), out);
  if (type2 && precision != 0) {
    double fixed = ku::roundHalfAway(x * 65536.0);
    if (fixed > 2147483647.0 || fixed < -2147483648.0)
      logLine("Charstring value " + ku::numberText(x) + " out of range, clamped");
    const auto value = static_cast<uint32_t>(ku::saturateInt32(fixed));
    out[0] = 255;
    for (std::size_t k = 0; k < 4; ++k)
      out[1 + k] = static_cast<uint8_t>(value >> ((3 - k) * 8));
    return 5;
  }
  // Type 2 with precision 0, and Type 1 (which has no real form).
  return encodeInteger(ku::roundToInt32(x), out);
}

void Charstring::putOtherNumber(double x) {
  if (dict && std::isfinite(x) && !isIntegral(x)) {
    putDictReal(x);
    return;
  }
  uint8_t encoded[kMaxNumberBytes];
  bytes.insert(bytes.end(), encoded, encoded + encodeOtherNumber(x, encoded));
}

void Charstring::putOperators(const Operator* operators, std::size_t count, bool maskBytes) {
  if (dict) {
    // DICT reals have no bound on their length: number by number.
    for (std::size_t k = 0; k < count; ++k) {
      const Operator& op = operators[k];
      if (maskBytes && (op.id == 19 || op.id == 20)) {
        putOperator(op.id);
        for (double v : op.operands)
          putByte(static_cast<uint8_t>(v));
        continue;
      }
      for (double v : op.operands)
        putNumber(v);
      if (op.id != 0)
        putOperator(op.id);
    }
    return;
  }
  std::size_t room = 0;
  for (std::size_t k = 0; k < count; ++k)
    room += operators[k].operands.size() * kMaxNumberBytes + 2;
  const std::size_t start = bytes.size();
  bytes.resize(start + room);
  uint8_t* const first = bytes.data() + start;
  uint8_t* out = first;
  for (std::size_t k = 0; k < count; ++k) {
    const Operator& op = operators[k];
    const bool mask = maskBytes && (op.id == 19 || op.id == 20);
    if (mask)
      *out++ = static_cast<uint8_t>(op.id);
    if (mask) {
      for (double v : op.operands)
        *out++ = static_cast<uint8_t>(v);
    } else {
      for (double v : op.operands)
        out = encodeOperand(v, out);
    }
    if (mask || op.id <= 0)
      continue;
    if (op.id >= 1000) {
      *out++ = 12;
      *out++ = static_cast<uint8_t>(op.id - 1000);
    } else {
      *out++ = static_cast<uint8_t>(op.id);
    }
  }
  bytes.resize(start + static_cast<std::size_t>(out - first));
}

void Charstring::putDictReal(double x) {
  // Eight significant digits as "%.8g" gives them, independent of locale.
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 8);
  const char* p = text;
  const char* end = result.ptr;
  if (end - p > 1 && p[0] == '0')
    ++p;  // .25 rather than 0.25
  std::vector<uint8_t> nibbles;
  for (; p < end; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<uint8_t>(c - '0'));
    } else if (c == '.') {
      nibbles.push_back(0xA);
    } else if (c == '-') {
      nibbles.push_back(0xE);
    } else if (c == 'e' || c == 'E') {
      if (p + 1 < end && p[1] == '-') {
        nibbles.push_back(0xC);
        ++p;
      } else {
        nibbles.push_back(0xB);
        if (p + 1 < end && p[1] == '+')
          ++p;
      }
    }
  }
  nibbles.push_back(0xF);
  if (nibbles.size() % 2 != 0)
    nibbles.push_back(0xF);
  bytes.push_back(30);
  for (size_t k = 0; k < nibbles.size(); k += 2)
    bytes.push_back(static_cast<uint8_t>((nibbles[k] << 4) | nibbles[k + 1]));
}

void Charstring::putEntry(int32_t id, double value, double defaultValue) {
  if (value == defaultValue)
    return;
  putNumber(value);
  putOperator(id);
}

void Charstring::putDeltaArray(const std::vector<double>& values, int32_t id) {
  if (values.empty())
    return;
  double previous = 0;
  for (double value : values) {
    putNumber(value - previous);
    previous = value;
  }
  putOperator(id);
}

int integerSize(int32_t v) {
  if (v >= -107 && v <= 107)
    return 1;
  if (v >= -1131 && v <= 1131)
    return 2;
  if (v >= -32768 && v <= 32767)
    return 3;
  return 5;
}

int numberSize(double x) {
  if (!isIntegral(x)) {
    // Integral values beyond 32 bits still take the integer form's size.
    if (std::isfinite(x) && x == std::trunc(x))
      return 3;
    return 5;
  }
  int32_t v = static_cast<int32_t>(x);
  if (v >= -107 && v <= 107)
    return 1;
  if (v >= -1131 && v <= 1131)
    return 2;
  return 3;
}

}  // namespace ps
