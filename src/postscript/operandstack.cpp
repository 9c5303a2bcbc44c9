#include "postscript/operandstack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/numbers.h"
#include "otcore/exception.h"

namespace ot {

int32_t OperandStack::roundToInt(double value) {
  // Fonts with huge DICT reals (1E38 and the like) exist: saturated.
  return ku::roundToInt32(value);
}

int OperandStack::held() const {
  if (count < 0)
    return 0;
  return count > kSize ? kSize : count;
}

void OperandStack::push(int32_t i, double r) {
  if (count >= kSize)
    throw Exception(Exception::kStackOverflow);
  if (count < 0)
    count = 0;
  integers[count] = i;
  reals[count] = r;
  ++count;
}

void OperandStack::pushInt(int32_t i) { push(i, i); }

void OperandStack::pushReal(double r) {
  int32_t i = roundToInt(r);
  push(i, r);
}

void OperandStack::pop(int32_t& i, double& r) {
  if (held() == 0)
    throw Exception(Exception::kStackUnderflow);
  count = held() - 1;
  i = integers[count];
  r = reals[count];
}

int32_t OperandStack::popInt() {
  int32_t i;
  double r;
  pop(i, r);
  return i;
}

double OperandStack::popReal() {
  int32_t i;
  double r;
  pop(i, r);
  return r;
}

int OperandStack::depthIndex(unsigned depth) const {
  // Depth 0 would name the slot above the top, which holds no entry.
  if (depth == 0)
    throw Exception(Exception::kStackOverflow);
  if (static_cast<unsigned>(held()) < depth)
    throw Exception(Exception::kStackUnderflow);
  return held() - static_cast<int>(depth);
}

int32_t OperandStack::peekInt(unsigned depth) const { return integers[depthIndex(depth)]; }

double OperandStack::peekReal(unsigned depth) const { return reals[depthIndex(depth)]; }

double OperandStack::realAt(unsigned index) const {
  if (index >= static_cast<unsigned>(held()))
    throw Exception(Exception::kStackOverflow);
  return reals[index];
}

void OperandStack::put(int index, int32_t i, double r) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(ps::kTransientArraySize))
    throw Exception(Exception::kTransientIndex);
  transientIntegers[index] = i;
  transientReals[index] = r;
}

void OperandStack::get(int index, int32_t& i, double& r) const {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(ps::kTransientArraySize))
    throw Exception(Exception::kTransientIndex);
  i = transientIntegers[index];
  r = transientReals[index];
}

void OperandStack::rollUp(int n) {
  if (n > held())
    throw Exception(Exception::kStackUnderflow);
  if (n <= 1)
    return;
  const int bottom = held() - n;
  std::rotate(integers + bottom, integers + held() - 1, integers + held());
  std::rotate(reals + bottom, reals + held() - 1, reals + held());
}

void OperandStack::rollDown(int n) {
  if (n > held())
    throw Exception(Exception::kStackUnderflow);
  if (n <= 1)
    return;
  const int bottom = held() - n;
  std::rotate(integers + bottom, integers + bottom + 1, integers + held());
  std::rotate(reals + bottom, reals + bottom + 1, reals + held());
}

}  // namespace ot
