#include "opentype/tables/tsbix.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/numbers.h"
#include "model/png.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"

namespace ot {

namespace {

constexpr uint16_t kResolution = 72;
const Tag kPng("png ");
const Tag kDupe("dupe");

// The glyph data records of one strike: offsets from the strike's start.
struct Strike {
  uint32_t offset = 0;
  uint16_t ppem = 0;
  std::vector<uint32_t> glyphOffsets;  // g + 1
};

// Glyph i's record of a strike as a window: empty when it has no data.
Reader glyphRecord(const Reader& table, const Strike& strike, std::size_t i) {
  const auto length = static_cast<int32_t>(strike.glyphOffsets[i + 1] - strike.glyphOffsets[i]);
  if (length <= 0) return Reader();
  return table.sub(std::size_t(strike.offset) + strike.glyphOffsets[i], static_cast<std::size_t>(length));
}

// The longest side a picture may have after rescaling to the strike's
// ppem: a picture drawn at a tiny size would otherwise grow without bound.
constexpr int kMaxRescaledSide = 2048;

// The picture at `factor` times its size: each new pixel is the average of
// the source pixels its area covers (at least the one under its centre).
ku::Bitmap rescaled(const ku::Bitmap& source, double factor) {
  const int width = std::max(1, static_cast<int>(std::lround(source.width() * factor)));
  const int height = std::max(1, static_cast<int>(std::lround(source.height() * factor)));
  const double sx = double(source.width()) / width, sy = double(source.height()) / height;
  ku::Bitmap out;
  out.create(width, height, 32);
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
    for (int x = 0; x < width; ++x) {
      const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
      double r = 0, g = 0, b = 0, a = 0;
      for (int v = y0; v < y1; ++v)
        for (int u = x0; u < x1; ++u) {
          const ku::Color c = source.getPixel(u, v);
          // Colour weighted by coverage, so transparent pixels add no tint.
          r += c.red * c.alpha;
          g += c.green * c.alpha;
          b += c.blue * c.alpha;
          a += c.alpha;
        }
      const double n = double(y1 - y0) * (x1 - x0);
      out.setPixel(x, y, a > 0 ? ku::Color(r / a, g / a, b / a, a / n) : ku::Color(0, 0, 0, 0));
    }
  }
  return out;
}

}  // namespace

tSbix::tSbix(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kNew; }

void tSbix::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* glyphs = fontFile->glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  const auto& head = fontFile->require<tHead>("head", Exception::kNoHead);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  const std::size_t g = glyphs->size();

  if (in.u16() != 1) throw Exception(Exception::kBadVersion);
  in.u16();  // flags
  const uint32_t count = in.u32();
  in.need(std::size_t(count) * 4);
  std::vector<Strike> strikes(count);
  for (Strike& s : strikes) s.offset = in.u32();
  uint16_t largest = 0;
  for (Strike& s : strikes) {
    Reader header = in.at(s.offset);
    s.ppem = header.u16();
    header.u16();  // resolution
    header.need((g + 1) * 4);
    s.glyphOffsets.reserve(g + 1);
    for (std::size_t i = 0; i <= g; ++i) s.glyphOffsets.push_back(header.u32());
    if (s.ppem > largest) largest = s.ppem;
  }
  if (largest == 0) {
    // No strike, or only strikes of 0 ppem, which give no scale.
    if (!strikes.empty()) logLine("'sbix' table: strikes of 0 ppem left out");
    state = kRead;
    return;
  }

  ku::PngReader png;
  unsigned damaged = 0;
  uint64_t decodedBytes = 0;
  for (const Strike& s : strikes) {
    if (s.ppem != largest) continue;
    const double strikeScale = double(head.unitsPerEm) / s.ppem;
    for (std::size_t i = 0; i < g; ++i) {
      try {
        Reader record = glyphRecord(in, s, i);
        if (record.size() == 0) continue;
        const int16_t originX = record.s16();
        const int16_t originY = record.s16();
        Tag type = record.tag();
        if (type == kDupe) {
          const uint16_t j = record.u16();
          if (j >= g) continue;
          record = glyphRecord(in, s, j);
          if (record.size() == 0) continue;
          record.skip(4);
          type = record.tag();
        }
        if (type != kPng) continue;
        ku::Glyph* glyph = (*glyphs)[i];
        if (!glyph) continue;
        ku::Shape& shape = glyph->kumoData()->addShape(ku::Shape());
        const auto data = record.take(record.left());
        if (decodedBytes > kMaxDecodedBitmapBytes || !png.decodeBytes(data.data(), data.size(), &shape.picture)) {
          ++damaged;
          continue;
        }
        decodedBytes += static_cast<uint64_t>(shape.picture.byteSize());
        const ku::TrueTypeData* tt = glyph->findTrueTypeData();
        if (tt && (tt->xMin != tt->xMax || tt->yMin != tt->yMax)) {
          // The outline's box says where the picture goes.
          const double k = double(int(tt->xMax) - tt->xMin) / shape.picture.width();
          shape.matrix = ku::Matrix(k, 0, 0, -k, tt->xMin, tt->yMax);
        } else {
          const double k = strikeScale;
          shape.matrix = ku::Matrix(k, 0, 0, -k, originX, originY + shape.picture.height() * k);
        }
      } catch (const Exception&) {
        ++damaged;
      }
    }
  }
  if (damaged > 0)
    logLine("'sbix' table: " + std::to_string(damaged) + " glyph picture(s) cannot be read and are left empty");
  state = kRead;
}

