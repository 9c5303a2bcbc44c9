#pragma once

#include <string>

namespace ku {

// The four fixed single-byte encodings. Each is a process-wide table of
// (glyph name, code) rows built on first use; names are unique within one
// encoding. Name lookups give the empty string for a code outside 0..255 or an
// unmapped code; code lookups give -1 for a name the encoding lacks (exact,
// case-sensitive match).

// Adobe StandardEncoding (149 named codes).
class StandardEncoding {
public:
  static std::string getName(int code);
  static int getCode(const std::string& name);
};

// Windows code page 1252, with five control codes.
class Encoding1252 {
public:
  static std::string getName(int code);
  static int getCode(const std::string& name);
};

// Mac OS Roman, codes 1-255, with names for the control range.
class EncodingMacRoman {
public:
  static std::string getName(int code);
  static int getCode(const std::string& name);
};

// The Windows character set of PFM metrics files.
class EncodingPFM {
public:
  static std::string getName(int code);
  static int getCode(const std::string& name);
};

}  // namespace ku
