#pragma once

#include "model/codederror.h"

namespace mac {

// The error of Mac resource-fork access. A plain value holding the code;
// the reading driver reports it with the file's name.
class Exception : public ku::CodedError {
public:
  // The native fork's name cannot be had (macOS only).
  static constexpr int kNoResourceForkName = 3001;
  static constexpr int kNoDataForkName = 3002;
  // The path cannot be made a native file reference (macOS only).
  static constexpr int kNoFileReference = 3003;
  // A native fork's size cannot be read (macOS only).
  static constexpr int kForkSize = 3004;
  // Reading the native resource or data fork failed (macOS only).
  static constexpr int kResourceForkRead = 3005;
  static constexpr int kDataForkRead = 3006;
  // The path cannot be made absolute.
  static constexpr int kNoAbsolutePath = 3007;
  // The file's status cannot be read.
  static constexpr int kNoStatus = 3008;
  // The file does not open for reading.
  static constexpr int kOpenFailed = 3009;
  // A BinHex section's CRC does not match its bytes.
  static constexpr int kBinHexCrc = 3010;
  // 3011 is not used. A family without fonts cannot be saved.
  static constexpr int kEmptyFamily = 3012;

  explicit Exception(int c) : CodedError(c) {}
  // "Error (Mac exception): " with the code and its condition, on the
  // program log.
  void print() const;
  static const char* condition(int code);
};

}  // namespace mac
