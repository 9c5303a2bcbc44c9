#include "opentype/tables/tmaxp.h"

#include <algorithm>

#include "otcore/exception.h"

namespace ot {

tMaxp::tMaxp(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tMaxp::init() {
  version = kVersion1;
  numGlyphs = 0;
  maxPoints = maxContours = maxCompositePoints = maxCompositeContours = 0;
  maxZones = maxTwilightPoints = maxStorage = maxFunctionDefs = 0;
  maxInstructionDefs = maxStackElements = maxSizeOfInstructions = 0;
  maxComponentElements = maxComponentDepth = 0;
  state = kNew;
}

void tMaxp::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  uint32_t v = in.u32();
  uint16_t count = in.u16();
  if (v == kVersion05) {
    version = v;
    numGlyphs = count;
    state = kRead;
    return;
  }
  if (v != kVersion1) throw Exception(Exception::kBadVersion);
  in.need(26);  // the version 1.0 fields after numGlyphs
  version = v;
  numGlyphs = count;
  maxPoints = in.u16();
  maxContours = in.u16();
  maxCompositePoints = in.u16();
  maxCompositeContours = in.u16();
  maxZones = in.u16();
  maxTwilightPoints = in.u16();
  maxStorage = in.u16();
  maxFunctionDefs = in.u16();
  maxInstructionDefs = in.u16();
  maxStackElements = in.u16();
  maxSizeOfInstructions = in.u16();
  maxComponentElements = in.u16();
  maxComponentDepth = in.u16();
  state = kRead;
}

void tMaxp::recalc() { state = kRecalculated; }

void tMaxp::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putULong(version);
  out.putUShort(numGlyphs);
  if (version == kVersion1) {
    // maxZones counts the glyph zone and the twilight zone: 1 or 2, never 0
    // (a font without instructions still has its glyph zone).
    const uint16_t zones = maxZones == 0 ? (maxTwilightPoints > 0 ? 2 : 1) : std::min<uint16_t>(maxZones, 2);
    for (uint16_t value : {maxPoints, maxContours, maxCompositePoints, maxCompositeContours,
                           zones, maxTwilightPoints, maxStorage, maxFunctionDefs,
                           maxInstructionDefs, maxStackElements, maxSizeOfInstructions,
                           maxComponentElements, maxComponentDepth})
      out.putUShort(value);
  }
  state = kWritten;
}

}  // namespace ot
