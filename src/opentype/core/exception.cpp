#include "opentype/core/exception.h"

#include "model/programlog.h"

namespace ot {

void Exception::print() const {
  if (!programLog) return;
  *programLog << "Error (OT exception): " << code << '\n';
  programLog->flush();
}

}  // namespace ot
