#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "model/bitmap.h"

namespace ku {

// Line-oriented base64 decoder that understands MIME-style header lines
// ("Content-Type", "Content-transfer-encoding") and PNG data URIs. Made
// once and reused; every decode starts afresh.
class DataUriDecoder {
public:
  DataUriDecoder() = default;
  DataUriDecoder(const DataUriDecoder&) = delete;
  DataUriDecoder& operator=(const DataUriDecoder&) = delete;

  // Decodes the whole of `in` into `out`. dataUriMode 1: every line must be
  // a PNG data URI; 0: base64 text with optional header lines. False when a
  // stream is missing, a line is not a data URI (mode 1) or nothing was
  // decoded.
  bool decode(int dataUriMode, std::istream* in, std::ostream* out);

  // Strips a PNG data URI's prefix up to and including the comma after
  // "base64" and feeds the decoder the two header lines the prefix stands
  // for. False when the line is no PNG data URI with base64 payload.
  bool readDataUriLine(std::string& line);
  void decodeLine(const std::string& line);
  void decodeBase64Text(const std::string& line);

  const std::string& output() const { return output_; }

private:
  void reset();
  // Header-line tokens: runs of letters, digits and "-./\_~".
  bool nextToken(const std::string& line, std::size_t& position, std::string& token) const;
  static bool tokenIs(const std::string& token, const char* word);

  int state_ = 0;  // 0 header lines, 1 body
  bool skipBody_ = false;
  bool contentTypeContinuation_ = false;
  std::uint64_t bits_ = 0;
  int pendingBits_ = 0;
  std::string output_;
};

// Writes "data:image/png;charset=US-ASCII;base64," and the base64 form of
// every byte of `in`. lineLength > 0 breaks the payload into lines of
// lineLength / 4 groups, each ended by "\r\n" (a "\r\n" also follows the
// prefix); otherwise the payload is one line ended by "\r\n". False when
// the output fails.
bool encodeDataUri(std::istream* in, std::ostream* out, int lineLength);

// PNG (raw bytes, base64 text or a data URI) to a 32-bit RGBA bitmap. Every
// input is expanded to 8-bit red, green, blue and alpha: 16-bit samples are
// stripped, palettes and grey expanded, tRNS becomes alpha, and an opaque
// alpha is added where the image has none.
class PngReader {
public:
  enum Mode : int { kRawPng = 0, kBase64 = 1, kDataUri = 2 };

  // On success `out` holds the picture (rows top first, row bytes width x 4)
  // and true is returned; on any failure `out` is left unchanged.
  bool decodeImageDataUri(int mode, std::istream* in, Bitmap* out);
  // Raw PNG bytes held in memory.
  bool decodeBytes(const std::uint8_t* bytes, std::size_t size, Bitmap* out);

private:
  DataUriDecoder decoder_;
};

// A 32-bit RGBA bitmap to raw PNG or a PNG data URI. Bitmaps of other
// depths are converted to 32 bits first.
class PngWriter {
public:
  // Modes 1 and 2 write a data URI (one line, ended by "\r\n"); any other
  // mode raw PNG bytes. False when the bitmap is empty or missing or the
  // output fails.
  bool encodeImageDataUri(int mode, const Bitmap* in, std::ostream* out);
};

// The bytes a PNG's pixels take once decoded to 32 bits (width x height x
// 4), read from its header alone so that a reader can weigh a picture
// before decoding it; 0 when the bytes start no PNG header. The stream form
// reads the header and returns to where it began.
std::uint64_t declaredPngBytes(const std::uint8_t* bytes, std::size_t size);
std::uint64_t declaredPngBytes(std::istream& in);

// The libpng passes behind PngReader and PngWriter.
bool readPngImage(std::istream& in, Bitmap& out);
bool writePngImage(const Bitmap& in, std::ostream& out);

}  // namespace ku
