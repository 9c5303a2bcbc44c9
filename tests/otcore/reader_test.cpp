#include "otcore/reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "otcore/exception.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

// 0: 01 02 | 2: 03 04 05 | 5: FF FE | 7: 80 00 00 01 | 11: 'h' 'e' 'a' 'd'
const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0xFF, 0xFE, 0x80,
                                     0x00, 0x00, 0x01, 'h',  'e',  'a',  'd'};

TEST(Reader, ReadsBigEndianNumbersInOrder) {
  ASSERT_EQ(kBytes.size(), 15u);
  ot::Reader in(kBytes);
  EXPECT_EQ(in.u16(), 0x0102);
  EXPECT_EQ(in.u24(), 0x030405u);
  EXPECT_EQ(in.s16(), -2);
  EXPECT_EQ(in.pos(), 7u);
  EXPECT_EQ(in.s32(), int32_t(0x80000001u));
  EXPECT_EQ(in.tag(), ot::Tag("head"));
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(in.left(), 0u);

  // Reads at an offset leave the cursor alone.
  ot::Reader at(kBytes);
  at.skip(3);
  EXPECT_EQ(at.u8At(5), 0xFF);
  EXPECT_EQ(at.u16At(0), 0x0102);
  EXPECT_EQ(at.u32At(7), 0x80000001u);
  EXPECT_EQ(at.pos(), 3u);
  EXPECT_EQ(at.at(5).s8(), -1);
  EXPECT_EQ(at.pos(), 3u);
}

TEST(Reader, RefusesEveryReadPastItsWindow) {
  struct Case {
    const char* what;
    std::size_t start;  // cursor before the read
    std::function<void(ot::Reader&)> read;
  };
  const std::vector<Case> cases = {
      {"u8 at the end", 15, [](ot::Reader& r) { r.u8(); }},
      {"u16 over the end", 14, [](ot::Reader& r) { r.u16(); }},
      {"u24 over the end", 13, [](ot::Reader& r) { r.u24(); }},
      {"u32 over the end", 12, [](ot::Reader& r) { r.u32(); }},
      {"tag over the end", 12, [](ot::Reader& r) { r.tag(); }},
      {"skip over the end", 10, [](ot::Reader& r) { r.skip(6); }},
      {"take over the end", 0, [](ot::Reader& r) { r.take(16); }},
      {"seek past the end", 0, [](ot::Reader& r) { r.seek(16); }},
      {"number at an offset past the end", 0, [](ot::Reader& r) { r.u16At(14); }},
      {"huge skip", 1, [](ot::Reader& r) { r.skip(kHuge); }},
      {"huge take", 0, [](ot::Reader& r) { r.take(kHuge); }},
      {"huge seek", 0, [](ot::Reader& r) { r.seek(kHuge); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ot::Reader in(kBytes);
    in.seek(c.start);
    EXPECT_EQ(codeOf([&] { c.read(in); }), ot::Exception::kReadFailed);
    EXPECT_EQ(in.pos(), c.start);  // a refused read moves nothing
  }
  // The end itself is a place to be; reading nothing there is fine.
  ot::Reader in(kBytes);
  in.seek(15);
  EXPECT_EQ(in.take(0).size(), 0u);
  EXPECT_EQ(codeOf([&] { in.need(0); }), 0);

  // An empty reader refuses everything but nothing.
  ot::Reader empty;
  EXPECT_TRUE(empty.has(0));
  EXPECT_FALSE(empty.has(1));
  EXPECT_EQ(codeOf([&] { empty.u8(); }), ot::Exception::kReadFailed);
}

TEST(Reader, NeedCannotBeFooledByWrappingSums) {
  ot::Reader in(kBytes);
  in.skip(4);
  // n close to the largest size: pos + n wraps to a small number, which a
  // naive pos + n <= size would accept.
  for (std::size_t n : {kHuge, kHuge - 3, kHuge - 14}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(in.has(n));
    EXPECT_EQ(codeOf([&] { in.need(n); }), ot::Exception::kReadFailed);
  }
  EXPECT_TRUE(in.has(11));
  EXPECT_FALSE(in.has(12));
  // The same for a window offset: offset + n wraps.
  EXPECT_FALSE(in.hasAt(kHuge, 2));
  EXPECT_FALSE(in.hasAt(2, kHuge));
  EXPECT_FALSE(in.hasAt(kHuge - 1, 2));
  EXPECT_TRUE(in.hasAt(13, 2));
  EXPECT_FALSE(in.hasAt(14, 2));
}

TEST(Reader, SubWindowsStayInsideTheirParent) {
  const ot::Reader parent(kBytes);
  ot::Reader child = parent.sub(2, 5);  // 03 04 05 FF FE
  EXPECT_EQ(child.size(), 5u);
  EXPECT_EQ(child.pos(), 0u);
  EXPECT_EQ(child.u24(), 0x030405u);
  // The parent has more bytes, the child may not reach them.
  EXPECT_EQ(codeOf([&] { child.u32(); }), ot::Exception::kReadFailed);
  EXPECT_EQ(child.u16(), 0xFFFE);
  EXPECT_TRUE(child.atEnd());

  // A grandchild is bounded by the child, not by the parent.
  const ot::Reader grandchild = parent.sub(2, 5).sub(3);
  EXPECT_EQ(grandchild.size(), 2u);
  EXPECT_EQ(codeOf([&] { (void)parent.sub(2, 5).sub(3, 3); }), ot::Exception::kReadFailed);

  struct Refused {
    const char* what;
    std::size_t offset, length;
  };
  for (const Refused& r : std::vector<Refused>{{"offset past the end", 16, 0},
                                               {"length past the end", 0, 16},
                                               {"offset + length past the end", 10, 6},
                                               {"offset + length wraps", 10, kHuge - 5},
                                               {"offset wraps", kHuge, 2}}) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(codeOf([&] { (void)parent.sub(r.offset, r.length); }), ot::Exception::kReadFailed);
  }
  EXPECT_EQ(codeOf([&] { (void)parent.sub(16); }), ot::Exception::kReadFailed);
  EXPECT_EQ(parent.sub(15).size(), 0u);
  EXPECT_EQ(parent.sub(15, 0).size(), 0u);

  // The window's position in the parent does not move the parent's cursor,
  // and a child window counts from the parent's start, not its cursor.
  ot::Reader moved(kBytes);
  moved.skip(7);
  EXPECT_EQ(moved.sub(0, 2).u16(), 0x0102);
  EXPECT_EQ(moved.pos(), 7u);
}

TEST(Reader, ErrorCodeIsTheReadersOwnAndPassesToItsWindows) {
  const ot::Reader glyph = ot::Reader(kBytes).withError(ot::Exception::kTruncatedData);
  EXPECT_EQ(glyph.errorCode(), ot::Exception::kTruncatedData);
  ot::Reader child = glyph.sub(0, 1);
  EXPECT_EQ(codeOf([&] { child.u16(); }), ot::Exception::kTruncatedData);
  EXPECT_EQ(codeOf([&] { (void)glyph.sub(0, 16); }), ot::Exception::kTruncatedData);
  ot::Reader given(kBytes.data(), 2, ot::Exception::kBadDirectory);
  EXPECT_EQ(codeOf([&] { given.u24(); }), ot::Exception::kBadDirectory);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
