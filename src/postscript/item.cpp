#include "postscript/item.h"

#include "postscript/charstring.h"

namespace ps {

void Operator::putItem(const Item& item) {
  // rrcurveto (8) and the free curve take all six displacements; the other
  // kinds those of their operators, in their order.
  const int32_t kind = id == 8 ? 14 : item.kind;
  switch (kind) {
    case 0:
    case 4: *operands.extend(1) = item.dy1; return;
    case 1:
    case 3: *operands.extend(1) = item.dx1; return;
    case 2:
    case 5: {
      double* out = operands.extend(2);
      out[0] = item.dx1, out[1] = item.dy1;
      return;
    }
    case 6:
    case 9: {
      double* out = operands.extend(4);
      out[0] = kind == 6 ? item.dx1 : item.dy1, out[1] = item.dx2, out[2] = item.dy2, out[3] = item.dx3;
      return;
    }
    case 7:
    case 8: {
      double* out = operands.extend(4);
      out[0] = kind == 8 ? item.dx1 : item.dy1, out[1] = item.dx2, out[2] = item.dy2, out[3] = item.dy3;
      return;
    }
    case 10: {
      double* out = operands.extend(5);
      out[0] = item.dx1, out[1] = item.dx2, out[2] = item.dy2, out[3] = item.dy3, out[4] = item.dx3;
      return;
    }
    case 11: {
      double* out = operands.extend(5);
      out[0] = item.dy1, out[1] = item.dx2, out[2] = item.dy2, out[3] = item.dx3, out[4] = item.dy3;
      return;
    }
    case 12: {
      double* out = operands.extend(5);
      out[0] = item.dx1, out[1] = item.dy1, out[2] = item.dx2, out[3] = item.dy2, out[4] = item.dy3;
      return;
    }
    case 13: {
      double* out = operands.extend(5);
      out[0] = item.dy1, out[1] = item.dx1, out[2] = item.dx2, out[3] = item.dy2, out[4] = item.dx3;
      return;
    }
    default: {
      double* out = operands.extend(6);
      out[0] = item.dx1, out[1] = item.dy1, out[2] = item.dx2, out[3] = item.dy2, out[4] = item.dx3, out[5] = item.dy3;
      return;
    }
  }
}

}  // namespace ps
