#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/png.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// PNG bytes in formats our writer never produces, made by libpng itself.
std::string pngOf(png_uint_32 format, png_uint_32 width, png_uint_32 height, const void* pixels,
                  const void* colormap = nullptr, png_uint_32 colors = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  image.colormap_entries = colors;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap));
  bytes.resize(size);
  return bytes;
}

// A PNG signature and an IHDR chunk only: what a hostile file needs to ask
// for a picture of any size.
std::string headerOnly(uint32_t width, uint32_t height) {
  std::string chunk = "IHDR" + testsupport::u32({width, height}) + testsupport::u8({8, 6, 0, 0, 0});
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  return std::string("\x89PNG\r\n\x1a\n", 8) + testsupport::u32({13}) + chunk + testsupport::u32({int64_t(crc)});
}

ku::Bitmap decode(const std::string& bytes, bool& ok) {
  ku::Bitmap out;
  std::istringstream in(bytes);
  ok = ku::PngReader().decodeImageDataUri(ku::PngReader::kRawPng, &in, &out);
  return out;
}

}  // namespace

TEST(Png, EveryInputBecomesEightBitRgba) {
  const uint8_t grey[] = {10, 200};
  const uint16_t deep[] = {0x1234, 0xFFFF, 0x0000};  // one 16-bit RGB pixel
  const uint8_t palette[] = {255, 0, 0, 128, 0, 0, 255, 255};  // RGBA colormap
  const uint8_t indexes[] = {0, 1};
  struct Case {
    const char* what;
    std::string png;
    int width;
    std::vector<ku::Color> pixels;
  };
  const std::vector<Case> cases = {
      {"grey 8-bit", pngOf(PNG_FORMAT_GRAY, 2, 1, grey), 2,
       {ku::Color(10 / 255.0, 10 / 255.0, 10 / 255.0, 1), ku::Color(200 / 255.0, 200 / 255.0, 200 / 255.0, 1)}},
      {"16-bit RGB", pngOf(PNG_FORMAT_LINEAR_RGB, 1, 1, deep), 1, {ku::Color(0x12 / 255.0, 1, 0, 1)}},
      {"palette with tRNS", pngOf(PNG_FORMAT_RGBA_COLORMAP, 2, 1, indexes, palette, 2), 2,
       {ku::Color(1, 0, 0, 128 / 255.0), ku::Color(0, 0, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    const ku::Bitmap out = decode(c.png, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(out.width(), c.width);
    EXPECT_EQ(out.height(), 1);
    EXPECT_EQ(out.bitsPerPixel(), 32);
    EXPECT_EQ(out.rowBytes(), c.width * 4);
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(out.getPixel(x, 0), c.pixels[x]) << x;
  }
}

TEST(Png, WrittenPicturesReadBackTheSame) {
  ku::Bitmap picture;
  picture.create(3, 2, 32);
  picture.setPixel(0, 0, ku::Color(1, 0, 0, 1));
  picture.setPixel(2, 1, ku::Color(0, 1, 0, 0.6));
  for (int mode : {ku::PngReader::kRawPng, ku::PngReader::kDataUri}) {
    SCOPED_TRACE(mode);
    std::stringstream bytes;
    ASSERT_TRUE(ku::PngWriter().encodeImageDataUri(mode, &picture, &bytes));
    if (mode == ku::PngReader::kDataUri) {
      EXPECT_EQ(bytes.str().rfind("data:image/png;charset=US-ASCII;base64,iVBOR", 0), 0u);
      EXPECT_EQ(bytes.str().substr(bytes.str().size() - 2), "\r\n");
      // The written line break would be an empty last line: an XML parser
      // turns it into blanks, which the decoder skips.
      std::string uri = bytes.str();
      uri.replace(uri.size() - 2, 2, "  ");
      bytes.str(uri);
    }
    ku::Bitmap back;
    ASSERT_TRUE(ku::PngReader().decodeImageDataUri(mode, &bytes, &back));
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(back.getPixel(x, y), picture.getPixel(x, y));
  }
}

TEST(Png, HostileHeadersAreRefusedBeforeAnyPixelMemory) {
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{1000000, 1000000}, {16000, 16000}, {20000, 1}, {0, 5}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    bool ok = true;
    const ku::Bitmap out = decode(headerOnly(width, height), ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.isEmpty());
  }
  bool ok = true;
  decode("not a png at all", ok);
  EXPECT_FALSE(ok);
}

TEST(DataUri, DecodesTheWaysTextArrives) {
  struct Case {
    const char* what;
    int mode;
    std::string text;
    const char* bytes;  // null: the decode fails
  };
  const std::vector<Case> cases = {
      {"plain", 1, "data:image/png;base64,QUJD", "ABC"},
      {"blanks and case", 1, "DATA:IMAGE/PNG ; charset=US-ASCII ; BASE64 , QUJD", "ABC"},
      {"one pad", 0, "QUI=", "AB"},
      {"two pads", 0, "QQ==", "A"},
      {"no base64", 1, "data:image/png,QUJD", nullptr},
      {"not png", 1, "data:image/jpeg;base64,QUJD", nullptr},
      {"final line break", 1, "data:image/png;base64,QUJD\n", nullptr},
      {"lines ending in \\n", 0, "QUJD\nQUJD", "ABCABC"},
      {"CRLF: nothing until a line without the CR", 0, "QUJD\r\nQUJD\nQUJD\r\n", "ABCABC"},
      {"quoted-printable header drops the first line", 0,
       "Content-transfer-encoding: quoted-printable\nQUJD\nQUJD", "ABC"},
      {"percent escapes give nothing", 1, "data:image/png;base64,%41%42", nullptr},
  };
  ku::DataUriDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.text);
    std::ostringstream out;
    const bool ok = decoder.decode(c.mode, &in, &out);
    EXPECT_EQ(ok, c.bytes != nullptr);
    if (c.bytes) { EXPECT_EQ(out.str(), c.bytes); }
  }
}

TEST(DataUri, EncodesLinesAsAsked) {
  struct Case {
    std::string in;
    int lineLength;
    std::string out;
  };
  const std::string prefix = "data:image/png;charset=US-ASCII;base64,";
  const std::vector<Case> cases = {
      {"abc", 0, prefix + "YWJj\r\n"},
      {"", 0, prefix},
      {"abcdefg", 8, prefix + "\r\nYWJjZGVm\r\nZw==\r\n"},
      {"abcdef", 8, prefix + "\r\nYWJjZGVm\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::istringstream in(c.in);
    std::ostringstream out;
    EXPECT_TRUE(ku::encodeDataUri(&in, &out, c.lineLength));
    EXPECT_EQ(out.str(), c.out);
  }
}

}}  // namespace KESTREL_UNITY_ID
