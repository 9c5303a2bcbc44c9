#include "model/object.h"

namespace ku {

void Object::remove() {
  if (--count_ == 0) delete this;
}

}  // namespace ku
