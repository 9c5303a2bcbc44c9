#include "opentype/tables/tmaxp.h"

#include "opentype/core/exception.h"
#include "opentype/sfnt/tablelength.h"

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
  Stream& in = inputStream(stream);
  in.seekg(offset);
  requireTableLength(*this, 6);
  uint32_t v = in.getULong();
  uint16_t count = in.getUShort();
  if (v == kVersion05) {
    in.requireInput();
    version = v;
    numGlyphs = count;
    state = kRead;
    return;
  }
  if (v != kVersion1) throw Exception(Exception::kBadVersion);
  requireTableLength(*this, 32);
  version = v;
  numGlyphs = count;
  maxPoints = in.getUShort();
  maxContours = in.getUShort();
  maxCompositePoints = in.getUShort();
  maxCompositeContours = in.getUShort();
  maxZones = in.getUShort();
  maxTwilightPoints = in.getUShort();
  maxStorage = in.getUShort();
  maxFunctionDefs = in.getUShort();
  maxInstructionDefs = in.getUShort();
  maxStackElements = in.getUShort();
  maxSizeOfInstructions = in.getUShort();
  maxComponentElements = in.getUShort();
  maxComponentDepth = in.getUShort();
  in.requireInput();
  state = kRead;
}

void tMaxp::recalc() { state = kRecalculated; }

void tMaxp::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putULong(version);
  out.putUShort(numGlyphs);
  if (version == kVersion1) {
    for (uint16_t value : {maxPoints, maxContours, maxCompositePoints, maxCompositeContours,
                           maxZones, maxTwilightPoints, maxStorage, maxFunctionDefs,
                           maxInstructionDefs, maxStackElements, maxSizeOfInstructions,
                           maxComponentElements, maxComponentDepth})
      out.putUShort(value);
  }
  state = kWritten;
}

}  // namespace ot
