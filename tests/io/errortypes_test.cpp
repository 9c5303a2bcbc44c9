// The coded error types of the loader, the Mac fork reader, the binary base
// and the EOT and WOFF code: each writes its own line, and none is a
// std::exception that a general catch would swallow.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "io/ioexception.h"
#include "io/mac/macexception.h"
#include "otcore/exception.h"
#include "testsupport.h"
#include "web/eotexception.h"
#include "web/woffexception.h"

namespace { namespace KESTREL_UNITY_ID {

static_assert(!std::is_base_of_v<std::exception, io::Exception>);
static_assert(!std::is_base_of_v<std::exception, mac::Exception>);
static_assert(!std::is_base_of_v<std::exception, ot::Exception>);
static_assert(!std::is_base_of_v<std::exception, eot::Exception>);
static_assert(!std::is_base_of_v<std::exception, woff::Exception>);

TEST(ErrorTypes, EachWritesItsLineWithItsCode) {
  struct Case {
    const char* what;
    std::function<void()> print;
    const char* line;
  } cases[] = {
      {"io", [] { io::Exception(io::Exception::kUnreadablePath).print(); }, "Error (IO exception): 1002\n"},
      {"mac", [] { mac::Exception(mac::Exception::kBinHexCrc).print(); },
       "Error (Mac exception): 3010 (BinHex CRC mismatch)\n"},
      {"ot", [] { ot::Exception(ot::Exception::kNoHead, "glyph \"A\"").print("reading"); },
       "Error (OT exception): 10: no usable 'head' table (glyph \"A\", reading)\n"},
      {"ot, code not in the list", [] { ot::Exception(4).print(); }, "Error (OT exception): 4\n"},
      {"eot", [] { eot::Exception(eot::Exception::kReadFailed, eot::Exception::kNoFontData).print(); },
       "Error while creating EOT package: 2 Could not read otf font data.\n"},
      {"eot, no message", [] { eot::Exception(eot::Exception::kTooLarge, "").print(); },
       "Error while creating EOT package: 9\n"},
      {"woff", [] { woff::Exception(woff::Exception::kNoHead).print(); }, "Error (WOFF exception): 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    c.print();
    EXPECT_EQ(log.text(), c.line);
  }
}

}}  // namespace KESTREL_UNITY_ID
