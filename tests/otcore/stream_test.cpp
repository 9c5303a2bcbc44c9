/*
 * Exercises big-endian reading and writing over standard streams and over a byte vector, along
 * with the file image, tag, fixed-point and error-printing helpers used beside it. The stream
 * tests mostly write into memory, compare the raw bytes with literals or with a second writer, and
 * in places read the values back through the same object. Failures are checked as numeric codes
 * obtained through `codeOf`, 2 when the input side cannot deliver and 6 when the output side
 * cannot accept. The tests build their own streams and buffers; what reaches outside them is a
 * file in the temporary folder and the global `programLog`, which is put back after use.
 */
#include "otcore/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>  // truncate

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/programlog.h"
#include "otcore/byteimage.h"
#include "otcore/exception.h"
#include "otcore/fixed.h"
#include "otcore/tag.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

TEST(Stream, NumbersRoundTripBigEndian) {
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream s(&io);
  s.putByte(0xAB);
  s.putUShort(0x1234);
  s.putShort(-2);
  s.putULong(0xDEADBEEF);
  s.putLong(-123456789);
  const char raw[] = {'x', 'y', 'z'};
  s.write(raw, 3);
  // The explicit length 16 is the sum of the writes: 1 + 2 + 2 + 4 + 4 + 3. Negative numbers go
  // out in two's complement, so -2 gives FF FE and -123456789 gives F8 A4 32 EB.
  EXPECT_EQ(io.str(), std::string("\xAB\x12\x34\xFF\xFE\xDE\xAD\xBE\xEF\xF8\xA4\x32\xEB" "xyz", 16));

  io.seekg(0);
  EXPECT_EQ(s.getByte(), 0xAB);
  EXPECT_EQ(s.getUShort(), 0x1234);
  EXPECT_EQ(s.getShort(), -2);
  EXPECT_EQ(s.getULong(), 0xDEADBEEFu);
  EXPECT_EQ(s.getLong(), -123456789);
  char back[3];
  s.read(back, 3);
  EXPECT_EQ(std::string(back, 3), "xyz");
}

TEST(Stream, PutLongWritesTheSameBytesAsPutULong) {
  std::ostringstream a, b;
  ot::Stream(nullptr, &a).putLong(-1);
  ot::Stream(nullptr, &b).putULong(0xFFFFFFFFu);
  EXPECT_EQ(a.str(), b.str());
}

TEST(Stream, UnusableSidesRaiseReadAndWriteCodes) {
  ot::Stream none;
  // The named constants and the bare 2 and 6 pin the numbers callers see, so renumbering a code
  // breaks this test.
  EXPECT_EQ(codeOf([&] { none.getByte(); }), ot::Exception::kReadFailed);
  EXPECT_EQ(codeOf([&] { none.getUShort(); }), 2);
  EXPECT_EQ(codeOf([&] { none.getULong(); }), 2);
  EXPECT_EQ(codeOf([&] { none.seekg(0); }), 2);
  EXPECT_EQ(codeOf([&] { none.putByte(1); }), ot::Exception::kWriteFailed);
  EXPECT_EQ(codeOf([&] { none.putUShort(1); }), 6);
  EXPECT_EQ(codeOf([&] { none.putULong(1); }), 6);
  EXPECT_EQ(codeOf([&] { none.putPadding(); }), 6);
  EXPECT_EQ(codeOf([&] { none.seekp(0); }), 6);

  std::ostringstream failed;
  // Here the output pointer is set but the stream behind it has already failed, so a check for
  // null alone would not raise 6.
  failed.setstate(std::ios::badbit);
  ot::Stream out(nullptr, &failed);
  EXPECT_EQ(codeOf([&] { out.putULong(7); }), 6);
  EXPECT_EQ(codeOf([&] { ot::Tag("head").put(out); }), 6);
}

TEST(Stream, ReadPastTheEndFailsTheNextRead) {
  std::istringstream in(std::string("\x01\x02\x03", 3));
  ot::Stream s(&in, nullptr);
  EXPECT_EQ(s.getUShort(), 0x0102);
  // Only 03 is left for a two-byte read. This call must return without throwing, since it runs
  // outside `codeOf`; the stream's failed state makes the next call raise 2.
  s.getUShort();  // runs into the end: value unspecified, stream failed
  EXPECT_EQ(codeOf([&] { s.getUShort(); }), 2);
  EXPECT_EQ(codeOf([&] { s.getULong(); }), 2);
  // getByte looks only at the pointer and yields 0xFF at the end.
  EXPECT_EQ(s.getByte(), 0xFF);
}

