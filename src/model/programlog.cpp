#include "programlog.h"

#include <iostream>
#include <utility>

std::ostream* programLog = &std::cerr;

namespace {
thread_local std::string* heldLines = nullptr;
}  // namespace

std::string* captureLogLines(std::string* buffer) { return std::exchange(heldLines, buffer); }

void logHeldLines(std::string_view held) {
  std::size_t start = 0;
  while (start < held.size()) {
    const std::size_t end = held.find('\n', start);
    logLine(held.substr(start, end - start));
    start = end + 1;
  }
}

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
