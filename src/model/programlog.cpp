#include "programlog.h"

#include <iostream>

std::ostream* programLog = &std::cerr;

void logLine(std::string_view text) {
  if (!programLog) return;
  *programLog << text << '\n';
  programLog->flush();
}
