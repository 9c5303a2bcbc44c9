/*
 * Turns the numeric code of a Mac file error into words and writes them to the program log. print
 * takes its wording from condition, which is static, so a caller holding just a number can use it
 * without an exception object.
 */
#include "io/mac/macexception.h"

#include <string>

#include "model/programlog.h"

namespace mac {

void Exception::print() const {
  logLine(codeLine("Error (Mac exception): ") + " (" + condition(code) + ")");
}

const char* Exception::condition(int code) {
  switch (code) {
    case kNoResourceForkName: return "no resource fork name";
    case kNoDataForkName: return "no data fork name";
    case kNoFileReference: return "no file reference for the path";
    case kForkSize: return "fork size cannot be read";
    case kResourceForkRead: return "resource fork read failed";
    case kDataForkRead: return "data fork read failed";
    case kNoAbsolutePath: return "path cannot be made absolute";
    case kNoStatus: return "file status cannot be read";
    case kOpenFailed: return "file does not open";
    case kBinHexCrc: return "BinHex CRC mismatch";
    case kEmptyFamily: return "font family without fonts";
    // An unlisted code, such as 3011, still gives text, so the string print builds never meets a
    // null pointer.
    default: return "unknown";
  }
}

}  // namespace mac
