#pragma once

// Small helpers every test suite shares.

#include <ostream>
#include <sstream>
#include <string>

#include "model/programlog.h"
#include "opentype/core/exception.h"

namespace testsupport {

// Points programLog at a string while it lives.
class LogCapture {
public:
  LogCapture() : saved_(programLog) { programLog = &log_; }
  ~LogCapture() { programLog = saved_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return log_.str(); }

private:
  std::ostringstream log_;
  std::ostream* saved_;
};

// The code of the ot::Exception the action throws; 0 when it throws none.
template <typename F>
int codeOf(F&& action) {
  try {
    action();
  } catch (const ot::Exception& e) {
    return e.code;
  }
  return 0;
}

}  // namespace testsupport
