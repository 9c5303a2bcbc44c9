#include "opentype/tables/teblc.h"

#include <string>

#include "model/gccwarnings.h"
#include "model/programlog.h"
#include "otcore/exception.h"

namespace ot {

namespace {

constexpr std::size_t kSizeRecordBytes = 48;
constexpr std::size_t kArrayEntryBytes = 8;

template <std::size_t N>
void readBytes(Reader& in, std::array<uint8_t, N>& out) {
  const auto bytes = in.take(N);
  std::copy(bytes.begin(), bytes.end(), out.begin());
}

// The index subtable at `offset` of the location table, by index format.
void readIndexSubtable(const Reader& table, std::size_t offset, IndexSubTableArray& sub) {
  Reader in = table.at(offset);
  sub.indexFormat = in.u16();
  sub.imageFormat = in.u16();
  sub.imageDataOffset = in.u32();
  if (sub.lastGlyphIndex < sub.firstGlyphIndex && (sub.indexFormat == 1 || sub.indexFormat == 3)) in.fail();
  const std::size_t range = std::size_t(sub.lastGlyphIndex) - sub.firstGlyphIndex + 1;
  switch (sub.indexFormat) {
    case 1:
    case 3: {
      const std::size_t width = sub.indexFormat == 1 ? 4 : 2;
      in.need((range + 1) * width);
      sub.glyphOffsets.reserve(range + 1);
      for (std::size_t i = 0; i <= range; ++i) sub.glyphOffsets.push_back(width == 4 ? in.u32() : in.u16());
      sub.numGlyphs = static_cast<uint32_t>(range);
      break;
    }
    case 2:
      sub.imageSize = in.u32();
      readBytes(in, sub.bigMetrics);
      break;
    case 4: {
      sub.numGlyphs = in.u32();
      in.need((std::size_t(sub.numGlyphs) + 1) * 4);
      sub.glyphArray.reserve(std::size_t(sub.numGlyphs) + 1);
      for (std::size_t i = 0; i <= sub.numGlyphs; ++i) {
        CodeOffsetPair pair;
        pair.glyphIndex = in.u16();
        pair.offset = in.u16();
        sub.glyphArray.push_back(pair);
      }
      break;
    }
    case 5: {
      sub.imageSize = in.u32();
      readBytes(in, sub.bigMetrics);
      sub.numGlyphs = in.u32();
      in.need(std::size_t(sub.numGlyphs) * 2);
      sub.glyphIdArray.reserve(sub.numGlyphs);
      for (std::size_t i = 0; i < sub.numGlyphs; ++i) sub.glyphIdArray.push_back(in.u16());
      break;
    }
    default:
      break;
  }
}

}  // namespace

tEblc::tEblc(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kNew; }

void tEblc::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.u32();  // version: any value is read
  const uint32_t numSizes = in.u32();
  in.need(std::size_t(numSizes) * kSizeRecordBytes);

  std::vector<BitmapSizeTable> read(numSizes);
  for (BitmapSizeTable& size : read) {
    size.indexSubTableArrayOffset = in.u32();
    size.indexTablesSize = in.u32();
    size.numberOfIndexSubTables = in.u32();
    size.colorRef = in.u32();
    readBytes(in, size.hori);
    readBytes(in, size.vert);
    size.startGlyphIndex = in.u16();
    size.endGlyphIndex = in.u16();
    size.ppemX = in.u8();
    size.ppemY = in.u8();
    size.bitDepth = in.u8();
    size.flags = in.s8();
  }

  unsigned dropped = 0;
  for (BitmapSizeTable& size : read) {
    Reader array = in.at(0);
    if (!array.hasAt(size.indexSubTableArrayOffset,
                     std::size_t(size.numberOfIndexSubTables) * kArrayEntryBytes)) {
      dropped += size.numberOfIndexSubTables;
      continue;
    }
    array.seek(size.indexSubTableArrayOffset);
    size.indexSubTables.reserve(size.numberOfIndexSubTables);
    for (uint32_t i = 0; i < size.numberOfIndexSubTables; ++i) {
      IndexSubTableArray sub;
      sub.firstGlyphIndex = array.u16();
      sub.lastGlyphIndex = array.u16();
      sub.additionalOffsetToIndexSubtable = array.u32();
      try {
        readIndexSubtable(in, std::size_t(size.indexSubTableArrayOffset) + sub.additionalOffsetToIndexSubtable, sub);
      } catch (const Exception&) {
        ++dropped;
        continue;
      }
      size.indexSubTables.push_back(std::move(sub));
    }
  }
  KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
  if (dropped > 0)
    logLine("'" + tag.str() + "' table: " + std::to_string(dropped) +
                " index subtable(s) lie outside the table and are left out");
  KESTREL_GCC_FALSE_POSITIVE_END
  sizes = std::move(read);
  state = kRead;
}

void tEblc::put(Stream* stream) {
  outputStream(stream);
  state = kWritten;
}

void tEblc::recalc() { state = kRecalculated; }

}  // namespace ot
