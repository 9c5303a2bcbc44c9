#include "opentype/core/exception.h"

#include <string>

#include "model/programlog.h"

namespace ot {

void Exception::print() const {
  logLine("Error (OT exception): " + std::to_string(code));
}

}  // namespace ot
