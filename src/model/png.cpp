#include "model/png.h"

#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "model/limits.h"

namespace ku {

namespace {

// The base64 value of an alphabet character, -1 for any other.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool startsWithNoCase(const std::string& text, std::size_t from, const char* word) {
  const std::size_t n = std::strlen(word);
  if (from > text.size() || text.size() - from < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[from + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Alphabet characters (and "=") only, optionally followed by blanks of
// which the first is a space.
bool isBase64Line(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (base64Value(static_cast<unsigned char>(line[i])) >= 0 || line[i] == '=')) ++i;
  if (i == 0) return false;
  if (i == line.size()) return true;
  if (line[i] != ' ') return false;
  for (; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
}

bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '\\' || c == '_' || c == '~';
}

// --- libpng glue -------------------------------------------------------------

// Where PNG bytes come from: a stream, or bytes in memory.
struct PngSource {
  std::istream* in = nullptr;
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

[[noreturn]] void pngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
// A damaged picture is reported through the result; libpng's warnings
// about ancillary chunks would only clutter the log.
void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void readCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->in) {
    source->in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    if (static_cast<png_size_t>(source->in->gcount()) != length) png_error(png, "end of input");
    return;
  }
  if (length > source->size - source->position) png_error(png, "end of input");
  std::memcpy(data, source->bytes + source->position, length);
  source->position += length;
}

void writeCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  if (!out->good()) png_error(png, "write failed");
}

void flushCallback(png_structp /*png*/) {}

// Only plain locals live across setjmp: the buffers are freed by hand on
// the error return.
bool readPng(PngSource& source, Bitmap& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    delete[] pixels;
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readCallback);
  // The header is refused before any pixel memory is taken.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, 1u << 22);
  png_read_info(png, info);

  const int bitDepth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (transparency) png_set_tRNS_to_alpha(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::uint64_t byteSize = std::uint64_t(width) * height * 4;
  if (width == 0 || height == 0 || byteSize > kMaxPictureBytes || png_get_rowbytes(png, info) != width * 4)
    png_error(png, "picture too large");
  pixels = new std::uint8_t[byteSize];
  rows = new png_bytep[height];
  for (png_uint_32 r = 0; r < height; ++r) rows[r] = pixels + std::size_t(r) * width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  delete[] rows;
  png_destroy_read_struct(&png, &info, nullptr);
  out.attach(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), static_cast<std::int32_t>(width * 4),
             32, static_cast<std::int32_t>(byteSize), pixels);
  return true;
}

bool writePng(const Bitmap& in, std::ostream& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    delete[] rows;
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, writeCallback, flushCallback);
  png_set_IHDR(png, info, static_cast<png_uint_32>(in.width()), static_cast<png_uint_32>(in.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  rows = new png_bytep[in.height()];
  for (std::int32_t r = 0; r < in.height(); ++r)
    rows[r] = const_cast<png_bytep>(in.data()) + std::size_t(r) * in.rowBytes();
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  delete[] rows;
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// --- DataUriDecoder ------------------------------------------------------------

void DataUriDecoder::reset() {
  state_ = 0;
  skipBody_ = false;
  contentTypeContinuation_ = false;
  bits_ = 0;
  pendingBits_ = 0;
  output_.clear();
}

bool DataUriDecoder::decode(int dataUriMode, std::istream* in, std::ostream* out) {
  if (!in || !out) return false;
  reset();
  std::string line;
  for (;;) {
    std::getline(*in, line);
    if (dataUriMode == 1 && !readDataUriLine(line)) return false;
    decodeLine(line);
    if (!in->good()) break;
  }
  if (output_.empty()) return false;
  out->write(output_.data(), static_cast<std::streamsize>(output_.size()));
  return true;
}

bool DataUriDecoder::readDataUriLine(std::string& line) {
  if (!startsWithNoCase(line, 0, "data:image/png")) return false;
  std::string rest;
  rest.reserve(line.size());
  for (std::size_t i = 14; i < line.size(); ++i)
    if (line[i] != ' ') rest += line[i];
  // Everything up to the comma after "base64" is skipped; parameters such
  // as ";charset=US-ASCII" are not read.
  bool base64 = false;
  std::size_t i = 0;
  while (i < rest.size() && rest[i] != ',') {
    if (startsWithNoCase(rest, i, "base64")) {
      base64 = true;
      i += 6;
    } else {
      ++i;
    }
  }
  if (!base64 || i >= rest.size()) return false;
  line = rest.substr(i + 1);
  decodeLine("Content-Type: image/png; charset=US-ASCII");
  decodeLine("Content-transfer-encoding: base64");
  return true;
}

void DataUriDecoder::decodeLine(const std::string& line) {
  if (state_ == 1) {
    // Empty lines, and lines starting with a blank, a tab, punctuation
    // up to "*" or a non-ASCII byte, are no base64 text.
    if (line.empty() || static_cast<signed char>(line[0]) <= '*') return;
    decodeBase64Text(line);
    return;
  }
  if (isBase64Line(line)) {
    state_ = 1;
    contentTypeContinuation_ = false;
    if (!skipBody_) decodeBase64Text(line);
    return;
  }
  std::size_t position = 0;
  std::string name;
  if (!nextToken(line, position, name)) return;
  std::string token;
  if (tokenIs(name, "Content-transfer-encoding")) {
    contentTypeContinuation_ = false;
    skipBody_ = true;
    while (nextToken(line, position, token))
      if (tokenIs(token, "base64")) skipBody_ = false;
  } else if (tokenIs(name, "Content-Type") || contentTypeContinuation_) {
    // Type and parameters ("name" among them) are read through; nothing
    // of them is needed.
    while (nextToken(line, position, token)) {
    }
    contentTypeContinuation_ = true;
  }
}

void DataUriDecoder::decodeBase64Text(const std::string& line) {
  for (char c : line) {
    if (c == ' ' || c == '\0' || c == '\n') break;
    const int value = base64Value(static_cast<unsigned char>(c));
    if (value < 0) break;  // "=" included: pending bits carry on
    bits_ = ((bits_ << 6) | static_cast<std::uint64_t>(value)) & 0xFFFF;
    pendingBits_ += 6;
    if (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      output_ += static_cast<char>((bits_ >> pendingBits_) & 0xFF);
    }
  }
}

bool DataUriDecoder::nextToken(const std::string& line, std::size_t& position, std::string& token) const {
  while (position < line.size() && !isTokenChar(static_cast<unsigned char>(line[position]))) ++position;
  if (position >= line.size()) return false;
  const std::size_t start = position;
  while (position < line.size() && isTokenChar(static_cast<unsigned char>(line[position]))) ++position;
  token.assign(line, start, position - start);
  return true;
}

bool DataUriDecoder::tokenIs(const std::string& token, const char* word) {
  return token.size() == std::strlen(word) && startsWithNoCase(token, 0, word);
}

// --- encoder -------------------------------------------------------------------

bool encodeDataUri(std::istream* in, std::ostream* out, int lineLength) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!in || !out) return false;
  *out << "data:image/png;charset=US-ASCII;base64,";
  if (lineLength > 0) *out << "\r\n";
  const int groupsPerLine = lineLength > 0 ? lineLength / 4 : 0;
  int groups = 0;
  bool any = false;
  char bytes[3];
  for (;;) {
    in->read(bytes, 3);
    const std::streamsize n = in->gcount();
    if (n <= 0) break;
    any = true;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = n > 1 ? static_cast<unsigned char>(bytes[1]) : 0u;
    const auto b2 = n > 2 ? static_cast<unsigned char>(bytes[2]) : 0u;
    char group[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 3) << 4) | (b1 >> 4)],
                     n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=', n > 2 ? kAlphabet[b2 & 63] : '='};
    out->write(group, 4);
    if (groupsPerLine > 0 && ++groups == groupsPerLine) {
      *out << "\r\n";
      groups = 0;
    }
    if (!out->good()) return false;
    if (n < 3) break;
  }
  if (any && (groupsPerLine <= 0 || groups > 0)) *out << "\r\n";
  return out->good();
}

