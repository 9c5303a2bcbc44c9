#include "opentype/cff/cffindex.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cff_fixture.h"
#include "opentype/core/exception.h"
#include "opentype/core/stream.h"

using cff_fixture::rawIndex;

namespace {

// Reads an INDEX from `bytes` (which end where its table ends) and returns
// the exception code, 0 on success.
int readIndex(const std::string& bytes, ot::CffIndex& index, bool load = true) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Stream stream(&in, nullptr);
  try {
    index.get(&stream, load, static_cast<uint32_t>(bytes.size()));
  } catch (const ot::Exception& e) {
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(CffIndex, ReadsOffsetsAsZeroBasedAndElements) {
  ot::CffIndex index;
  ASSERT_EQ(readIndex(rawIndex(2, 3, {1, 4, 9}, "abcdefgh") + "tail", index), 0);
  EXPECT_EQ(index.offsets, (std::vector<uint32_t>{0, 3, 8}));
  EXPECT_EQ(index.count(), 2u);
  EXPECT_EQ(index.element(0), "abc");
  EXPECT_EQ(index.element(1), "defgh");
  EXPECT_EQ(index.element(2), "");
  EXPECT_EQ(index.dataPosition, 2u + 1 + 9);

  ot::CffIndex empty;
  ASSERT_EQ(readIndex(std::string("\0\0", 2), empty), 0);
  EXPECT_TRUE(empty.offsets.empty());
  EXPECT_EQ(empty.count(), 0u);
  EXPECT_EQ(empty.element(0), "");
}

// Offsets come straight from the font: they must start at 1, never
// decrease and end inside the table; nothing is reserved before that is
// known, so a last offset near 2^32 fails at once instead of allocating.
TEST(CffIndex, RefusesOffsetsThatDoNotDescribeTheTable) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"offSize 0", rawIndex(1, 0, {}, "") + "xx", ot::Exception::kBadOffSize},
      {"offSize 5", rawIndex(1, 5, {}, "") + std::string(20, '\0'), ot::Exception::kBadOffSize},
      {"first offset 2", rawIndex(1, 1, {2, 3}, "ab"), ot::Exception::kBadOffSize},
      {"decreasing offsets", rawIndex(2, 1, {1, 5, 3}, "abcd"), ot::Exception::kBadOffSize},
      {"data past the end", rawIndex(1, 1, {1, 9}, "abc"), ot::Exception::kReadFailed},
      {"last offset near 2^32", rawIndex(1, 4, {1, 0xFFFFFFF0u}, "abc"), ot::Exception::kReadFailed},
      {"offset array past the end", cff_fixture::bigEndian(60000, 2) + "\x04" + std::string(8, '\0'),
       ot::Exception::kReadFailed},
      {"count cut off", std::string("\0", 1), ot::Exception::kReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ot::CffIndex index;
    EXPECT_EQ(readIndex(c.bytes, index), c.code);
    EXPECT_EQ(readIndex(c.bytes, index, false), c.code);
  }
}

TEST(CffIndex, BuildsAndWritesWithTheSmallestOffSize) {
  ot::CffIndex built(0);
  EXPECT_EQ(built.count(), 0u);
  EXPECT_EQ(built.size(), 2u);

  built.addString(std::string(254, 'x'));  // last offset 255
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream stream(&out);
  built.put(&stream);
  EXPECT_EQ(out.str().size(), built.size());
  EXPECT_EQ(out.str()[2], 1);

  built.addString("y");  // last offset 256
  std::stringstream out2(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream stream2(&out2);
  built.put(&stream2);
  EXPECT_EQ(out2.str().size(), built.size());
  EXPECT_EQ(out2.str()[2], 2);

  // What was written reads back.
  ot::CffIndex back;
  ASSERT_EQ(readIndex(out2.str(), back), 0);
  EXPECT_EQ(back.count(), 2u);
  EXPECT_EQ(back.element(1), "y");

  // An empty text still makes an element.
  ot::CffIndex one(16);
  one.addString("");
  std::stringstream out3(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream stream3(&out3);
  one.put(&stream3);
  EXPECT_EQ(out3.str(), std::string("\x00\x01\x01\x01\x01", 5));
  EXPECT_EQ(ot::CffIndex::offSize(0xFFFFFF), 3u);
  EXPECT_EQ(ot::CffIndex::offSize(0x1000000), 4u);
}
