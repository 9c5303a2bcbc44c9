#include "opentype/tables/tloca.h"

#include <string>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

namespace {

// A short offset is the real offset halved: it must be even and at most
// 2 x 0xFFFF.
bool fitsShort(uint32_t offset) { return offset % 2 == 0 && offset / 2 <= 0xFFFF; }
// Glyph data shorter than this is given short offsets.
constexpr uint32_t kShortDataLimit = 0x20000;
}  // namespace

tLoca::tLoca(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tLoca::init() {
  locations.clear();
  shortFormat = false;
  state = kNew;
}

void tLoca::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const auto& head = fontFile->require<tHead>("head", Exception::kNoHead);
  const auto& maxp = fontFile->require<tMaxp>("maxp", Exception::kNoMaxp);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();

  const bool longOffsets = head.indexToLocFormat == 1;
  const uint32_t count = uint32_t(maxp.numGlyphs) + 1;
  if (length != count * (longOffsets ? 4u : 2u)) throw Exception(Exception::kBadLocaLength);

  std::vector<GlyphLocation> result(count - 1);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = longOffsets ? in.u32() : uint32_t(in.u16()) * 2;
    // A glyph cannot end before it starts: lengths are taken as the
    // difference of neighbouring offsets and would wrap.
    if (i > 0) {
      if (value < previous) throw Exception(Exception::kBadLocaLength);
      result[i - 1] = {previous, value - previous};
    }
    previous = value;
  }
  locations = std::move(result);
  state = kRead;
}

void tLoca::recalc() { state = kRecalculated; }

void tLoca::setLocations(std::vector<GlyphLocation> written) {
  locations = std::move(written);
  shortFormat = !locations.empty() && locations.back().offset < kShortDataLimit;
}

int16_t tLoca::indexToLocFormat() const {
  if (!shortFormat) return 1;
  for (const auto& location : locations)
    if (!fitsShort(location.offset)) return 1;
  return 0;
}

void tLoca::put(Stream* stream) {
  Stream& out = outputStream(stream);
  const bool writeShort = indexToLocFormat() == 0;
  if (shortFormat && !writeShort) {
    for (const auto& location : locations) {
      if (fitsShort(location.offset)) continue;
      logLine("loca: offset " + std::to_string(location.offset) +
              " does not fit the short format; written in the long format");
      break;
    }
  }
  for (const auto& location : locations) {
    if (writeShort)
      out.putUShort(static_cast<uint16_t>(location.offset >> 1));
    else
      out.putULong(location.offset);
  }
  state = kWritten;
}

}  // namespace ot