TEST(Stream, BulkReadChecksTheByteCount) {
  std::istringstream in(std::string("abc"));
  ot::Stream s(&in, nullptr);
  char buffer[8];
  // Three bytes are there and four are asked for. Unlike the number reads above, a bulk read
  // reports the shortage in the same call.
  EXPECT_EQ(codeOf([&] { s.read(buffer, 4); }), 2);
}

TEST(Stream, PaddingReachesTheNextMultipleOfFour) {
  struct Case {
    int before;
    std::size_t after;
  };
  // Lengths already on a multiple of four, 0 included, gain nothing; 5 gains three zero bytes and
  // 7 gains one.
  for (Case c : {Case{0, 0}, Case{4, 4}, Case{5, 8}, Case{6, 8}, Case{7, 8}}) {
    SCOPED_TRACE(c.before);
    std::ostringstream out;
    ot::Stream s(nullptr, &out);
    for (int i = 0; i < c.before; ++i) s.putByte(0x11);
    s.putPadding();
    ASSERT_EQ(out.str().size(), c.after);
    for (std::size_t i = c.before; i < c.after; ++i) EXPECT_EQ(out.str()[i], 0);
  }
}

TEST(Stream, PutStreamCopiesTheWholeSourceFromItsStart) {
  std::string big(10000, '\0');
  // The pattern repeats only every 256 bytes, so a block copied to the wrong place shows up unless
  // it is shifted by a multiple of that.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::istringstream src(big);
  // Leaves the source in mid-text; the copy must still begin at byte 0, so `putStream` cannot rely
  // on the source's current position.
  src.seekg(123);
  ot::Stream from(&src, nullptr);
  std::ostringstream dst;
  ot::Stream to(nullptr, &dst);
  // This byte must survive in front of the copy: the source is rewound, the destination is not.
  to.putByte(0);
  to.putStream(from);
  EXPECT_EQ(dst.str(), std::string(1, '\0') + big);

  ot::Stream noInput;
  EXPECT_EQ(codeOf([&] { to.putStream(noInput); }), 2);
  ot::Stream noOutput;
  std::istringstream src2("abc");
  ot::Stream from2(&src2, nullptr);
  EXPECT_EQ(codeOf([&] { noOutput.putStream(from2); }), 6);
}

TEST(Stream, AByteVectorOutputTakesWhatAStreamWouldAndCanBePatched) {
  // The same writes into a string stream and into a vector.
  auto writeAll = [](ot::Stream& s) {
    s.putByte(0xAB);
    s.putUShort(0x1234);
    s.putShort(-2);
    s.putPadding();
    s.putULong(0xDEADBEEF);
    s.putLong(-123456789);
    s.write("xyz", 3);
    s.putPadding();
  };
  std::ostringstream text;
  ot::Stream toText(nullptr, &text);
  // One byte ahead of the common writes makes the first padding start at 6 and add two bytes; the
  // second starts at 19 and adds one, for 20 in all.
  toText.putByte(0x77);
  writeAll(toText);
  std::vector<uint8_t> bytes = {0x77};  // writes go after what is there
  ot::Stream toBytes(&bytes);
  EXPECT_TRUE(toBytes.outputUsable());
  EXPECT_EQ(toBytes.tellp(), 1);
  writeAll(toBytes);
  // The padding counts from the vector's start, as a stream's does from its.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text.str());
  EXPECT_EQ(bytes.size() % 4, 0u);

  // A field written back over earlier bytes, then writing on at the end.
  const std::streamoff end = toBytes.tellp();
  // Overwrites AB 12 at positions 1 and 2 without changing the length. The end has to be saved
  // beforehand, because after the patch the cursor stands at 3 and the next write would land on
  // byte 3.
  toBytes.seekp(1);
  toBytes.putUShort(0xCAFE);
  EXPECT_EQ(toBytes.tellp(), 3);
  toBytes.seekp(end);
  toBytes.putByte(0x01);
  EXPECT_EQ(bytes[1], 0xCA);
  EXPECT_EQ(bytes[2], 0xFE);
  EXPECT_EQ(bytes.back(), 0x01);
  // Seeking to the size itself is allowed, as the return to `end` showed; one further is refused,
  // so no gap can open in the vector.
  EXPECT_EQ(codeOf([&] { toBytes.seekp(static_cast<std::streamoff>(bytes.size()) + 1); }), 6);
  EXPECT_EQ(codeOf([&] { toBytes.getUShort(); }), 2);  // no input side
}

