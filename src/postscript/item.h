#pragma once

#include <cstdint>

namespace ps {

// One relative outline step of a glyph being encoded. A move or a line uses
// dx1, dy1 only (displacement from the current point); a curve holds first
// control minus current point, second control minus first control, end
// point minus second control.
struct Item {
  // Stores and returns the kind: which coordinates are exactly 0 decides the
  // shortest charstring operator for the item.
  //   moves  0 vertical, 1 horizontal, 2 free
  //   lines  3 horizontal, 4 vertical, 5 free
  //   curves 6 h-h, 7 v-v, 8 h-v, 9 v-h, 10 h-free, 11 v-free,
  //          12 free-v, 13 free-h, 14 free-free
  int32_t classify() {
    if (isMove) {
      kind = dx1 == 0 ? 0 : dy1 == 0 ? 1 : 2;
    } else if (!isCurve) {
      kind = dx1 == 0 ? 4 : dy1 == 0 ? 3 : 5;
    } else if (dy1 == 0) {
      kind = dy3 == 0 ? 6 : dx3 == 0 ? 8 : 10;
    } else if (dx1 == 0) {
      kind = dx3 == 0 ? 7 : dy3 == 0 ? 9 : 11;
    } else {
      kind = dx3 == 0 ? 12 : dy3 == 0 ? 13 : 14;
    }
    return kind;
  }

  // How many operands operandsOf gives for a kind.
  static int operandCount(int32_t ofKind) {
    static constexpr int8_t kCount[15] = {1, 1, 2, 1, 1, 2, 4, 4, 4, 4, 5, 5, 5, 5, 6};
    return ofKind >= 0 && ofKind < 15 ? kCount[ofKind] : 6;
  }
  // The operands an operator for an item of this kind takes, in its order,
  // written to `out` (room for operandCount of them); how many. Kind 14
  // gives all six displacements, as rrcurveto takes them for any curve.
  int operandsOf(int32_t ofKind, double* out) const {
    switch (ofKind) {
      case 0:
      case 4: out[0] = dy1; return 1;
      case 1:
      case 3: out[0] = dx1; return 1;
      case 2:
      case 5: out[0] = dx1, out[1] = dy1; return 2;
      case 6:
      case 9: out[0] = ofKind == 6 ? dx1 : dy1, out[1] = dx2, out[2] = dy2, out[3] = dx3; return 4;
      case 7:
      case 8: out[0] = ofKind == 8 ? dx1 : dy1, out[1] = dx2, out[2] = dy2, out[3] = dy3; return 4;
      case 10: out[0] = dx1, out[1] = dx2, out[2] = dy2, out[3] = dy3, out[4] = dx3; return 5;
      case 11: out[0] = dy1, out[1] = dx2, out[2] = dy2, out[3] = dx3, out[4] = dy3; return 5;
      case 12: out[0] = dx1, out[1] = dy1, out[2] = dx2, out[3] = dy2, out[4] = dy3; return 5;
      case 13: out[0] = dy1, out[1] = dx1, out[2] = dx2, out[3] = dy2, out[4] = dx3; return 5;
      default: out[0] = dx1, out[1] = dy1, out[2] = dx2, out[3] = dy2, out[4] = dx3, out[5] = dy3; return 6;
    }
  }

  bool isMove = false;
  bool isCurve = false;
  double dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0, dx3 = 0, dy3 = 0;
  int32_t kind = 0;
};

}  // namespace ps
