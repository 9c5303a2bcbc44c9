#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "postscript/operandstack.h"

namespace ot {

class CffIndex;

// Cursor over one Type 2 charstring or one CFF DICT, with the operand stack
// its tokenizers push onto. The reader does not own the bytes. Callers may
// save and restore data, position and limit directly (subroutine calls do)
// or point the reader at any buffer (data, position 0, limit = length).
// Failures throw ot::Exception: 37 bytes end inside a token, 39 a push onto
// a full stack, 41 a DICT real without end nibble.
class CharstringReader {
public:
  // Returned by both tokenizers when no byte is left where a token would
  // start; further calls keep returning it.
  static constexpr int kEndOfData = -1;

  // The byte at the position, which then advances.
  uint8_t nextByte();

  // Type 2 charstring tokenizer: pushes the operands that precede the next
  // operator (the stack is not cleared) and returns the operator, 0..31 or
  // 1000 + x for the escape 12 x; kEndOfData at the end of the element.
  int nextOperator();

  // CFF DICT tokenizer: clears the stack, pushes the operands that precede
  // the next operator and returns it (0..27, or 1000 + x for 12 x);
  // kEndOfData at the end of the data.
  int nextDictOperator();

  // Points the reader at element i of a CFF INDEX as read from a font:
  // `offsets` hold the 0-based start of each element in `data` plus the end
  // of the last one. An INDEX without elements, an i past the last element,
  // or offsets that do not lie inside the data give an empty range.
  void setElement(std::span<const uint8_t> data, std::span<const uint32_t> offsets, unsigned i);

  // The same for a loaded CFF INDEX.
  void setIndexItem(const CffIndex& index, unsigned i);

  const uint8_t* data = nullptr;
  uint32_t position = 0;
  uint32_t limit = 0;
  OperandStack stack;

private:
  bool atEnd() const { return data == nullptr || position >= limit; }
  // The next byte of a token already begun; 37 when there is none.
  uint8_t tokenByte();
  void readDictReal();
};

}  // namespace ot
