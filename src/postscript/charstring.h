#pragma once

#include <cstdint>
#include <vector>

#include "postscript/item.h"

namespace ps {

// One charstring operator with its operands, as the outline encoder produces
// it and replays it into a Charstring.
struct Operator {
  // Appends one operand.
  void put(double value) { operands.push_back(value); }
  // Appends the item's operands: all six displacements for rrcurveto (8),
  // otherwise those of the item's kind.
  void putItem(const Item& item);

  std::vector<double> operands;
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
  void putNumber(double value);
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

private:
  void putDictReal(double value);
  void putBigEndian(uint32_t value, int size);
};

// Encoded length of an integer operand in DICT or Type 2 form: 1, 2, 3 or 5.
int integerSize(int32_t value);
// Encoded length of a charstring number: 5 when not integral, else 1, 2 or 3.
int numberSize(double value);

}  // namespace ps