// A file image read through ImageInput answers seeks and reads as the same
// bytes in a string stream do, so every stream reader works on it unchanged.
TEST(ImageInput, SeeksAndReadsLikeAStringStream) {
  std::string bytes(300, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  ot::ImageInput image(ot::ByteImage::ofBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  std::istringstream text(bytes, std::ios::in | std::ios::binary);
  // The order matters: state and count are compared before `clear()` wipes the state, and
  // positions after it, because `tellg` returns -1 on a failed stream. Clearing also lets the next
  // step start from a usable stream.
  auto sameState = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(image.rdstate(), text.rdstate());
    EXPECT_EQ(image.gcount(), text.gcount());
    image.clear();
    text.clear();
    EXPECT_EQ(image.tellg(), text.tellg());
  };
  char a[400], b[400];
  image.read(a, 10);
  text.read(b, 10);
  EXPECT_EQ(std::string(a, 10), std::string(b, 10));
  sameState("read at the start");
  image.seekg(290);
  text.seekg(290);
  // Only ten of the twenty bytes exist from 290 on, so just those ten are compared; the rest of
  // each buffer is not filled by this read.
  image.read(a, 20);
  text.read(b, 20);
  EXPECT_EQ(std::string(a, 10), std::string(b, 10));
  sameState("read past the end");
  image.seekg(-5, std::ios::end);
  text.seekg(-5, std::ios::end);
  sameState("seek from the end");
  image.seekg(3, std::ios::cur);
  text.seekg(3, std::ios::cur);
  sameState("seek on from there");
  // The cursor was at 298, from 295 plus 3. This target is one past the 300 that marks the end,
  // and both inputs must agree on the state and position that result.
  image.seekg(301);
  text.seekg(301);
  sameState("seek past the end");
  image.seekg(-1);
  text.seekg(-1);
  sameState("seek before the start");
  image.seekg(0, std::ios::end);
  text.seekg(0, std::ios::end);
  sameState("seek to the end");
  EXPECT_EQ(image.get(), text.get());
  sameState("a byte at the end");
}

TEST(ByteImage, HoldsAWholeFileOrNothing) {
  const std::string path = ::testing::TempDir() + "kestrel-byteimage-test.bin";
  std::string bytes(70000, 'k');
  bytes[0] = 'A';
  bytes.back() = 'Z';
  // The temporary stream closes at the end of this statement, so the whole content is written out
  // before the image is loaded.
  std::ofstream(path, std::ios::binary) << bytes;
  const auto image = ot::ByteImage::ofFile(path);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(image->bytes().begin(), image->bytes().end()), bytes);
  // The bytes outlive the file's length and name: another program that
  // shortens the file while a font is read from it takes nothing away (a
  // mapping of it would end the process with a bus error here).
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(std::string(image->bytes().begin(), image->bytes().end()), bytes);
  std::remove(path.c_str());
  EXPECT_EQ(image->bytes()[69999], 'Z');

  // Opening for output is enough to create the file with no bytes. An empty file must give an
  // image of size 0, while a missing one gives null, so callers can tell them apart.
  std::ofstream(path, std::ios::binary).flush();
  const auto empty = ot::ByteImage::ofFile(path);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
  std::remove(path.c_str());
  EXPECT_EQ(ot::ByteImage::ofFile(path), nullptr);
  EXPECT_EQ(ot::ByteImage::ofFile(::testing::TempDir()), nullptr);  // a folder
}

