#include "web/eotexception.h"

#include "model/programlog.h"

namespace eot {

void Exception::print() const {
  std::string line = "Error while creating EOT package: " + std::to_string(code);
  if (!message.empty()) line += " " + message;
  logLine(line);
}

}  // namespace eot
