#include "postscript/item.h"

#include "postscript/charstring.h"

namespace ps {

int32_t Item::classify() {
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

void Operator::putItem(const Item& item) {
  // Per kind, the displacements its operators take, in their order, as
  // indices into (dx1, dy1, dx2, dy2, dx3, dy3); rrcurveto (8) and the free
  // curve take all six.
  struct Order {
    uint8_t count;
    uint8_t at[6];
  };
  static constexpr Order kAll{6, {0, 1, 2, 3, 4, 5}};
  static constexpr Order kOrders[15] = {
      {1, {1}},          {1, {0}},          {2, {0, 1}},       {1, {0}},          {1, {1}},
      {2, {0, 1}},       {4, {0, 2, 3, 4}}, {4, {1, 2, 3, 5}}, {4, {0, 2, 3, 5}}, {4, {1, 2, 3, 4}},
      {5, {0, 2, 3, 5, 4}}, {5, {1, 2, 3, 4, 5}}, {5, {0, 1, 2, 3, 5}}, {5, {1, 0, 2, 3, 4}}, kAll,
  };
  const double all[6] = {item.dx1, item.dy1, item.dx2, item.dy2, item.dx3, item.dy3};
  if (id == 8 || item.kind < 0 || item.kind > 14) {
    operands.append(all, 6);
    return;
  }
  const Order& order = kOrders[item.kind];
  double values[6];
  for (int k = 0; k < order.count; ++k) values[k] = all[order.at[k]];
  operands.append(values, order.count);
}

}  // namespace ps
