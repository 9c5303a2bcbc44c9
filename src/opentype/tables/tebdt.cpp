#include "opentype/tables/tebdt.h"

#include <algorithm>
#include <string>

#include "model/png.h"
#include "model/programlog.h"
#include "opentype/core/exception.h"
#include "opentype/core/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/teblc.h"

namespace ot {

namespace {

int bitsPerPixel(uint8_t bitDepth) {
  switch (bitDepth) {
    case 1: case 2: case 4: case 8: case 32: return bitDepth;
    default: return 1;
  }
}

// What one strike's images share while they are read.
struct ImageReading {
  const Reader* table = nullptr;
  int bits = 1;
  ku::PngReader png;
  unsigned damaged = 0;
  uint64_t decodedBytes = 0;  // pixel bytes of the decoded PNG images
};

void readSmallMetrics(Reader& in, BitmapPicture& p) {
  for (int i = 0; i < 5; ++i) p.metrics[i] = in.u8();
}
void readBigMetrics(Reader& in, BitmapPicture& p) {
  for (int i = 0; i < 8; ++i) p.metrics[i] = in.u8();
}

// Rows stored byte-aligned: taken as they are.
void readByteAligned(Reader& in, BitmapPicture& p, int bits) {
  const int height = p.metrics[0], width = p.metrics[1];
  if (width == 0 || height == 0) return;
  const int32_t rowBytes = ku::Bitmap::rowBytesFor(width, bits);
  const auto data = in.take(std::size_t(rowBytes) * height);
  auto* buffer = new uint8_t[data.size()];
  std::copy(data.begin(), data.end(), buffer);
  p.picture.attach(width, height, rowBytes, bits, static_cast<int32_t>(data.size()), buffer);
}

// Rows stored without padding: repacked into byte-aligned rows.
void readBitAligned(Reader& in, BitmapPicture& p, int bits) {
  const int height = p.metrics[0], width = p.metrics[1];
  if (width == 0 || height == 0) return;
  const std::size_t rowBits = std::size_t(width) * bits;
  const auto data = in.take((rowBits * height + 7) / 8);
  const int32_t rowBytes = ku::Bitmap::rowBytesFor(width, bits);
  auto* buffer = new uint8_t[std::size_t(rowBytes) * height]();
  for (int row = 0; row < height; ++row) {
    const std::size_t startBit = rowBits * row;
    const std::size_t first = startBit / 8;
    const unsigned shift = startBit % 8;
    for (int32_t i = 0; i < rowBytes; ++i) {
      const std::size_t at = first + i;
      const unsigned high = at < data.size() ? data[at] : 0;
      const unsigned low = at + 1 < data.size() ? data[at + 1] : 0;
      buffer[std::size_t(row) * rowBytes + i] = static_cast<uint8_t>(shift ? (high << shift) | (low >> (8 - shift)) : high);
    }
    // Bits past the row's end belong to the next row: cleared.
    const unsigned tail = static_cast<unsigned>(rowBytes * 8 - rowBits);
    if (tail) buffer[std::size_t(row) * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF << tail);
  }
  p.picture.attach(width, height, rowBytes, bits, rowBytes * height, buffer);
}

void readPng(Reader& in, BitmapPicture& p, ImageReading& reading) {
  const uint32_t length = in.u32();
  const auto data = in.take(length);  // bounded by the bytes left in the table
  // A few compressed bytes can stand for a large picture: past the budget
  // the images stay empty.
  if (reading.decodedBytes > kMaxDecodedBitmapBytes ||
      !reading.png.decodeBytes(data.data(), data.size(), &p.picture)) {
    ++reading.damaged;
    return;
  }
  reading.decodedBytes += static_cast<uint64_t>(p.picture.byteSize());
}

// One image in the `length` bytes at `offset` of the data table (to the
// table's end when `length` is 0), by image format. An image never reads
// past its own slot, so overlapping slots cannot multiply the work.
void readImage(ImageReading& reading, std::size_t offset, std::size_t length, uint16_t imageFormat,
               BitmapPicture& p) {
  try {
    Reader in = length ? reading.table->sub(offset, length) : reading.table->sub(offset);
    switch (imageFormat) {
      case 1: readSmallMetrics(in, p); readByteAligned(in, p, reading.bits); break;
      case 2: readSmallMetrics(in, p); readBitAligned(in, p, reading.bits); break;
      case 6: readBigMetrics(in, p); readByteAligned(in, p, reading.bits); break;
      case 7: readBigMetrics(in, p); readBitAligned(in, p, reading.bits); break;
      case 17: readSmallMetrics(in, p); readPng(in, p, reading); break;
      case 18: readBigMetrics(in, p); readPng(in, p, reading); break;
      case 19: readPng(in, p, reading); break;
      default: break;  // composite and metric-less formats: no picture
    }
  } catch (const Exception&) {
    p.picture.clear();
    ++reading.damaged;
  }
}

// Index formats 2 and 5: fixed-size images with the subtable's metrics.
void readFixedImage(ImageReading& reading, const IndexSubTableArray& sub, std::size_t offset, BitmapPicture& p) {
  std::copy(sub.bigMetrics.begin(), sub.bigMetrics.end(), p.metrics.begin());
  if (sub.imageFormat != 5) return;
  try {
    Reader in = reading.table->sub(offset, sub.imageSize);
    readBitAligned(in, p, reading.bits);
  } catch (const Exception&) {
    p.picture.clear();
    ++reading.damaged;
  }
}

// The bytes of an image between two offsets; 0 (to the table's end) when
// they do not ascend.
std::size_t slot(uint32_t from, uint32_t to) { return to > from ? to - from : 0; }

}  // namespace

tEbdt::tEbdt(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kNew; }

void tEbdt::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const Tag locationTag(tag == Tag("EBDT") ? "EBLC" : "CBLC");
  const auto& location = fontFile->require<tEblc>(locationTag, Exception::kNoBitmapLocation);
  const TableBytes bytes = fetch(stream);
  const Reader table = bytes.reader();
  table.u32At(0);  // version: any value is read

