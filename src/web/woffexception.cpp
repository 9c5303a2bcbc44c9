#include "web/woffexception.h"

#include <string>

#include "model/programlog.h"

namespace woff {

void Exception::print() const { logLine("Error (WOFF exception): " + std::to_string(code)); }

}  // namespace woff