// --- PngReader / PngWriter -----------------------------------------------------

bool readPngImage(std::istream& in, Bitmap& out) {
  PngSource source;
  source.in = &in;
  return readPng(source, out);
}

bool writePngImage(const Bitmap& in, std::ostream& out) {
  if (in.isEmpty() || in.width() <= 0 || in.height() <= 0) return false;
  if (in.bitsPerPixel() == 32 && in.rowBytes() >= in.width() * 4) return writePng(in, out);
  Bitmap converted;
  converted.create(in.width(), in.height(), 32);
  for (std::int32_t y = 0; y < in.height(); ++y)
    for (std::int32_t x = 0; x < in.width(); ++x) converted.setPixel(x, y, in.getPixel(x, y));
  return writePng(converted, out);
}

std::uint64_t declaredPngBytes(const std::uint8_t* bytes, std::size_t size) {
  // Signature, then the IHDR chunk's length and type, width and height.
  static const std::uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (!bytes || size < 24 || std::memcmp(bytes, kStart, sizeof kStart) != 0) return 0;
  const auto big32 = [](const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  };
  const std::uint32_t width = big32(bytes + 16), height = big32(bytes + 20);
  // Sides past 2^31 - 1 are no PNG (and would overflow the product).
  if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return 0;
  return std::uint64_t(width) * height * 4;
}

std::uint64_t declaredPngBytes(std::istream& in) {
  std::uint8_t header[24];
  const std::istream::pos_type start = in.tellg();
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  in.seekg(start);
  return declaredPngBytes(header, got);
}

bool PngReader::decodeImageDataUri(int mode, std::istream* in, Bitmap* out) {
  if (!out || !in || !in->good()) return false;
  if (mode == kBase64 || mode == kDataUri) {
    std::stringstream decoded(std::ios::in | std::ios::out | std::ios::binary);
    if (!decoder_.decode(mode == kDataUri ? 1 : 0, in, &decoded)) return false;
    return readPngImage(decoded, *out);
  }
  return readPngImage(*in, *out);
}

bool PngReader::decodeBytes(const std::uint8_t* bytes, std::size_t size, Bitmap* out) {
  if (!out || !bytes) return false;
  PngSource source;
  source.bytes = bytes;
  source.size = size;
  return readPng(source, *out);
}

bool PngWriter::encodeImageDataUri(int mode, const Bitmap* in, std::ostream* out) {
  if (!in || !out || !out->good()) return false;
  if (mode == PngReader::kBase64 || mode == PngReader::kDataUri) {
    std::stringstream png(std::ios::in | std::ios::out | std::ios::binary);
    if (!writePngImage(*in, png)) return false;
    return encodeDataUri(&png, out, 0);
  }
  return writePngImage(*in, *out);
}

}  // namespace ku
