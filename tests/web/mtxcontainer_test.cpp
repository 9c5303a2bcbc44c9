// The MicroType Express container: header checks, the summary, the three
// blocks written and read back, and the refusal of blocks too large for its
// 24-bit fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "eotfixture.h"
#include "otcore/exception.h"
#include "testsupport.h"
#include "web/eotexception.h"
#include "web/mtxcontainer.h"
#include "web/weblimits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Calls the given expand method on the container and turns the outcome into a number: the code of
// a thrown eot::Exception, or 0 when the block expands. The expanded bytes are dropped. An
// exception of another type is not caught here and fails the calling test.
int expandCode(void (eot::MtxContainer::*expand)(std::vector<uint8_t>&) const, const eot::MtxContainer& c) {
  std::vector<uint8_t> out;
  try {
    (c.*expand)(out);
  } catch (const eot::Exception& e) {
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(MtxContainer, ByteHelpersAreBigEndianAndBounded) {
  std::vector<uint8_t> bytes(5, 0);
  // Only the low 24 bits are stored, so the leading 0x12 is dropped and bytes 1 to 3 become 34 56
  // 78; the bytes on either side stay 0.
  eot::putUInt24(bytes, 0x12345678, 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x34, 0x56, 0x78, 0}));
  EXPECT_EQ(eot::getUInt24(bytes, 1), 0x345678u);
  EXPECT_EQ(eot::getUInt16(bytes, 3), 0x7800u);
  // Without a position the value is appended: the vector grows from 5 to 7 bytes and -2 lands at
  // index 5 as FF FE.
  eot::putUInt16(bytes, static_cast<uint16_t>(int16_t(-2)));
  EXPECT_EQ(eot::getUInt16(bytes, 5), 0xFFFEu);
  // With 7 bytes, three from index 5 or two from index 6 would reach index 7, one past the end.
  // The write is refused in the same way and does not grow the vector.
  EXPECT_EQ(testsupport::codeOf([&] { eot::getUInt24(bytes, 5); }), ot::Exception::kReadFailed);
  EXPECT_EQ(testsupport::codeOf([&] { eot::getUInt16(bytes, 6); }), ot::Exception::kReadFailed);
  EXPECT_EQ(testsupport::codeOf([&] { eot::putUInt24(bytes, 1, 5); }), ot::Exception::kWriteFailed);
}

