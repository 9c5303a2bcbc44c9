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
  auto all = [&] {
    for (double v : {item.dx1, item.dy1, item.dx2, item.dy2, item.dx3, item.dy3})
      put(v);
  };
  if (id == 8) {
    all();
    return;
  }
  auto add = [&](std::initializer_list<double> values) {
    for (double v : values)
      put(v);
  };
  switch (item.kind) {
    case 0: add({item.dy1}); break;
    case 1: add({item.dx1}); break;
    case 2: add({item.dx1, item.dy1}); break;
    case 3: add({item.dx1}); break;
    case 4: add({item.dy1}); break;
    case 5: add({item.dx1, item.dy1}); break;
    case 6: add({item.dx1, item.dx2, item.dy2, item.dx3}); break;
    case 7: add({item.dy1, item.dx2, item.dy2, item.dy3}); break;
    case 8: add({item.dx1, item.dx2, item.dy2, item.dy3}); break;
    case 9: add({item.dy1, item.dx2, item.dy2, item.dx3}); break;
    case 10: add({item.dx1, item.dx2, item.dy2, item.dy3, item.dx3}); break;
    case 11: add({item.dy1, item.dx2, item.dy2, item.dx3, item.dy3}); break;
    case 12: add({item.dx1, item.dy1, item.dx2, item.dy2, item.dy3}); break;
    case 13: add({item.dy1, item.dx1, item.dx2, item.dy2, item.dx3}); break;
    default: all(); break;
  }
}

}  // namespace ps
