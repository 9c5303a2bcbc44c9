#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "postscript/item.h"
#include "postscript/pslimits.h"

namespace ps {

// The operands of one charstring operator, held in place: the encoders
// never give an operator more than the Type 2 operand stack holds, so
// building a glyph's operator list allocates nothing per operand.
class Operands {
public:
  using value_type = double;
  using iterator = double*;
  using const_iterator = const double*;

  Operands() = default;
  Operands(std::initializer_list<double> values) {
    for (double v : values) push_back(v);
  }

  void push_back(double value) {
    if (size_ == kOperandStackSize) throw std::length_error("a charstring operator with too many operands");
    values_[size_++] = value;
  }
  // Room for `count` more values, to be written at once: one check of the
  // room for all of them.
  double* extend(std::size_t count) {
    if (count > std::size_t(kOperandStackSize) - size_) throw std::length_error("a charstring operator with too many operands");
    double* at = values_ + size_;
    size_ += static_cast<uint32_t>(count);
    return at;
  }
  void resize(std::size_t count) {
    if (count > std::size_t(kOperandStackSize)) throw std::length_error("a charstring operator with too many operands");
    for (std::size_t k = size_; k < count; ++k) values_[k] = 0;
    size_ = static_cast<uint32_t>(count);
  }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double* data() { return values_; }
  const double* data() const { return values_; }
  double* begin() { return values_; }
  double* end() { return values_ + size_; }
  const double* begin() const { return values_; }
  const double* end() const { return values_ + size_; }
  double& operator[](std::size_t k) { return values_[k]; }
  double operator[](std::size_t k) const { return values_[k]; }
  operator std::vector<double>() const { return std::vector<double>(begin(), end()); }

  friend bool operator==(const Operands& a, const Operands& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const Operands& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  double values_[kOperandStackSize];
  uint32_t size_ = 0;
};

// One charstring operator with its operands, as the outline encoder produces
// it and replays it into a Charstring.
struct Operator {
  // Made for every operator of every glyph: the operand room is left as it
  // is (only the operands put are ever read), where value-initialising it
  // would zero all of it.
  Operator() {}

  // Appends one operand.
  void put(double value) { operands.push_back(value); }
  // Appends the item's operands: all six displacements for rrcurveto (8),
  // otherwise those of the item's kind.
  void putItem(const Item& item);

  Operands operands;
  // 0..31 for a one-byte operator, 1000 + x for the escape 12 x; 0 means no
  // operator follows (the operands stand alone, as a Type 2 width does).
  int32_t id = 0;
};

// The encoder of PostScript numbers and operators: Type 1 charstrings,
// Type 2 charstrings and CFF DICT data. The mode decides the integer and
// real forms only; operators are written the same way in every mode.
// Neither flag set means Type 1. Users set the fields directly, clear the
// bytes between charstrings and read them directly.
class Charstring {
public:
  void putByte(uint8_t byte) { bytes.push_back(byte); }
  // The first n characters of "123456789" (Type 1 lenIV bytes), n in 1..9.
  void putLeadingBytes(int n);
  // Nothing for a negative id; 12 and id - 1000 for an escape operator.
  void putOperator(int32_t id);
  void putInteger(int32_t value);
  // An integral value as an integer, any other in the real form of the mode.
  void putNumber(double value) {
    // Most operands of an outline are small whole numbers of one byte.
    if (value >= -107.0 && value <= 107.0) {
      const auto v = static_cast<int32_t>(value);
      if (static_cast<double>(v) == value) {
        bytes.push_back(static_cast<uint8_t>(v + 139));
        return;
      }
    }
    putOtherNumber(value);
  }
  // The operators in order: each one's operands as putNumber writes them,
  // then the operator (none for id 0); with `maskBytes` a hint mask (19 or
  // 20) is followed by its operands as plain bytes instead. The bytes are
  // made in place, in room for the longest forms, and the room left over
  // is given back: adding them one by one cost more than encoding them.
  void putOperators(const Operator* operators, std::size_t count, bool maskBytes);
  // One operand as putOperators writes it, at `out` (room for
  // kMaxNumberBytes); past its last byte. Written for every operand of
  // every path: inlined where it is used.
  [[gnu::always_inline]] uint8_t* encodeOperand(double v, uint8_t* out) const {
    // Most operands are whole numbers of one byte: those first, with one
    // test of the magnitude.
    if (std::fabs(v) <= 107.0) {
      const auto i = static_cast<int32_t>(v);
      if (static_cast<double>(i) == v) {
        *out++ = static_cast<uint8_t>(i + 139);
        return out;
      }
    }
    return out + encodeNumber(v, out);
  }
  // Nothing when value equals the default exactly.
  void putEntry(int32_t id, double value, double defaultValue);
  // First value, then each value minus the one before it, then the operator;
  // nothing at all for an empty array.
  void putDeltaArray(const std::vector<double>& values, int32_t id);

  // Type 2 only: 0 rounds reals to integers, anything else writes them as
  // 16.16 fixed numbers.
  int32_t precision = 0;
  bool type2 = false;
  bool dict = false;
  std::vector<uint8_t> bytes;

  // The most bytes encodeNumber writes.
  static constexpr std::size_t kMaxNumberBytes = 5;

private:
  void putOtherNumber(double value);
  void putDictReal(double value);
  // A charstring number (not a DICT real) as putNumber writes it, to
  // `out`; the count of its bytes.
  std::size_t encodeNumber(double value, uint8_t* out) const {
    // Outline coordinates are whole numbers of one or two bytes but for a
    // few.
    if (value >= -1131.0 && value <= 1131.0) {
      const auto v = static_cast<int32_t>(value);
      if (static_cast<double>(v) == value) return encodeShortInteger(v, out);
    }
    return encodeOtherNumber(value, out);
  }
  // An integer within +-1131, in its one- or two-byte form (the same in
  // every mode).
  static std::size_t encodeShortInteger(int32_t v, uint8_t* out) {
    if (v >= -107 && v <= 107) {
      out[0] = static_cast<uint8_t>(v + 139);
      return 1;
    }
    const int32_t magnitude = (v < 0 ? -v : v) - 108;
    out[0] = static_cast<uint8_t>((v < 0 ? 251 : 247) + (magnitude >> 8));
    out[1] = static_cast<uint8_t>(magnitude & 0xFF);
    return 2;
  }
  std::size_t encodeOtherNumber(double value, uint8_t* out) const;
  std::size_t encodeInteger(int32_t value, uint8_t* out) const;
};

// Encoded length of an integer operand in DICT or Type 2 form: 1, 2, 3 or 5.
int integerSize(int32_t value);
// Encoded length of a charstring number: 5 when not integral, else 1, 2 or 3.
int numberSize(double value);

}  // namespace ps
