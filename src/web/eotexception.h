#pragma once

#include <string>
#include <utility>

#include "model/codederror.h"

namespace eot {

// The error type of the EOT and MicroType Express code: a code and a
// message text. Like ot::Exception it is a plain value whose base is not
// std::exception, so a catch of std::exception does not swallow it.
//
// The complete list of codes (one code may carry several messages; the
// messages are given where the exception is raised):
class Exception : public ku::CodedError {
public:
  // An EOT header or font that cannot be used: unrecognised header, font
  // data that cannot be read on writing, embedding not allowed, unsupported
  // name table, a font without outlines (bitmaps only).
  static constexpr int kEotFailure = 1;
  // MicroType Express data cannot be read: an empty block
  // ("Could not read otf font data."), or a corrupt one (a stream, push
  // data or code block that runs out, a copy reaching outside its window,
  // output beyond the announced length); also a font that needs bitmap
  // embedding.
  static constexpr int kReadFailed = 2;
  // Codes 3 and 4 are not used.
  // A glyph could not be written in the compact glyph format
  // ("unexpected exception writing glyph data").
  static constexpr int kGlyphData = 5;
  // Code 6 is not used.
  // The MicroType Express writer has no output ("Output Not Initialized").
  static constexpr int kNoOutput = 7;
  // The glyf table cannot be prepared for writing ("wrong otf file").
  static constexpr int kWrongFont = 8;
  // A block or offset of a MicroType Express container would not fit its
  // 24-bit field (16777215 bytes at most); nothing is written.
  static constexpr int kTooLarge = 9;

  // The message of kReadFailed for an empty block.
  static constexpr const char* kNoFontData = "Could not read otf font data.";

  Exception(int code, std::string message) : CodedError(code), message(std::move(message)) {}

  // Writes "Error while creating EOT package: <code> <message>" as one line
  // to the program log (no space and message when the message is empty).
  void print() const;

  std::string message;
};

}  // namespace eot
