#include "programlog.h"

#include <iostream>

std::ostream* programLog = &std::cerr;

namespace {
thread_local std::string* heldLines = nullptr;
}  // namespace

void captureLogLines(std::string* buffer) { heldLines = buffer; }

void logLine(std::string_view text) {
  if (heldLines) {
    heldLines->append(text);
    heldLines->push_back('\n');
    return;
  }
  if (!programLog) return;
  *programLog << text << '\n';
  programLog->flush();
}