void tSbix::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const auto* head = fontFile->getTableAs<tHead>("head");
  if (!head) throw Exception(Exception::kNoHead);
  std::vector<ku::Glyph*>* glyphs = fontFile->glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);

  records.clear();
  records.resize(glyphs->size());
  std::map<int, int> counts;  // ppem -> pictures
  for (std::size_t i = 0; i < glyphs->size(); ++i) {
    // Each picture is copied and may be turned over: a colour font's take
    // seconds.
    fontFile->reportProgress(FontFile::kColourProgressStage, i, glyphs->size());
    const ku::Glyph* glyph = (*glyphs)[i];
    const ku::KumoData* kumo = glyph ? glyph->findKumoData() : nullptr;
    if (!kumo || !kumo->hasPictures()) continue;
    const ku::Layer* body = kumo->findLayer("Body");
    if (!body) continue;
    for (const ku::Shape& shape : body->shapes) {
      if (shape.matrix.a == 0 || shape.picture.isEmpty()) continue;
      SbixRecord& r = records[i];
      r.ppem = static_cast<int>(ku::roundHalfAway(head->unitsPerEm / shape.matrix.a));
      r.picture = shape.picture;
      if (shape.matrix.d > 0) r.picture.flipVertical();
      ++counts[r.ppem];
      break;
    }
  }
  ppem = 0;
  int best = 0;
  for (const auto& [size, n] : counts) {
    // Ascending ppem: on a tie the smaller one stays.
    if (n > best) {
      best = n;
      ppem = size;
    }
  }
  // One strike holds every picture: those drawn at another scale are
  // resampled to its ppem, or left out and named when they would grow too
  // large.
  unsigned moved = 0, leftOut = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SbixRecord& r = records[i];
    if (r.picture.isEmpty() || r.ppem == ppem || ppem <= 0) continue;
    fontFile->reportProgress(FontFile::kColourProgressStage, i, records.size());
    const double factor = double(ppem) / r.ppem;
    if (std::max(r.picture.width(), r.picture.height()) * factor > kMaxRescaledSide) {
      r.picture.clear();
      ++leftOut;
      continue;
    }
    r.picture = rescaled(r.picture, factor);
    r.ppem = ppem;
    ++moved;
  }
  if (moved > 0)
    logLine("'sbix' output: " + std::to_string(moved) + " glyph picture(s) drawn at another scale are resampled to " +
            std::to_string(ppem) + " ppem");
  if (leftOut > 0)
    logLine("'sbix' output: " + std::to_string(leftOut) + " glyph picture(s) drawn at another scale are left out: " +
            "at " + std::to_string(ppem) + " ppem they would exceed " + std::to_string(kMaxRescaledSide) + " pixels");
  state = kRecalculated;
}

void tSbix::put(Stream* stream) {
  Stream& out = outputStream(stream);
  bool any = false;
  for (const SbixRecord& r : records)
    if (!r.picture.isEmpty()) any = true;
  out.putUShort(1);
  out.putUShort(1);
  if (!any || ppem <= 0 || ppem > 0xFFFF) {
    out.putULong(0);
    return;
  }
  out.putULong(1);
  out.putULong(12);

  // The strike is built in memory: its offsets are known once the
  // pictures are encoded.
  const std::size_t g = records.size();
  std::ostringstream data(std::ios::binary);
  std::vector<uint32_t> offsets;
  offsets.reserve(g + 1);
  const std::size_t headerBytes = 4 + 4 * (g + 1);
  ku::PngWriter png;
  for (std::size_t i = 0; i < g; ++i) {
    SbixRecord& r = records[i];
    // A picture encoded per glyph: a colour font's take seconds.
    if (fontFile) fontFile->reportProgress(FontFile::kColourProgressStage, i, g);
    const std::size_t at = headerBytes + static_cast<std::size_t>(data.tellp());
    if (at > 0xFFFFFFFFu) throw Exception(Exception::kWriteFailed);
    r.dataOffset = static_cast<int>(at);
    offsets.push_back(static_cast<uint32_t>(at));
    if (r.picture.isEmpty() || r.ppem != ppem) continue;
    const char origin[4] = {static_cast<char>(r.originX >> 8), static_cast<char>(r.originX),
                            static_cast<char>(r.originY >> 8), static_cast<char>(r.originY)};
    data.write(origin, 4);
    data.write("png ", 4);
    if (!png.encodeImageDataUri(ku::PngReader::kRawPng, &r.picture, &data)) throw Exception(Exception::kWriteFailed);
  }
  const std::size_t end = headerBytes + static_cast<std::size_t>(data.tellp());
  if (end > 0xFFFFFFFFu) throw Exception(Exception::kWriteFailed);
  offsets.push_back(static_cast<uint32_t>(end));

  out.putUShort(static_cast<uint16_t>(ppem));
  out.putUShort(kResolution);
  for (uint32_t offset : offsets) out.putULong(offset);
  const std::string bytes = data.str();
  out.write(bytes.data(), bytes.size());
  state = kWritten;
}

}  // namespace ot