TEST(Tag, TextIsZeroPaddedAndComparedUpToFourCharacters) {
  ot::Tag cff("CFF");
  ot::Tag cffSpace("CFF ");
  // The fourth byte differs: 00 from padding against 20 for the space. Text comparisons keep the
  // same distinction.
  EXPECT_NE(cff, cffSpace);
  EXPECT_TRUE(cff == "CFF");
  EXPECT_FALSE(cff == "CFF ");
  EXPECT_TRUE(cffSpace == "CFF ");
  EXPECT_FALSE(cffSpace == "CFF");
  EXPECT_EQ(cff.bytes[3], 0);
  EXPECT_EQ(ot::Tag(std::string("headline")), ot::Tag("head"));
  EXPECT_TRUE(ot::Tag("headline") == "head");
  EXPECT_EQ(std::string(cffSpace.c_str()), "CFF ");
  EXPECT_EQ(cff.str(), "CFF");
  // The first character is the highest byte: 4F 53 2F 32 for O, S, / and 2.
  EXPECT_EQ(ot::Tag("OS/2").value(), 0x4F532F32u);
  EXPECT_EQ(ot::Tag::fromValue(0x4F532F32u), ot::Tag("OS/2"));
}

TEST(Tag, OrdersByteWise) {
  EXPECT_LT(ot::Tag("OS/2"), ot::Tag("head"));
  EXPECT_LT(ot::Tag("CFF "), ot::Tag("OS/2"));
  EXPECT_LT(ot::Tag("CFF"), ot::Tag("CFF "));
  EXPECT_LT(ot::Tag("cvt "), ot::Tag("cvtx"));
  // As signed chars FF would be -1 and sort before 7F, reversing this result.
  EXPECT_LT(ot::Tag("zzz\x7f"), ot::Tag("zzz\xff"));  // unsigned bytes
  EXPECT_FALSE(ot::Tag("head") < ot::Tag("head"));
}

TEST(Tag, ReadsAndWritesFourBytes) {
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream s(&io);
  ot::Tag("glyf").put(s);
  ot::Tag("SVG ").put(s);
  EXPECT_EQ(io.str(), "glyfSVG ");
  ot::Tag t;
  uint32_t offset = 4;
  // Reads at the given offset, 4, though nothing has been read from the stream yet, and moves the
  // caller's variable on by four to 8, ready for the following field.
  t.get(s, offset);
  EXPECT_EQ(t, ot::Tag("SVG "));
  EXPECT_EQ(offset, 8u);
  io.seekg(0);
  t.get(s);
  EXPECT_EQ(t, ot::Tag("glyf"));

  ot::Stream none;
  EXPECT_EQ(codeOf([&] { t.get(none); }), 2);
  EXPECT_EQ(codeOf([&] { t.get(none, offset); }), 2);
  std::istringstream shortInput("ab");
  ot::Stream shortStream(&shortInput, nullptr);
  // Two bytes cannot fill a tag, and the shortage is raised by this very call.
  EXPECT_EQ(codeOf([&] { t.get(shortStream); }), 2);
}

TEST(Fixed, ConvertsRealsToRawWords) {
  // The raw word is the real times 65536: 1.5 gives 98304, or 18000 in hex, and -0.5 gives -32768,
  // stored as FFFF8000.
  EXPECT_EQ(ot::Fixed(1.5).value, 0x00018000u);
  EXPECT_EQ(ot::Fixed(-0.5).value, 0xFFFF8000u);
  EXPECT_EQ(ot::Fixed(1.0).value, 0x00010000u);
  EXPECT_DOUBLE_EQ(ot::Fixed::toDouble(0xFFFF8000u), -0.5);
  EXPECT_DOUBLE_EQ(ot::Fixed::toDouble(0x00005000u), 0.3125);
  // Here the scale is 16384, so 1.0 becomes 4000 in hex and 0.5 becomes 2000.
  EXPECT_EQ(ot::F2Dot14(1.0).value, 0x4000);
  EXPECT_EQ(ot::F2Dot14(0.5).value, 0x2000);
  EXPECT_EQ(ot::F2Dot14(-0.5).value, 0xE001);
}

TEST(Exception, PrintWritesOneLineToTheProgramLog) {
  std::ostringstream log;
  std::ostream* saved = programLog;
  programLog = &log;
  ot::Exception(20).print();
  ot::Exception(-3).print();
  ot::Exception(29, "glyph \"A\"").print("writing the 'glyf' table");
  // Restored before the check, since the global must not keep pointing at a local stream that ends
  // with this test.
  programLog = saved;
  // A code without a known text prints its number alone. Where both a detail and a context are
  // given, they share one pair of parentheses, detail first.
  EXPECT_EQ(log.str(),
            "Error (OT exception): 20: a required table could not be loaded\nError (OT exception): -3\n"
            "Error (OT exception): 29: components nested too deep or cyclic (glyph \"A\", writing the 'glyf' table)\n");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
