#include "opentype/tables/tebdt.h"

#include <algorithm>
#include <string>

#include "model/gccwarnings.h"
#include "model/png.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/teblc.h"
#include "opentype/tables/tmaxp.h"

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
  uint64_t decodedBytes = 0;  // pixel bytes of the images read, raw or PNG
  uint64_t rawBytes = 0;      // pixel bytes of the uncompressed images
};

// Counts `bytes` of uncompressed pixels against the budgets; false (nothing
// counted) once either would be exceeded. Uncompressed rows grow at most
// eightfold when repacked (a one-pixel row of one bit takes a byte), so
// images from slots that do not overlap stay far inside the second budget.
bool withinBudget(ImageReading& reading, uint64_t bytes) {
  const uint64_t rawAllowed = 8 * uint64_t(reading.table->size()) + (uint64_t(1) << 20);
  if (reading.decodedBytes + bytes > kMaxDecodedBitmapBytes || reading.rawBytes + bytes > rawAllowed) return false;
  reading.decodedBytes += bytes;
  reading.rawBytes += bytes;
  return true;
}

void readSmallMetrics(Reader& in, BitmapPicture& p) {
  for (int i = 0; i < 5; ++i) p.metrics[i] = in.u8();
}
void readBigMetrics(Reader& in, BitmapPicture& p) {
  for (int i = 0; i < 8; ++i) p.metrics[i] = in.u8();
}

// Rows stored byte-aligned: taken as they are.
void readByteAligned(Reader& in, BitmapPicture& p, ImageReading& reading) {
  const int bits = reading.bits;
  const int height = p.metrics[0], width = p.metrics[1];
  if (width == 0 || height == 0) return;
  const int32_t rowBytes = ku::Bitmap::rowBytesFor(width, bits);
  const auto data = in.take(std::size_t(rowBytes) * height);
  if (!withinBudget(reading, data.size())) {
    ++reading.damaged;
    return;
  }
  auto* buffer = new uint8_t[data.size()];
  std::copy(data.begin(), data.end(), buffer);
  p.picture.attach(width, height, rowBytes, bits, static_cast<int32_t>(data.size()), buffer);
}

// Rows stored without padding: repacked into byte-aligned rows.
void readBitAligned(Reader& in, BitmapPicture& p, ImageReading& reading) {
  const int bits = reading.bits;
  const int height = p.metrics[0], width = p.metrics[1];
  if (width == 0 || height == 0) return;
  const std::size_t rowBits = std::size_t(width) * bits;
  const auto data = in.take((rowBits * height + 7) / 8);
  const int32_t rowBytes = ku::Bitmap::rowBytesFor(width, bits);
  if (!withinBudget(reading, uint64_t(rowBytes) * height)) {
    ++reading.damaged;
    return;
  }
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
  if (reading.decodedBytes > kMaxDecodedBitmapBytes) {
    p.picture.clear();
    ++reading.damaged;
  }
}

