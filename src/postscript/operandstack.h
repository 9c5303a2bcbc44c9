#pragma once

#include <cstdint>

#include "postscript/pslimits.h"

namespace ot {

// Operand stack of Type 2 charstrings and CFF DICTs. Every entry is an
// integer and a real kept side by side: readers take the integer where the
// operator wants a count or an id, the real where it wants a coordinate.
// Users read `count` and lower it directly to drop entries or empty the
// stack. Failures throw ot::Exception (39 full / index beyond the entries,
// 40 too few entries, 50 transient index out of range).
class OperandStack {
public:
  static constexpr int kSize = ps::kOperandStackSize;

  // Integer twin of a real: rounded half away from zero, clamped to 32 bits.
  static int32_t roundToInt(double value);

  void push(int32_t i, double r);
  void pushInt(int32_t i);
  void pushReal(double r);

  void pop(int32_t& i, double& r);
  int32_t popInt();
  double popReal();

  // Depth 1 is the top entry.
  int32_t peekInt(unsigned depth) const;
  double peekReal(unsigned depth) const;
  // Index 0 is the bottom entry.
  double realAt(unsigned index) const;

  // Type 2 transient array.
  void put(int index, int32_t i, double r);
  void get(int index, int32_t& i, double& r) const;

  // Rotate the top n entries by one place. rollUp moves the top entry down
  // to depth n; rollDown brings the entry at depth n to the top.
  void rollUp(int n);
  void rollDown(int n);

  int count = 0;
  int32_t integers[kSize] = {};
  double reals[kSize] = {};
  int32_t transientIntegers[ps::kTransientArraySize] = {};
  double transientReals[ps::kTransientArraySize] = {};

private:
  // Index of the entry at the given depth; throws when there is none.
  int depthIndex(unsigned depth) const;
  // Entries actually usable, whatever a user stored in count.
  int held() const;
};

}  // namespace ot
