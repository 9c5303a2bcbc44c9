#pragma once

#include "model/codederror.h"

namespace woff {

// The error type of the WOFF reader and writer: one integer code. Like
// ot::Exception it is a plain value whose base is not std::exception, so a
// catch of std::exception does not swallow it. Where it is raised for damaged data,
// one line on the program log says what is wrong first.
//
// The complete list of codes:
class Exception : public ku::CodedError {
public:
  // A file that cannot be used: a table count outside 1..256, a table
  // object that cannot be created, a directory entry or block outside the
  // file, overlapping tables, a table whose data does not inflate to its
  // stated length, a stated length above the limits.
  static constexpr int kBadFile = 1;
  // The font file has no stream object.
  static constexpr int kNoStream = 2;
  // Code 3 is not used.
  // The font has no head table.
  static constexpr int kNoHead = 4;

  explicit Exception(int code) : CodedError(code) {}

  // Writes "Error (WOFF exception): <code>" as one line to the program log.
  void print() const;
};

}  // namespace woff
