#include "web/eotexception.h"

#include "model/programlog.h"

namespace eot {

void Exception::print() const {
  std::string line = codeLine("Error while creating EOT package: ");
  if (!message.empty()) line += " " + message;
  logLine(line);
}

}  // namespace eot