// One image in the `length` bytes at `offset` of the data table, by image
// format. An image never reads past its own slot; a slot without bytes
// (offsets that do not ascend) or outside the table is damage.
void readImage(ImageReading& reading, std::size_t offset, std::size_t length, uint16_t imageFormat,
               BitmapPicture& p) {
  try {
    if (length == 0) reading.table->fail();
    Reader in = reading.table->sub(offset, length);
    switch (imageFormat) {
      case 1: readSmallMetrics(in, p); readByteAligned(in, p, reading); break;
      case 2: readSmallMetrics(in, p); readBitAligned(in, p, reading); break;
      case 6: readBigMetrics(in, p); readByteAligned(in, p, reading); break;
      case 7: readBigMetrics(in, p); readBitAligned(in, p, reading); break;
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
    readBitAligned(in, p, reading);
  } catch (const Exception&) {
    p.picture.clear();
    ++reading.damaged;
  }
}

// The bytes of an image between two offsets; 0 (no image) when they do not
// ascend.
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

  // Glyph indices at or beyond the glyph count name no glyph: their
  // images are not read.
  std::size_t glyphCount = 0x10000;
  try {
    if (auto* maxp = fontFile->getTableAs<tMaxp>(Tag("maxp"), true)) glyphCount = maxp->numGlyphs;
  } catch (const Exception&) {
  }

  // Only the largest strike (by ppem, then bit depth; the last of equals)
  // is decoded: it is the one a conversion uses.
  std::vector<BitmapTable> read;
  unsigned zeroStrikes = 0;
  const BitmapSizeTable* chosen = nullptr;
  for (const BitmapSizeTable& size : location.sizes) {
    if (size.ppemX == 0) {
      ++zeroStrikes;
      continue;
    }
    if (!chosen || size.ppemX > chosen->ppemX || (size.ppemX == chosen->ppemX && size.bitDepth >= chosen->bitDepth))
      chosen = &size;
  }
  ImageReading reading;
  reading.table = &table;
  unsigned outside = 0;
  for (const BitmapSizeTable& size : location.sizes) {
    if (&size != chosen) continue;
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
    std::vector<bool> given(glyphCount, false);
    for (const IndexSubTableArray& sub : size.indexSubTables) {
      const std::size_t base = sub.imageDataOffset;
      // The picture of a glyph, or null (nothing read) beyond the count or
      // for a glyph the strike has already given.
      auto add = [&](uint16_t glyph) -> BitmapPicture* {
        if (glyph >= glyphCount) {
          ++outside;
          return nullptr;
        }
        if (given[glyph]) {
          ++reading.damaged;
          return nullptr;
        }
        given[glyph] = true;
        strike.pictures.emplace_back();
        strike.pictures.back().glyphIndex = glyph;
        return &strike.pictures.back();
      };
      switch (sub.indexFormat) {
        case 1:
        case 3:
          for (uint32_t i = 0; i < sub.numGlyphs; ++i) {
            if (sub.glyphOffsets[i + 1] == sub.glyphOffsets[i]) continue;
            if (BitmapPicture* p = add(static_cast<uint16_t>(sub.firstGlyphIndex + i)))
              readImage(reading, base + sub.glyphOffsets[i], slot(sub.glyphOffsets[i], sub.glyphOffsets[i + 1]),
                        sub.imageFormat, *p);
          }
          break;
        case 2:
          if (!fixedSizesFit(sub, std::size_t(sub.lastGlyphIndex) - sub.firstGlyphIndex + 1)) break;
          for (uint32_t i = 0; sub.firstGlyphIndex + i <= sub.lastGlyphIndex; ++i)
            if (BitmapPicture* p = add(static_cast<uint16_t>(sub.firstGlyphIndex + i)))
              readFixedImage(reading, sub, base + std::size_t(sub.imageSize) * i, *p);
          break;
        case 4:
          for (uint32_t i = 0; i < sub.numGlyphs; ++i)
            if (BitmapPicture* p = add(sub.glyphArray[i].glyphIndex))
              readImage(reading, base + sub.glyphArray[i].offset,
                        slot(sub.glyphArray[i].offset, sub.glyphArray[i + 1].offset), sub.imageFormat, *p);
          break;
        case 5:
          if (!fixedSizesFit(sub, sub.numGlyphs)) break;
          for (uint32_t i = 0; i < sub.numGlyphs; ++i)
            if (BitmapPicture* p = add(sub.glyphIdArray[i]))
              readFixedImage(reading, sub, base + std::size_t(sub.imageSize) * i, *p);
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
  if (outside > 0)
    logLine("OpenType import: " + std::to_string(outside) + " '" + tag.str() +
            "' entr(ies) name a glyph beyond the glyph list and are left out");
  KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
  if (zeroStrikes > 0)
    logLine("'" + tag.str() + "' table: " + std::to_string(zeroStrikes) + " strike(s) of 0 ppem left out");
  if (reading.damaged > 0)
    logLine("'" + tag.str() + "' table: " + std::to_string(reading.damaged) +
                " glyph image(s) cannot be read and are left empty");
  KESTREL_GCC_FALSE_POSITIVE_END
  strikes = std::move(read);
  state = kRead;
}

void tEbdt::put(Stream* stream) {
  outputStream(stream);
  state = kWritten;
}

void tEbdt::recalc() { state = kRecalculated; }

}  // namespace ot
