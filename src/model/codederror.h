#pragma once

#include <string>

namespace ku {

// What the error types of the loader, the Mac fork reader, the binary base
// and the EOT and WOFF code share: a plain value holding a numeric code,
// thrown by value, that writes one line to the program log beginning with
// its title and the code. It is deliberately not a std::exception, so that a
// catch of std::exception does not swallow one; each subsystem catches its
// own type, never this base.
class CodedError {
public:
  int code;

protected:
  explicit CodedError(int code) noexcept : code(code) {}
  // The title followed by the code ("Error (IO exception): 1002"): the start
  // of the line each error type writes.
  std::string codeLine(const char* title) const { return title + std::to_string(code); }
};

}  // namespace ku
