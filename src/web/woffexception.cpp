#include "web/woffexception.h"

#include <string>

#include "model/programlog.h"

namespace woff {

void Exception::print() const { logLine(codeLine("Error (WOFF exception): ")); }

}  // namespace woff
