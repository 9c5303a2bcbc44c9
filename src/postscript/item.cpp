#include "postscript/item.h"

#include "postscript/charstring.h"

namespace ps {

void Operator::putItem(const Item& item) {
  // rrcurveto (8) takes all six displacements whatever the curve's kind.
  const int32_t kind = id == 8 ? 14 : item.kind;
  item.operandsOf(kind, operands.extend(static_cast<std::size_t>(Item::operandCount(kind))));
}

}  // namespace ps