  std::vector<BitmapTable> read;
  unsigned zeroStrikes = 0;
  ImageReading reading;
  reading.table = &table;
  for (const BitmapSizeTable& size : location.sizes) {
    if (size.ppemX == 0) {
      ++zeroStrikes;
      continue;
    }
    // Fixed-size images of index formats 2 and 5 must all lie in the table.
    auto fixedSizesFit = [&](const IndexSubTableArray& sub, std::size_t count) {
      if (sub.lastGlyphIndex < sub.firstGlyphIndex && sub.indexFormat == 2) return false;
      if (sub.imageSize != 0 && table.hasAt(sub.imageDataOffset, std::size_t(sub.imageSize) * count)) return true;
      ++reading.damaged;
      return false;
    };
    BitmapTable strike;
    strike.ppem = size.ppemX;
    strike.bitDepth = size.bitDepth;
    strike.ascender = static_cast<int8_t>(size.hori[0]);
    strike.descender = static_cast<int8_t>(size.hori[1]);
    reading.bits = bitsPerPixel(size.bitDepth);
    for (const IndexSubTableArray& sub : size.indexSubTables) {
      const std::size_t base = sub.imageDataOffset;
      auto add = [&](uint16_t glyph) -> BitmapPicture& {
        strike.pictures.emplace_back();
        strike.pictures.back().glyphIndex = glyph;
        return strike.pictures.back();
      };
      switch (sub.indexFormat) {
        case 1:
        case 3:
          for (uint32_t i = 0; i < sub.numGlyphs; ++i) {
            if (sub.glyphOffsets[i + 1] == sub.glyphOffsets[i]) continue;
            readImage(reading, base + sub.glyphOffsets[i], slot(sub.glyphOffsets[i], sub.glyphOffsets[i + 1]),
                      sub.imageFormat, add(static_cast<uint16_t>(sub.firstGlyphIndex + i)));
          }
          break;
        case 2:
          if (!fixedSizesFit(sub, std::size_t(sub.lastGlyphIndex) - sub.firstGlyphIndex + 1)) break;
          for (uint32_t i = 0; sub.firstGlyphIndex + i <= sub.lastGlyphIndex; ++i)
            readFixedImage(reading, sub, base + std::size_t(sub.imageSize) * i,
                           add(static_cast<uint16_t>(sub.firstGlyphIndex + i)));
          break;
        case 4:
          for (uint32_t i = 0; i < sub.numGlyphs; ++i)
            readImage(reading, base + sub.glyphArray[i].offset,
                      slot(sub.glyphArray[i].offset, sub.glyphArray[i + 1].offset), sub.imageFormat,
                      add(sub.glyphArray[i].glyphIndex));
          break;
        case 5:
          if (!fixedSizesFit(sub, sub.numGlyphs)) break;
          for (uint32_t i = 0; i < sub.numGlyphs; ++i)
            readFixedImage(reading, sub, base + std::size_t(sub.imageSize) * i, add(sub.glyphIdArray[i]));
          break;
        default:
          break;
      }
    }
    for (BitmapPicture& p : strike.pictures) p.advance = p.metrics[4];
    std::stable_sort(strike.pictures.begin(), strike.pictures.end(),
                     [](const BitmapPicture& a, const BitmapPicture& b) { return a.glyphIndex < b.glyphIndex; });
    read.push_back(std::move(strike));
  }
  std::stable_sort(read.begin(), read.end(), [](const BitmapTable& a, const BitmapTable& b) {
    return a.ppem != b.ppem ? a.ppem < b.ppem : a.bitDepth < b.bitDepth;
  });
  if (zeroStrikes > 0)
    logLine("'" + tag.str() + "' table: " + std::to_string(zeroStrikes) + " strike(s) of 0 ppem left out");
  if (reading.damaged > 0)
    logLine("'" + tag.str() + "' table: " + std::to_string(reading.damaged) +
                " glyph image(s) cannot be read and are left empty");
  strikes = std::move(read);
  state = kRead;
}

void tEbdt::put(Stream* stream) {
  outputStream(stream);
  state = kWritten;
}

void tEbdt::recalc() { state = kRecalculated; }

}  // namespace ot
