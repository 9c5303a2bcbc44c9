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

  bool isMove = false;
  bool isCurve = false;
  double dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0, dx3 = 0, dy3 = 0;
  int32_t kind = 0;
};

}  // namespace ps
