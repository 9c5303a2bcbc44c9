#pragma once

#include "model/codederror.h"

namespace io {

// A failure of the loader that the reading driver reports with the file's
// name. A plain value holding the code.
class Exception : public ku::CodedError {
public:
  // The file has neither a base name nor an extension (an empty path, or
  // one ending in "/").
  static constexpr int kNoFileName = 1001;
  // The path is neither a folder nor a readable file.
  static constexpr int kUnreadablePath = 1002;
  // Mac naming without family data or without a style.
  static constexpr int kNoFamilyData = 1003;
  static constexpr int kNoStyle = 1006;
  // A collection declares more than 256 faces.
  static constexpr int kTooManyFaces = 1005;

  explicit Exception(int c) : CodedError(c) {}
  // "Error (IO exception): " and the code, on the program log.
  void print() const;
};

}  // namespace io