TEST(MtxContainer, ThreeEmptyBlocks) {
  // The old contents must vanish: write replaces the output and does not append to it.
  std::vector<uint8_t> out{9, 9, 9};
  eot::MtxContainer::write({}, {}, {}, out);
  // An empty block still takes four zero bytes once compressed, so data starts at 10 + 4 = 14,
  // code at 18, and the container ends at 22.
  const std::vector<uint8_t> expected{3, 0x00, 0x1C, 0x00, 0, 0, 14, 0, 0, 18,  // header, copy limit 7168
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(out, expected);

  eot::MtxContainer c;
  ASSERT_TRUE(c.read(out));
  EXPECT_EQ(c.version, 3);
  EXPECT_EQ(c.copyLimit, 7168);
  EXPECT_EQ(c.dataOffset, 14);
  EXPECT_EQ(c.codeOffset, 18);
  // The header holds no lengths; they follow from neighbouring offsets and the total size: 14 -
  // 10, 18 - 14 and 22 - 18.
  EXPECT_EQ(c.restLength, 4);
  EXPECT_EQ(c.dataLength, 4);
  EXPECT_EQ(c.codeLength, 4);
  std::vector<uint8_t> block{1};
  c.expandCode(block);
  EXPECT_TRUE(block.empty());
}

TEST(MtxContainer, CopyLimitIsTheLargestBlockPlusThePreload) {
  std::vector<uint8_t> out;
  eot::MtxContainer::write(std::vector<uint8_t>(10, 1), std::vector<uint8_t>(1000, 2), std::vector<uint8_t>(5, 3),
                           out);
  // The 1000-byte data block is the largest, giving 1000 + 7168 = 8168.
  EXPECT_EQ(eot::getUInt24(out, 1), 8168u);
  eot::MtxContainer c;
  ASSERT_TRUE(c.read(out));
  std::vector<uint8_t> rest, data, code;
  c.expandRest(rest);
  c.expandData(data);
  c.expandCode(code);
  EXPECT_EQ(rest, std::vector<uint8_t>(10, 1));
  EXPECT_EQ(data, std::vector<uint8_t>(1000, 2));
  EXPECT_EQ(code, std::vector<uint8_t>(5, 3));
}

TEST(MtxContainer, MalformedHeadersAreRefused) {
  auto header = [](uint8_t version, uint32_t dataOffset, uint32_t codeOffset, std::size_t size) {
    std::vector<uint8_t> b(size, 0);
    // A shorter buffer stays all zero, because the code offset fills bytes 7 to 9 and putUInt24
    // would throw.
    if (size >= 10) {
      b[0] = version;
      eot::putUInt24(b, dataOffset, 4);
      eot::putUInt24(b, codeOffset, 7);
    }
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool good;
  } cases[] = {
      {"three empty blocks", header(3, 10, 10, 10), true},
      {"nine bytes", header(3, 10, 10, 9), false},
      {"version 2", header(2, 10, 10, 10), false},
      {"version 4", header(4, 10, 10, 10), false},
      {"code before data", header(3, 12, 11, 20), false},
      {"code past the end", header(3, 10, 21, 20), false},
      {"data inside the header", header(3, 9, 10, 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new container for each case keeps blocks read in one case from reaching the next.
    eot::MtxContainer container;
    EXPECT_EQ(container.read(c.bytes), c.good);
    // Every block of these is empty: expanding throws.
    EXPECT_EQ(expandCode(&eot::MtxContainer::expandRest, container), eot::Exception::kReadFailed);
    EXPECT_EQ(expandCode(&eot::MtxContainer::expandData, container), eot::Exception::kReadFailed);
    EXPECT_EQ(expandCode(&eot::MtxContainer::expandCode, container), eot::Exception::kReadFailed);
  }
}

TEST(MtxContainer, PublishedFontDataIsWrittenAgainByteForByte) {
  const auto font = eotfixture::fontData(eotfixture::readFile(eotfixture::kGlyphicons));
  eot::MtxContainer c;
  ASSERT_TRUE(c.read(font.bytes));
  std::vector<uint8_t> rest, data, code, again;
  c.expandRest(rest);
  c.expandData(data);
  c.expandCode(code);
  // The exhaustive search makes the published encoder's bytes.
  eot::MtxContainer::write(rest, data, code, again, {}, eot::Lzcomp::Search::kExhaustive);
  // Comparing inside EXPECT_TRUE makes a mismatch report the two sizes and not print thousands of
  // bytes.
  EXPECT_TRUE(again == font.bytes) << again.size() << " bytes written, " << font.bytes.size() << " read";

  testing::internal::CaptureStdout();
  EXPECT_TRUE(c.dump());
  // The summary's positions add up: 10 + 19721 = 19731, + 6 = 19737, + 40 = 19777.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MicroType Express Font Data\n"
            "Version: 0x3\n"
            "Distance: 0xa9dc\n"
            "Rest Block: @10, 19721 compressed bytes\n"
            "Data Block: @19731, 6 compressed bytes\n"
            "Code Block: @19737, 40 compressed bytes\n"
            "Total: 19777 bytes\n");
}

TEST(MtxContainer, RefusesBlocksBeyondTheTwentyFourBitFields) {
  // The copy limit adds the preload to the largest block; it must fit 24
  // bits too.
  const std::vector<uint8_t> big(eot::kMaxBlockSize - eot::kPreloadSize + 1);
  // The marker byte shows whether a refused write has touched the output.
  std::vector<uint8_t> out{7};
  // Each block in turn is one byte too large while the other two are empty, so the limit is
  // checked for all three.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    try {
      const std::span<const uint8_t> none;
      eot::MtxContainer::write(which == 0 ? big : none, which == 1 ? big : none, which == 2 ? big : none, out);
      // Reached only when write does not throw; the failure is not fatal, so the remaining blocks
      // are still tried.
      ADD_FAILURE() << "written";
    } catch (const eot::Exception& e) {
      EXPECT_EQ(e.code, eot::Exception::kTooLarge);
      EXPECT_NE(e.message.find("too large"), std::string::npos);
    }
    EXPECT_EQ(out, std::vector<uint8_t>{7}) << "the output is left alone";
  }
}

TEST(EotException, PrintsOneLine) {
  testsupport::LogCapture log;
  eot::Exception(eot::Exception::kReadFailed, eot::Exception::kNoFontData).print();
  eot::Exception(7, "").print();
  EXPECT_EQ(log.text(),
            "Error while creating EOT package: 2 Could not read otf font data.\n"
            "Error while creating EOT package: 7\n");
}

}}  // namespace KESTREL_UNITY_ID
