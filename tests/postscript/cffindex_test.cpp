#include "postscript/cffindex.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cff_bytes.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "otcore/stream.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using cff_fixture::rawIndex;

namespace {

// Reads an INDEX from the start of `bytes` (which end where its table
// ends) and returns the exception code, 0 on success; `end` receives the
// cursor after the read.
int readIndex(const std::string& bytes, ot::CffIndex& index, bool load = true, std::size_t* end = nullptr) {
  ot::Reader in(bytes);
  try {
    index.get(in, load);
  } catch (const ot::Exception& e) {
    return e.code;
  }
  if (end) *end = in.pos();
  return 0;
}

std::string text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(CffIndex, ReadsOffsetsAsZeroBasedAndElements) {
  const std::string bytes = rawIndex(2, 3, {1, 4, 9}, "abcdefgh") + "tail";
  ot::CffIndex index;
  std::size_t end = 0;
  ASSERT_EQ(readIndex(bytes, index, true, &end), 0);
  EXPECT_EQ(index.offsets, (std::vector<uint32_t>{0, 3, 8}));
  EXPECT_EQ(index.count(), 2u);
  EXPECT_EQ(index.element(0), "abc");
  EXPECT_EQ(index.element(1), "defgh");
  EXPECT_EQ(index.element(2), "");
  EXPECT_EQ(index.dataPosition, 2u + 1 + 9);
  EXPECT_EQ(bytes.substr(end), "tail");

  // Without loading, the elements come from the window read from.
  ot::CffIndex offsetsOnly;
  ASSERT_EQ(readIndex(bytes, offsetsOnly, false, &end), 0);
  EXPECT_TRUE(offsetsOnly.data.empty());
  EXPECT_EQ(bytes.substr(end), "tail");
  const ot::Reader window(bytes);
  EXPECT_EQ(text(offsetsOnly.elementIn(window, 1)), "defgh");
  EXPECT_TRUE(offsetsOnly.elementIn(window, 2).empty());

  ot::CffIndex empty;
  ASSERT_EQ(readIndex(std::string("\0\0", 2), empty, true, &end), 0);
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(empty.offsets, std::vector<uint32_t>{0});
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

// Reading and building share one offset convention: what is built reads
// back with the same offsets and bytes.
TEST(CffIndex, BuildsAndWritesWithTheSmallestOffSize) {
  ot::CffIndex built(0);
  EXPECT_EQ(built.count(), 0u);
  EXPECT_EQ(built.size(), 2u);
  EXPECT_EQ(built.bytes(), (std::vector<uint8_t>{0, 0}));

  built.addString(std::string(254, 'x'));  // file offsets 1 and 255
  std::vector<uint8_t> out = built.bytes();
  EXPECT_EQ(out.size(), built.size());
  EXPECT_EQ(out[2], 1);

  built.addString("y");  // last file offset 256
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream output(&stream);
  built.put(&output);
  const std::string written = stream.str();
  EXPECT_EQ(written.size(), built.size());
  EXPECT_EQ(written[2], 2);
  EXPECT_EQ(written, text(built.bytes()));

  ot::CffIndex back;
  ASSERT_EQ(readIndex(written, back), 0);
  EXPECT_EQ(back.offsets, built.offsets);
  EXPECT_EQ(back.data, built.data);
  EXPECT_EQ(back.element(1), "y");

  // An empty text still makes an element.
  ot::CffIndex one(16);
  one.addString("");
  EXPECT_EQ(text(one.bytes()), std::string("\x00\x01\x01\x01\x01", 5));
  EXPECT_EQ(ot::CffIndex::offSize(255), 1u);
  EXPECT_EQ(ot::CffIndex::offSize(256), 2u);
  EXPECT_EQ(ot::CffIndex::offSize(0xFFFFFF), 3u);
  EXPECT_EQ(ot::CffIndex::offSize(0x1000000), 4u);

  // The count is 16 bits: one element more would wrap it.
  ot::CffIndex tooMany;
  for (int k = 0; k <= 0xFFFF; ++k) tooMany.endElement();
  std::vector<uint8_t> sink;
  EXPECT_EQ(testsupport::codeOf([&] { tooMany.put(sink); }), ot::Exception::kCountMismatch);
}

// Elements written straight to the file form give the bytes an INDEX built
// from them gives, across every offset size and for empty elements.
TEST(CffIndex, ElementsWrittenDirectlyMatchTheBuiltIndex) {
  const std::vector<std::vector<std::size_t>> cases = {
      {},                  // count 0 alone
      {0},                 // one empty element
      {0, 0, 3},           // empty elements before a filled one
      {254},               // last file offset 255: 1-byte offsets
      {254, 1},            // 256: 2-byte offsets
      {0xFFFE},            // 0xFFFF: still 2 bytes
      {0xFFFF},            // 0x10000: 3 bytes
      {0xFFFFFE, 1},       // 0x1000000: 4 bytes
  };
  for (const auto& lengths : cases) {
    std::vector<std::vector<uint8_t>> elements;
    ot::CffIndex built;
    for (std::size_t length : lengths) {
      std::vector<uint8_t> element(length);
      for (std::size_t i = 0; i < length; ++i) element[i] = static_cast<uint8_t>(i * 7 + elements.size());
      built.addBytes(element);
      elements.push_back(std::move(element));
    }
    const std::vector<uint8_t> direct = ot::cffIndexBytes(elements);
    EXPECT_EQ(direct.size(), built.size()) << lengths.size() << " elements";
    EXPECT_TRUE(direct == built.bytes()) << lengths.size() << " elements";
  }
  // The count is 16 bits here too.
  const std::vector<std::vector<uint8_t>> tooMany(0x10000);
  EXPECT_EQ(testsupport::codeOf([&] { ot::cffIndexBytes(tooMany); }), ot::Exception::kCountMismatch);
}

}}  // namespace KESTREL_UNITY_ID
