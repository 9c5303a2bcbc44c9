// Running out of memory while a font is read ends that file's reading with
// a log line naming it; the program and the other files go on. This test
// binary's allocation functions can be told to refuse large blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "io/parser.h"
#include "iotest.h"
#include "model/gccwarnings.h"
#include "testsupport.h"

namespace {

// Blocks larger than this are refused while it is not 0.
thread_local std::size_t refuseAbove = 0;

class RefuseLargeBlocks {
public:
  explicit RefuseLargeBlocks(std::size_t bytes) { refuseAbove = bytes; }
  ~RefuseLargeBlocks() { refuseAbove = 0; }
};

}  // namespace

void* operator new(std::size_t size) {
  if (refuseAbove && size > refuseAbove) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// These frees pair with the malloc of the operator new above; in an optimized
// unity build GCC inlines a test's new-expression and takes it for the
// library's own operator new.
KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wmismatched-new-delete")
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
KESTREL_GCC_FALSE_POSITIVE_END

// The allocation functions above replace the program's own, so they stay in
// the global namespace.
namespace { namespace KESTREL_UNITY_ID {

TEST(Loader, RunningOutOfMemoryEndsTheFileWithALogLine) {
  namespace fonts = testsupport::fonts;
  const struct {
    const char* path;
  } cases[] = {{fonts::kDejaVuSans}, {fonts::kFontAwesomeWoff}, {fonts::kFontAwesomeSvg}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::LogCapture log;
    io::Parser loader(c.path);
    bool read = true;
    {
      const RefuseLargeBlocks refuse(64 * 1024);
      EXPECT_NO_THROW(read = loader.parse(nullptr));
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(loader.packages().empty());
    EXPECT_NE(log.text().find(std::string(c.path) + " could not be read: it asks for more memory than there is"),
              std::string::npos)
        << log.text();
    // With memory enough the same loader reads the font.
    io::Parser again(c.path);
    EXPECT_TRUE(again.parse(nullptr));
  }
}

}}  // namespace KESTREL_UNITY_ID
